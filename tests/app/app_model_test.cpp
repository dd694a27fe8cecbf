/*
 * Exercises AppModel against a temporary store: running operations off the GUI thread, turning
 * failures into one sentence for the person and a console line, offering undo, bootstrapping, and
 * starting when the database cannot be opened. Calls that return a task are awaited with
 * QCoro::waitFor; toggleDone, perform and performUndo return at once, so the tests call settle()
 * or waitUntil() before reading the store. Later suites check the order of sign-in and bootstrap,
 * the startup report, and the reminder engine attached to a notification centre.
 */
#include "app/app_model.h"
#include "alerts/reminder_engine.h"
#include "app/error_text.h"
#include "language_fixture.h"
#include "model_fixture.h"
#include "qt_environment.h"
#include "replication/outbox_entry.h"
#include "support/await.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <semaphore>

namespace tavlin {
namespace {

using testsupport::settle;
using testsupport::utcInstant;

// A store clock that moves one second at every reading.
TavlinStore::Clock steppingClock() {
    // The counter is shared by copies of the clock and is atomic, because store operations read it
    // from a worker thread.
    auto seconds = std::make_shared<std::atomic<int>>(0);
    const Instant base = utcInstant(2026, 3, 6, 9, 0);
    // fetch_add returns the value before adding: the first reading is 09:00:00, the second
    // 09:00:01. Two writes therefore never get the same time, which lets a test detect a write by
    // its stamp.
    return [seconds, base] { return base + static_cast<double>(seconds->fetch_add(1)); };
}

class AppModelTest : public testsupport::OpenedModelFixture {
protected:
    // Calls the language fixture's SetUp directly and then opens the model itself, so that the
    // store gets the stepping clock.
    void SetUp() override {
        LanguageFixture::SetUp();
        openModel(steppingClock());
    }

