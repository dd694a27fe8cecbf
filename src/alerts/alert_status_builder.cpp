#include "alerts/alert_status_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "records/enum_text.h"
#include "records/first_by_id.h"

namespace tavlin::AlertStatusBuilder {

std::vector<ReminderAlertStatus> statuses(const SignalPlan& plan, const QHash<EntityID, SignalResult>& results,
                                          const std::vector<Reminder>& reminders,
                                          const std::vector<ReminderAlertStatus>& previous, bool alarmsAvailable,
                                          const QString& deviceId, Instant now) {
    QHash<EntityID, const PlannedSignal*> signalsById;
    for (const auto& signal : plan.plannedSignals)
        if (!signalsById.contains(signal.id)) signalsById.insert(signal.id, &signal);
    const FirstById<Reminder> remindersById(reminders);
    // Previous rows matter only to fired alarms.
    QHash<SignalKey, const ReminderAlertStatus*> previousByKey;
    if (alarmsAvailable) {
        for (const auto& row : previous) {
            const SignalKey key{row.reminderId, row.occurrence};
            if (!previousByKey.contains(key)) previousByKey.insert(key, &row);
        }
    }
    const QString notificationText = toText(SignalChannel::notification);
    const QString alarmText = toText(SignalChannel::alarm);

    std::vector<std::pair<SignalKey, ReminderAlertStatus>> rows;
    rows.reserve(size_t(plan.outcomes.size()));
    for (auto it = plan.outcomes.cbegin(); it != plan.outcomes.cend(); ++it) {
        const SignalKey& key = it.key();
        const PlanOutcome& outcome = it.value();
        ReminderAlertStatus row;
        row.reminderId = key.reminderId;
        row.occurrence = key.occurrence;
        row.deviceId = deviceId;
        row.updatedAt = now;
        switch (outcome.kind()) {
            case PlanOutcome::Case::planned: {
                const PlannedSignal* signal = signalsById.value(outcome.signalId(), nullptr);
                if (!signal || !signal->source.asReminder()) continue;
                row.itemId = *signal->itemId();
                row.channel = toText(signal->channel);
                row.fireAt = signal->fireDate();
                row.signalId = signal->id;
                const auto result = results.constFind(signal->id);
                if (result == results.cend()) {
                    row.state = AlertState::failed;
                    row.reason = QStringLiteral("not reconciled");
                } else {
                    switch (result->kind()) {
                        case SignalResult::Case::armed: row.state = AlertState::armed; break;
                        case SignalResult::Case::noPermission: row.state = AlertState::noPermission; break;
                        case SignalResult::Case::limit: row.state = AlertState::limit; break;
                        case SignalResult::Case::failed:
                            row.state = AlertState::failed;
                            row.reason = result->message();
                            break;
                    }
                }
                break;
            }
            case PlanOutcome::Case::beyondWindow:
            case PlanOutcome::Case::overBudget:
            case PlanOutcome::Case::dayOff: {
                const Reminder* reminder = remindersById.find(key.reminderId);
                if (!reminder) continue;
                row.itemId = reminder->itemId;
                row.channel = reminder->level == ReminderLevel::alarm && alarmsAvailable ? alarmText : notificationText;
                row.fireAt = outcome.date();
                row.state = outcome.kind() == PlanOutcome::Case::dayOff ? AlertState::dayOff : AlertState::deferred;
                break;
            }
            case PlanOutcome::Case::fired: {
                const Instant d = outcome.date();
                const ReminderAlertStatus* before = previousByKey.value(key, nullptr);
                if (!alarmsAvailable || !before) continue;
                if (before->state != AlertState::armed && before->state != AlertState::fired) continue;
                if (before->channel != alarmText) continue;
                if (!before->fireAt || std::abs(*before->fireAt - d) >= 1) continue;
                if (!(d > now - firedWindow)) continue;
                row = *before;
                row.state = AlertState::fired;
                row.reason.clear();
                row.updatedAt = now;
                break;
            }
            case PlanOutcome::Case::inactive: continue;
        }
        rows.emplace_back(key, std::move(row));
    }
    // The rows are ordered through their positions: moving thousands of whole rows about costs more than the
    // rest of the build.
    std::vector<uint32_t> order(rows.size());
    for (uint32_t n = 0; n < order.size(); ++n) order[n] = n;
    std::stable_sort(order.begin(), order.end(), [&rows](uint32_t a, uint32_t b) { return rows[a].first < rows[b].first; });
    std::vector<ReminderAlertStatus> out;
    out.reserve(rows.size());
    for (const uint32_t n : order) out.push_back(std::move(rows[n].second));
    return out;
}

std::vector<ReminderAlertStatus> firedAlarms(const std::vector<ReminderAlertStatus>& statuses, const EntityID& itemId) {
    std::vector<ReminderAlertStatus> out;
    for (const auto& row : statuses)
        if (row.itemId == itemId && row.state == AlertState::fired) out.push_back(row);
    return out;
}

}  // namespace tavlin::AlertStatusBuilder
