#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/entity_id.h"
#include "records/local_date.h"
#include "records/syncable.h"

namespace tavlin {

// One task of a programme: on its date only, or every day of its stage (of the programme
// without a stage).
struct HabitTask {
    static constexpr std::string_view entityName = "habit_task";

    EntityID id;
    EntityID habitId;
    std::optional<EntityID> stageId;
    QString title;
    std::optional<int64_t> minutes;
    std::optional<LocalDate> date;
    int64_t sort = 0;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static HabitTask fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const HabitTask& other) const;
};

size_t qHash(const HabitTask& task, size_t seed = 0) noexcept;

}  // namespace tavlin
