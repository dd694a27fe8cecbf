#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <string_view>

#include "records/entity_id.h"
#include "records/local_date.h"
#include "records/syncable.h"

namespace tavlin {

// What happened with one habit on one day. Every device computes the same identifier for a
// habit and day, so logs written for the same day on two devices are one record.
struct HabitLog {
    static constexpr std::string_view entityName = "habit_log";

    EntityID id;
    EntityID habitId;
    LocalDate date;
    int64_t count = 0;
    bool relapse = false;
    QString tasksDone;  // task identifiers joined by ","
    QString note;
    Instant updatedAt;
    bool deleted = false;

    HabitLog() = default;
    // Sets `id` to makeID(habitId, date).
    HabitLog(const EntityID& habitId, const LocalDate& date, int64_t count, bool relapse, const QString& tasksDone,
             const QString& note, Instant updatedAt, bool deleted);

    // SHA-1 (no namespace) over "habit_log|<habit id>|<date>", made a version-5 UUID.
    static EntityID makeID(const EntityID& habitId, const LocalDate& date);

    // The identifiers in `tasksDone`: empty pieces and pieces that are not identifiers are dropped.
    QSet<EntityID> doneTaskIds() const;

    // Reading keeps the "id" as written; it is not recomputed.
    QJsonObject toJSON() const;
    static HabitLog fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const HabitLog& other) const;
};

size_t qHash(const HabitLog& log, size_t seed = 0) noexcept;

}  // namespace tavlin
