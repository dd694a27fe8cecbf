#pragma once

#include <QHash>
#include <QSet>

#include <memory>

#include <optional>
#include <vector>

#include "alerts/alert_settings.h"
#include "alerts/planned_signal.h"
#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/occurrence_exception.h"
#include "records/reminder.h"

namespace tavlin {

// Alert planning: which signals must be armed now. Pure functions of their arguments; they read no clock,
// settings or store, so they run on any thread.
namespace SignalTavlin {

// The look-ahead of a plan: seven days.
inline constexpr double defaultWindow = 604800;
// How far back a fired occurrence is still reported, and a late reminder still shown.
inline constexpr double lookBack = 86400;

// When an item starts for alerting: the all-day time on an all-day item's day, a timed item's instant, none
// without timing.
std::optional<Instant> start(const Item& item, const AlertSettings& settings, const Calendar& calendar);
// When a reminder fires, reckoned from the item's own timing: a fixed instant as it is, an offset from the
// item's start (none without a start).
std::optional<Instant> fireDate(const Reminder& reminder, const Item& item, const AlertSettings& settings,
                                const Calendar& calendar);

// Plans every reminder: its own fire instant, or that of each coming occurrence of its repeating item, with
// one outcome per key; keeps the signals inside [now, now + window] in order of fire instant as far as the
// budget of each channel allows, after the daily inbox review. `calendar` is the person's: every day
// computation and the display zone of the identifiers use it. Alarm-level reminders take the alarm channel
// only when `alarmsAvailable`.
SignalPlan plan(const std::vector<Item>& items, const std::vector<Reminder>& reminders,
                const std::vector<OccurrenceException>& exceptions, const QSet<LocalDate>& daysOff,
                const AlertSettings& settings, Instant now, const Calendar& calendar, double window,
                const SignalBudget& budget, bool alarmsAvailable);

// Plans as `plan` does, with the same result, but keeps each reminder's decision from one call to the next and
// decides again only for a reminder whose reminder, item or exceptions changed, or whose decision the time has
// overtaken (a fire instant reached, an occurrence entering the window or leaving the look-back, the expanded
// days moving on) or a clock set back. A change of the days off, settings, calendar, window or alarms starts
// afresh. So planning after one change costs in proportion to the change. One caller at a time.
//
// A caller that knows what changed since its last call gives `changedItems`: every item whose row, reminders or
// exceptions may differ from that call's inputs (a reminder moved to another item names both). The decisions of
// the other reminders are then kept without their inputs being looked at again, while the time allows. Without
// it, or after a call that did not finish, each reminder's inputs are compared with what it was decided from.
class SignalPlanner {
public:
    SignalPlanner();
    ~SignalPlanner();
    SignalPlanner(const SignalPlanner&) = delete;
    SignalPlanner& operator=(const SignalPlanner&) = delete;

    SignalPlan plan(const std::vector<Item>& items, const std::vector<Reminder>& reminders,
                    const std::vector<OccurrenceException>& exceptions, const QSet<LocalDate>& daysOff,
                    const AlertSettings& settings, Instant now, const Calendar& calendar, double window,
                    const SignalBudget& budget, bool alarmsAvailable,
                    const std::optional<QSet<EntityID>>& changedItems = std::nullopt);

    // The items the next call with these arguments would look at: those of the reminders whose decisions it would
    // make again or compare with their inputs. None when it would look at every item. So a caller can hold only
    // some items between calls.
    std::optional<QSet<EntityID>> itemsToLookAt(const std::vector<Reminder>& reminders, const QSet<LocalDate>& daysOff,
                                                const AlertSettings& settings, Instant now, const Calendar& calendar,
                                                double window, bool alarmsAvailable,
                                                const std::optional<QSet<EntityID>>& changedItems) const;

private:
    struct Remembered;
    struct Context;
    // Whether the decisions kept were made in `context` (none are kept in another).
    bool keepsContext(const Context& context) const;
    // Where the last call's decision for a reminder is in `remembered_`, found by halving (so only while
    // `rememberedById_`) from `cursor`, where the search before ended, when the identifier comes after that one's.
    std::optional<size_t> lastById(const EntityID& id, size_t& cursor) const;
    // Whether a decision the call `lastCall` made stands at `now` without its inputs being looked at, when the item
    // is not among those that changed.
    static bool standsUnlooked(const Remembered& last, uint64_t lastCall, const EntityID& itemId,
                               const QSet<EntityID>& changedItems, Instant now);
    // Whether a call with these arguments would keep every decision of the last call unlooked and so give its plan
    // again: no changed item is one of a kept reminder's, the reminders are as many as then (so none is of a changed
    // item, the others being the same), and the time has overtaken none of the decisions.
    bool keepsWholePlan(const std::vector<Reminder>& reminders, const Context& context, Instant now,
                        const std::optional<QSet<EntityID>>& changedItems) const;
    std::unique_ptr<Context> context_;
    // The last call's decisions, one for each of its reminders' identifiers, in the order of those reminders.
    std::vector<Remembered> remembered_;
    bool rememberedById_ = true;  // ordered by identifier, so found by halving
    uint64_t calls_ = 0;
    bool finished_ = false;  // the last call returned its plan: what it remembered matches its inputs
    // What the last call that looked at its reminders gave, for the calls that keep every decision: its plan and
    // budget, the span of `now` within which all its decisions stand, and (once asked for) the items of its reminders.
    SignalPlan lastPlan_;
    SignalBudget lastBudget_;
    Instant standsFrom_;
    Instant standsUntil_;
    mutable std::optional<QSet<EntityID>> rememberedItems_;
};

}  // namespace SignalTavlin

}  // namespace tavlin
