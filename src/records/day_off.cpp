/*
 * Converts a day-off record to and from its JSON object and hashes it. The reader and writer must
 * agree on the four key names.
 */
#include "records/day_off.h"

namespace tavlin {

QJsonObject DayOff::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("date"), date);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

DayOff DayOff::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    DayOff dayOff;
    dayOff.id = in.entityID(QStringLiteral("id"));
    dayOff.date = in.date(QStringLiteral("date"));
    dayOff.updatedAt = in.instant(QStringLiteral("updated_at"));
    dayOff.deleted = in.boolean(QStringLiteral("deleted"));
    return dayOff;
}

// Covers the same four fields as the defaulted equality; a field added to the record belongs here
// too.
size_t qHash(const DayOff& d, size_t seed) noexcept {
    return hashing::fields(seed, d.id, d.date, d.updatedAt, d.deleted);
}

}  // namespace tavlin
