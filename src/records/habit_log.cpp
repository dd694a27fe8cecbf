/*
 * Builds the log of one habit on one day, derives its identifier from that habit and day, and
 * converts it to and from JSON. The identifier is computed only in the constructor that takes the
 * fields; the fields are public, so changing habitId or date afterwards leaves the old id in
 * place. Finished tasks are stored as one joined text, which doneTaskIds takes apart on each call.
 */
#include "records/habit_log.h"

namespace tavlin {

// `id` is initialised first, yet makeID gets valid input: inside the initialisers habitId and date
// name the parameters, not the members that are still to be set.
HabitLog::HabitLog(const EntityID& habitId, const LocalDate& date, int64_t count, bool relapse,
                   const QString& tasksDone, const QString& note, Instant updatedAt, bool deleted)
    : id(makeID(habitId, date)),
      habitId(habitId),
      date(date),
      count(count),
      relapse(relapse),
      tasksDone(tasksDone),
      note(note),
      updatedAt(updatedAt),
      deleted(deleted) {}

// The hashed text is a stored contract: another prefix, separator or spelling of the date would
// give the same habit and day a different identifier, and existing logs would no longer match.
EntityID HabitLog::makeID(const EntityID& habitId, const LocalDate& date) {
    return EntityID::nameBased(QStringLiteral("habit_log|") + habitId.string() + QLatin1Char('|') + date.toString());
}

// The set folds duplicates: with A and B valid identifiers, "A,,B,A" gives {A, B}. The order of
// the text is lost, so the set cannot rebuild tasksDone.
QSet<EntityID> HabitLog::doneTaskIds() const {
    QSet<EntityID> ids;
    for (const auto piece : QStringView(tasksDone).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const auto id = EntityID::fromString(piece)) ids.insert(*id);
    return ids;
}

QJsonObject HabitLog::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("habit_id"), habitId);
    out.set(QStringLiteral("date"), date);
    out.set(QStringLiteral("count"), count);
    out.set(QStringLiteral("relapse"), relapse);
    out.set(QStringLiteral("tasks_done"), tasksDone);
    out.set(QStringLiteral("note"), note);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

HabitLog HabitLog::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    HabitLog log;
    log.id = in.entityID(QStringLiteral("id"));
    log.habitId = in.entityID(QStringLiteral("habit_id"));
    log.date = in.date(QStringLiteral("date"));
    log.count = in.integer(QStringLiteral("count"));
    log.relapse = in.boolean(QStringLiteral("relapse"));
    log.tasksDone = in.string(QStringLiteral("tasks_done"));
    log.note = in.string(QStringLiteral("note"));
    log.updatedAt = in.instant(QStringLiteral("updated_at"));
    log.deleted = in.boolean(QStringLiteral("deleted"));
    return log;
}

// tasksDone is compared as text, not as the set of doneTaskIds: "A,B" and "B,A" are different logs
// though they name the same tasks.
bool HabitLog::operator==(const HabitLog& o) const {
    return id == o.id && habitId == o.habitId && date == o.date && count == o.count && relapse == o.relapse &&
           sameText(tasksDone, o.tasksDone) && sameText(note, o.note) && updatedAt == o.updatedAt &&
           deleted == o.deleted;
}

size_t qHash(const HabitLog& l, size_t seed) noexcept {
    return hashing::fields(seed, l.id, l.habitId, l.date, l.count, l.relapse, l.tasksDone, l.note, l.updatedAt,
                           l.deleted);
}

}  // namespace tavlin
