#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "alerts/planned_signal.h"
#include "alerts/reconciler.h"
#include "db/value_observation.h"
#include "records/calendar.h"
#include "records/item.h"
#include "store/settings_map.h"
#include "store/tavlin_store.h"

namespace tavlin {

class Clock;
class ClockTimer;

// Whether the desktop may show this application's notifications.
enum class PermissionState { notDetermined, allowed, denied };

// The scheduler of notification signals, which can also tell the current permission.
class NotificationSignalScheduler : public SignalScheduler {
public:
    virtual QCoro::Task<PermissionState> authorization() = 0;
};

// The ringer of alarms on this machine, fed with every planned signal of a run.
class AlarmRinger {
public:
    using SnoozeHandler = std::function<QCoro::Task<void>(EntityID itemId)>;
    // An alarm more than this late when found due (or when planned) never rings; until then every run hands it
    // to the ringer again.
    static constexpr double lateLimit = 90;
    virtual ~AlarmRinger() = default;
    virtual void update(const std::vector<PlannedSignal>& planned, const std::vector<Item>& items, Instant now) = 0;
    // The items of the alarms ringing now: `update` looks for them among its items.
    virtual QSet<EntityID> ringingItems() const = 0;
    virtual void setSnoozeHandler(SnoozeHandler handler) = 0;
    virtual void enableLaunchAtLogin() = 0;
};

// The identifier of this installation, stamped on every alert-status row; per device, never synchronised.
namespace DeviceIdentity {
inline const QString key = QStringLiteral("tavlin.device_id");
// The stored text unchanged, or a new lowercase UUID stored first.
QString id(QSettings& defaults);
}  // namespace DeviceIdentity

// What the engine takes from the application around it.
struct ReminderEngineEnvironment {
    std::function<Instant()> now;                                    // the wall clock
    Clock* clock = nullptr;                                          // arms the wake-up (required)
    std::function<Calendar()> calendar;                              // the person's calendar and zone
    std::function<QString()> languageCode;                           // the chosen interface language
    QSettings* defaults = nullptr;                                   // this device's user defaults
    AlarmRinger* ringer = nullptr;                                   // none: no alarms ring here
    std::function<void(std::function<void()>)> installEventHandler;  // told of every notification event
};

// The coming week as a run planned it, for what judges the same week the engine plans.
struct PlannedWeek {
    std::vector<PlannedSignal> planned;  // the plan's signals, the inbox review first, then by fire instant
    SettingsMap settings;                // every setting the plan was made with
    QHash<EntityID, Item> alarmItems;    // the items of the reminders whose level is alarm, by id
};

// Turns stored reminders into delivered alerts on the GUI thread. A run reads the alert inputs (after the first
// run only what changed since the last, and the items of the reminders it decides again: between runs it holds only
// the items of alarms and of what rings), plans the coming week off the GUI thread (deciding again only for the
// reminders that changed or that time has overtaken), feeds the ringer, reconciles the notification signals with the
// scheduler, writes the alert statuses that differ from the ones it wrote last, and arms a wake-up for the next moment
// the plan must be redone: a wall-clock timer that counts time asleep and also goes off when the clock is set or the
// computer resumes. Runs never overlap: requests during a run collapse into one follow-up run.
class ReminderEngine : public QObject {
    Q_OBJECT
public:
    static inline const QString signalsLanguageKey = QStringLiteral("tavlin.signalsLanguage");
    static inline const QString mayAskKey = QStringLiteral("tavlin.alerts.may_ask");
    static constexpr double window = 604800;
    // The reminders of the last day this device handed to the notification centre before their instant, or
    // showed as missed: "<reminder id>|<occurrence key>@<fire instant in seconds>".
    static inline const QString handedOverKey = QStringLiteral("tavlin.alerts.handedOver");

    ReminderEngine(const TavlinStore& store, NotificationSignalScheduler& notifications, ReminderEngineEnvironment env,
                   QObject* parent = nullptr);
    ~ReminderEngine() override;

