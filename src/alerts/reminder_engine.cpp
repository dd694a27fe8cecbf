#include "alerts/reminder_engine.h"

#include "alerts/late_rule.h"
#include "platform/settings_file.h"
#include "store/alert_inputs_follower.h"

#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "alerts/alert_settings.h"
#include "alerts/alert_status_builder.h"
#include "alerts/signal_tavlin.h"
#include "alerts/undelivered_alarms.h"
#include "platform/clock.h"
#include "replication/record_rows.h"
#include "store/alert_inputs.h"

namespace tavlin {
namespace {

// What a worker hands back: the error of its body, if any.
struct Outcome {
    std::exception_ptr error;
    explicit operator bool() const { return static_cast<bool>(error); }
};

// Runs `body` on a worker thread; the coroutine resumes on its own thread with the outcome.
// (Callers name the body before awaiting: GCC 12 destroys a lambda temporary of a co_await operand twice.)
QCoro::Task<Outcome> onWorker(std::function<void()> body) {
    QFuture<Outcome> future = QtConcurrent::run([body = std::move(body)]() -> Outcome {
        try {
            body();
            return {};
        } catch (...) {
            return {std::current_exception()};
        }
    });
    co_return co_await future;
}

QString describe(const std::exception_ptr& error) {
    return Reconciler::describe(error);
}

}  // namespace

// The alert inputs as of a position of the store's change journal (none: read them whole next time), the
// planner with its decisions, and what the last successful write left in the table (none: unknown).
struct ReminderEngine::Memory {
    AlertInputsFollower alerts;
    SignalTavlin::SignalPlanner planner;
    // The rows written last, which stand for the table: only this engine writes it.
    AlertStatusChanges statuses;
};

QString DeviceIdentity::id(QSettings& defaults) {
    const QVariant stored = defaults.value(key);
    if (stored.isValid() && stored.typeId() == QMetaType::QString) return stored.toString();
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    defaults.setValue(key, made);
    Settings::save(defaults);
    return made;
}

ReminderEngine::ReminderEngine(const TavlinStore& store, NotificationSignalScheduler& notifications,
                               ReminderEngineEnvironment env, QObject* parent)
    : QObject(parent),
      store_(store),
      memory_(std::make_shared<Memory>()),
      notifications_(notifications),
      env_(std::move(env)),
      snoozeMinutes_(AlertSettings::defaults().snoozeMinutes) {
    if (!env_.clock) qFatal("reminder engine: made without a clock for its wake-up");
}

ReminderEngine::~ReminderEngine() = default;

std::optional<double> ReminderEngine::wakeUpDelay() const {
    return wakeUpDelay_;
}

void ReminderEngine::start() {
    if (started_) return;
    started_ = true;

    QPointer<ReminderEngine> self = this;
    observation_ = store_.observeAlertInputChanges(
        qtExecutor(this),
        [self](int64_t position) {
            if (self) self->reconcile(position);
        },
        [self](std::exception_ptr error) {
            if (self) self->setLastError(describe(error));
        });

    if (env_.ringer) {
        env_.ringer->setSnoozeHandler([self](EntityID itemId) -> QCoro::Task<void> {
            if (!self) co_return;
            std::exception_ptr failure;
            try {
                co_await self->snoozeAgain(itemId, self->snoozeMinutes_);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure && self) self->setLastError(describe(failure));
        });
        env_.ringer->enableLaunchAtLogin();
    }
    if (env_.installEventHandler)
        env_.installEventHandler([self] {
            if (self) self->reconcile();
        });

    const QVariant stored = env_.defaults->value(signalsLanguageKey);
    if (!stored.isValid() || stored.toString() != env_.languageCode()) languageChanged();
}

QCoro::Task<void> ReminderEngine::reconcile(std::optional<int64_t> through) {
    if (running_) {
        if (!through)
            rerun_ = true;
        else if (!wanted_ || *wanted_ < *through)
            wanted_ = through;
        co_return;
    }
    // The engine can go away while a run waits for a worker or the centre: nothing is touched after that.
    const QPointer<ReminderEngine> self = this;
    running_ = true;
    rerun_ = false;
    wanted_.reset();
    do {
        rerun_ = false;
        co_await runOnce();
        if (!self) co_return;
        // A change committed while the run went on is planned by it only when its read came after the change.
        if (wanted_ && !(plannedThrough_ && *plannedThrough_ >= *wanted_)) rerun_ = true;
        wanted_.reset();
    } while (rerun_);
    running_ = false;
}

QCoro::Task<void> ReminderEngine::runOnce() {
    const QPointer<ReminderEngine> self = this;
    const Instant now = env_.now();
    const Calendar calendar = env_.calendar();
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    std::optional<QString> failure;

    const std::shared_ptr<Memory> memory = memory_;
    // Each worker holds its own copy of the store, let go when it ends: a run still waiting when the run of the
    // program ends (for the notification server, for a worker whose answer the event loop no longer delivers) is
    // never resumed, and a copy in its frame would keep the store's connections open past the end.
    // A failed read makes the next one whole. Of the items, only those the planning looks at are read again.
    std::function<void()> read = [&memory, store = store_, &today, &calendar, &now] {
        memory->alerts.catchUp(
            store, today, calendar,
            [&memory, &calendar, &now](const AlertInputs& inputs, const std::optional<QSet<EntityID>>& changed) {
                return memory->planner.itemsToLookAt(inputs.reminders, inputs.daysOff,
                                                     AlertSettings::fromValues(inputs.settings), now, calendar, window,
                                                     false, changed);
            });
    };
    auto readOutcome = co_await onWorker(std::move(read));
    if (!self) co_return;
    if (readOutcome) {
        failure = describe(readOutcome.error);
    } else {
        const AlertInputs& inputs = memory->alerts.inputs;
        const AlertSettings settings = AlertSettings::fromValues(inputs.settings);
        snoozeMinutes_ = settings.snoozeMinutes;
        SignalPlan plan;
        auto week = std::make_shared<PlannedWeek>();
        // Between runs the items stay only where the ringer or the judge of alarms can look for them again: the
        // items of alarms and the ones ringing. The planning reads the others again when it decides for them.
        QSet<EntityID> heldItems = env_.ringer ? env_.ringer->ringingItems() : QSet<EntityID>();
        std::function<void()> planning = [&plan, &week, &memory, &inputs, &settings, &now, &calendar, &heldItems] {
            plan =
                memory->planner.plan(inputs.items, inputs.reminders, inputs.exceptions, inputs.daysOff, settings, now,
                                     calendar, window, SignalBudget{60, 30}, false, memory->alerts.takeChanged());
            week->planned = plan.plannedSignals;
            week->settings = inputs.settings;
            week->alarmItems = AlarmDelivery::alarmItems(inputs.reminders, inputs.items);
            for (auto held = week->alarmItems.keyBegin(); held != week->alarmItems.keyEnd(); ++held)
                heldItems.insert(*held);
            memory->alerts.keepItems(heldItems);
        };
        co_await onWorker(std::move(planning));
        if (!self) co_return;
        plannedWeek_ = std::move(week);
        Q_EMIT weekPlanned();
        if (!self) co_return;
        // A reminder whose instant was set after it, here or on another device (see LateRule), was never due while
        // nothing could ring it: it is recorded as handed over and neither shown nor rung on any device. One set
        // before its instant and learned of late still is, whatever was changed of it afterwards.
        QSet<QString> setAfter;
        {
            // Those handed over before need no look, except alarms the ringer could still take: every run gives
            // it the late ones again.
            const QSet<QString> known = handedOverSince(now);
            std::vector<PlannedSignal> unknown;
            for (const auto& signal : plan.late)
                if (!known.contains(handOverText(signal)) ||
                    (signal.level == ReminderLevel::alarm && *signal.fireDate() > now - AlarmRinger::lateLimit))
                    unknown.push_back(signal);
            if (!unknown.empty()) {
                std::function<void()> readSetAt = [&setAfter, &unknown, &inputs, store = store_] {
                    store.read([&](Database& database) {
                        for (const auto& signal : unknown) {
                            const auto* source = signal.source.asReminder();
                            if (!source) continue;
                            std::optional<EntityID> exceptionId;
                            if (source->occurrence)
                                for (const auto& exception : inputs.exceptions)
                                    if (exception.itemId == source->itemId && exception.original == *source->occurrence)
                                        exceptionId = exception.id;
                            // Read here: between runs the inputs keep only the items of alarms and of what rings.
                            const std::optional<Item> item = RecordRows<Item>::fetch(database, source->itemId.string());
                            if (!item) continue;
                            const AlertQueries::InstantClocks clocks =
                                AlertQueries::instantClocks(database, source->reminderId, source->itemId, exceptionId);
                            if (LateRule::setAfterItsInstant(clocks, *item, source->occurrence, *signal.fireDate()))
                                setAfter.insert(handOverText(signal));
                        }
                        return 0;
                    });
                };
                // A failed read leaves them late, as before.
                co_await onWorker(std::move(readSetAt));
                if (!self) co_return;
                std::erase_if(plan.late,
                              [&](const PlannedSignal& signal) { return setAfter.contains(handOverText(signal)); });
            }
        }
        // The ringer takes what is late from the plan too: an alarm that came in at most 90 s late still rings.
        if (env_.ringer) {
            std::vector<PlannedSignal> ringable = plan.plannedSignals;
            ringable.insert(ringable.end(), plan.late.begin(), plan.late.end());
            env_.ringer->update(ringable, inputs.items, now);
        }

        std::vector<PlannedSignal> needed;
        for (const auto& signal : plan.plannedSignals)
            if (signal.channel == SignalChannel::notification) needed.push_back(signal);
        // Recorded before the centre has them: a run cut short never shows an armed reminder again as missed.
        QSet<QString> handedOver = handedOverSince(now) + setAfter;
        for (const auto& signal : needed)
            if (signal.key()) handedOver.insert(handOverText(signal));
        saveHandedOver(handedOver);
        const ReconcileReport report = co_await Reconciler::reconcile(needed, notifications_);
        if (!self) co_return;
        for (const auto& signal : needed) {
            const auto result = report.results.constFind(signal.id);
            if (signal.key() && (result == report.results.cend() || result->kind() != SignalResult::Case::armed))
                handedOver.remove(handOverText(signal));
        }
        saveHandedOver(handedOver);
        co_await showLate(plan.late, handedOver);
        if (!self) co_return;
        handedOverThrough_ = memory->alerts.position;
        Q_EMIT planHandedOver();
        if (!self) co_return;

        // What was written last stands for the table; it is read only when that is unknown.
        std::optional<AlertStatusDigests> known;
        Outcome statusesOutcome;
        if (!memory->statuses.knowsLast()) {
            std::function<void()> readStatuses = [&known, store = store_] {
                known = AlertStatusDigests::of(store.alertStatuses());
            };
            statusesOutcome = co_await onWorker(std::move(readStatuses));
            if (!self) co_return;
        }
        if (statusesOutcome) {
            failure = describe(statusesOutcome.error);
        } else {
            // The rows, their write and the next wake-up are worked out on the worker: with thousands of
            // reminders they take the GUI thread longer than a frame.
            const QString device = DeviceIdentity::id(*env_.defaults);
            std::optional<Instant> wake;
            std::function<void()> write = [&wake, &plan, &report, &inputs, &known, &device, &now, store = store_,
                                           &memory] {
                // Without alarms here no row depends on the one before it. Only the rows this run changed are built
                // and written; the first run compares all of them with the rows just read.
                AlertStatusChanges::Changes changes =
                    memory->statuses.update(plan, report.results, inputs.reminders, device, now);
                try {
                    if (changes.whole) {
                        store.replaceAlertStatuses(*known, changes.rows);
                    } else {
                        std::vector<std::pair<EntityID, std::optional<OccurrenceStart>>> gone;
                        for (const SignalKey& key : changes.gone) gone.emplace_back(key.reminderId, key.occurrence);
                        store.updateAlertStatuses(changes.rows, gone);
                    }
                } catch (...) {
                    memory->statuses.forget();
                    throw;
                }
                // Without alarms no row is a fired one kept for its window: the plan alone sets the next wake-up.
                if (const auto next = plan.nextReplanDate(now, window); next && *next > now) wake = *next;
                // Thousands of rows are let go here rather than on the GUI thread.
                known.reset();
            };
            auto writeOutcome = co_await onWorker(std::move(write));
            if (!self) co_return;
            if (writeOutcome) {
                failure = describe(writeOutcome.error);
            } else {
                scheduleTimer(wake);
            }
        }
    }
    setLastError(failure);
    co_await refreshPermissions();
    if (!self) co_return;
    if (lastRun_ != now) {
        lastRun_ = now;
        Q_EMIT lastRunChanged();
    }
    plannedThrough_ = memory->alerts.position;
    Q_EMIT runFinished();
}

QString ReminderEngine::handOverText(const PlannedSignal& signal) {
    const SignalKey key = *signal.key();
    return key.reminderId.string() + QLatin1Char('|') + (key.occurrence ? key.occurrence->key() : QString()) +
           QLatin1Char('@') + QString::number(std::llround(signal.fireDate()->seconds));
}

const QStringList& ReminderEngine::handedOverSaved() {
    // Read once: only this engine writes the record.
    if (!handedOverSaved_) handedOverSaved_ = env_.defaults->value(handedOverKey).toStringList();
    return *handedOverSaved_;
}

QSet<QString> ReminderEngine::handedOverSince(Instant now) {
    // Only what is due within the last day matters: later ones are the current plan's, earlier ones are
    // beyond the look-back of what is still shown late.
    const QStringList& saved = handedOverSaved();
    // The instants are read once for each record saved, not on every run.
    if (!handedOverAt_) {
        std::vector<std::optional<double>> instants;
        instants.reserve(size_t(saved.size()));
        for (const QString& entry : saved) {
            bool ok = false;
            const double at = entry.section(QLatin1Char('@'), -1).toDouble(&ok);
            instants.push_back(ok ? std::optional<double>(at) : std::nullopt);
        }
        handedOverAt_ = std::move(instants);
    }
    QSet<QString> kept;
    for (qsizetype n = 0; n < saved.size(); ++n) {
        const std::optional<double>& at = (*handedOverAt_)[size_t(n)];
        if (at && *at > now.seconds - SignalTavlin::lookBack && *at <= now.seconds) kept.insert(saved[n]);
    }
    return kept;
}

void ReminderEngine::saveHandedOver(const QSet<QString>& entries) {
    QStringList sorted(entries.begin(), entries.end());
    sorted.sort();
    if (handedOverSaved() == sorted) return;
    env_.defaults->setValue(handedOverKey, sorted);
    Settings::save(*env_.defaults);
    handedOverSaved_ = std::move(sorted);
    handedOverAt_.reset();
}

QCoro::Task<void> ReminderEngine::showLate(std::vector<PlannedSignal> late, QSet<QString> handedOver) {
    const QPointer<ReminderEngine> self = this;
    std::erase_if(late, [&](const PlannedSignal& signal) { return handedOver.contains(handOverText(signal)); });
    if (late.empty()) co_return;
    if (co_await notifications_.authorization() != PermissionState::allowed) co_return;
    if (!self) co_return;
    // All marked in one save before the first is shown, so each is shown at most once even when this run does not
    // finish; the ones the centre refused are unmarked in one more save at the end.
    for (const auto& signal : late) handedOver.insert(handOverText(signal));
    saveHandedOver(handedOver);
    bool refused = false;
    for (const auto& signal : late) {
        bool failed = false;
        try {
            co_await notifications_.schedule(signal);
        } catch (...) {
            failed = true;
        }
        if (!self) co_return;
        if (failed) {
            handedOver.remove(handOverText(signal));
            refused = true;
        }
    }
    if (refused) saveHandedOver(handedOver);
}

void ReminderEngine::scheduleTimer(std::optional<Instant> at) {
    wakeTimer_.reset();
    wakeUpAt_ = at;
    wakeUpDelay_.reset();
    if (!at) return;
    const Instant now = env_.now();
    const double seconds = std::max(*at - now + 1, 1.0);
    wakeUpDelay_ = seconds;
    // On the wall clock, so time asleep counts and a set clock or a resume replans at once.
    const auto wakeAt = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::ceil((now + seconds).unixSeconds() * 1000)), QTimeZone::utc());
    wakeTimer_ = env_.clock->wallClockAt(wakeAt);
    connect(wakeTimer_.get(), &ClockTimer::fired, this, [this] { reconcile(); });
}

