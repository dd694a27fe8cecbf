/*
 * Turns a signal plan and the results of carrying it out into alert status rows, one at most for
 * each reminder and occurrence. One entry point builds the full list and uses earlier rows to
 * carry fired alarms along; the other remembers what its last rows were made from and reports only
 * differences. Both take the rows that need no history from the same helper and put them in key
 * order at the end. The remembering one depends on its kept state matching the results it has
 * already given out.
 */
#include "alerts/alert_status_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "records/enum_text.h"
#include "records/first_by_id.h"

namespace tavlin::AlertStatusBuilder {

namespace {

// A key's row from its outcome when it does not depend on the rows before (every outcome but `fired` and
// `inactive`); none when its signal or reminder is not there.
std::optional<ReminderAlertStatus> plainRow(const SignalKey& key, const PlanOutcome& outcome,
                                            const QHash<EntityID, const PlannedSignal*>& signalsById,
                                            const QHash<EntityID, SignalResult>& results,
                                            const FirstById<Reminder>& remindersById, bool alarmsAvailable,
                                            const QString& deviceId, Instant now) {
    // Static, so the two texts are made once and not again for each key of the plan.
    static const QString notificationText = toText(SignalChannel::notification);
    static const QString alarmText = toText(SignalChannel::alarm);
    ReminderAlertStatus row;
    row.reminderId = key.reminderId;
    row.occurrence = key.occurrence;
    row.deviceId = deviceId;
    row.updatedAt = now;
    switch (outcome.kind()) {
        case PlanOutcome::Case::planned: {
            const PlannedSignal* signal = signalsById.value(outcome.signalId(), nullptr);
            // Also guards the dereference of itemId() below, which counts on a signal that stems
            // from a reminder.
            if (!signal || !signal->source.asReminder()) return std::nullopt;
            row.itemId = *signal->itemId();
            // The channel is the one the signal was planned for; alarmsAvailable has no say in
            // this case.
            row.channel = toText(signal->channel);
            row.fireAt = signal->fireDate();
            row.signalId = signal->id;
            const auto result = results.constFind(signal->id);
            if (result == results.cend()) {
                // A planned signal without a result is shown as a failure, so a gap in reconciling
                // does not pass for an armed reminder.
                row.state = AlertState::failed;
                row.reason = QStringLiteral("not reconciled");
            } else {
                switch (result->kind()) {
                    case SignalResult::Case::armed:
                        row.state = AlertState::armed;
                        break;
                    case SignalResult::Case::noPermission:
                        row.state = AlertState::noPermission;
                        break;
                    case SignalResult::Case::limit:
                        row.state = AlertState::limit;
                        break;
                    case SignalResult::Case::failed:
                        row.state = AlertState::failed;
                        row.reason = result->message();
                        break;
                }
            }
            return row;
        }
        case PlanOutcome::Case::beyondWindow:
        case PlanOutcome::Case::overBudget:
        case PlanOutcome::Case::dayOff: {
            // No signal is looked up for these outcomes, so item and channel come from the
            // reminder. An alarm-level reminder is listed under the notification channel while
            // alarms are unavailable.
            const Reminder* reminder = remindersById.find(key.reminderId);
            if (!reminder) return std::nullopt;
            row.itemId = reminder->itemId;
            row.channel = reminder->level == ReminderLevel::alarm && alarmsAvailable ? alarmText : notificationText;
            row.fireAt = outcome.date();
            row.state = outcome.kind() == PlanOutcome::Case::dayOff ? AlertState::dayOff : AlertState::deferred;
            return row;
        }
        case PlanOutcome::Case::fired:
        case PlanOutcome::Case::inactive:
            return std::nullopt;
    }
    return std::nullopt;
}

// The first of several signals with the same id wins. The pointers lead into the plan's own list,
// so the plan must outlive the hash and stay unchanged.
QHash<EntityID, const PlannedSignal*> signalsOf(const SignalPlan& plan) {
    QHash<EntityID, const PlannedSignal*> signalsById;
    for (const auto& signal : plan.plannedSignals)
        if (!signalsById.contains(signal.id)) signalsById.insert(signal.id, &signal);
    return signalsById;
}

// The rows in key order. They are ordered through their positions: moving thousands of whole rows about costs
// more than the rest of the build.
std::vector<ReminderAlertStatus> inKeyOrder(std::vector<std::pair<SignalKey, ReminderAlertStatus>>& rows) {
    std::vector<uint32_t> order(rows.size());
    for (uint32_t n = 0; n < order.size(); ++n) order[n] = n;
    // Keys C, A, B give the order 1, 2, 0. The stable sort keeps rows with equal keys in the order
    // they came.
    std::stable_sort(order.begin(), order.end(),
                     [&rows](uint32_t a, uint32_t b) { return rows[a].first < rows[b].first; });
    std::vector<ReminderAlertStatus> out;
    out.reserve(rows.size());
    // Moves the statuses out of the caller's vector, which neither caller reads again.
    for (const uint32_t n : order) out.push_back(std::move(rows[n].second));
    return out;
}

}  // namespace

std::vector<ReminderAlertStatus> statuses(const SignalPlan& plan, const QHash<EntityID, SignalResult>& results,
                                          const std::vector<Reminder>& reminders,
                                          const std::vector<ReminderAlertStatus>& previous, bool alarmsAvailable,
                                          const QString& deviceId, Instant now) {
    const QHash<EntityID, const PlannedSignal*> signalsById = signalsOf(plan);
    const FirstById<Reminder> remindersById(reminders);
    // Previous rows matter only to fired alarms.
    QHash<SignalKey, const ReminderAlertStatus*> previousByKey;
    if (alarmsAvailable) {
        for (const auto& row : previous) {
            const SignalKey key{row.reminderId, row.occurrence};
            // The first row of a key wins, and the pointer is valid only as long as the previous
            // list is.
            if (!previousByKey.contains(key)) previousByKey.insert(key, &row);
        }
    }
    const QString alarmText = toText(SignalChannel::alarm);

    std::vector<std::pair<SignalKey, ReminderAlertStatus>> rows;
    rows.reserve(size_t(plan.outcomes.size()));
    for (auto it = plan.outcomes.cbegin(); it != plan.outcomes.cend(); ++it) {
        const SignalKey& key = it.key();
        const PlanOutcome& outcome = it.value();
        // A fired key gets a row only as the continuation of an alarm row recorded earlier; each
        // check below drops the key when that link does not hold.
        if (outcome.kind() == PlanOutcome::Case::fired) {
            const Instant d = outcome.date();
            const ReminderAlertStatus* before = previousByKey.value(key, nullptr);
            if (!alarmsAvailable || !before) continue;
            // An armed row is the one about to turn fired, and a fired row has to pass too, or it
            // would vanish at the next build.
            if (before->state != AlertState::armed && before->state != AlertState::fired) continue;
            if (before->channel != alarmText) continue;
            // The earlier row must concern the same firing. A difference of 0.9 still counts as
            // the same instant, a difference of 1 does not.
            if (!before->fireAt || std::abs(*before->fireAt - d) >= 1) continue;
            // The comparison is strict, so an alarm that fired exactly firedWindow ago has no row
            // any more.
            if (!(d > now - firedWindow)) continue;
            // Copied whole, so item, channel, fire instant, device and signal id stay as recorded;
            // only state, reason and time of update are renewed.
            ReminderAlertStatus row = *before;
            row.state = AlertState::fired;
            row.reason.clear();
            row.updatedAt = now;
            rows.emplace_back(key, std::move(row));
            continue;
        }
        std::optional<ReminderAlertStatus> row =
            plainRow(key, outcome, signalsById, results, remindersById, alarmsAvailable, deviceId, now);
        if (row) rows.emplace_back(key, std::move(*row));
    }
    return inKeyOrder(rows);
}

// Keeps the order of the given list, which is key order when it comes from statuses.
std::vector<ReminderAlertStatus> firedAlarms(const std::vector<ReminderAlertStatus>& statuses, const EntityID& itemId) {
    std::vector<ReminderAlertStatus> out;
    for (const auto& row : statuses)
        if (row.itemId == itemId && row.state == AlertState::fired) out.push_back(row);
    return out;
}

}  // namespace tavlin::AlertStatusBuilder

