#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/entity_id.h"
#include "records/syncable.h"

namespace tavlin {

// One stage of a programme.
struct HabitStage {
    static constexpr std::string_view entityName = "habit_stage";

    EntityID id;
    EntityID habitId;
    QString title;
    std::optional<int64_t> days;  // absent or below 1: the stage has no end
    QString note;
    int64_t sort = 0;
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static HabitStage fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const HabitStage& other) const;
};

size_t qHash(const HabitStage& stage, size_t seed = 0) noexcept;

}  // namespace tavlin
