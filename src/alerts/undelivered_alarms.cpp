/*
 * Finds the alarms of the coming period that no trusted phone has confirmed as armed. The settings
 * rows give the set of trusted nodes, and the planned signals are then matched against the
 * acknowledgements from those nodes. The reporting side builds such acknowledgements here too,
 * from its own status rows. Nothing is kept between calls: the current instant is a parameter
 * wherever it matters.
 */
#include "alerts/undelivered_alarms.h"

#include <QHash>

#include <algorithm>

namespace tavlin::AlarmDelivery {

bool hasPhone(const SettingsMap& settings) {
    return std::any_of(settings.begin(), settings.end(),
                       [](const auto& row) { return row.first.startsWith(deviceSettingPrefix); });
}

QSet<QString> trustedDevices(const SettingsMap& settings, Instant now) {
    QSet<QString> nodes;
    for (const auto& [key, value] : settings) {
        const auto marker = DeviceMarker::fromSetting(key, value);
        if (marker && marker->lastSeen >= now - staleAfter) nodes.insert(marker->node);
    }
    return nodes;
}

std::vector<AlertAck> acks(const std::vector<ReminderAlertStatus>& statuses, const QSet<EntityID>& alarmReminders,
                           const QString& device, Instant now) {
    std::vector<AlertAck> out;
    for (const auto& row : statuses) {
        if (!alarmReminders.contains(row.reminderId)) continue;
        const auto status = toAckStatus(row.state);
        if (!status) continue;  // fired
        out.emplace_back(device, row.itemId, row.reminderId, row.occurrence, row.fireAt, *status, row.reason, now, now,
                         false);
    }
    return out;
}

std::vector<Problem> undelivered(const std::vector<PlannedSignal>& planned, const std::vector<AlertAck>& acks,
                                 bool hasPhone, const QSet<QString>& trustedDevices, Instant now, double window) {
    std::vector<Problem> problems;
    if (!hasPhone) return problems;
    // Several devices may report on one occurrence, so each key holds a list. The pointers lead
    // into `acks`, which must stay unchanged while this map is in use.
    QHash<SignalKey, std::vector<const AlertAck*>> reports;
    for (const auto& ack : acks)
        if (!ack.deleted && trustedDevices.contains(ack.device))
            reports[SignalKey{ack.reminderId, ack.occurrence}].push_back(&ack);

    for (const auto& signal : planned) {
        const auto key = signal.key();
        const auto fireAt = signal.fireDate();
        if (signal.level != ReminderLevel::alarm || !key || !fireAt) continue;
        // With now = 1000 and window = 600, a signal at 1000 is skipped, one at 1600 is kept and
        // one at 1601 is skipped.
        if (!(*fireAt > now) || *fireAt > now + window) continue;
        bool armed = false;
        std::optional<AlertAckStatus> reported;
        for (const AlertAck* ack : reports.value(*key)) {
            // A report for another instant says nothing about this one: after a reminder moves,
            // its old armed report must not hide the problem.
            if (!sameInstant(ack->fireAt, *fireAt)) continue;
            if (ack->status == AlertAckStatus::armed)
                armed = true;
            else if (ack->status != AlertAckStatus::deferred && !reported)
                reported = ack->status;
        }
        // One armed report is enough, whatever the other devices said.
        if (armed) continue;
        problems.push_back(Problem{*signal.itemId(), *key, *fireAt, reported});
    }
    std::stable_sort(problems.begin(), problems.end(), [](const Problem& a, const Problem& b) {
        if (a.fireAt != b.fireAt) return a.fireAt < b.fireAt;
        return a.key < b.key;
    });
    return problems;
}

QHash<EntityID, Item> alarmItems(const std::vector<Reminder>& reminders, const std::vector<Item>& items) {
    QSet<EntityID> alarmed;
    for (const Reminder& reminder : reminders)
        if (reminder.level == ReminderLevel::alarm) alarmed.insert(reminder.itemId);
    QHash<EntityID, Item> byId;
    // Without alarm reminders the items need not be scanned.
    if (alarmed.isEmpty()) return byId;
    byId.reserve(alarmed.size());
    for (const Item& item : items)
        if (alarmed.contains(item.id) && !byId.contains(item.id)) byId.insert(item.id, item);
    return byId;
}

}  // namespace tavlin::AlarmDelivery
