/*
 * Serializes and hashes reminders and their triggers. A trigger is one value in memory but two
 * JSON keys, of which toJSON fills one and fromJSON accepts exactly one.
 */
#include "records/reminder.h"

namespace tavlin {

size_t qHash(const ReminderTrigger& trigger, size_t seed) noexcept {
    if (const auto* offset = trigger.asOffset()) return hashing::fields(seed, 0, offset->minutes);
    return hashing::fields(seed, 1, trigger.asAt()->instant);
}

QJsonObject Reminder::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("item_id"), itemId);
    // Both keys are written whatever the trigger: an offset of -15 gives "offset_min" -15 and "at"
    // null.
    out.setNull(QStringLiteral("offset_min"));
    out.setNull(QStringLiteral("at"));
    if (const auto* offset = trigger.asOffset())
        out.set(QStringLiteral("offset_min"), offset->minutes);
    else
        out.set(QStringLiteral("at"), trigger.asAt()->instant);
    out.set(QStringLiteral("level"), level);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

Reminder Reminder::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    Reminder reminder;
    reminder.id = in.entityID(QStringLiteral("id"));
    reminder.itemId = in.entityID(QStringLiteral("item_id"));
    const auto offset = in.optionalInteger(QStringLiteral("offset_min"));
    const auto at = in.optionalInstant(QStringLiteral("at"));
    // Equal presence means both or neither. The next line relies on fail not returning, because
    // with neither set it would dereference an empty `at`. An offset of 0 counts as set, since
    // presence is tested and not the number.
    if (offset.has_value() == at.has_value()) in.fail(QStringLiteral("Reminder needs exactly one of offset_min or at"));
    reminder.trigger = offset ? ReminderTrigger::offset(*offset) : ReminderTrigger::at(*at);
    reminder.level = in.enumeration<ReminderLevel>(QStringLiteral("level"));
    reminder.updatedAt = in.instant(QStringLiteral("updated_at"));
    reminder.deleted = in.boolean(QStringLiteral("deleted"));
    return reminder;
}

// Built from the same fields as the defaulted equality of Reminder.
size_t qHash(const Reminder& r, size_t seed) noexcept {
    return hashing::fields(seed, r.id, r.itemId, r.trigger, r.level, r.updatedAt, r.deleted);
}

}  // namespace tavlin
