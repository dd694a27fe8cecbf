#pragma once

#include "alerts/reminder_engine.h"
#include "alerts/undelivered_alarms.h"
#include "db/value_observation.h"
#include "platform/clock.h"
#include "records/calendar.h"
#include "records/item.h"
#include "records/reminder.h"
#include "store/alarm_delivery.h"
#include "store/tavlin_store.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tavlin {

// Tells, for the important reminders of the coming six days, whether a trusted phone has armed their alarms.
// It plans the same week of signals as the reminder engine and publishes what changed: the undelivered alarms,
// whether any phone ever registered, the keys of the alarms that are not problems, and the items of the
// important reminders by id.
// Started on its own, like the engine it keeps the alert inputs and reads only what changed after each commit
// (the whole inputs after a failed read), and keeps each reminder's decision, so a change costs in proportion to
// its size; the acknowledgements are observed on their own. It replans after every change, every acknowledgement
// and once a minute, in jobs that run one at a time off the GUI thread; a job that a newer one overtook publishes
// nothing (and does nothing when it had not started). Following an engine, it keeps neither inputs nor decisions:
// it judges the week the engine planned last, after each of its plans, every acknowledgement and once a minute,
// on the GUI thread. GUI thread; writes nothing.
class AlarmDeliveryMonitor : public QObject {
    Q_OBJECT
public:
    // The line shown under an important reminder.
    struct Line {
        enum class Kind { reported, delivered, missing };
        Kind kind = Kind::missing;
        AlertAckStatus status = AlertAckStatus::armed;  // reported only
        static Line reported(AlertAckStatus status) { return {Kind::reported, status}; }
        static Line delivered() { return {Kind::delivered, AlertAckStatus::armed}; }
        static Line missing() { return {Kind::missing, AlertAckStatus::armed}; }
        bool operator==(const Line&) const = default;
    };

    // The window of the alarms judged: six days, one less than the week planned.
    static constexpr double judgedWindow = 518400;
    static constexpr double plannedWindow = 604800;

    AlarmDeliveryMonitor(std::function<Instant()> now, std::function<Calendar()> calendar, QObject* parent = nullptr);
    ~AlarmDeliveryMonitor() override;

    // Observes the store's alert inputs and acknowledgements and recomputes every minute on `clock`; a second call
    // does nothing. The day of the inputs' days off is taken once, here.
    void start(const TavlinStore& store, Clock& clock);
    // Instead of `start`: judges what `engine` plans (see ReminderEngine::plannedWeek) with the store's
    // acknowledgements, once a minute on `clock` too; once the engine is gone nothing changes any more.
    void follow(const ReminderEngine& engine, const TavlinStore& store, Clock& clock);

    const std::vector<AlarmDelivery::Problem>& problems() const { return problems_; }
    bool hasPhone() const { return hasPhone_; }
    const QSet<SignalKey>& armed() const { return armed_; }
    const QHash<EntityID, Item>& items() const { return items_; }

    // None without a phone or for a reminder that is not an alarm; the first problem of the reminder decides,
    // else an armed key gives `delivered`, else none.
    std::optional<Line> line(const Reminder& reminder) const;

    // A whole snapshot: replaces the inputs and the acknowledgements and recomputes with `now`. The next read
    // of a started monitor is whole.
    QCoro::Task<void> receive(AlarmDeliveryInputs inputs, Instant now);
    // Recomputes from the current inputs, read up to date first when the store's changed (what the observations
    // and the minute ticker do); nothing before the first snapshot.
    QCoro::Task<void> recompute(Instant now);
    // An observation or a read failed: no problems are shown; the ticker keeps recomputing from the last inputs
    // (after a failed read, reading them whole first).
    void observationFailed();

    // Runs each job (the read of what changed and the week's planning) away from the GUI thread. Jobs must run
    // one at a time; by default they run in order on a thread of the monitor's own. Tests finish them by hand.
    using Planner = std::function<QFuture<SignalPlan>(std::function<SignalPlan()> job)>;
    void setPlanner(Planner planner) { planner_ = std::move(planner); }

Q_SIGNALS:
    // Each only when the value changed.
    void hasPhoneChanged();
    void problemsChanged();
    void armedChanged();
    void itemsChanged();

private:
    struct Work;
    struct Outcome;
    struct Source;

    void observeAcks(const TavlinStore& store, Clock& clock);
    // Publishes what `planned` (the week's signals) and `settings` give at `now`.
    void publish(const std::vector<PlannedSignal>& planned, const SettingsMap& settings, Instant now);
    // The engine's last week judged at `now`; nothing before its first.
    void judgeWeek(Instant now);

    std::function<Instant()> now_;
    std::function<Calendar()> calendar_;
    Planner planner_;
    std::vector<AlarmDelivery::Problem> problems_;
    bool hasPhone_ = false;
    QSet<SignalKey> armed_;
    QHash<EntityID, Item> items_;
    uint64_t itemsVersion_ = 0;  // the version of the inputs `items_` was built from
    std::vector<AlertAck> acks_;
    bool hasSnapshot_ = false;
    uint64_t requested_ = 0;  // the number of the newest job
    std::shared_ptr<Work> work_;
    std::shared_ptr<const Source> source_;
    bool started_ = false;
    bool following_ = false;
    bool acksRead_ = false;                          // the acknowledgements' observation gave its first value
    QPointer<const ReminderEngine> engine_;          // the engine followed
    std::shared_ptr<const PlannedWeek> judgedWeek_;  // the engine's week `items_` come from
    Observation observation_;
    Observation acksObservation_;
    std::unique_ptr<ClockTimer> ticker_;
    QThreadPool pool_;  // last: destroyed first, it waits for the job running
};

}  // namespace tavlin
