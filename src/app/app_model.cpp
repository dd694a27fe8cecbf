/*
 * Opens the store with its attachment files, or keeps the reason why it could not, and carries out
 * the application's changes on them. A change enters through perform() or run() and goes to
 * onWorker(), which executes queued operations one at a time on a pool thread. The outcome comes
 * back to the awaiting coroutine, and report() turns a failure into the error message the setters
 * announce. Edits and deletions made here also leave an undo offer, which is itself another queued
 * operation. Notifications can be attached only once a store is open.
 */
#include "app/app_model.h"

#include "alerts/reminder_engine.h"
#include "app/foreground_notification_presenter.h"
#include "app/notification_scheduler.h"
#include "platform/clock.h"
#include "store/shared_container.h"

#include "app/error_text.h"
#include "app/language_state.h"
#include "app/localized.h"
#include "store/data_folder.h"

#include <QCoroFuture>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <deque>
#include <utility>

namespace tavlin {

namespace {

// Standard error and the program's log, through Qt's message log.
void printWarning(const QString& line) {
    qWarning().noquote() << line;
}

}  // namespace

AppModel::Opened AppModel::openDefault() {
    QString databasePath;
    QString attachmentsPath;
    try {
        databasePath = defaultDatabasePath();
        attachmentsPath = defaultAttachmentsPath();
    } catch (...) {
        return failed(std::current_exception());
    }
    // A lock file the process cannot make leaves the claim to the store's own opening, which then fails too.
    QString lockError;
    std::unique_ptr<InstanceLock> lock = InstanceLock::tryAcquire(databasePath + QStringLiteral(".lock"), &lockError);
    // No lock and no error text together mean that another process holds the file. The result then
    // carries heldElsewhere and no store, so the database is not opened a second time from here.
    if (!lock && lockError.isEmpty()) {
        return {std::nullopt,
                std::nullopt,
                localized("Записи открыты в другой запущенной Velmora, а связаться с ней этот запуск не смог."),
                QStringLiteral("another process holds %1.lock").arg(databasePath),
                nullptr,
                true};
    }
    Opened opened = open(databasePath, attachmentsPath);
    opened.storeLock = std::move(lock);
    return opened;
}

// The nested handlers keep the two failures apart, so that the cause names the path that would not
// open. When the attachment files fail, the store already opened is dropped with them.
AppModel::Opened AppModel::open(const QString& databasePath, const QString& attachmentsPath) {
    try {
        TavlinStore store(databasePath);
        try {
            AttachmentFiles files(attachmentsPath);
            return {std::move(store), std::move(files), std::nullopt, std::nullopt};
        } catch (...) {
            return failed(std::current_exception(), attachmentsPath);
        }
    } catch (...) {
        return failed(std::current_exception(), databasePath);
    }
}

AppModel::Opened AppModel::failed(const std::exception_ptr& error, const QString& path) {
    QString cause = ErrorText::description(error);
    if (!path.isEmpty()) cause += QStringLiteral(" (file %1)").arg(path);
    return {std::nullopt, std::nullopt, ErrorText::startup(error), cause};
}

// The account maker runs last because it receives this object: by then either the store or the
// start-up error is settled. A lock that came with a failed opening is not taken over and goes
// away with `opened`.
AppModel::AppModel(Opened opened, const AppAccountMaker& makeAccount, QObject* parent)
    : QObject(parent), console_(printWarning) {
    // The store and the file store are kept together or not at all.
    if (opened.store && opened.files && !opened.startupError) {
        storeLock_ = std::move(opened.storeLock);
        store_ = std::move(opened.store);
        files_ = std::move(opened.files);
    } else {
        heldElsewhere_ = opened.heldElsewhere;
        startupError_ = opened.startupError ? opened.startupError : ErrorText::startup(nullptr);
        // The person reads the sentence; whoever looks into it needs the cause.
        startupReport_ = QStringLiteral("Tavlin error: ") +
                         opened.startupCause.value_or(QStringLiteral("the store could not be opened"));
        console_(*startupReport_);
    }
    // The account exists also without a store; synchronisation only with one.
    if (makeAccount) account_ = makeAccount(*this);
}

AppModel::~AppModel() {
    // Today's status observes the store: it goes first.
    today_.reset();
    delivery_.reset();
}

void AppModel::setToday(std::shared_ptr<TodayStatus> status) {
    today_ = std::move(status);
    Q_EMIT todayChanged();
}

void AppModel::setDelivery(std::shared_ptr<AlarmDeliveryMonitor> monitor) {
    delivery_ = std::move(monitor);
    Q_EMIT deliveryChanged();
}

// Emits even when the same request is set again, so opening one item twice is announced twice;
// setErrorMessage() below stays silent for an equal value.
void AppModel::setPresented(std::optional<Presented> request) {
    presented_ = std::move(request);
    Q_EMIT presentedChanged();
}

void AppModel::setErrorMessage(std::optional<QString> message) {
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    Q_EMIT errorMessageChanged();
}

void AppModel::setUndoOffer(std::optional<UndoOffer> offer) {
    undoOffer_ = std::move(offer);
    Q_EMIT undoOfferChanged();
}

void AppModel::setReviewRequested(bool requested) {
    if (requested == reviewRequested_) return;
    reviewRequested_ = requested;
    Q_EMIT reviewRequestedChanged();
}

void AppModel::setQuickEntryRequest(std::optional<QuickEntryMode> mode, bool fromLink) {
    // A cleared request has no origin. Without this line, clearing with fromLink set would differ
    // from the plain cleared state and emit a change for nothing.
    if (!mode) fromLink = false;
    if (mode == quickEntryRequest_ && fromLink == quickEntryFromLink_) return;
    quickEntryRequest_ = mode;
    quickEntryFromLink_ = fromLink;
    Q_EMIT quickEntryRequestChanged();
}

std::optional<Presented> AppModel::takeQuickEntryRequest() {
    if (!quickEntryRequest_) return std::nullopt;
    const bool voice = *quickEntryRequest_ == QuickEntryMode::voice;
    // Both values are copied before the request is cleared, since clearing resets them. A second
    // call finds nothing, so one request opens one sheet.
    const bool fromLink = quickEntryFromLink_;
    setQuickEntryRequest(std::nullopt);
    return Presented::newEntry(std::nullopt, std::nullopt, voice, fromLink);
}

void AppModel::setBirthdaysListId(std::optional<EntityID> id) {
    if (id == birthdaysListId_) return;
    birthdaysListId_ = std::move(id);
    Q_EMIT birthdaysListIdChanged();
}

void AppModel::readDayAhead(const LocalDate& day, const Calendar& calendar) {
    if (!store_) return;
    // The model and the worker share this object, and it is stored before the read starts, so a
    // screen can take it while the read is still going on. The read goes straight to the pool and
    // does not wait behind queued changes.
    auto kept = OccurrenceQueries::keepOneOffs();
    dayReadAhead_ = DayReadAhead{day, calendar, kept};
    // The copy shares the store's connections and keeps them open until the read ends. A failed read leaves
    // nothing kept: the screen's own read reads everything.
    QThreadPool::globalInstance()->start([store = *store_, day, calendar, kept] {
        try {
            store.read(
                [&](Database& database) { return OccurrenceQueries::today(database, day, calendar, kept.get()); });
        } catch (...) {
        }
    });
}

std::shared_ptr<OccurrenceQueries::KeptOneOffs> AppModel::takeDayReadAhead(const LocalDate& day,
                                                                           const Calendar& calendar) {
    // Day and calendar must both match. If 5 May was read ahead and 6 May is asked for, the caller
    // gets null and the kept day stays for a later call; a match hands it out once.
    if (!dayReadAhead_ || dayReadAhead_->day != day || !(dayReadAhead_->calendar == calendar)) return nullptr;
    return std::exchange(dayReadAhead_, std::nullopt)->kept;
}

QCoro::Task<void> AppModel::bootstrap() {
    // A day read ahead that no screen took by now (the first window opened elsewhere) is not kept.
    dayReadAhead_.reset();
    // The sign-in is known before anything touches the store.
    if (account_) {
        // The model may be destroyed while the account loads, so the pointer is checked before any
        // member is touched again.
        QPointer<AppModel> self = this;
        QCoro::Task<void> loading = account_->loadIfUnknown();
        co_await std::move(loading);
        if (!self) co_return;
    }
    if (!store_) co_return;
    const TavlinStore store = *store_;

    // The worker writes the identifier through this shared holder, and the coroutine reads it only
    // after the awaited operation has finished. The title is translated here, when the lambda is
    // built, not on the worker.
    auto listId = std::make_shared<std::optional<EntityID>>();
    std::function<void()> ensure = [store, title = localized("Дни рождения"), listId] {
        *listId = store.ensureBirthdaysList(title);
    };
    QFuture<Outcome> ensured = onWorker(std::move(ensure));
    const Outcome ensureOutcome = co_await ensured;
    if (ensureOutcome.error) {
        report(ensureOutcome.error);
    } else {
        setBirthdaysListId(*listId);
    }

    if (!birthdaysObserved_) {
        // A repeated bootstrap() ensures the list again but must not register a second observer.
        // The callbacks hold a guarded pointer because they may arrive after the model is gone.
        birthdaysObserved_ = true;
        QPointer<AppModel> model = this;
        birthdaysObserver_ = store.observeBirthdaysListId(
            qtExecutor(this),
            [model](const std::optional<EntityID>& id) {
                if (model) model->setBirthdaysListId(id);
            },
            [model](std::exception_ptr error) {
                if (model) model->report(error);
            });
    }

    if (collectedGarbage_) co_return;
    // Set before the wait, so that a second bootstrap() during the cleanup does not start another;
    // a failed cleanup is not repeated by this model. `files_` can be dereferenced because it is
    // set whenever `store_` is.
    collectedGarbage_ = true;
    std::function<void()> collect = [store, files = *files_] { store.collectAttachmentGarbage(files, 86400); };
    QFuture<Outcome> collected = onWorker(std::move(collect));
    const Outcome collectOutcome = co_await collected;
    // Not the user's concern: only the console hears of it.
    if (collectOutcome.error)
        console_(QStringLiteral("attachment cleanup failed: ") + ErrorText::description(collectOutcome.error));
}

// The mutex guards both fields. While `running` is true, one pool task is responsible for
// everything in `waiting`, so an added operation needs no task of its own.
struct AppModel::OperationQueue {
    QMutex mutex;
    std::deque<std::function<void()>> waiting;
    bool running = false;  // a pool task is taking operations off `waiting`
};

// Queues the body and returns a future for its outcome. An exception travels as a value inside
// Outcome, so awaiting the future does not throw it. The queue is created on first use without a
// lock, so calls must come from one thread.
QFuture<AppModel::Outcome> AppModel::onWorker(std::function<void()> body) {
    if (!operations_) operations_ = std::make_shared<OperationQueue>();
    // QPromise can only be moved, while std::function needs a copyable callable, hence the shared
    // pointer.
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    std::function<void()> job = [promise, body = std::move(body)] {
        Outcome outcome;
        try {
            body();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise->addResult(outcome);
        promise->finish();
    };
    bool startRunner = false;
    {
        QMutexLocker locker(&operations_->mutex);
        operations_->waiting.push_back(std::move(job));
        // exchange() returns the old value: operation A on an idle queue sees false and starts a
        // runner; B, added while A runs, sees true and is picked up by the same runner after A.
        startRunner = !std::exchange(operations_->running, true);
    }
    if (startRunner) {
        // The runner holds the queue itself, not the model, so operations already queued are still
        // carried out if the model goes first.
        QThreadPool::globalInstance()->start([queue = operations_] {
            for (;;) {
                std::function<void()> next;
                {
                    QMutexLocker locker(&queue->mutex);
                    if (queue->waiting.empty()) {
                        // Cleared under the same lock that found the queue empty. Otherwise an
                        // operation added in between would see a running task and wait with nobody
                        // to take it.
                        queue->running = false;
                        return;
                    }
                    next = std::move(queue->waiting.front());
                    queue->waiting.pop_front();
                }
                // Runs with the mutex released, so the caller's thread can add operations during a
                // long one.
                next();
            }
        });
    }
    return future;
}

// Gives true only when the operation ended without an exception. With no store the operation is
// not run, and the start-up error is shown again.
QCoro::Task<bool> AppModel::run(StoreOperation operation) {
    if (!store_) {
        setErrorMessage(startupError_);
        co_return false;
    }
    // Named locals only: no temporaries live across the suspension.
    const TavlinStore store = *store_;
    std::function<void()> body = [store, operation = std::move(operation)] { operation(store); };
    QFuture<Outcome> future = onWorker(std::move(body));
    const Outcome outcome = co_await future;
    const std::exception_ptr error = outcome.error;
    if (error) {
        report(error);
        co_return false;
    }
    co_return true;
}

// The lambda captures nothing and takes parameters instead: parameters are copied into the
// coroutine's frame, while captures would vanish with the temporary lambda at the first
// suspension. The overload of deleteItem() without a result does the same.
void AppModel::perform(StoreOperation operation) {
    // The task runs on by itself; its outcome reaches the user only through report().
    [](AppModel* model, StoreOperation op) -> QCoro::Task<void> { co_await model->run(std::move(op)); }(
                                               this, std::move(operation));
}

void AppModel::report(const std::exception_ptr& error) {
    console_(QStringLiteral("Tavlin error: ") + ErrorText::description(error));
    setErrorMessage(ErrorText::message(error));
}

void AppModel::chooseLanguage(AppLanguage language) {
    LanguageState& state = LanguageState::shared();
    if (state.choice() == language) return;
    state.choose(language);
    // Told after the new choice is stored, because the engine's languageCode callback reads it
    // from LanguageState.
    if (engine_) engine_->languageChanged();
}

void AppModel::attachNotifications(NotificationCentre& centre, AlarmRinger* ringer,
                                   std::function<std::optional<QString>(const ItemTiming&)> when,
                                   ForegroundNotificationPresenter* presenter) {
    // Only the first call with a store has an effect; later ones are ignored, whatever they pass.
    if (engine_ || !store_) return;
    // Created before the scheduler and the engine, which both work on this one defaults object;
    // the engine's environment holds just a raw pointer to it.
    engineDefaults_ = SharedContainer::standardDefaults();
    notifications_ = std::make_unique<NotificationScheduler>(
        centre, *engineDefaults_, [] { return Calendar::system(); }, std::move(when));
    ReminderEngineEnvironment env;
    env.now = TavlinStore::systemClock();
    env.clock = &Clock::system();
    env.calendar = [] { return Calendar::system(); };
    env.languageCode = [] { return LanguageState::shared().code(); };
    env.defaults = engineDefaults_.get();
    env.ringer = ringer;
    if (presenter) {
        // The presenter is not owned here and may be gone by the time the engine installs its
        // handler.
        QPointer<ForegroundNotificationPresenter> target = presenter;
        env.installEventHandler = [target](std::function<void()> handler) {
            if (target) target->onEvent = std::move(handler);
        };
    }
    engine_ = std::make_unique<ReminderEngine>(*store_, *notifications_, std::move(env));
}

void AppModel::toggleDone(const Occurrence& occurrence) {
    // The new state is decided from the occurrence as it was shown, not from the store when the
    // operation runs, so two calls with the same occurrence write the same state twice. The
    // operations capture copies because they run later.
    const bool done = occurrence.status() != ItemStatus::done;
    const EntityID id = occurrence.stored().id;
    if (occurrence.original) {
        const OccurrenceStart original = *occurrence.original;
        perform([id, original, done](const TavlinStore& store) { store.setOccurrenceDone(id, original, done); });
        return;
    }
    perform([id, done](const TavlinStore& store) { store.setDone(id, done); });
}

// An action without an `open` function counts as no action, and the item is presented by the
// model.
void AppModel::open(const Occurrence& occurrence, const OpenItemAction* action) {
    if (action && action->open) {
        action->open(occurrence);
        return;
    }
    setPresented(Presented::item(occurrence));
}

void AppModel::offerUndo(const QString& message, StoreOperation undo) {
    // A new offer replaces the previous one; the fresh identifier lets performUndo() tell them
    // apart.
    setUndoOffer(UndoOffer{QUuid::createUuid(), message, std::move(undo)});
}

void AppModel::performUndo(const UndoOffer& offer) {
    // `offer` may be the current offer itself, which the next line clears.
    StoreOperation undo = offer.undo;
    // Only the offer on display is cleared. If A was replaced by B and A is then performed, A's
    // undo still runs and B stays on offer.
    if (undoOffer_ && undoOffer_->id == offer.id) setUndoOffer(std::nullopt);
    perform(std::move(undo));
}

QCoro::Task<bool> AppModel::deleteItem(EntityID id, QString title) {
    // Filled by the worker and copied into the undo once the deletion has succeeded, so the offer
    // holds the deleted records themselves.
    auto deleted = std::make_shared<DeletedRecords>();
    StoreOperation operation = [id, deleted](const TavlinStore& store) { *deleted = store.deleteItem(id); };
    const bool done = co_await run(std::move(operation));
    if (!done) co_return false;
    offerUndo(localized("Удалено: «%1»", title),
              [records = *deleted](const TavlinStore& target) { target.restore(records); });
    co_return true;
}

void AppModel::deleteItem(const Item& item) {
    [](AppModel* model, EntityID id, QString title) -> QCoro::Task<void> {
        co_await model->deleteItem(std::move(id), std::move(title));
    }(this, item.id, item.title);
}

namespace {

// Puts back, field by field, what the edit changed (before -> after) and nobody has changed since.
Item restoredFields(Item current, const Item& before, const Item& after) {
    // Say the edit changed durationMin from 30 to 45. If it is still 45, it returns to 30; if
    // someone has since made it 60, it stays 60. A field the edit left alone is not touched, nor
    // is one missing from the list below, such as the title.
    const auto restore = [&](auto member) {
        if (after.*member != before.*member && current.*member == after.*member) current.*member = before.*member;
    };
    restore(&Item::timing);
    restore(&Item::durationMin);
    restore(&Item::listId);
    restore(&Item::kind);
    restore(&Item::inInbox);
    restore(&Item::status);
    restore(&Item::doneAt);
    restore(&Item::important);
    return current;
}

}  // namespace

QCoro::Task<bool> AppModel::updateWithUndo(Item before, QString message, ItemChange change,
                                           std::shared_ptr<std::optional<Item>> storedBefore) {
    auto created = std::make_shared<std::vector<EntityID>>();
    auto after = std::make_shared<std::optional<Item>>();
    const EntityID id = before.id;
    // The item is read back in the same operation as the change, so no other queued operation can
    // slip in and be mistaken for part of this edit.
    StoreOperation operation = [change = std::move(change), created, after, id](const TavlinStore& store) {
        *created = change(store);
        *after = store.item(id);
    };
    const bool done = co_await run(std::move(operation));
    if (!done) co_return false;
    // The change succeeded but the item no longer exists, so there is nothing to offer an undo
    // for.
    if (!*after) co_return true;
    // Looked at only after the operation has run, since the change may fill it in; a stored record
    // takes precedence over the caller's copy.
    if (storedBefore && *storedBefore) before = **storedBefore;
    // The undo reads the item afresh and merges into it rather than writing `before` back whole,
    // then deletes the reminders the change created. If the update throws, those reminders stay
    // and the error is reported.
    offerUndo(message, [before, after = **after, created = *created](const TavlinStore& target) {
        const auto current = target.item(before.id);
        if (!current) return;  // deleted meanwhile: nothing is restored
        target.updateItem(restoredFields(*current, before, after));
        for (const EntityID& reminder : created) {
            try {
                target.deleteReminder(reminder);
            } catch (...) {
                // One reminder that cannot be deleted does not stop the others.
            }
        }
    });
    co_return true;
}

}  // namespace tavlin
