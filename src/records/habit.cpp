/*
 * Turns a habit into a JSON object and back, and gives it equality by value with a hash to match.
 * toJSON and fromJSON use the same keys, so one reads what the other wrote, while operator== and
 * qHash cover the same fields as that pair. A new field therefore belongs in all four: missing
 * from the JSON pair it is lost on a round trip, and missing from operator== a change to it goes
 * unseen.
 */
#include "records/habit.h"

namespace tavlin {

QJsonObject Habit::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("title"), title);
    out.set(QStringLiteral("icon"), icon);
    out.set(QStringLiteral("color"), color);
    out.set(QStringLiteral("kind"), kind);
    // The optional fields (this one, minutes and length_days) go through setExplicit, the others
    // through set; fromJSON takes the same three with its optional readers.
    out.setExplicit(QStringLiteral("rrule"), rrule);
    out.set(QStringLiteral("times_per_day"), timesPerDay);
    out.setExplicit(QStringLiteral("minutes"), minutes);
    out.set(QStringLiteral("remind_at"), remindAt);
    out.set(QStringLiteral("start_date"), startDate);
    out.setExplicit(QStringLiteral("length_days"), lengthDays);
    out.set(QStringLiteral("note"), note);
    out.set(QStringLiteral("archived"), archived);
    out.set(QStringLiteral("sort"), sort);
    out.set(QStringLiteral("created_at"), createdAt);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

// Each field is assigned from the reader, so the struct's defaults are no fallback here: the 1 of
// timesPerDay does not stand in for a missing "times_per_day".
Habit Habit::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    Habit habit;
    habit.id = in.entityID(QStringLiteral("id"));
    habit.title = in.string(QStringLiteral("title"));
    habit.icon = in.string(QStringLiteral("icon"));
    habit.color = in.string(QStringLiteral("color"));
    habit.kind = in.enumeration<HabitKind>(QStringLiteral("kind"));
    habit.rrule = in.optionalString(QStringLiteral("rrule"));
    habit.timesPerDay = in.integer(QStringLiteral("times_per_day"));
    habit.minutes = in.optionalInteger(QStringLiteral("minutes"));
    habit.remindAt = in.string(QStringLiteral("remind_at"));
    habit.startDate = in.date(QStringLiteral("start_date"));
    habit.lengthDays = in.optionalInteger(QStringLiteral("length_days"));
    habit.note = in.string(QStringLiteral("note"));
    habit.archived = in.boolean(QStringLiteral("archived"));
    habit.sort = in.integer(QStringLiteral("sort"));
    habit.createdAt = in.instant(QStringLiteral("created_at"));
    habit.updatedAt = in.instant(QStringLiteral("updated_at"));
    habit.deleted = in.boolean(QStringLiteral("deleted"));
    return habit;
}

// Bookkeeping counts too: two copies that differ only in updatedAt are unequal. Absent minutes
// differ from minutes of 0.
bool Habit::operator==(const Habit& o) const {
    return id == o.id && sameText(title, o.title) && sameText(icon, o.icon) && sameText(color, o.color) &&
           kind == o.kind && sameText(rrule, o.rrule) && timesPerDay == o.timesPerDay && minutes == o.minutes &&
           sameText(remindAt, o.remindAt) && startDate == o.startDate && lengthDays == o.lengthDays &&
           sameText(note, o.note) && archived == o.archived && sort == o.sort && createdAt == o.createdAt &&
           updatedAt == o.updatedAt && deleted == o.deleted;
}

// Habits that are equal must hash equal, so a field may enter the hash only if operator== compares
// it.
size_t qHash(const Habit& h, size_t seed) noexcept {
    return hashing::fields(seed, h.id, h.title, h.icon, h.color, h.kind, h.rrule, h.timesPerDay, h.minutes, h.remindAt,
                           h.startDate, h.lengthDays, h.note, h.archived, h.sort, h.createdAt, h.updatedAt, h.deleted);
}

}  // namespace tavlin
