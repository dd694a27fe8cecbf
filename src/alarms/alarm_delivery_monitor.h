#pragma once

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
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tavlin {

// Tells, for the important reminders of the coming six days, whether a trusted phone has armed their alarms.
// It plans the same week of signals as the reminder engine (off the GUI thread) from every snapshot of the
// store's alarm-delivery inputs and once a minute, and publishes what changed: the undelivered alarms, whether
// any phone ever registered, the keys of the alarms that are not problems, and the items by id. A result
// planned from a snapshot that a newer one replaced meanwhile is dropped. GUI thread; writes nothing.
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

    // Observes the store's inputs and recomputes every minute on `clock`; a second call does nothing.
    void start(const TavlinStore& store, Clock& clock);

    const std::vector<AlarmDelivery::Problem>& problems() const { return problems_; }
    bool hasPhone() const { return hasPhone_; }
    const QSet<SignalKey>& armed() const { return armed_; }
    const QHash<EntityID, Item>& items() const { return items_; }

    // None without a phone or for a reminder that is not an alarm; the first problem of the reminder decides,
    // else an armed key gives `delivered`, else none.
    std::optional<Line> line(const Reminder& reminder) const;

    // A new snapshot: replaces the inputs and recomputes with `now` (what the observation does).
    QCoro::Task<void> receive(AlarmDeliveryInputs inputs, Instant now);
    // Recomputes from the current snapshot (what the minute ticker does); nothing before the first snapshot.
    QCoro::Task<void> recompute(Instant now);
    // The observation failed: no problems are shown; the ticker keeps recomputing from the last snapshot.
    void observationFailed();

    // Runs the week's planning away from the GUI thread (a pool thread by default; tests finish it by hand).
    using Planner = std::function<QFuture<SignalPlan>(std::function<SignalPlan()> plan)>;
    void setPlanner(Planner planner) { planner_ = std::move(planner); }

signals:
    // Each only when the value changed.
    void hasPhoneChanged();
    void problemsChanged();
    void armedChanged();
    void itemsChanged();

private:
    std::function<Instant()> now_;
    std::function<Calendar()> calendar_;
    Planner planner_;
    std::vector<AlarmDelivery::Problem> problems_;
    bool hasPhone_ = false;
    QSet<SignalKey> armed_;
    QHash<EntityID, Item> items_;
    std::shared_ptr<const AlarmDeliveryInputs> inputs_;
    bool started_ = false;
    Observation observation_;
    std::unique_ptr<ClockTimer> ticker_;
};

}  // namespace tavlin
