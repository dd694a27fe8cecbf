/*
 * Converts one stage of a programme to and from JSON and compares and hashes it by value. A stage
 * points to its habit through habitId alone; nothing here looks that habit up or checks that it
 * exists. The four functions cover the same fields and have to be extended together.
 */
#include "records/habit_stage.h"

namespace tavlin {

QJsonObject HabitStage::toJSON() const {
    ObjectWriter out;
    out.set(QStringLiteral("id"), id);
    out.set(QStringLiteral("habit_id"), habitId);
    out.set(QStringLiteral("title"), title);
    // The only optional field, so the only one written with setExplicit and read back with
    // optionalInteger.
    out.setExplicit(QStringLiteral("days"), days);
    out.set(QStringLiteral("note"), note);
    out.set(QStringLiteral("sort"), sort);
    out.set(QStringLiteral("updated_at"), updatedAt);
    out.set(QStringLiteral("deleted"), deleted);
    return out.take();
}

HabitStage HabitStage::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader in(json, codingPath);
    HabitStage stage;
    stage.id = in.entityID(QStringLiteral("id"));
    stage.habitId = in.entityID(QStringLiteral("habit_id"));
    stage.title = in.string(QStringLiteral("title"));
    stage.days = in.optionalInteger(QStringLiteral("days"));
    stage.note = in.string(QStringLiteral("note"));
    stage.sort = in.integer(QStringLiteral("sort"));
    stage.updatedAt = in.instant(QStringLiteral("updated_at"));
    stage.deleted = in.boolean(QStringLiteral("deleted"));
    return stage;
}

// Compares stored values, not their meaning: absent days and days of 0 both describe a stage
// without end, yet the two stages are unequal.
bool HabitStage::operator==(const HabitStage& o) const {
    return id == o.id && habitId == o.habitId && sameText(title, o.title) && days == o.days && sameText(note, o.note) &&
           sort == o.sort && updatedAt == o.updatedAt && deleted == o.deleted;
}

size_t qHash(const HabitStage& s, size_t seed) noexcept {
    return hashing::fields(seed, s.id, s.habitId, s.title, s.days, s.note, s.sort, s.updatedAt, s.deleted);
}

}  // namespace tavlin
