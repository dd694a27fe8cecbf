#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/syncable.h"

namespace tavlin {

enum class TriggerEvent { arrive, leave, carplayConnect, carplayDisconnect };

template <>
struct EnumTexts<TriggerEvent> {
    static constexpr std::string_view typeName = "TriggerEvent";
    static constexpr std::array cases{
        std::pair{TriggerEvent::arrive, std::string_view{"arrive"}},
        std::pair{TriggerEvent::leave, std::string_view{"leave"}},
        std::pair{TriggerEvent::carplayConnect, std::string_view{"carplay_connect"}},
        std::pair{TriggerEvent::carplayDisconnect, std::string_view{"carplay_disconnect"}},
    };
};

// Arriving at or leaving a place (the car events are not place events).
constexpr bool isPlace(TriggerEvent event) {
    return event == TriggerEvent::arrive || event == TriggerEvent::leave;
}

// A reminder fired by arriving at or leaving a place, or by the phone connecting to or
// disconnecting from a car. Place fields are kept as the editors give them.
struct TriggerReminder {
    static constexpr std::string_view entityName = "trigger_reminder";

    EntityID id;
    EntityID itemId;
    TriggerEvent event = TriggerEvent::arrive;
    QString placeName;                // empty for car triggers
    std::optional<double> latitude;   // "lat"
    std::optional<double> longitude;  // "lon"
    std::optional<int64_t> radius;    // "radius_m"
    Instant updatedAt;
    bool deleted = false;

    QJsonObject toJSON() const;
    static TriggerReminder fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const TriggerReminder& other) const;
};

size_t qHash(const TriggerReminder& trigger, size_t seed = 0) noexcept;

}  // namespace tavlin
