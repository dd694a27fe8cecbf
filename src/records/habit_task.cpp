/*
 * Converts one task of a programme to and from JSON and compares and hashes it by value. Whether
 * the task belongs to a date, a stage or the whole programme follows from which of the optional
 * stageId and date are present, so both must keep their absence through a round trip. Conversion
 * copies them independently and does not check one against the other.
 */
#include "records/habit_task.h"

namespace tavlin {

QJsonObject HabitTask::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("habit_id"), habitId);
    out.setExplicit(QStringLiteral("stage_id"), stageId);
    out.set(QStringLiteral("title"), title);
    out.setExplicit(QStringLiteral("minutes"), minutes);
    out.setExplicit(QStringLiteral("date"), date);
    out.set(QStringLiteral("sort"), sort);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

HabitTask HabitTask::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    HabitTask task;
    task.id = in.entityID(QStringLiteral("id"));
    task.habitId = in.entityID(QStringLiteral("habit_id"));
    // Read as optional because absence has a meaning: without a date as well, the task applies on
    // every day of the programme.
    task.stageId = in.optionalEntityID(QStringLiteral("stage_id"));
    task.title = in.string(QStringLiteral("title"));
    task.minutes = in.optionalInteger(QStringLiteral("minutes"));
    task.date = in.optionalDate(QStringLiteral("date"));
    task.sort = in.integer(QStringLiteral("sort"));
    task.updatedAt = in.instant(QStringLiteral("updated_at"));
    task.deleted = in.boolean(QStringLiteral("deleted"));
    return task;
}

// The optionals compare by presence first: a task without a stage never equals one with a stage,
// whatever the other fields hold.
bool HabitTask::operator==(const HabitTask& o) const {
    return id == o.id && habitId == o.habitId && stageId == o.stageId && sameText(title, o.title) &&
           minutes == o.minutes && date == o.date && sort == o.sort && updatedAt == o.updatedAt && deleted == o.deleted;
}

size_t qHash(const HabitTask& t, size_t seed) noexcept {
    return hashing::fields(seed, t.id, t.habitId, t.stageId, t.title, t.minutes, t.date, t.sort, t.updatedAt,
                           t.deleted);
}

}  // namespace tavlin
