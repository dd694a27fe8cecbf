#include "app/add_entry_intent.h"

#include "alerts/reminder_engine.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/notification_scheduler.h"
#include "app/time_texts.h"
#include "entry/entry_draft.h"
#include "platform/clock.h"
#include "platform/settings_file.h"
#include "records/outside_text.h"
#include "store/alert_inputs.h"
#include "store/command_requests.h"
#include "store/shared_container.h"
#include "store/tavlin_store.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>

namespace tavlin::AddEntryIntent {

// The reminder engine of an add that finds none in the model, over the model's store; gone with the answer.
// (Outside the unnamed namespace: an add's coroutine frame holds one.)
struct OwnEngine {
    std::unique_ptr<QSettings> defaults;
    std::unique_ptr<NotificationScheduler> scheduler;
    std::unique_ptr<ReminderEngine> engine;

    static OwnEngine make(const TavlinStore& store, NotificationCentre& centre, const Environment& environment) {
        OwnEngine own;
        own.defaults = environment.defaults();
        own.scheduler = std::make_unique<NotificationScheduler>(centre, *own.defaults, environment.calendar);
        ReminderEngineEnvironment env;
        env.now = environment.clock;
        env.clock = &Clock::system();
        env.calendar = environment.calendar;
        env.languageCode = [] { return LanguageState::shared().code(); };
        env.defaults = own.defaults.get();
        own.engine = std::make_unique<ReminderEngine>(store, *own.scheduler, std::move(env));
        return own;
    }
};

namespace {

// The engine's finished runs, counted from before the add asked it to plan. Counted by a direct connection,
// so two runs that end before the event loop turns (a follow-up run whose work was already done when it
// looked) are both counted; `reached` is finished once `awaited` runs have finished, once a run planned from the
// entry's position of the change journal or later has handed its signals to the notification centre or
// finished, once the runs the add started are over, or when the engine goes.
struct PlanningRuns {
    int count = 0;
    int awaited = -1;  // none yet
    QPromise<void> reached;