QCoro::Task<void> ReminderEngine::refreshPermissions() {
    const QPointer<ReminderEngine> self = this;
    const PermissionState state = co_await notifications_.authorization();
    if (!self) co_return;
    if (state != notificationPermission_) {
        notificationPermission_ = state;
        Q_EMIT notificationPermissionChanged();
    }
}

QCoro::Task<void> ReminderEngine::snoozeAgain(EntityID itemId, int64_t minutes) {
    const Instant fireAt = env_.now() + static_cast<double>(minutes) * 60;
    std::function<void()> write = [store = store_, &itemId, &fireAt] { store.replaceSnoozeReminder(itemId, fireAt); };
    if (auto error = co_await onWorker(std::move(write))) std::rethrow_exception(error.error);
}

QCoro::Task<void> ReminderEngine::languageChanged() {
    env_.defaults->setValue(signalsLanguageKey, env_.languageCode());
    Settings::save(*env_.defaults);
    const QPointer<ReminderEngine> self = this;
    co_await cancelWaiting();
    if (!self) co_return;
    co_await reconcile();
}

QCoro::Task<void> ReminderEngine::cancelWaiting() {
    const QPointer<ReminderEngine> self = this;
    std::vector<ScheduledSignal> listed;
    try {
        listed = co_await notifications_.currentSignals();
    } catch (...) {
        co_return;
    }
    for (const auto& signal : listed) {
        if (!self) co_return;
        if (signal.isActive) continue;
        try {
            co_await notifications_.cancel(signal.id);
        } catch (...) {
        }
    }
}

void ReminderEngine::allowPermissionPrompts() {
    const bool mayAsk = env_.defaults->value(mayAskKey).toBool();
    if (mayAsk && notificationPermission_ != PermissionState::notDetermined &&
        alarmPermission_ != PermissionState::notDetermined)
        return;
    if (!mayAsk) {
        env_.defaults->setValue(mayAskKey, true);
        Settings::save(*env_.defaults);
    }
    reconcile();
}

void ReminderEngine::setLastError(std::optional<QString> error) {
    if (lastError_ == error) return;
    lastError_ = std::move(error);
    Q_EMIT lastErrorChanged();
}

}  // namespace tavlin
