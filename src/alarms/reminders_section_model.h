#pragma once

#include "alarms/alarm_delivery_monitor.h"
#include "app/store_observation.h"
#include "records/item.h"
#include "records/occurrence_start.h"
#include "records/reminder.h"
#include "records/reminder_alert_status.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace tavlin {

class AppModel;

// The reminders of one item in its editor: the live reminders with the one alert status chosen for each, the
// add menu (offsets for a dated item, an exact instant for any), deleting, the importance toggle and, for two
// hours after a reminder of the item fired, snoozing it again. Writes go through the application model; the
// lists change only when the store's observations deliver. GUI thread.
class RemindersSectionModel : public QObject {
    Q_OBJECT
public:
    // The one status shown per reminder: the editor's own occurrence, else the first problem, else the next
    // upcoming (no fire instant counting as the distant future), else the first record.
    static QHash<EntityID, ReminderAlertStatus> shownStatuses(const std::vector<ReminderAlertStatus>& statuses,
                                                              const std::optional<OccurrenceStart>& occurrence,
                                                              Instant now);

    RemindersSectionModel(AppModel* model, EntityID itemId, ItemTiming timing,
                          std::optional<OccurrenceStart> occurrence, std::function<Instant()> now,
                          QObject* parent = nullptr);
    ~RemindersSectionModel() override;

    // Starts both store observations (once per item).
    void observe();

    const EntityID& itemId() const { return itemId_; }
    const ItemTiming& timing() const { return timing_; }
    // The editor's timing, saved or not: it decides whether offsets are offered.
    void setTiming(ItemTiming timing);
    bool offersOffsets() const { return !timing_.isNone(); }

    const std::vector<Reminder>& reminders() const { return reminders_; }
    std::optional<ReminderAlertStatus> status(const EntityID& reminderId) const;
    bool canSnoozeAgain() const { return canSnoozeAgain_; }
    bool pickingExact() const { return pickingExact_; }
    Instant exactDate() const { return exactDate_; }
    void setExactDate(Instant date) { exactDate_ = date; }

    // The add menu.
    void addOffset(int64_t minutes);
    void openExact();     // the picker one hour from now
    void cancelExact();   // adds nothing
    void confirmExact();  // adds the picked instant, even when it has passed meanwhile
    // Deletes the reminders at these positions of the shown list in one operation; the first failure ends it.
    void deleteAt(QList<int> positions);
    void snoozeAgain(int64_t minutes);

    // The row of one reminder.
    void setImportant(const Reminder& reminder, bool on);  // asks for permission first when turned on
    // Whether the permission the status's channel needs was never asked for.
    bool undecided(const std::optional<ReminderAlertStatus>& status) const;
    std::optional<AlarmDeliveryMonitor::Line> line(const Reminder& reminder) const;
    void allowPermissionPrompts();

    // What the observations deliver.
    void applyReminders(const std::vector<Reminder>& reminders);
    void applyStatuses(const std::vector<ReminderAlertStatus>& statuses);

Q_SIGNALS:
    void changed();

private:
    void add(const ReminderTrigger& trigger);

    AppModel* model_;
    EntityID itemId_;
    ItemTiming timing_;
    std::optional<OccurrenceStart> occurrence_;
    std::function<Instant()> now_;
    std::vector<Reminder> reminders_;
    QHash<EntityID, ReminderAlertStatus> statuses_;
    bool pickingExact_ = false;
    Instant exactDate_;
    bool canSnoozeAgain_ = false;
    StoreObservation<std::vector<Reminder>> remindersObservation_;
    StoreObservation<std::vector<ReminderAlertStatus>> statusesObservation_;
};

}  // namespace tavlin