    void check() {
        if (awaited >= 0 && count >= awaited) release();
    }
    void release() {
        if (!reached.future().isFinished()) reached.finish();
    }
};

// Disconnects when the planning is over, however it ends.
struct PlanningConnections {
    QMetaObject::Connection counting;
    QMetaObject::Connection handing;
    QMetaObject::Connection gone;
    ~PlanningConnections() {
        QObject::disconnect(counting);
        QObject::disconnect(handing);
        QObject::disconnect(gone);
    }
};

// Finishes `runs` once `reconciling` is over; not awaited, it keeps the runs' task until then.
QCoro::Task<void> releaseAfter(QCoro::Task<void> reconciling, std::shared_ptr<PlanningRuns> runs) {
    co_await reconciling;
    runs->release();
}

// Asks the engine to plan and calls `done` once a run that planned the entry has handed its signals to the
// notification centre (its alert statuses may still be on their way to the store) and the permissions were read
// again. Runs never overlap: asked during a run, reconcile() only books one follow-up run and returns
// at once. The run going on plans the entry when it read the change journal at or after `stored` (the journal's
// position once the entry was in the store), as a run started by the entry's own commit does; otherwise the
// follow-up run is the one that plans it. `done` is not called when the engine goes away. `own` (the add's own
// engine, if any) is kept until its runs are over, however long the answer waited.
QCoro::Task<void> planEntry(QPointer<ReminderEngine> engine, [[maybe_unused]] std::shared_ptr<OwnEngine> own,
                            int64_t stored, std::function<void()> done) {
    if (!engine) co_return;
    auto runs = std::make_shared<PlanningRuns>();
    runs->reached.start();
    PlanningConnections connections;
    connections.counting = QObject::connect(engine, &ReminderEngine::runFinished, engine, [runs, engine, stored] {
        ++runs->count;
        if (engine->plannedThrough() >= stored) runs->release();
        runs->check();
    });
    connections.handing = QObject::connect(engine, &ReminderEngine::planHandedOver, engine, [runs, engine, stored] {
        if (engine->handedOverThrough() >= stored) runs->release();
    });
    connections.gone = QObject::connect(engine, &QObject::destroyed, [runs] { runs->release(); });
    QCoro::Task<void> reconciling = engine->reconcile(stored);
    if (reconciling.isReady()) {
        // A run was going on: it plans the entry if it read it, else the follow-up run the engine then makes
        // does.
        if (runs->count == 0)
            runs->awaited = 2;
        else
            runs->release();
    } else {
        // The runs started here plan the entry: their end releases it, if its handing over has not.
        releaseAfter(std::move(reconciling), runs);
    }
    QFuture<void> reached = runs->reached.future();
    co_await reached;
    if (!engine) co_return;
    QCoro::Task<void> refreshing = engine->refreshPermissions();
    co_await refreshing;
    if (engine) done();
}

}  // namespace

Environment Environment::system() {
    return Environment{TavlinStore::systemClock(), [] { return Calendar::system(); },
                       [] { return SharedContainer::standardDefaults(); }};
}

QCoro::Task<CommandAnswer> perform(AppLauncher* launcher, QString text, Environment environment, QString request) {
    // The planning wait counts from here, so that a command that waited for start-up or the store is still
    // answered well within its sender's patience.
    QElapsedTimer arrived;
    arrived.start();
    // The phrase comes from outside (a terminal, a script): control characters never reach the entry, and a
    // phrase that would show nothing is asked for like a blank one.
    const QString trimmed = OutsideText::withoutControls(text, OutsideText::Breaks::keep).trimmed();
    if (OutsideText::isBlank(trimmed)) co_return CommandAnswer{1, localized("Что записать?")};

    const Calendar calendar = environment.calendar();
    const Instant now = environment.clock();
    EntryDraft draft(std::nullopt, calendar);
    draft.text = trimmed;
    const EntryDraft::Resolved resolved = draft.resolved(now, calendar);
    // A title is one line; one left with nothing to show (the rest of the phrase was dates) falls back too.
    const QString title = OutsideText::withoutControls(OutsideText::isBlank(resolved.title) ? trimmed : resolved.title,
                                                       OutsideText::Breaks::asSpace)
                              .trimmed();
    const EntryDraft::Entry entry = resolved.entry(title, std::nullopt, calendar, now);
    if (!entry.reminders.empty()) {
        // Before the store is reached, and kept whatever happens next: the engine may now ask for permission.
        // Written once: a rewrite of the whole defaults file per dated add would change nothing.
        std::unique_ptr<QSettings> defaults = environment.defaults();
        if (!defaults->value(ReminderEngine::mayAskKey).toBool()) {
            defaults->setValue(ReminderEngine::mayAskKey, true);
            Settings::save(*defaults);
        }
    }

    QPointer<AppModel> model = co_await launcher->ready();
    if (!model) co_return CommandAnswer{1, localized("Не удалось открыть данные")};
    if (!model->store()) {
        const std::optional<QString>& message = model->startupError();
        co_return CommandAnswer{1, message && !message->isEmpty() ? *message : localized("Не удалось открыть данные")};
    }
    const std::vector<Reminder> reminders = entry.reminders;
    // The item as stored: the one this run created, or the one the first run of the same request did.
    auto stored = std::make_shared<Item>(entry.item);
    auto position = std::make_shared<int64_t>(0);  // the change journal's, once the entry is in the store
    StoreOperation create = [stored, position, reminders, request](const TavlinStore& store) {
        if (request.isEmpty())
            *stored = store.createItem(*stored, reminders, {});
        else
            *stored = CommandRequests::createItemOnce(store, request, *stored, reminders).item;
        *position = store.read([](Database& database) { return AlertQueries::changePosition(database); });
    };
    const bool created = co_await model->run(std::move(create));
    if (!model) co_return CommandAnswer{1, QString()};
    if (!created) co_return CommandAnswer{1, model->errorMessage().value_or(QString())};
    const Item item = *stored;

    bool notificationsOff = false;
    bool alarmsOff = false;
    bool timedOut = false;
    ReminderEngine* engine = model->engine();
    std::shared_ptr<OwnEngine> own;
    if (!engine && environment.notifications) {
        own = std::make_shared<OwnEngine>(OwnEngine::make(*model->store(), *environment.notifications, environment));
        engine = own->engine.get();
    }
    if (engine && reminders.empty()) {
        // Nothing to warn about: the engine reconciles, and the answer does not wait for it.
        planEntry(engine, own, *position, [] {});
    } else if (engine) {
        // The engine plans the new entry and reads the permissions; the answer waits for that, but no longer
        // than the environment's `planningWait` after the command arrived: an engine held up by the desktop's
        // services, or a start-up that took long, must not keep the command waiting.
        QPointer<ReminderEngine> guard = engine;
        auto planned = std::make_shared<QPromise<void>>();
        planned->start();
        auto checked = std::make_shared<bool>(false);
        const std::function<void()> finish = [planned] {
            if (!planned->future().isFinished()) planned->finish();
        };
        planEntry(guard, own, *position, [checked, finish] {
            *checked = true;
            finish();
        });
        const std::chrono::milliseconds left = std::max(
            environment.planningWait - std::chrono::milliseconds(arrived.elapsed()), std::chrono::milliseconds(0));
        QTimer::singleShot(left, model.data(), finish);
        QFuture<void> waited = planned->future();
        co_await waited;
        timedOut = !*checked;
        // Read only after the run, so a permission prompt the reconcile just showed counts.
        if (guard) {
            notificationsOff = guard->notificationPermission() == PermissionState::denied;
            alarmsOff = !notificationsOff && item.important && guard->alarmPermission() == PermissionState::denied;
        }
    }
    if (!model) co_return CommandAnswer{1, QString()};

    const QString when =
        timingDescription(item.timing, item.durationMin, TextContext{LanguageState::shared().locale(), calendar});
    QString answer;
    if (!when.isEmpty()) {
        if (alarmsOff)
            answer =
                localized("Записано: %1, %2. Но будильники запрещены — придёт только уведомление.", item.title, when);
        else if (notificationsOff)
            answer = localized("Записано: %1, %2. Но уведомления выключены — напоминание не придёт.", item.title, when);
        else
            answer = localized("Записано: %1, %2", item.title, when);
    } else {
        if (notificationsOff)
            answer =
                localized("Записано во Входящие: %1. Но уведомления выключены — напоминание не придёт.", item.title);
        else
            answer = localized("Записано во Входящие: %1", item.title);
    }
    if (timedOut)
        answer +=
            QStringLiteral("\n") + localized("Напоминание ещё планируется — разрешения на уведомления не проверены.");
    co_return CommandAnswer{0, answer};
}

}  // namespace tavlin::AddEntryIntent
