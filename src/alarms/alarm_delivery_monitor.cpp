#include "alarms/alarm_delivery_monitor.h"

#include "alerts/alert_settings.h"
#include "alerts/signal_tavlin.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

namespace tavlin {

AlarmDeliveryMonitor::AlarmDeliveryMonitor(std::function<Instant()> now, std::function<Calendar()> calendar,
                                           QObject* parent)
    : QObject(parent),
      now_(std::move(now)),
      calendar_(std::move(calendar)),
      planner_([](std::function<SignalPlan()> plan) { return QtConcurrent::run(std::move(plan)); }) {}

AlarmDeliveryMonitor::~AlarmDeliveryMonitor() = default;

void AlarmDeliveryMonitor::start(const TavlinStore& store, Clock& clock) {
    if (started_) return;
    started_ = true;
    const Calendar calendar = calendar_();
    // The day is taken once: the ticker moves `now` on, and new snapshots come whenever the rows change.
    const LocalDate today = LocalDate::fromInstant(now_(), calendar);
    QPointer<AlarmDeliveryMonitor> self(this);
    observation_ = store.observeAlarmDelivery(
        today, calendar, qtExecutor(this),
        [self](const AlarmDeliveryInputs& inputs) {
            if (self) self->receive(inputs, self->now_());
        },
        [self](std::exception_ptr) {
            if (self) self->observationFailed();
        });
    ticker_ = clock.repeating(std::chrono::seconds(60));
    connect(ticker_.get(), &ClockTimer::fired, this, [self] {
        if (self) self->recompute(self->now_());
    });
}

void AlarmDeliveryMonitor::observationFailed() {
    if (problems_.empty()) return;
    problems_.clear();
    emit problemsChanged();
}

QCoro::Task<void> AlarmDeliveryMonitor::receive(AlarmDeliveryInputs inputs, Instant now) {
    inputs_ = std::make_shared<const AlarmDeliveryInputs>(std::move(inputs));
    co_await recompute(now);
}

QCoro::Task<void> AlarmDeliveryMonitor::recompute(Instant now) {
    const std::shared_ptr<const AlarmDeliveryInputs> snapshot = inputs_;
    if (!snapshot) co_return;
    const Calendar calendar = calendar_();
    QPointer<AlarmDeliveryMonitor> self(this);
    QFuture<SignalPlan> planning = planner_([snapshot, now, calendar] {
        const AlertInputs& alerts = snapshot->alerts;
        return SignalTavlin::plan(alerts.items, alerts.reminders, alerts.exceptions, alerts.daysOff,
                                  AlertSettings::fromValues(alerts.settings), now, calendar, plannedWindow,
                                  SignalBudget{}, false);
    });
    const SignalPlan plan = co_await planning;
    // A newer snapshot arrived meanwhile: its own recompute publishes.
    if (!self || !self->inputs_ || !(*self->inputs_ == *snapshot)) co_return;

    const SettingsMap& settings = snapshot->alerts.settings;
    const bool phone = AlarmDelivery::hasPhone(settings);
    const QSet<QString> trusted = AlarmDelivery::trustedDevices(settings, now);
    std::vector<AlarmDelivery::Problem> problems =
        AlarmDelivery::undelivered(plan.plannedSignals, snapshot->acks, phone, trusted, now, judgedWindow);
    QSet<SignalKey> problemKeys;
    for (const auto& problem : problems) problemKeys.insert(problem.key);

    const Instant horizon = now + judgedWindow;
    QSet<SignalKey> armed;
    for (const PlannedSignal& signal : plan.plannedSignals) {
        if (signal.level != ReminderLevel::alarm) continue;
        const Instant* at = signal.schedule.asOnce();
        if (!at || !(*at > now) || *at > horizon) continue;
        const auto key = signal.key();
        if (!key || problemKeys.contains(*key)) continue;
        armed.insert(*key);
    }
    QHash<EntityID, Item> items;
    for (const Item& item : snapshot->alerts.items) {
        if (!items.contains(item.id)) items.insert(item.id, item);
    }

    if (hasPhone_ != phone) {
        hasPhone_ = phone;
        emit hasPhoneChanged();
    }
    if (problems_ != problems) {
        problems_ = std::move(problems);
        emit problemsChanged();
    }
    if (armed_ != armed) {
        armed_ = std::move(armed);
        emit armedChanged();
    }
    if (items_ != items) {
        items_ = std::move(items);
        emit itemsChanged();
    }
}

std::optional<AlarmDeliveryMonitor::Line> AlarmDeliveryMonitor::line(const Reminder& reminder) const {
    if (!hasPhone_ || reminder.level != ReminderLevel::alarm) return std::nullopt;
    for (const auto& problem : problems_) {
        if (problem.key.reminderId != reminder.id) continue;
        return problem.reported ? Line::reported(*problem.reported) : Line::missing();
    }
    for (const SignalKey& key : armed_) {
        if (key.reminderId == reminder.id) return Line::delivered();
    }
    return std::nullopt;
}

}  // namespace tavlin
