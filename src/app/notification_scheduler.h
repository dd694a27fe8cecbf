#pragma once

#include <QSettings>
#include <QString>

#include <functional>
#include <optional>

#include "alerts/reminder_engine.h"
#include "platform/notification_centre.h"
#include "records/calendar.h"

namespace tavlin {

// Reminder signals as pending requests of the notification centre, under "tavlin.signal." + the signal's
// id; requests of other features (other prefixes) are never listed or touched. Holds no state of its own.
class NotificationScheduler : public NotificationSignalScheduler {
public:
    static inline const QString prefix = QStringLiteral("tavlin.signal.");
    // The timing text of a notification body ("Начало: …" or the date of an all-day item); none without one.
    using WhenText = std::function<std::optional<QString>(const ItemTiming&)>;

    NotificationScheduler(NotificationCentre& centre, QSettings& defaults, std::function<Calendar()> calendar,
                          WhenText when = {});

    // Allowed: returns. Denied, or undecided without "tavlin.alerts.may_ask": noPermission. Undecided with it:
    // asks the person (a refusal is noPermission, a failure to ask is `failed` with its text).
    QCoro::Task<void> authorize() override;
    QCoro::Task<std::vector<ScheduledSignal>> currentSignals() override;
    // Not allowed: noPermission; any other refusal: failed with its text.
    QCoro::Task<void> schedule(PlannedSignal signal) override;
    // Removes the pending request of that id under the identifier exactly as the centre lists it.
    QCoro::Task<void> cancel(EntityID id) override;
    QCoro::Task<PermissionState> authorization() override;

    // The request of a signal: its identifier, trigger (the exact instant with the zone shown, or a daily
    // time) and content in the language chosen now.
    NotificationRequest request(const PlannedSignal& signal) const;
    static NotificationContent content(const PlannedSignal& signal, const WhenText& when);

private:
    NotificationCentre& centre_;
    QSettings& defaults_;
    std::function<Calendar()> calendar_;
    WhenText when_;
};

}  // namespace tavlin
