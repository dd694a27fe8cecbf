#include "alarms/alarm_delivery_monitor.h"

#include "alerts/alert_settings.h"
#include "alerts/signal_tavlin.h"
#include "store/alert_inputs_follower.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSet>
#include <QtConcurrent>

#include <atomic>
#include <mutex>
#include <utility>

namespace tavlin {

// What the jobs keep from one to the next, and what the GUI thread leaves for the next job to take.
struct AlarmDeliveryMonitor::Work {
    // Left by the GUI thread, taken under the mutex by the next job that runs.
    std::mutex mutex;
    std::optional<AlertInputs> given;  // a whole snapshot handed in
    bool readOwed = false;             // the store's inputs changed since the last good read
    std::atomic<uint64_t> latest{0};   // the newest job's number: an older job that starts does nothing
    // Touched by the jobs only (one at a time).
    AlertInputsFollower alerts;
    uint64_t version = 0;  // moves on whenever the items of `alerts.inputs` may have changed
    SignalTavlin::SignalPlanner planner;
};

// What a job hands back besides its plan; read on the GUI thread once the job finished.
struct AlarmDeliveryMonitor::Outcome {
    bool skipped = false;
    std::exception_ptr error;  // the read failed
    SettingsMap settings;
    uint64_t version = 0;
    std::optional<QHash<EntityID, Item>> items;  // only when they differ from the published ones
};

// Where a started monitor reads its inputs: the store, and the day and calendar of the days off.
struct AlarmDeliveryMonitor::Source {
    TavlinStore store;
    LocalDate today;
    Calendar calendar;
};

AlarmDeliveryMonitor::AlarmDeliveryMonitor(std::function<Instant()> now, std::function<Calendar()> calendar,
                                           QObject* parent)
    : QObject(parent),
      now_(std::move(now)),
      calendar_(std::move(calendar)),
      planner_([this](std::function<SignalPlan()> job) { return QtConcurrent::run(&pool_, std::move(job)); }),
      work_(std::make_shared<Work>()) {
    pool_.setMaxThreadCount(1);
}

AlarmDeliveryMonitor::~AlarmDeliveryMonitor() {
    // The queued jobs do nothing; the pool waits for the one running.
    work_->latest = 0;
}

void AlarmDeliveryMonitor::start(const TavlinStore& store, Clock& clock) {
    if (started_) return;
    started_ = true;
    const Calendar calendar = calendar_();
    // The day is taken once: the ticker moves `now` on, and the inputs are read again whenever the rows change.
    source_ = std::make_shared<const Source>(Source{store, LocalDate::fromInstant(now_(), calendar), calendar});
    QPointer<AlarmDeliveryMonitor> self(this);
    observation_ = store.observeAlertInputChanges(
        qtExecutor(this),
        [self](int64_t) {
            if (!self) return;
            {
                const std::lock_guard lock(self->work_->mutex);
                self->work_->readOwed = true;
            }
            self->hasSnapshot_ = true;
            self->recompute(self->now_());
        },
        [self](std::exception_ptr) {
            if (self) self->observationFailed();
        });
    observeAcks(store, clock);
}

void AlarmDeliveryMonitor::follow(const ReminderEngine& engine, const TavlinStore& store, Clock& clock) {
    if (started_) return;
    started_ = true;
    following_ = true;
    engine_ = &engine;
    QPointer<AlarmDeliveryMonitor> self(this);
    connect(&engine, &ReminderEngine::weekPlanned, this, [self] {
        if (self) self->judgeWeek(self->now_());
    });
    observeAcks(store, clock);
    judgeWeek(now_());
}

void AlarmDeliveryMonitor::observeAcks(const TavlinStore& store, Clock& clock) {
    QPointer<AlarmDeliveryMonitor> self(this);
    acksObservation_ = store.observeAlertAcks(
        qtExecutor(this),
        [self](const std::vector<AlertAck>& acks) {
            if (!self) return;
            self->acks_ = acks;
            self->acksRead_ = true;
            self->recompute(self->now_());
        },
        [self](std::exception_ptr) {
            if (self) self->observationFailed();
        });
    ticker_ = clock.repeating(std::chrono::seconds(60));
    connect(ticker_.get(), &ClockTimer::fired, this, [self] {
        if (self) self->recompute(self->now_());
    });
}

void AlarmDeliveryMonitor::judgeWeek(Instant now) {
    // Judged without the phone's acknowledgements, every alarm of the week would show as undelivered.
    if (!engine_ || !acksRead_) return;
    const std::shared_ptr<const PlannedWeek>& week = engine_->plannedWeek();
    if (!week) return;
    publish(week->planned, week->settings, now);
    if (week == judgedWeek_) return;
    judgedWeek_ = week;
    if (items_ != week->alarmItems) {
        items_ = week->alarmItems;
        Q_EMIT itemsChanged();
    }
}

void AlarmDeliveryMonitor::observationFailed() {
    if (problems_.empty()) return;
    problems_.clear();
    Q_EMIT problemsChanged();
}

QCoro::Task<void> AlarmDeliveryMonitor::receive(AlarmDeliveryInputs inputs, Instant now) {
    {
        const std::lock_guard lock(work_->mutex);
        work_->given = std::move(inputs.alerts);
    }
    acks_ = std::move(inputs.acks);
    hasSnapshot_ = true;
    co_await recompute(now);
}

QCoro::Task<void> AlarmDeliveryMonitor::recompute(Instant now) {
    if (following_) {
        judgeWeek(now);
        co_return;
    }
    if (!hasSnapshot_) co_return;
    const uint64_t number = ++requested_;
    work_->latest = number;
    const Calendar calendar = calendar_();
    const auto outcome = std::make_shared<Outcome>();
    std::function<SignalPlan()> job = [work = work_, source = source_, outcome, number, now, calendar,
                                       itemsVersion = itemsVersion_, items = items_]() -> SignalPlan {
        if (work->latest != number) {
            outcome->skipped = true;
            return {};
        }
        std::optional<AlertInputs> given;
        bool read = false;
        {
            const std::lock_guard lock(work->mutex);
            given = std::exchange(work->given, std::nullopt);
            read = std::exchange(work->readOwed, false) && source;
        }
        if (given) {
            work->alerts.replace(std::move(*given));
            ++work->version;
        }
        if (read) {
            try {
                if (work->alerts.catchUp(source->store, source->today, source->calendar)) ++work->version;
            } catch (...) {
                const std::lock_guard lock(work->mutex);
                work->readOwed = true;
                outcome->error = std::current_exception();
                return {};
            }
        }
        const AlertInputs& inputs = work->alerts.inputs;
        // The engine's window and budget: the same plan as the engine's.
        SignalPlan plan = work->planner.plan(inputs.items, inputs.reminders, inputs.exceptions, inputs.daysOff,
                                             AlertSettings::fromValues(inputs.settings), now, calendar, plannedWindow,
                                             SignalBudget{}, false, work->alerts.takeChanged());
        outcome->settings = inputs.settings;
        outcome->version = work->version;
        if (work->version != itemsVersion) {
            // Only an important reminder's item can be named in a problem: the others are not kept.
            QHash<EntityID, Item> byId = AlarmDelivery::alarmItems(inputs.reminders, inputs.items);
            if (byId != items) outcome->items = std::move(byId);
        }
        return plan;
    };
    QPointer<AlarmDeliveryMonitor> self(this);
    QFuture<SignalPlan> planning = planner_(std::move(job));
    const SignalPlan plan = co_await planning;
    // A newer job was asked for meanwhile: it publishes.
    if (!self || self->requested_ != number || outcome->skipped) co_return;
    if (outcome->error) {
        observationFailed();
        co_return;
    }

    publish(plan.plannedSignals, outcome->settings, now);
    itemsVersion_ = outcome->version;
    if (outcome->items) {
        items_ = std::move(*outcome->items);
        Q_EMIT itemsChanged();
    }
}

void AlarmDeliveryMonitor::publish(const std::vector<PlannedSignal>& planned, const SettingsMap& settings,
                                   Instant now) {
    const bool phone = AlarmDelivery::hasPhone(settings);
    const QSet<QString> trusted = AlarmDelivery::trustedDevices(settings, now);
    std::vector<AlarmDelivery::Problem> problems =
        AlarmDelivery::undelivered(planned, acks_, phone, trusted, now, judgedWindow);
    QSet<SignalKey> problemKeys;
    for (const auto& problem : problems) problemKeys.insert(problem.key);

    const Instant horizon = now + judgedWindow;
    QSet<SignalKey> armed;
    for (const PlannedSignal& signal : planned) {
        if (signal.level != ReminderLevel::alarm) continue;
        const Instant* at = signal.schedule.asOnce();
        if (!at || !(*at > now) || *at > horizon) continue;
        const auto key = signal.key();
        if (!key || problemKeys.contains(*key)) continue;
        armed.insert(*key);
    }

    if (hasPhone_ != phone) {
        hasPhone_ = phone;
        Q_EMIT hasPhoneChanged();
    }
    if (problems_ != problems) {
        problems_ = std::move(problems);
        Q_EMIT problemsChanged();
    }
    if (armed_ != armed) {
        armed_ = std::move(armed);
        Q_EMIT armedChanged();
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
