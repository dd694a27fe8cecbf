#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "alerts/planned_signal.h"
#include "records/alert_ack.h"
#include "records/item.h"
#include "records/reminder.h"
#include "records/reminder_alert_status.h"
#include "store/alarm_delivery.h"

namespace tavlin {

// The reading side of alarm delivery: which devices count as trusted phones, which alarms of the coming
// days none of them reported armed, and the acknowledgements a reporting device builds from its statuses.
namespace AlarmDelivery {

// A marker last seen longer ago than this is no longer trusted: three days.
inline constexpr double staleAfter = 259200;

// One alarm that should ring on the phone and that no trusted device reported as armed.
struct Problem {
    EntityID itemId;
    SignalKey key;
    Instant fireAt;
    std::optional<AlertAckStatus> reported;  // the first trusted report that is neither armed nor deferred
    bool operator==(const Problem&) const = default;
};

// Whether any setting is a device marker, whatever its value.
bool hasPhone(const SettingsMap& settings);
// The nodes of the markers that parse and were last seen at or after now - staleAfter.
QSet<QString> trustedDevices(const SettingsMap& settings, Instant now);
// One acknowledgement per status row of an alarm reminder that is not `fired`, in input order.
std::vector<AlertAck> acks(const std::vector<ReminderAlertStatus>& statuses, const QSet<EntityID>& alarmReminders,
                           const QString& device, Instant now);
// The alarm-level once signals due in (now, now + window] without an armed report from a trusted device at
// the same instant, sorted by fire instant, then key. Nothing when there is no phone.
std::vector<Problem> undelivered(const std::vector<PlannedSignal>& planned, const std::vector<AlertAck>& acks,
                                 bool hasPhone, const QSet<QString>& trustedDevices, Instant now, double window);
// The items of the alarm-level reminders, by id (the first of two items with one id): the only items a problem
// can name.
QHash<EntityID, Item> alarmItems(const std::vector<Reminder>& reminders, const std::vector<Item>& items);

}  // namespace AlarmDelivery

}  // namespace tavlin