    // Returns the item as the store gives it back, so later comparisons start from the stored
    // values rather than from what was filled in here.
    Item makeItem(const QString& title, ItemKind kind = ItemKind::task) {
        Item item;
        item.id = EntityID::generate(store_->now());
        item.kind = kind;
        item.title = title;
        item.createdAt = store_->now();
        return store_->createItem(item);
    }
    Reminder makeReminder(const EntityID& itemId) {
        Reminder reminder;
        reminder.id = EntityID::generate(store_->now());
        reminder.itemId = itemId;
        reminder.trigger = ReminderTrigger::offset(10);
        return store_->createReminder(reminder);
    }
    Subtask makeSubtask(const EntityID& itemId) {
        Subtask subtask;
        subtask.id = EntityID::generate(store_->now());
        subtask.itemId = itemId;
        subtask.title = QStringLiteral("шаг");
        return store_->createSubtask(subtask);
    }
    TavlinList makeList(const QString& title) {
        TavlinList list;
        list.id = EntityID::generate(store_->now());
        list.title = title;
        return store_->createList(list);
    }
    // The queued changes, one "operation entity id" text each: equal lists mean nothing was written.
    QStringList outboxSummary() const {
        QStringList lines;
        for (const auto& entry : store_->read([](Database& db) { return OutboxEntry::fetchAll(db); })) {
            lines << toText(entry.op) + u' ' + entry.entity + u' ' + entry.entityId;
        }
        return lines;
    }
    // Blocks the test while the event loop keeps running, until the operation has finished on its
    // worker and the model has handled the result. Operations may therefore capture the test's
    // locals by reference.
    bool run(StoreOperation operation) { return QCoro::waitFor(model_->run(std::move(operation))); }
};

// The sentence is in Russian because the fixture starts in that language.
const QString kNotFound = QStringLiteral("Эта запись уже удалена — возможно, на другом устройстве.");

TEST_F(AppModelTest, RunReportsAFailureOnceAndLeavesSuccessAlone) {
    int changes = 0;
    QObject::connect(model_.get(), &AppModel::errorMessageChanged, [&] { ++changes; });
    std::thread::id worker;
    EXPECT_TRUE(run([&worker](const TavlinStore&) { worker = std::this_thread::get_id(); }));
    // The id was written by the operation itself, and waitFor returned only after that, so reading
    // it here is no race.
    EXPECT_NE(worker, std::this_thread::get_id());  // the operation ran off the GUI thread
    EXPECT_FALSE(model_->errorMessage().has_value());
    EXPECT_TRUE(console_.isEmpty());

    const EntityID missing = EntityID::generate(store_->now());
    // setDone throws for an unknown id. run() turns that into a false result, the translated
    // sentence in errorMessage() and a line on the console.
    EXPECT_FALSE(run([missing](const TavlinStore& store) { store.setDone(missing, true); }));
    EXPECT_EQ(model_->errorMessage(), kNotFound);
    ASSERT_EQ(console_.size(), 1);
    EXPECT_TRUE(console_.first().startsWith(QStringLiteral("Tavlin error: ")));
    EXPECT_EQ(changes, 1);

    // The same sentence again notifies nobody.
    EXPECT_FALSE(run([missing](const TavlinStore& store) { store.setDone(missing, true); }));
    EXPECT_EQ(changes, 1);
    // Only the signal is held back for a repeated sentence; the console still gets a line for each
    // failure.
    EXPECT_EQ(console_.size(), 2);
}

TEST_F(AppModelTest, OperationsReachTheStoreInTheOrderTheyWereMade) {
    // A setting picked twice in quick succession, the first write slow: the second pick is the one kept. The slow
    // write waits (at most 300 ms) for the second to have run; run in order, it never sees it and simply goes on.
    auto secondRan = std::make_shared<std::binary_semaphore>(0);
    // perform() returns before its operation has run, so the counter and the semaphore are shared
    // pointers that the operations keep alive themselves.
    auto written = std::make_shared<std::atomic<int>>(0);
    model_->perform([secondRan, written](const TavlinStore& store) {
        // The result is ignored on purpose: running out of time is the expected case. Were the two
        // run side by side, the second would write 2 and release, then this one would write 1 and
        // the final check would find 1.
        secondRan->try_acquire_for(std::chrono::milliseconds(300));
        store.setSettings({{QStringLiteral("counter"), JSONValue(1)}});
        ++*written;
    });
    model_->perform([secondRan, written](const TavlinStore& store) {
        store.setSettings({{QStringLiteral("counter"), JSONValue(2)}});
        secondRan->release();
        ++*written;
    });
    // Both writes must have happened before the setting is read, or the value 1 could be seen
    // between them.
    ASSERT_TRUE(testsupport::waitUntil([&] { return *written == 2; }));
    EXPECT_EQ(store_->settings().at(QStringLiteral("counter")).asNumber(), 2.0);
    EXPECT_TRUE(console_.isEmpty());
}

TEST_F(AppModelTest, ErrorSentenceFollowsTheChosenLanguage) {
    model_->chooseLanguage(AppLanguage::en);
    // The operation throws by itself, so no entry is needed. The entity name and id given to the
    // error do not appear in the sentence.
    EXPECT_FALSE(
        run([](const TavlinStore&) { throw StoreError::notFound(QStringLiteral("item"), QStringLiteral("x")); }));
    EXPECT_EQ(model_->errorMessage(),
              QStringLiteral("This entry has already been deleted, perhaps on another device."));
}

TEST_F(AppModelTest, ToggleDoneFlipsAPlainItem) {
    const Item item = makeItem(QStringLiteral("Молоко"));
    model_->toggleDone(Occurrence(item));
    settle();
    const auto done = store_->item(item.id);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->status, ItemStatus::done);
    EXPECT_TRUE(done->doneAt.has_value());
    // Uses the row read back from the store, because the local item still says open.
    model_->toggleDone(Occurrence(*done));
    settle();
    EXPECT_EQ(store_->item(item.id)->status, ItemStatus::open);
    EXPECT_FALSE(model_->errorMessage().has_value());
}

TEST_F(AppModelTest, ToggleDoneOfOneOccurrenceWritesOnlyItsException) {
    Item series = makeItem(QStringLiteral("Зарядка"));
    // A daily series from 6 March; the occurrence toggled below is its second day, 7 March.
    series.timing = ItemTiming::allDay(*LocalDate::fromString(u"2026-03-06"));
    series.rrule = QStringLiteral("FREQ=DAILY");
    series = store_->updateItem(series);
    // Stands for the occurrence as a view shows it: the fields of the series with the status of
    // that one day.
    Item ofTheDay = series;
    ofTheDay.status = ItemStatus::done;  // this occurrence is done
    const OccurrenceStart original = OccurrenceStart::date(*LocalDate::fromString(u"2026-03-07"));
    // Stores an exception with done = true first, so the toggle has to turn an existing exception
    // back to false. A second exception for the same day would fail the size check below.
    store_->setOccurrenceDone(series.id, original, true);
    model_->toggleDone(Occurrence(ofTheDay, original));
    settle();
    const auto exceptions = store_->occurrenceExceptions(series.id);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].original, original);
    EXPECT_FALSE(exceptions[0].done);
    EXPECT_EQ(store_->item(series.id)->status, ItemStatus::open);  // the series itself is untouched
    EXPECT_FALSE(model_->errorMessage().has_value());
}

