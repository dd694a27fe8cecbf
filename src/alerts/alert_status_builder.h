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

// The rows of one planning run after another, without alarms (so no row depends on the one before it), given as
// what differs from the rows of the run before: a row is built again only for a key whose outcome, planned signal,
// reconcile result or reminder item differs from that run's. A change that touches no reminder so costs a look-up
// per key, not a row. One caller at a time.
class AlertStatusChanges {
public:
    struct Changes {
        std::vector<ReminderAlertStatus> rows;  // new or changed, sorted by signal key; every row when `whole`
        std::vector<SignalKey> gone;            // keys that had a row and have none now
        bool whole = false;                     // no run before is known: `rows` are all the rows of this run
    };

    // The rows of this run as AlertStatusBuilder::statuses gives them (without alarms and previous rows), as
    // changes to the rows of the last call; whole on the first call and after `forget`.
    Changes update(const SignalPlan& plan, const QHash<EntityID, SignalResult>& results,
                   const std::vector<Reminder>& reminders, const QString& deviceId, Instant now);
    // The last rows may not be what the table holds (their write failed): the next update is whole.
    void forget() { known_ = false; }
    // Whether an update would give only changes.
    bool knowsLast() const { return known_; }

private:
    // What a key's row is made from, apart from the device and the write time.
    struct Basis {
        PlanOutcome outcome;
        EntityID itemId;
        SignalChannel channel = SignalChannel::notification;
        std::optional<Instant> fireAt;
        std::optional<SignalResult> result;
        bool operator==(const Basis&) const = default;
    };
    struct Kept {
        Basis basis;
        uint64_t seen = 0;  // the last update that had a row for the key
    };
    QHash<SignalKey, Kept> last_;
    // What the last update's rows were made from besides the outcomes' contents: the outcomes (shared with that
    // plan, so a plan that still shares them has the same), its signals, the reconcile results and the reminders'
    // items. An update with all of them the same changes no row and looks at no key.
    QHash<SignalKey, PlanOutcome> lastOutcomes_;
    std::vector<PlannedSignal> lastSignals_;
    QHash<EntityID, SignalResult> lastResults_;
    std::vector<std::pair<EntityID, EntityID>> lastOwners_;  // each reminder's identifier and item, in their order
    uint64_t updates_ = 0;
    bool known_ = false;
};

}  // namespace tavlin
