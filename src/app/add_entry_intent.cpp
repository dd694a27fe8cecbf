#include "app/add_entry_intent.h"

#include "alerts/reminder_engine.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "entry/entry_draft.h"
#include "records/outside_text.h"
#include "store/command_requests.h"
#include "store/shared_container.h"
#include "store/tavlin_store.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>
#include <QPointer>

namespace tavlin::AddEntryIntent {

Environment Environment::system() {
    return Environment{TavlinStore::systemClock(), [] { return Calendar::system(); },
                       [] { return SharedContainer::standardDefaults(); }};
}

QCoro::Task<CommandAnswer> perform(AppLauncher* launcher, QString text, Environment environment, QString request) {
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
        std::unique_ptr<QSettings> defaults = environment.defaults();
        defaults->setValue(ReminderEngine::mayAskKey, true);
        defaults->sync();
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
    StoreOperation create = [stored, reminders, request](const TavlinStore& store) {
        if (request.isEmpty()) *stored = store.createItem(*stored, reminders, {});
        else *stored = CommandRequests::createItemOnce(store, request, *stored, reminders).item;
    };
    const bool created = co_await model->run(std::move(create));
    if (!model) co_return CommandAnswer{1, QString()};
    if (!created) co_return CommandAnswer{1, model->errorMessage().value_or(QString())};
    const Item item = *stored;

    bool notificationsOff = false;
    bool alarmsOff = false;
    if (ReminderEngine* engine = model->engine()) {
        // The engine plans the new entry and reads the permissions; the answer waits for that, but never longer
        // than the environment's `planningWait`: an engine held up by the desktop's services must not keep the
        // command waiting.
        QPointer<ReminderEngine> guard = engine;
        auto planned = std::make_shared<QPromise<void>>();
        planned->start();
        const auto finish = [planned] {
            if (!planned->future().isFinished()) planned->finish();
        };
        [](QPointer<ReminderEngine> engine, std::function<void()> done) -> QCoro::Task<void> {
            if (engine) co_await engine->reconcile();
            if (engine) co_await engine->refreshPermissions();
            done();
        }(guard, finish);
        QTimer::singleShot(environment.planningWait, model.data(), finish);
        QFuture<void> waited = planned->future();
        co_await waited;
        // Read only after the run, so a permission prompt the reconcile just showed counts.
        if (guard && !reminders.empty()) {
            notificationsOff = guard->notificationPermission() == PermissionState::denied;
            alarmsOff = !notificationsOff && item.important && guard->alarmPermission() == PermissionState::denied;
        }
    }
    if (!model) co_return CommandAnswer{1, QString()};

    const QString when =
        timingDescription(item.timing, item.durationMin, TextContext{LanguageState::shared().locale(), calendar});
    QString answer;
    if (!when.isEmpty()) {
        if (alarmsOff) answer = localized("Записано: %1, %2. Но будильники запрещены — придёт только уведомление.", item.title, when);
        else if (notificationsOff) answer = localized("Записано: %1, %2. Но уведомления выключены — напоминание не придёт.", item.title, when);
        else answer = localized("Записано: %1, %2", item.title, when);
    } else {
        if (notificationsOff) answer = localized("Записано во Входящие: %1. Но уведомления выключены — напоминание не придёт.", item.title);
        else answer = localized("Записано во Входящие: %1", item.title);
    }
    co_return CommandAnswer{0, answer};
}

}  // namespace tavlin::AddEntryIntent