TEST_F(AppModelTest, BootstrapTwiceEnsuresTheBirthdaysListAndCleansUpOnce) {
    // Unreferenced attachment files from long ago.
    const QString folder = sandbox_.root() + QStringLiteral("/attachments");
    QDir().mkpath(folder);
    // Makes an empty file named with 64 equal hex digits, which no row in the store refers to.
    const auto oldFile = [&](char digit) {
        const QString path = folder + QLatin1Char('/') + QString(64, QLatin1Char(digit));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Sets access and modification time to September 2020, so that a file which survives was
        // not spared for being recent.
        struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.toUtf8().constData(), times, 0), 0);
        return path;
    };
    const QString first = oldFile('a');
    int idChanges = 0;
    QObject::connect(model_.get(), &AppModel::birthdaysListIdChanged, [&] { ++idChanges; });

    QCoro::waitFor(model_->bootstrap());
    ASSERT_TRUE(model_->birthdaysListId().has_value());
    // The file is gone as soon as the awaited bootstrap returns; no settle() is needed.
    EXPECT_FALSE(QFileInfo::exists(first));

    // Created only now, after the first clean-up. It is just as old and unreferenced as the first,
    // so a second clean-up would have removed it.
    const QString second = oldFile('b');
    QCoro::waitFor(model_->bootstrap());
    settle();
    EXPECT_TRUE(QFileInfo::exists(second));  // the clean-up ran once in this run
    const auto lists = store_->lists();
    ASSERT_EQ(lists.size(), 1u);  // one birthdays list, not two
    EXPECT_EQ(lists[0].id, *model_->birthdaysListId());
    EXPECT_EQ(lists[0].title, QStringLiteral("Дни рождения"));
    // The second bootstrap finds the same list again, and an unchanged id sends no signal.
    EXPECT_EQ(idChanges, 1);
    EXPECT_FALSE(model_->errorMessage().has_value());

    // The id follows the setting when another device points it elsewhere.
    const TavlinList other = makeList(QStringLiteral("ДР"));
    // Written straight to the store, past the model, so the model can learn of it only by watching
    // the store.
    store_->setSetting(TavlinStore::birthdaysListSetting, JSONValue(other.id.string()));
    EXPECT_TRUE(testsupport::waitForSignal(model_.get(), &AppModel::birthdaysListIdChanged));
    EXPECT_EQ(model_->birthdaysListId(), other.id);
}

TEST_F(AppModelTest, DeleteOffersAnUndoThatBringsEverythingBack) {
    const Item item = makeItem(QStringLiteral("Молоко"));
    // The subtask and the reminder go with the item, so the undo has to restore three kinds of
    // rows, not just the item.
    makeSubtask(item.id);
    makeReminder(item.id);
    EXPECT_TRUE(QCoro::waitFor(model_->deleteItem(item.id, item.title)));
    EXPECT_FALSE(store_->item(item.id).has_value());
    EXPECT_TRUE(store_->subtasks(item.id).empty());
    ASSERT_TRUE(model_->undoOffer().has_value());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «Молоко»"));

    model_->performUndo(*model_->undoOffer());
    // The offer disappears at once, while the restoring itself runs later; hence the settle()
    // before the store is read.
    EXPECT_FALSE(model_->undoOffer().has_value());
    settle();
    EXPECT_TRUE(store_->item(item.id).has_value());
    EXPECT_EQ(store_->subtasks(item.id).size(), 1u);
    EXPECT_EQ(store_->reminders(item.id).size(), 1u);
}