    PermissionState notificationPermission() const { return notificationPermission_; }
    PermissionState alarmPermission() const { return alarmPermission_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const std::optional<Instant>& lastRun() const { return lastRun_; }
    // The position of the store's change journal the last finished run planned from (AlertQueries::changePosition):
    // every change committed up to it was planned. None before the first run and after a run whose read failed.
    const std::optional<int64_t>& plannedThrough() const { return plannedThrough_; }
    // The position the last run that reached the notification centre planned from: the signals of every change
    // up to it are with the centre, though that run may still be writing the alert statuses. Set just before
    // `planHandedOver`.
    const std::optional<int64_t>& handedOverThrough() const { return handedOverThrough_; }
    // The week the last run planned (none before the first plan), set just before `weekPlanned`. Until the next
    // run it stands for every later instant: a run is due at the next instant its plan would change.
    const std::shared_ptr<const PlannedWeek>& plannedWeek() const { return plannedWeek_; }
    // The instant the wake-up waits for and how long it sleeps from when it was armed (one second after that
    // instant, never less than one second).
    const std::optional<Instant>& wakeUpAt() const { return wakeUpAt_; }
    std::optional<double> wakeUpDelay() const;

    // Once: observes the alert inputs' change journal (each value starts a run), installs the ringer's snooze and the
    // notification event handler, and re-arms every signal when the language changed since the last launch.
    void start();
    // Runs now, or asks for one more run after the one in progress and returns at once. Also what to call when
    // the computer resumes from sleep. Given the position of the change journal a caller needs planned, the run in
    // progress is followed by another only when it planned from an earlier position (or failed): a run that read
    // the change already plans it.
    QCoro::Task<void> reconcile(std::optional<int64_t> through = std::nullopt);
    QCoro::Task<void> refreshPermissions();
    // Replaces the item's snooze reminder with one `minutes` from now; a failure goes to the caller.
    QCoro::Task<void> snoozeAgain(EntityID itemId, int64_t minutes);
    // Records the current language, removes the pending signals and reconciles, so every text is new.
    QCoro::Task<void> languageChanged();
    // Allows the permission question and starts a run; nothing when already allowed and both permissions
    // are decided.
    void allowPermissionPrompts();

Q_SIGNALS:
    void notificationPermissionChanged();
    void alarmPermissionChanged();
    void lastErrorChanged();
    void lastRunChanged();
    void runFinished();
    void planHandedOver();
    void weekPlanned();

private:
    struct Memory;
    QCoro::Task<void> runOnce();
    QCoro::Task<void> cancelWaiting();
    void scheduleTimer(std::optional<Instant> at);
    // A reminder that reaches this device after its instant (by sync, or planned late for any reason) is
    // shown once as missed, within the last day, and only when notifications are allowed.
    QCoro::Task<void> showLate(std::vector<PlannedSignal> late, QSet<QString> handedOver);
    static QString handOverText(const PlannedSignal& signal);
    QSet<QString> handedOverSince(Instant now);
    // The record as last saved, read from the defaults the first time.
    const QStringList& handedOverSaved();
    void saveHandedOver(const QSet<QString>& entries);
    void setLastError(std::optional<QString> error);

    TavlinStore store_;
    // What runs keep for the next one; shared with the workers of a run.
    std::shared_ptr<Memory> memory_;
    NotificationSignalScheduler& notifications_;
    ReminderEngineEnvironment env_;
    PermissionState notificationPermission_ = PermissionState::allowed;
    PermissionState alarmPermission_ = PermissionState::allowed;
    std::optional<QString> lastError_;
    std::optional<Instant> lastRun_;
    std::optional<int64_t> plannedThrough_;
    std::optional<int64_t> handedOverThrough_;
    std::shared_ptr<const PlannedWeek> plannedWeek_;
    bool started_ = false;
    Observation observation_;
    std::unique_ptr<ClockTimer> wakeTimer_;
    std::optional<Instant> wakeUpAt_;
    std::optional<double> wakeUpDelay_;
    bool running_ = false;
    bool rerun_ = false;
    std::optional<int64_t> wanted_;  // the latest journal position asked for during the run in progress
    int64_t snoozeMinutes_ = 10;
    std::optional<QStringList> handedOverSaved_;
    std::optional<std::vector<std::optional<double>>> handedOverAt_;  // the instant of each saved entry, once read
};

}  // namespace tavlin
