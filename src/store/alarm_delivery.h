#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "records/alert_ack.h"
#include "records/instant.h"
#include "records/json_value.h"
#include "store/alert_inputs.h"

namespace tavlin {

// The synced facts by which devices tell each other what they did with planned alarms: the device
// markers ("alarm_device." settings) and the comparison rules for acknowledgement rows. Kept in the
// store, below alert planning, because the store's writes need them and alert planning reads them.
namespace AlarmDelivery {

inline const QString deviceSettingPrefix = QStringLiteral("alarm_device.");
// The age of "last_seen" after which a device rewrites its unchanged marker.
inline constexpr double markerRefresh = 3600;

inline QString deviceSettingKey(const QString& node) {
    return deviceSettingPrefix + node;
}

// ISO 8601 UTC with milliseconds (2025-01-31T08:05:09.250Z), and back.
QString iso(Instant instant);
std::optional<Instant> date(const QString& text);

struct DeviceMarker {
    QString node;
    QString platform;
    QString name;
    Instant created;
    Instant lastSeen;

    bool operator==(const DeviceMarker&) const = default;

    // The marker of a setting: the key must start with the prefix and the value must be an object
    // whose "platform", "created" and "last_seen" are texts and whose instants read; "name" is taken
    // when it is a text, else empty.
    static std::optional<DeviceMarker> fromSetting(const QString& key, const JSONValue& value);
    // {"created", "last_seen", "name", "platform"}; the node is the key.
    JSONValue value() const;
};

// Both absent, or both present and less than one second apart.
bool sameInstant(const std::optional<Instant>& a, const std::optional<Instant>& b);
// Whether an incoming acknowledgement changes the stored row: the row is deleted, or the status,
// reason, item or fire instant differ (the report time, reminder and occurrence do not count).
bool differs(const AlertAck& stored, const AlertAck& incoming);
// The markers of other nodes with the same platform and name whose last_seen is not after the
// marker's creation: left behind by an earlier installation on the same device. In list order.
std::vector<DeviceMarker> superseded(const DeviceMarker& marker, const std::vector<DeviceMarker>& among);

}  // namespace AlarmDelivery

// What the alarm-delivery monitor judges from: the day's alert inputs and every live acknowledgement.
struct AlarmDeliveryInputs {
    AlertInputs alerts;
    std::vector<AlertAck> acks;  // by id
    bool operator==(const AlarmDeliveryInputs&) const = default;
};

}  // namespace tavlin