TEST_F(AppModelTest, OnlyTheLastDeletionCanBeUndone) {
    const Item first = makeItem(QStringLiteral("Первое"));
    // An empty title is allowed and leaves empty quotation marks in the message below.
    const Item second = makeItem(QString());
    int offers = 0;
    QObject::connect(model_.get(), &AppModel::undoOfferChanged, [&] { ++offers; });
    EXPECT_TRUE(QCoro::waitFor(model_->deleteItem(first.id, first.title)));
    // Copied, because the next deletion replaces the offer held by the model.
    const UndoOffer stale = *model_->undoOffer();
    EXPECT_TRUE(QCoro::waitFor(model_->deleteItem(second.id, second.title)));
    // One signal per deletion: the new offer replaces the old one directly, without an empty state
    // between them.
    EXPECT_EQ(offers, 2);
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «»"));
    model_->performUndo(*model_->undoOffer());
    settle();
    EXPECT_TRUE(store_->item(second.id).has_value());
    EXPECT_FALSE(store_->item(first.id).has_value());

    // An offer that is no longer shown still runs, and leaves the current offer alone.
    model_->offerUndo(QStringLiteral("другое"), [](const TavlinStore&) {});
    // The old offer carries its own restoring operation, so the first item comes back although the
    // model now shows "другое".
    model_->performUndo(stale);
    settle();
    EXPECT_TRUE(store_->item(first.id).has_value());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("другое"));
}

TEST_F(AppModelTest, DeletingAMissingItemIsReportedWithoutAnOffer) {
    // The id is new and was never stored. Unlike an edit whose item vanishes, a deletion that
    // finds nothing counts as a failure.
    EXPECT_FALSE(QCoro::waitFor(model_->deleteItem(EntityID::generate(store_->now()), QStringLiteral("x"))));
    EXPECT_EQ(model_->errorMessage(), kNotFound);
    EXPECT_FALSE(model_->undoOffer().has_value());
}

TEST_F(AppModelTest, EditUndoRestoresOnlyFieldsNobodyChangedSince) {
    const Item before = makeItem(QStringLiteral("Позвонить"));
    const TavlinList list = makeList(QStringLiteral("Работа"));
    const ItemTiming firstDate = ItemTiming::allDay(*LocalDate::fromString(u"2026-03-10"));
    const ItemTiming userDate = ItemTiming::allDay(*LocalDate::fromString(u"2026-03-12"));
    const bool ok =
        QCoro::waitFor(model_->updateWithUndo(before, QStringLiteral("Перенесено"), [&](const TavlinStore& store) {
            // The edit works on the row as stored inside the operation, and changes exactly two
            // fields, list and date.
            Item edited = *store.item(before.id);
            edited.listId = list.id;
            edited.timing = firstDate;
            store.updateItem(edited);
            // An edit returns the ids of the reminders it created, so that the undo can delete
            // them. This one created none.
            return std::vector<EntityID>{};
        }));
    EXPECT_TRUE(ok);
    ASSERT_TRUE(model_->undoOffer().has_value());
    // Someone else sets another date after the edit.
    Item changed = *store_->item(before.id);
    changed.timing = userDate;
    store_->updateItem(changed);

    // Undo compares field by field. The list still has the value the edit gave it, so it goes back
    // to the old one; the date is 12 March instead of the edit's 10 March, so somebody changed it
    // since and it stays.
    model_->performUndo(*model_->undoOffer());
    settle();
    const Item after = *store_->item(before.id);
    EXPECT_EQ(after.listId, before.listId);
    EXPECT_EQ(after.timing, userDate);
    EXPECT_FALSE(model_->errorMessage().has_value());
}

TEST_F(AppModelTest, EditUndoDeletesCreatedRemindersAndWritesNothingUnchanged) {
    const Item before = makeItem(QStringLiteral("Позвонить"));
    std::vector<EntityID> created;
    EXPECT_TRUE(QCoro::waitFor(model_->updateWithUndo(before, QStringLiteral("Напомню"), [&](const TavlinStore& store) {
        // The reminder is created inside the edit and its id returned, which is how the model
        // knows what to remove on undo.
        created = {store
                       .createReminder([&] {
                           Reminder reminder;
                           reminder.id = EntityID::generate(store.now());
                           reminder.itemId = before.id;
                           return reminder;
                       }())
                       .id};
        return created;
    })));
    // Any write to the item would stamp it with a later reading of the stepping clock, so an equal
    // time at the end proves that the undo left the row alone.
    const Instant stamped = store_->item(before.id)->updatedAt;
    model_->performUndo(*model_->undoOffer());
    settle();
    EXPECT_TRUE(store_->reminders(before.id).empty());
    EXPECT_EQ(store_->item(before.id)->updatedAt, stamped);  // the item was not written
}