namespace tavlin {

// Returns the rows whose basis changed since the last call and the keys that lost their row. While
// known_ is false everything is reported and the result is marked whole. The device and the time
// of update are not part of the basis, so a change in them alone reports nothing.
AlertStatusChanges::Changes AlertStatusChanges::update(const SignalPlan& plan,
                                                       const QHash<EntityID, SignalResult>& results,
                                                       const std::vector<Reminder>& reminders, const QString& deviceId,
                                                       Instant now) {
    // Id and item are all that a row here takes from a reminder: the level matters only with
    // alarms available, and plainRow is called with false below. Order counts as well, so a
    // rearranged list takes the full pass.
    const auto sameOwners = [&] {
        if (lastOwners_.size() != reminders.size()) return false;
        for (size_t n = 0; n < reminders.size(); ++n)
            if (lastOwners_[n].first != reminders[n].id || lastOwners_[n].second != reminders[n].itemId) return false;
        return true;
    };
    // The same plan (the planner gives its last one again after a change that touches no reminder): every key's
    // basis is the one kept and was seen by the last update.
    if (known_ && plan.outcomes.isSharedWith(lastOutcomes_) && plan.plannedSignals == lastSignals_ &&
        results == lastResults_ && sameOwners())
        return {};
    // This implicitly shared copy is what isSharedWith recognises next time. It tests for common
    // storage, not equal content, so an equal plan stored elsewhere merely takes the full pass.
    lastOutcomes_ = plan.outcomes;
    lastSignals_ = plan.plannedSignals;
    lastResults_ = results;
    lastOwners_.clear();
    lastOwners_.reserve(reminders.size());
    for (const Reminder& reminder : reminders) lastOwners_.emplace_back(reminder.id, reminder.itemId);
    const QHash<EntityID, const PlannedSignal*> signalsById = AlertStatusBuilder::signalsOf(plan);
    const FirstById<Reminder> remindersById(reminders);
    Changes changes;
    changes.whole = !known_;
    // Old entries must go first, or a key whose basis equals its old one would be skipped below
    // and be absent from a result marked whole.
    if (!known_) last_.clear();
    // Each full pass has its own number, so entries not met in this pass can be told apart without
    // resetting marks beforehand.
    const uint64_t update = ++updates_;
    size_t kept = 0;   // keys of the last rows that have a row again
    size_t added = 0;  // keys new to them
    std::vector<std::pair<SignalKey, ReminderAlertStatus>> rows;
    for (auto it = plan.outcomes.cbegin(); it != plan.outcomes.cend(); ++it) {
        const SignalKey& key = it.key();
        const PlanOutcome& outcome = it.value();
        // What the row is made from, found as the row would find it.
        Basis basis{outcome, {}, SignalChannel::notification, std::nullopt, std::nullopt};
        switch (outcome.kind()) {
            case PlanOutcome::Case::planned: {
                const PlannedSignal* signal = signalsById.value(outcome.signalId(), nullptr);
                // Leaving the loop body here keeps the key's old entry unmarked, so a row it had
                // is reported as gone.
                if (!signal || !signal->source.asReminder()) continue;
                basis.itemId = *signal->itemId();
                basis.channel = signal->channel;
                basis.fireAt = signal->fireDate();
                const auto result = results.constFind(signal->id);
                // A missing result stays empty in the basis, so its later arrival counts as a
                // change and replaces the row marked as not reconciled.
                if (result != results.cend()) basis.result = *result;
                break;
            }
            case PlanOutcome::Case::beyondWindow:
            case PlanOutcome::Case::overBudget:
            case PlanOutcome::Case::dayOff: {
                const Reminder* reminder = remindersById.find(key.reminderId);
                if (!reminder) continue;
                // The item is enough: the date belongs to the outcome, and the channel keeps the
                // notification value set above.
                basis.itemId = reminder->itemId;
                break;
            }
            case PlanOutcome::Case::fired:
            case PlanOutcome::Case::inactive:
                // Fired keys get no row in this pass, unlike in statuses, so an armed row is
                // reported as gone once its key has fired.
                continue;
        }
        auto found = last_.find(key);
        if (found != last_.end()) {
            ++kept;
            // Marked before the comparison, since an unchanged key leaves the loop body there and
            // would otherwise be taken for gone.
            found->seen = update;
            if (found->basis == basis) continue;
            found->basis = std::move(basis);
        } else {
            last_.insert(key, Kept{std::move(basis), update});
            ++added;
        }
        // Passing false for the alarms gives deferred and day-off rows the notification channel,
        // in agreement with the basis.
        std::optional<ReminderAlertStatus> row =
            AlertStatusBuilder::plainRow(key, outcome, signalsById, results, remindersById, false, deviceId, now);
        if (row) rows.emplace_back(key, std::move(*row));
    }
    // Keys with a row last time and none now; none to look for when every one of them was seen again.
    if (size_t(last_.size()) - added != kept) {
        // Size less added is the number of entries held before the pass. With five old entries,
        // four of them met again, and two new ones, 7 - 2 = 5 differs from 4 and the sweep runs.
        for (auto it = last_.begin(); it != last_.end();) {
            if (it->seen == update) {
                ++it;
                continue;
            }
            // The key is copied before erase invalidates the iterator; erase then returns the
            // entry to go on from.
            changes.gone.push_back(it.key());
            it = last_.erase(it);
        }
    }
    std::sort(changes.gone.begin(), changes.gone.end());
    changes.rows = AlertStatusBuilder::inKeyOrder(rows);
    // Later calls report differences from this state, so a caller has to apply each result, in
    // order, to keep its rows complete.
    known_ = true;
    return changes;
}

}  // namespace tavlin
