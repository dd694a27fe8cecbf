#pragma once

#include <QHash>
#include <QString>

#include <vector>

#include "alerts/planned_signal.h"
#include "alerts/reconciler.h"
#include "records/reminder.h"
#include "records/reminder_alert_status.h"

namespace tavlin {

// Turns one planning run into this device's alert-status rows: one per reminder (or occurrence) the plan
// reports on. Pure; never fails.
namespace AlertStatusBuilder {

// How long a fired alarm's row lasts after its fire time.
inline constexpr double firedWindow = 7200;

// The rows of a run, sorted by signal key. A planned signal's row takes its state from the reconcile result
// ("not reconciled" when there is none); beyond-window and over-budget outcomes are deferred, day-off ones
// day_off; a fired outcome keeps the previous row of an armed or fired alarm at the same instant for
// `firedWindow` (only when alarms are available); inactive outcomes and the inbox review give no row.
std::vector<ReminderAlertStatus> statuses(const SignalPlan& plan, const QHash<EntityID, SignalResult>& results,
                                          const std::vector<Reminder>& reminders,
                                          const std::vector<ReminderAlertStatus>& previous, bool alarmsAvailable,
                                          const QString& deviceId, Instant now);

// The fired rows of one item, in their given order.
std::vector<ReminderAlertStatus> firedAlarms(const std::vector<ReminderAlertStatus>& statuses, const EntityID& itemId);

}  // namespace AlertStatusBuilder

}  // namespace tavlin