TEST_F(AppModelTest, EditUndoOfADeletedItemDoesNothing) {
    const Item before = makeItem(QStringLiteral("Позвонить"));
    EXPECT_TRUE(QCoro::waitFor(model_->updateWithUndo(before, QStringLiteral("Важно"), [&](const TavlinStore& store) {
        Item edited = *store.item(before.id);
        edited.important = true;
        store.updateItem(edited);
        Reminder reminder;
        reminder.id = EntityID::generate(store.now());
        reminder.itemId = before.id;
        return std::vector<EntityID>{store.createReminder(reminder).id};
    })));
    // A copy is kept, so the undo can be run later whatever the model shows by then.
    const UndoOffer offer = *model_->undoOffer();
    store_->deleteItem(before.id);
    // Taken after the deletion, whose own entries are therefore included; any difference at the
    // end could come only from the undo.
    const QStringList outboxBefore = outboxSummary();
    model_->performUndo(offer);
    settle();
    EXPECT_FALSE(store_->item(before.id).has_value());
    EXPECT_FALSE(model_->errorMessage().has_value());
    EXPECT_EQ(outboxSummary(), outboxBefore);  // not even the created reminder was deleted
}

TEST_F(AppModelTest, EditWhoseItemIsGoneAfterwardsSucceedsWithoutAnOffer) {
    const Item before = makeItem(QStringLiteral("Позвонить"));
    EXPECT_TRUE(QCoro::waitFor(model_->updateWithUndo(before, QStringLiteral("x"), [&](const TavlinStore& store) {
        // The edit succeeds but leaves no item to compare with later, so the result is true and
        // there is nothing to undo.
        store.deleteItem(before.id);
        return std::vector<EntityID>{};
    })));
    EXPECT_FALSE(model_->undoOffer().has_value());
    // A failing edit is reported and offers nothing.
    EXPECT_FALSE(QCoro::waitFor(model_->updateWithUndo(before, QStringLiteral("x"), [&](const TavlinStore& store) {
        // The first edit has already deleted this item, so setDone throws here.
        store.setDone(before.id, true);
        return std::vector<EntityID>{};
    })));
    EXPECT_EQ(model_->errorMessage(), kNotFound);
    EXPECT_FALSE(model_->undoOffer().has_value());
}

TEST_F(AppModelTest, OpenUsesTheWindowsActionOrPresentsTheItemSheet) {
    const Occurrence occurrence(makeItem(QStringLiteral("x")));
    int presentedChanges = 0;
    QObject::connect(model_.get(), &AppModel::presentedChanged, [&] { ++presentedChanges; });
    model_->setPresented(Presented::account());
    std::optional<QString> inspected;
    const OpenItemAction action{[&](const Occurrence& opened) { inspected = opened.id(); }, [] {}};
    // With an action from the window, the model only calls it; the account sheet set above stays
    // presented.
    model_->open(occurrence, &action);
    EXPECT_EQ(inspected, occurrence.id());
    EXPECT_EQ(model_->presented()->id(), QStringLiteral("account"));
    model_->open(occurrence, nullptr);
    EXPECT_EQ(model_->presented()->id(), occurrence.id());
    model_->setPresented(Presented::item(occurrence));  // the same sheet again still notifies
    // Counted through the test: the account sheet is 1, opening with an action adds none, opening
    // without one is 2, and setting the same sheet again is 3.
    EXPECT_EQ(presentedChanges, 3);
}

