#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/occurrence_start.h"
#include "records/syncable.h"

namespace tavlin {

// What a device reports of one alert it planned.
enum class AlertAckStatus { armed, deferred, dayOff, noPermission, limit, failed };

template <>
struct EnumTexts<AlertAckStatus> {
    static constexpr std::string_view typeName = "AlertAckStatus";
    static constexpr std::array cases{
        std::pair{AlertAckStatus::armed, std::string_view{"armed"}},
        std::pair{AlertAckStatus::deferred, std::string_view{"deferred"}},
        std::pair{AlertAckStatus::dayOff, std::string_view{"day_off"}},
        std::pair{AlertAckStatus::noPermission, std::string_view{"no_permission"}},
        std::pair{AlertAckStatus::limit, std::string_view{"limit"}},
        std::pair{AlertAckStatus::failed, std::string_view{"failed"}},
    };
};

// One device's synchronised report on one alert (a reminder, or one occurrence of it).
struct AlertAck {
    static constexpr std::string_view entityName = "alert_ack";

    EntityID id;
    QString device;  // the device's replication node
    EntityID itemId;
    EntityID reminderId;
    std::optional<OccurrenceStart> occurrence;
    std::optional<Instant> fireAt;
    AlertAckStatus status = AlertAckStatus::armed;
    QString reason;
    Instant at;
    Instant updatedAt;
    bool deleted = false;

    AlertAck() = default;
    // Sets `id` to makeID(device, reminderId, occurrence).
    AlertAck(const QString& device, const EntityID& itemId, const EntityID& reminderId,
             const std::optional<OccurrenceStart>& occurrence, std::optional<Instant> fireAt, AlertAckStatus status,
             const QString& reason, Instant at, Instant updatedAt, bool deleted);

    // Version-5 identifier in the acknowledgement namespace over
    // "<device>|<reminder id>|<occurrence key or nothing>"; the device text is taken as it is.
    static EntityID makeID(const QString& device, const EntityID& reminderId,
                           const std::optional<OccurrenceStart>& occurrence);

    // Reading keeps the "id" as written; it is not recomputed.
    QJsonObject toJSON() const;
    static AlertAck fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
    bool operator==(const AlertAck& other) const;
};

size_t qHash(const AlertAck& ack, size_t seed = 0) noexcept;

}  // namespace tavlin