TEST_F(AppModelTest, ChoosingTheCurrentLanguageChangesNothing) {
    int codeChanges = 0;
    // The language state is shared by the process and outlives this test, while the lambda refers
    // to a local counter. The connection is therefore kept and cut at the end.
    auto connection = QObject::connect(&LanguageState::shared(), &LanguageState::codeChanged, [&] { ++codeChanges; });
    model_->chooseLanguage(AppLanguage::ru);
    EXPECT_EQ(codeChanges, 0);
    model_->chooseLanguage(AppLanguage::en);
    EXPECT_EQ(codeChanges, 1);
    // The language sent with requests follows the choice at once.
    EXPECT_EQ(AppLanguage::acceptLanguage(), QStringLiteral("en"));
    QObject::disconnect(connection);
}

class AppModelWithoutStore : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // The model is built from a startup failure instead of a store, here SQLite's code 14 for
        // a file that cannot be opened.
        model_ = std::make_unique<AppModel>(AppModel::failed(
            std::make_exception_ptr(DatabaseError(14, 14, QStringLiteral("unable to open database file")))));
        // The console is attached after construction, so console_ collects only what later calls
        // print.
        model_->setConsole([this](const QString& line) { console_ << line; });
    }
    std::unique_ptr<AppModel> model_;
    QStringList console_;
};

TEST_F(AppModelWithoutStore, EveryOperationFailsWithTheStartupMessage) {
    const QString startup = QStringLiteral(
        "Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали.");
    EXPECT_EQ(model_->startupError(), startup);
    // Callers have to expect null from both accessors when the start failed.
    EXPECT_EQ(model_->store(), nullptr);
    EXPECT_EQ(model_->files(), nullptr);
    bool called = false;
    EXPECT_FALSE(QCoro::waitFor(model_->run([&](const TavlinStore&) { called = true; })));
    EXPECT_EQ(model_->errorMessage(), startup);
    // Cleared between the calls, so that each check proves the call before it set the message and
    // did not just find the old one.
    model_->setErrorMessage(std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(model_->deleteItem(EntityID::generate(Instant{}), QStringLiteral("x"))));
    EXPECT_EQ(model_->errorMessage(), startup);
    model_->setErrorMessage(std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(model_->updateWithUndo(Item(), QStringLiteral("x"), [&](const TavlinStore&) {
        called = true;
        return std::vector<EntityID>{};
    })));
    EXPECT_EQ(model_->errorMessage(), startup);
    model_->setErrorMessage(std::nullopt);
    // toggleDone returns no result to check, so its failure shows only in the message after
    // settle().
    model_->toggleDone(Occurrence(Item()));
    settle();
    EXPECT_EQ(model_->errorMessage(), startup);
    EXPECT_FALSE(called);
    EXPECT_TRUE(console_.isEmpty());  // nothing was run, so nothing went wrong to print
    // Without a store there is nothing to prepare, but the bootstrap must still finish, also when
    // repeated.
    QCoro::waitFor(model_->bootstrap());
    QCoro::waitFor(model_->bootstrap());
}

// The account of the run as the model holds it: a load waits until the test lets it finish.
class WaitingAccount : public AppAccount {
public:
    using AppAccount::AppAccount;
    int loads = 0;
    // The gate the test opens. Until then the load sleeps 5 ms at a time, which suspends the
    // coroutine and leaves the event loop free to run the test's settle().
    bool loaded = false;
    QCoro::Task<void> loadIfUnknown() override {
        ++loads;
        while (!loaded) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
};

class AppModelAccountTest : public testsupport::LanguageFixture {};

// The model makes its account also when the store cannot be opened, and its bootstrap learns the sign-in
// before it touches the store.
TEST_F(AppModelAccountTest, TheSignInIsLearnedFirstAndAlsoWithoutAStore) {
    for (const bool withStore : {true, false}) {
        WaitingAccount* account = nullptr;
        // The assignment both records the account for the test and returns it to the model, which
        // calls the maker while it is being constructed. The pointer is used only while that model
        // exists.
        const AppAccountMaker maker = [&](AppModel& model) { return account = new WaitingAccount(&model); };
        AppModel model(withStore ? AppModel::Opened{TavlinStore::inMemory([] { return utcInstant(2026, 3, 6, 9, 0); }),
                                                    AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")),
                                                    std::nullopt}
                                 : AppModel::failed(std::make_exception_ptr(std::runtime_error("no store"))),
                       maker);
        model.setConsole([](const QString&) {});
        ASSERT_NE(account, nullptr) << withStore;
        EXPECT_EQ(model.account(), account);
        // The task is kept without being awaited, so the bootstrap can be observed while it is
        // stuck in the account's load.
        QCoro::Task<void> booting = model.bootstrap();
        settle();
        EXPECT_EQ(account->loads, 1);
        EXPECT_FALSE(model.birthdaysListId().has_value()) << "the store waits for the sign-in";
        // Lets the load return at its next check; only then does the bootstrap go on to the store.
        account->loaded = true;
        QCoro::waitFor(std::move(booting));
        // With a store the birthdays list now exists. Without one the bootstrap finishes all the
        // same and leaves the id empty.
        EXPECT_EQ(model.birthdaysListId().has_value(), withStore);
    }
}

// A store that cannot be opened keeps the person's sentence and prints its cause on the console: SQLite's
// code and message, and the file.
class AppModelStartupTest : public testsupport::LanguageFixture {
protected:
    // Database and attachments share one data folder, which the cases remove as a whole.
    QString databasePath() const { return sandbox_.root() + QStringLiteral("/data/tavlin.sqlite"); }
    QString attachmentsPath() const { return sandbox_.root() + QStringLiteral("/data/attachments"); }
    // ASSERT_TRUE leaves only this helper, not the calling test, and needs a function that returns
    // void.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
};

TEST_F(AppModelStartupTest, FailuresKeepTheSentenceAndPrintTheirCause) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* cause;  // after "Tavlin error: "
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](const QString& path) {
             QByteArray bytes;
             // Gives the same bytes in each run: 7, 38, 69 and so on, always below 253. They do
             // not begin with SQLite's header text, so SQLite itself rejects the file.
             for (int i = 0; i < 4096; ++i) bytes.append(char((i * 31 + 7) % 253));
             writeFile(path, bytes);
         },
         "SQLite error 26: file is not a database"},
        {"a database of another program",
         [](const QString& path) {
             QDir().mkpath(QFileInfo(path).path());
             sqlite3* db = nullptr;
             // A valid SQLite file, so SQLite opens it without complaint. The code is again 26,
             // but the text "not a Velmora store" comes from the store's own check.
             ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE list (name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         },
         "SQLite error 26: not a Velmora store"},
        {"a store cut short",
         [](const QString& path) {
             { TavlinStore store(path, steppingClock()); }
             // The store's braces have closed, so the database is no longer open when the file is
             // cut.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // More than two pages of 4096 bytes, so cutting to 4096 is sure to remove content and
             // not just shorten an almost empty file.
             ASSERT_GT(file.size(), 8192);
             // The first page (the schema) stays; the tables' pages are gone.
             ASSERT_TRUE(file.resize(4096));
         },
         "SQLite error 11: database disk image is malformed"},
    };
    const QString sentence = QStringLiteral(
        "Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's database with any side files, which could otherwise be taken
        // as belonging to the next one.
        QDir(QFileInfo(databasePath()).path()).removeRecursively();
        c.make(databasePath());
        // Starts after the file was prepared, so only what opening the model prints is captured.
        testing::internal::CaptureStderr();
        const AppModel model(AppModel::open(databasePath(), attachmentsPath()));
        // Ends the capture before the checks, so that their own messages reach the terminal and
        // the next case can start a new capture.
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(model.store(), nullptr);
        EXPECT_EQ(model.startupError(), sentence);
        // The person's sentence says nothing of the cause; the technical report is kept separately
        // and must exist before it is read.
        ASSERT_TRUE(model.startupReport());
        const QString report = *model.startupReport();
        EXPECT_TRUE(report.startsWith(QStringLiteral("Tavlin error: ") + QLatin1String(c.cause)))
            << report.toStdString();
        EXPECT_TRUE(report.endsWith(QStringLiteral("(file %1)").arg(databasePath()))) << report.toStdString();
        // The report and one line break are the entire output: the cause is printed once, with
        // nothing beside it.
        EXPECT_EQ(printed, report + QLatin1Char('\n'));
    }
}

TEST_F(AppModelStartupTest, AnOpenedStorePrintsNothing) {
    testing::internal::CaptureStderr();
    // This test does not create the data folder or the file itself; a first start with neither is
    // an ordinary success.
    const AppModel model(AppModel::open(databasePath(), attachmentsPath()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(model.store(), nullptr);
    EXPECT_FALSE(model.startupError());
    EXPECT_FALSE(model.startupReport());
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

class AppModelNotificationsTest : public testsupport::LanguageFixture {};

// The model makes the reminder engine on the notification centre once it has a store; a language change
// re-arms every pending signal in the new language.
TEST_F(AppModelNotificationsTest, EngineOnTheCentreAndLanguageChanges) {
    // Declared before the models, so that it outlives the engine made on it.
    testsupport::FakeNotificationCentre centre;
    AppModel without(AppModel::failed(nullptr));
    without.attachNotifications(centre);
    // There is nothing to arm reminders from, so attaching a centre to a model without a store
    // makes no engine.
    EXPECT_EQ(without.engine(), nullptr);

    TavlinStore store = TavlinStore::inMemory(TavlinStore::systemClock());
    AppModel model(AppModel::Opened{store, AttachmentFiles(sandbox_.root() + QStringLiteral("/files")), std::nullopt});
    // Having a store is not enough either; the engine appears only once a centre is attached.
    EXPECT_EQ(model.engine(), nullptr);
    model.attachNotifications(centre);
    ReminderEngine* engine = model.engine();
    ASSERT_NE(engine, nullptr);
    model.attachNotifications(centre);
    // A second engine would arm the same signals again, so attaching twice keeps the first.
    EXPECT_EQ(model.engine(), engine) << "made once";

    // The store is empty, so what is pending does not come from an item: the evening review is
    // armed regardless.
    testsupport::await(engine->reconcile());
    ASSERT_EQ(centre.pendingIdentifiers().size(), 1) << "the evening review";
    EXPECT_EQ(centre.pending(centre.pendingIdentifiers()[0])->content.title, "Пора разобрать входящие");
    model.chooseLanguage(AppLanguage::en);
    // Re-arming runs after chooseLanguage() has returned, so the result is polled. While nothing
    // is pending, value(0) gives an empty id instead of failing, and the null check skips that
    // round.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* request = centre.pending(centre.pendingIdentifiers().value(0));
        return request && request->content.title == "Time to sort out the inbox";
    }));
    // Lets remaining work run while the centre, the store and the model still exist.
    testsupport::settle();
}

// The timing text given with the centre is what a reminder's notification body says after "Важно".
TEST_F(AppModelNotificationsTest, ReminderBodiesCarryTheTimingTextGivenWithTheCentre) {
    testsupport::FakeNotificationCentre centre;
    const auto clock = TavlinStore::systemClock();
    TavlinStore store = TavlinStore::inMemory(clock);
    AppModel model(AppModel::Opened{store, AttachmentFiles(sandbox_.root() + QStringLiteral("/files")), std::nullopt});
    model.attachNotifications(centre, nullptr, [](const ItemTiming& timing) -> std::optional<QString> {
        // Gives a fixed text for a timing with a time of day and none for others, so the expected
        // body does not depend on the clock.
        if (!timing.asAt()) return std::nullopt;
        return QStringLiteral("Начало: завтра");
    });

    Item item;
    item.id = EntityID::generate(clock());
    item.kind = ItemKind::task;
    item.title = QStringLiteral("Врач");
    // Starts an hour from now, so that a reminder at offset 0 still lies ahead and stays pending.
    item.timing = ItemTiming::at(clock() + 3600, "Europe/Berlin");
    item.createdAt = clock();
    Reminder reminder;
    reminder.id = EntityID::generate(clock());
    reminder.itemId = item.id;
    reminder.trigger = ReminderTrigger::offset(0);
    reminder.level = ReminderLevel::alarm;
    // Written through the local store after a copy of it went to the model; the engine sees the
    // item all the same.
    store.createItem(item, {reminder}, {});

    testsupport::await(model.engine()->reconcile());
    QStringList bodies;
    // Other signals, such as the evening review, may be pending too, so the reminder is picked out
    // by its item's title.
    for (const QString& id : centre.pendingIdentifiers())
        if (const auto* request = centre.pending(id); request && request->content.title == "Врач")
            bodies << request->content.body;
    ASSERT_EQ(bodies.size(), 1) << bodies.join(" | ").toStdString();
    // The level's word and the given text are joined by a middle dot.
    EXPECT_EQ(bodies[0], "Важно · Начало: завтра");
    testsupport::settle();
}

}  // namespace
}  // namespace tavlin
