/*
 * Exercises the models behind the shell window by calling them directly and reading their state,
 * with no widget looked up or clicked. A test usually writes through the fixture's store, lets the
 * event loop run with settle(), waitUntil() or await(), and then compares the model's answer with
 * what the store holds. Models that observe the store learn of a write only later, so those checks
 * poll instead of reading at once. The start-up tests replace the services with a recorder that
 * appends a name per call, which turns the required order into a plain list comparison.
 */
#include "shell/done_toggle.h"
#include "shell/inspector_model.h"
#include "shell/main_window_model.h"
#include "shell/root_presentation.h"
#include "shell/startup.h"
#include "view_kit_fixture.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>

namespace tavlin {
namespace {

using testsupport::settle;
using testsupport::utcInstant;

// Runs a task to its end on the GUI thread.
template <class T>
T await(QCoro::Task<T> task) {
    // waitFor runs a nested event loop, so timers and queued calls on this thread still get served
    // while the task is pending. The task is moved because it cannot be copied.
    return QCoro::waitFor(std::move(task));
}
// Overload resolution prefers this non-template for a task without a result, so both kinds are
// awaited with the same spelling.
inline void await(QCoro::Task<void> task) {
    QCoro::waitFor(std::move(task));
}

using testsupport::waitUntil;

// Gives each test its own settings file and short ways to build entries, occurrences and windows
// on top of the base fixture's store and model.
class ShellModelTest : public testsupport::ViewKitFixture {
protected:
    // The base fixture comes first, since the helpers below rely on its store and model. A failed
    // assertion here makes the test body be skipped, so no test runs with settings that have
    // nowhere to go.
    void SetUp() override {
        ViewKitFixture::SetUp();
        ASSERT_TRUE(settingsDir_.isValid());
        // The file lies in a fresh temporary directory, so a test starts without a stored calendar
        // mode and leaves the person's own settings alone.
        settings_ =
            std::make_unique<QSettings>(settingsDir_.filePath(QStringLiteral("velmora.conf")), QSettings::IniFormat);
    }
    // Builds and stores a task. Without a rule it is a plain entry with no date; with one it
    // becomes a series.
    Item makeItem(const QString& title, std::optional<QString> rule = std::nullopt) {
        Item item;
        // The counter moves the instant on for each item, now + 1 for the first and now + 2 for
        // the second, so ids are generated from different instants even if the store's clock
        // stands still.
        item.id = EntityID::generate(store_->now() + static_cast<double>(++made_));
        item.kind = ItemKind::task;
        item.title = title;
        item.createdAt = store_->now();
        if (rule) {
            // A repeating entry needs a day to repeat from, so a rule also brings an all-day
            // timing that starts on 6 March 2026.
            item.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
            item.rrule = rule;
        }
        // The tests go on with the item the store returns, not with the local one filled in here.
        return store_->createItem(item);
    }
    // The day is fixed, so two calls for one item name the same occurrence. Passing a start also
    // fills `original`, which exceptionDone() and the occurrence toggle dereference.
    Occurrence occurrenceOf(const Item& item) { return Occurrence(item, OccurrenceStart::date(LocalDate{2026, 3, 9})); }
    // Reads the stored exception for one occurrence. Empty means there is no row for that day,
    // which differs from a row saying "not done". The occurrence must have an `original`.
    std::optional<bool> exceptionDone(const Occurrence& occurrence) {
        for (const OccurrenceException& row : store_->occurrenceExceptions(occurrence.stored().id))
            if (row.original == *occurrence.original) return row.done;
        return std::nullopt;
    }
    // Each call builds a new window model over the same settings object, so a second call stands
    // in for a restart of the application.
    std::unique_ptr<MainWindowModel> window(std::optional<Occurrence> inspected = std::nullopt) {
        return std::make_unique<MainWindowModel>(*model_, WindowSection::of(WindowSection::Kind::today),
                                                 std::move(inspected), settings_.get());
    }

    // Declared before the settings so that it is destroyed after them: QSettings may still write
    // its file in its destructor, and the directory has to exist until then.
    QTemporaryDir settingsDir_;
    std::unique_ptr<QSettings> settings_;
    int made_ = 0;
};

// --- Marking done in one transaction -----------------------------------------------------------------

TEST_F(ShellModelTest, TwoQuickTogglesOfAPlainEntryEndWhereTheyStarted) {
    const Item item = makeItem(QStringLiteral("Позвонить"));
    // Two toggles submitted back to back, each deciding from what the store holds when it runs.
    std::atomic<int> finished{0};
    // Worker threads let the two toggles overlap. If reading the status and writing it were
    // separate steps, both could read "open" and both write "done"; done as one step they go open,
    // done, open in either order.
    QThreadPool pool;
    for (int i = 0; i < 2; ++i)
        pool.start([&] {
            DoneToggle::item(*store_, item.id);
            // Both workers increment this, hence the atomic.
            ++finished;
        });
    // The tasks hold references to locals of this test, so they must have ended before the results
    // are read or the locals go away.
    pool.waitForDone();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(store_->item(item.id)->status, ItemStatus::open);
    // The result is the state after the toggle: the entry was open again, so this third toggle
    // reports true.
    EXPECT_EQ(DoneToggle::item(*store_, item.id), true);
    EXPECT_EQ(store_->item(item.id)->status, ItemStatus::done);
}

// An empty result tells "no such item" apart from false, which would mean "now open". Both ways to
// be missing are tried: an id that was stored and then deleted, and one that was never stored.
TEST_F(ShellModelTest, ToggleOfAMissingItemWritesNothing) {
    const Item item = makeItem(QStringLiteral("Удалю"));
    store_->deleteItem(item.id);
    EXPECT_EQ(DoneToggle::item(*store_, item.id), std::nullopt);
    EXPECT_EQ(DoneToggle::item(*store_, EntityID::generate(store_->now())), std::nullopt);
}

TEST_F(ShellModelTest, OccurrenceToggleCreatesTheExceptionThenFlipsIt) {
    const Occurrence occurrence = occurrenceOf(makeItem(QStringLiteral("Зарядка"), QStringLiteral("FREQ=DAILY")));
    // There is no exception row for the day yet, so the first toggle creates one with done set.
    // The second keeps the row and turns it to false, which is why the later check expects false
    // and not an empty value.
    EXPECT_TRUE(DoneToggle::occurrence(*store_, occurrence.stored().id, *occurrence.original));
    EXPECT_EQ(exceptionDone(occurrence), true);
    EXPECT_FALSE(DoneToggle::occurrence(*store_, occurrence.stored().id, *occurrence.original));
    EXPECT_EQ(exceptionDone(occurrence), false);
    // Two at once from different threads still alternate.
    QThreadPool pool;
    // The row says false at this point, so two toggles must go false, true, false. A lost update
    // would leave it at true.
    for (int i = 0; i < 2; ++i)
        pool.start([&] { DoneToggle::occurrence(*store_, occurrence.stored().id, *occurrence.original); });
    pool.waitForDone();
    EXPECT_EQ(exceptionDone(occurrence), false);
}

// The window holds its own copy of the occurrence, so a toggle has to change that copy as well as
// the store. The copy is read right after each task ends, without waiting for an observer, and the
// stored row is compared at the end.
TEST_F(ShellModelTest, WindowToggleOfAnOccurrencePatchesTheInspectedCopy) {
    const Occurrence occurrence = occurrenceOf(makeItem(QStringLiteral("Зарядка"), QStringLiteral("FREQ=DAILY")));
    auto main = window(occurrence);
    EXPECT_TRUE(main->showInspector());
    ASSERT_TRUE(main->canToggleDone());
    await(main->toggleDoneTask());
    ASSERT_TRUE(main->inspected());
    EXPECT_EQ(main->inspected()->status(), ItemStatus::done);
    await(main->toggleDoneTask());
    EXPECT_EQ(main->inspected()->status(), ItemStatus::open);
    EXPECT_EQ(exceptionDone(occurrence), false);
}

TEST_F(ShellModelTest, WhatCanBeDoneWithTheInspectedEntry) {
    const Item plain = makeItem(QStringLiteral("Купить хлеб"));
    const Item series = makeItem(QStringLiteral("Полив"), QStringLiteral("FREQ=WEEKLY"));
    // One row for each kind of inspected entry. `choices` lists the delete titles in the order in
    // which the model offers them.
    struct Case {
        const char* name;
        std::optional<Occurrence> inspected;
        bool toggle;
        bool remove;
        QStringList choices;
    };
    // An occurrence built from a series without a start stands for the series as a whole: it can
    // be deleted but not marked done. With a start it is a single day, which can be marked done
    // and also skipped.
    const Case cases[] = {
        {"nothing", std::nullopt, false, false, {}},
        {"plain", Occurrence(plain), true, true, {QStringLiteral("Удалить")}},
        {"series itself", Occurrence(series), false, true, {QStringLiteral("Удалить все повторы")}},
        {"one occurrence",
         occurrenceOf(series),
         true,
         true,
         {QStringLiteral("Удалить все повторы"), QStringLiteral("Пропустить только этот раз")}},
    };
    for (const Case& c : cases) {
        auto main = window(c.inspected);
        const WindowActions actions = main->actions();
        // An action that is not available is left empty, so testing the callable itself tells
        // whether the command is offered.
        EXPECT_TRUE(static_cast<bool>(actions.showCalendar)) << c.name;
        EXPECT_EQ(static_cast<bool>(actions.toggleDone), c.toggle) << c.name;
        EXPECT_EQ(static_cast<bool>(actions.deleteEntry), c.remove) << c.name;
        // deleteChoices() needs an occurrence, so the row with nothing inspected ends here.
        if (!c.inspected) continue;
        QStringList titles;
        for (const DeleteChoice& choice : main->deleteChoices(*c.inspected)) titles << choice.title;
        EXPECT_EQ(titles, c.choices) << c.name;
    }
}

TEST_F(ShellModelTest, DeletingAPlainEntryIsImmediateAndOffersUndo) {
    const Item plain = makeItem(QStringLiteral("Черновик"));
    auto main = window(Occurrence(plain));
    // A plain entry has just one delete choice, so the request goes ahead without raising the
    // confirmation.
    main->requestDelete();
    EXPECT_FALSE(main->confirmDelete());
    // The deletion ends on the event loop; the inspector, the store and the undo offer are read
    // only after it has run.
    settle();
    EXPECT_FALSE(main->inspected());
    EXPECT_FALSE(store_->item(plain.id));
    ASSERT_TRUE(model_->undoOffer());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «Черновик»"));
}

TEST_F(ShellModelTest, ARepeatingEntryAsksAndSkippingClearsWhateverIsInspected) {
    const Item series = makeItem(QStringLiteral("Полив"), QStringLiteral("FREQ=WEEKLY"));
    const Item other = makeItem(QStringLiteral("Другое"));
    auto main = window(occurrenceOf(series));
    // A single day of a series has two delete choices, so the request only raises the confirmation
    // and the entry stays inspected.
    main->requestDelete();
    EXPECT_TRUE(main->confirmDelete());
    EXPECT_EQ(main->deleteTitle(*main->inspected()), QStringLiteral("Удалить все повторы?"));
    // This has to be a copy, because the open() that follows replaces the inspected value.
    const Occurrence presented = *main->inspected();
    main->open(Occurrence(other));  // the person opened something else meanwhile
    // The task skips the occurrence it was given, not the one inspected now. It still clears the
    // inspector, although that shows the other entry by then.
    EXPECT_TRUE(await(main->skipTask(presented)));
    EXPECT_FALSE(main->inspected());
    // Skipping one day leaves the series itself in the store, and no undo is offered for it.
    EXPECT_TRUE(store_->item(series.id));
    EXPECT_FALSE(model_->undoOffer());
}

TEST_F(ShellModelTest, CalendarModeIsStoredAndSelectsTheCalendar) {
    auto main = window();
    // Week is the mode used when the settings hold none.
    EXPECT_EQ(main->calendarMode(), CalendarMode::week);
    main->showCalendar(CalendarMode::month);
    EXPECT_EQ(main->selection(), WindowSection::of(WindowSection::Kind::calendar));
    // The mode is stored as a word under this key. Renaming either would make the model miss a
    // mode saved earlier.
    EXPECT_EQ(settings_->value(QStringLiteral("calendar.mode")).toString(), QStringLiteral("month"));
    // The second window gets nothing from the first except the shared settings, so the month it
    // shows must have been read from there.
    auto restarted = window();
    EXPECT_EQ(restarted->calendarMode(), CalendarMode::month);
}

TEST_F(ShellModelTest, OpenShowsTheInspectorAndCloseLeavesItOpen) {
    auto main = window();
    EXPECT_FALSE(main->showInspector());
    const Item plain = makeItem(QStringLiteral("Открыть"));
    int focus = 0;
    QObject::connect(main.get(), &MainWindowModel::focusContentRequested, [&] { ++focus; });
    // The model is told which window's open item to use, so the entry lands in this window's
    // inspector and asks for focus exactly once.
    model_->open(Occurrence(plain), &main->openItem());
    EXPECT_TRUE(main->showInspector());
    EXPECT_EQ(main->inspectedId(), Occurrence(plain).id());
    EXPECT_EQ(focus, 1);
    // Closing clears the entry but not the pane: the inspector stays visible and empty, and the
    // delete action goes away with the entry.
    main->openItem().close();
    EXPECT_FALSE(main->inspected());
    EXPECT_TRUE(main->showInspector());
    EXPECT_FALSE(main->actions().deleteEntry);
}

TEST_F(ShellModelTest, ListsAndInboxCountFollowTheStore) {
    auto main = window();
    // Observation starts on an empty store and settles first, so the counts checked further down
    // come from changes made while it is running.
    main->startObserving();
    settle();
    EXPECT_EQ(main->inboxCount(), 0);
    Item inbox;
    inbox.id = EntityID::generate(store_->now());
    inbox.kind = ItemKind::note;
    inbox.title = QStringLiteral("Мысль");
    // This flag is what makes the note count towards the inbox.
    inbox.inInbox = true;
    inbox.createdAt = store_->now();
    store_->createItem(inbox);
    TavlinList list;
    list.id = EntityID::generate(store_->now() + 1);
    list.title = QStringLiteral("Работа");
    list.icon = QStringLiteral("briefcase");
    store_->createList(list);
    // The count and the lists follow two separate writes, so the wait ends only when both have
    // arrived.
    EXPECT_TRUE(waitUntil([&] { return main->inboxCount() == 1 && main->lists().size() == 1; }));
    main->select(WindowSection::list(list.id));
    ASSERT_NE(main->listOf(main->selection()), nullptr);
    store_->deleteList(list.id);
    EXPECT_TRUE(waitUntil([&] { return main->lists().empty(); }));
    // A deleted list leaves the selection pointing at an id that resolves to nothing, so callers
    // of listOf() must be ready for null.
    EXPECT_EQ(main->listOf(main->selection()), nullptr);
    EXPECT_EQ(main->selection(), WindowSection::list(list.id));  // the selection stays
}

// --- Inspector -----------------------------------------------------------------------------------------

TEST_F(ShellModelTest, InspectorFollowsTheStoreOnlyWhileClean) {
    // Not const, because the same item is changed below and written back as the newer version.
    Item item = makeItem(QStringLiteral("Версия 1"));
    int closed = 0;
    InspectorModel inspector(*model_, Occurrence(item), [&] { ++closed; });
    // The first value from the store has to arrive before the rebuild counter is connected, or it
    // could be counted as a rebuild.
    ASSERT_TRUE(waitUntil([&] { return inspector.stored().has_value(); }));
    int rebuilt = 0;
    QObject::connect(&inspector, &InspectorModel::shownChanged, [&] { ++rebuilt; });

    inspector.setDirty(true);
    item.title = QStringLiteral("Версия 2 (с другого устройства)");
    store_->updateItem(item);
    // The inspector keeps two versions: stored() follows the store at all times here, while
    // shown() stays at the first version as long as there are unsaved edits.
    ASSERT_TRUE(waitUntil([&] { return inspector.stored() && inspector.stored()->title == item.title; }));
    EXPECT_EQ(inspector.shown().stored().title, QStringLiteral("Версия 1"));
    EXPECT_EQ(rebuilt, 0);

    // The same entry handed in again while dirty keeps the edits.
    inspector.setOccurrence(Occurrence(*store_->item(item.id)));
    // Being handed the same id does not count as a new entry, so the newer title stays out of the
    // editor even on this path.
    EXPECT_EQ(inspector.shown().stored().title, QStringLiteral("Версия 1"));

    // Turning clean lets the waiting version in: shown() moves from version 1 to version 2 at
    // once, with a single shownChanged.
    inspector.setDirty(false);
    EXPECT_EQ(inspector.shown().stored().title, QStringLiteral("Версия 2 (с другого устройства)"));
    EXPECT_EQ(rebuilt, 1);

    // Deleting the entry reaches the owner through the callback given to the constructor, once the
    // store's change has been observed.
    store_->deleteItem(item.id);
    EXPECT_TRUE(waitUntil([&] { return closed == 1; }));
}

TEST_F(ShellModelTest, AnotherEntryReplacesTheEditorEvenWithUnsavedEdits) {
    const Item first = makeItem(QStringLiteral("Первая"));
    const Item second = makeItem(QStringLiteral("Вторая"));
    InspectorModel inspector(*model_, Occurrence(first), [] {});
    inspector.setDirty(true);
    // A different id replaces the editor whatever its state and resets the dirty flag. No event
    // loop runs before the checks, so stored() is still empty: the store has not delivered the
    // second entry yet.
    inspector.setOccurrence(Occurrence(second));
    EXPECT_EQ(inspector.shown().stored().id, second.id);
    EXPECT_FALSE(inspector.dirty());
    EXPECT_FALSE(inspector.stored());
}

// --- Root presentation -------------------------------------------------------------------------------

TEST_F(ShellModelTest, RequestsWaitUntilTheWindowIsFreeReviewFirst) {
    // Three things compete for the window: an open sheet, a review and a voice entry. They are
    // served one at a time, and each step below frees the window for the next.
    RootPresentation root(*model_);
    model_->setPresented(Presented::account());
    model_->setReviewRequested(true);
    model_->setQuickEntryRequest(QuickEntryMode::voice);
    root.setWindowActive(true);
    EXPECT_FALSE(root.reviewing());  // a sheet is up
    model_->setPresented(std::nullopt);
    // Clearing the sheet starts the review within the same call and uses up its request, while the
    // quick entry is left in place.
    EXPECT_TRUE(root.reviewing());
    EXPECT_FALSE(model_->reviewRequested());
    EXPECT_TRUE(model_->quickEntryRequest());  // waits for the review

    model_->setReviewRequested(true);  // absorbed by the review in progress
    EXPECT_FALSE(model_->reviewRequested());

    // Ending the review frees the window, and the waiting voice request becomes the presented
    // sheet.
    root.setReviewing(false);
    ASSERT_TRUE(model_->presented());
    // get_if gives null when another kind of sheet is presented, so a wrong kind fails the
    // assertion instead of throwing.
    const auto* request = std::get_if<Presented::New>(&model_->presented()->value());
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->voice);
    EXPECT_FALSE(model_->quickEntryRequest());
}

TEST_F(ShellModelTest, AnInactiveWindowServesNothingUntilActivated) {
    RootPresentation root(*model_);
    model_->setQuickEntryRequest(QuickEntryMode::text);
    EXPECT_FALSE(model_->presented());
    // The request made while inactive was kept, and activation alone is enough to serve it.
    root.setWindowActive(true);
    ASSERT_TRUE(model_->presented());
    EXPECT_FALSE(std::get<Presented::New>(model_->presented()->value()).voice);
}

TEST_F(ShellModelTest, TheSheetOfAVoiceRequestKeepsWhereTheRequestCameFrom) {
    // A link from another program opens the sheet in voice mode but must not start the microphone; the
    // person's own request may.
    for (const bool fromLink : {true, false}) {
        SCOPED_TRACE(fromLink ? "link" : "own action");
        RootPresentation root(*model_);
        root.setWindowActive(true);
        model_->setQuickEntryRequest(QuickEntryMode::voice, fromLink);
        ASSERT_TRUE(model_->presented());
        const auto* request = std::get_if<Presented::New>(&model_->presented()->value());
        ASSERT_NE(request, nullptr);
        EXPECT_TRUE(request->voice);
        EXPECT_EQ(request->fromLink, fromLink);
        EXPECT_FALSE(model_->quickEntryRequest());
        // A presented sheet blocks further requests, so it is cleared to leave the window free for
        // the second pass.
        model_->setPresented(std::nullopt);
    }
}

// --- Start-up order ----------------------------------------------------------------------------------

struct Recorder {
    // Names of the services in the order they were called. The two questions, whether there is an
    // engine and whether there is sync, are answered without being recorded, so the list holds
    // actions only.
    QStringList calls;
    bool engine = true;
    bool sync = true;
    // Empty until the start-up installs a handler; calling it before that would throw.
    std::function<void(QuickEntryMode)> handler;
    std::optional<QuickEntryMode> pending;

    // The callables keep a pointer to this recorder, so it must outlive them and stay where it is.
    // In return, `engine`, `sync` and `pending` are read at the time of the call and can be set
    // after this.
    StartupServices services() {
        StartupServices s;
        s.installQuickEntryHandler = [this](std::function<void(QuickEntryMode)> h) {
            calls << QStringLiteral("quick-entry handler");
            handler = std::move(h);
        };
        s.takePendingQuickEntry = [this] {
            calls << QStringLiteral("pending quick entry");
            // Takes the request and leaves nothing behind, so an early quick entry is handed over
            // once.
            return std::exchange(pending, std::nullopt);
        };
        s.hasReminderEngine = [this](AppModel&) { return engine; };
        s.startReminderEngine = [this](AppModel&) { calls << QStringLiteral("engine start"); };
        s.reconcileReminders = [this](AppModel&) { calls << QStringLiteral("reconcile"); };
        s.ensureTodayWidgetWriter = [this](AppModel&) { calls << QStringLiteral("widget writer"); };
        s.startTodayStatus = [this](AppModel&) { calls << QStringLiteral("today status"); };
        s.startHabitReminders = [this](AppModel&) { calls << QStringLiteral("habit reminders"); };
        s.obtainPlaceReminders = [this](AppModel&) { calls << QStringLiteral("place reminders"); };
        s.hasSync = [this](AppModel&) { return sync; };
        s.startSync = [this](AppModel&) { calls << QStringLiteral("sync start"); };
        s.setSyncActive = [this](AppModel&, bool active) {
            calls << (active ? QStringLiteral("sync active") : QStringLiteral("sync inactive"));
        };
        s.telegramNudge = [this](AppModel&) { calls << QStringLiteral("telegram nudge"); };
        return s;
    }
};

TEST_F(ShellModelTest, StartupRunsInItsOrderAndTakesAnEarlyQuickEntry) {
    Recorder recorder;
    recorder.pending = QuickEntryMode::voice;
    const StartupServices services = recorder.services();
    std::optional<QuickEntryMode> seenBeforeBootstrap;
    // The slot overwrites the value on every change, so what remains is the last request announced
    // during the start.
    QObject::connect(model_.get(), &AppModel::quickEntryRequestChanged,
                     [&] { seenBeforeBootstrap = model_->quickEntryRequest(); });
    await(runStartup(*model_, services));
    EXPECT_EQ(seenBeforeBootstrap, QuickEntryMode::voice);
    // The pending entry is taken after the handler is installed, so a request made in between
    // would not be lost.
    EXPECT_EQ(recorder.calls,
              (QStringList{"quick-entry handler", "pending quick entry", "engine start", "widget writer",
                           "today status", "habit reminders", "place reminders", "sync start", "sync active"}));
    // The installed handler reaches this model.
    model_->setQuickEntryRequest(std::nullopt);
    // The request was cleared just before, so the text mode can only have come through the
    // handler.
    recorder.handler(QuickEntryMode::text);
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::text);
}

TEST_F(ShellModelTest, WithoutAReminderEngineNothingIsStartedAndActivationOnlyNudges) {
    Recorder recorder;
    recorder.engine = false;
    const StartupServices services = recorder.services();
    await(runStartup(*model_, services));
    // Sync is still reported as present here, yet it is not started either: without an engine the
    // start ends after the quick-entry steps.
    EXPECT_EQ(recorder.calls, (QStringList{"quick-entry handler", "pending quick entry"}));
    recorder.calls.clear();
    onActivation(model_.get(), services, true);
    onActivation(model_.get(), services, false);
    // Coming to the front gives the nudge and nothing else, and losing the front gives nothing.
    // Without a model even the nudge is left out.
    EXPECT_EQ(recorder.calls, QStringList{"telegram nudge"});
    recorder.calls.clear();
    onActivation(nullptr, services, true);
    EXPECT_TRUE(recorder.calls.isEmpty());
}

// An account whose sign-in is never read: a desktop keyring that does not answer (until its time-out).
class UnansweredAccount : public AppAccount {
public:
    using AppAccount::AppAccount;
    // Each round suspends the coroutine for 5 ms and gives the thread back to the event loop. A
    // blocking wait would also stop the engine start that the test looks for.
    QCoro::Task<void> loadIfUnknown() override {
        while (!answered_) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    // The keyring answers at last.
    void answer() { answered_ = true; }

private:
    // A plain bool is enough, since the test sets it on the same thread that resumes the
    // coroutine.
    bool answered_ = false;
};

// The reminder engine waits for nothing the start does besides: while the sign-in is still being read from the
// keyring, an alarm the engine finds already due rings; the services that follow the bootstrap come after it.
TEST_F(ShellModelTest, TheReminderEngineStartsWhileTheSignInIsStillRead) {
    // Filled in by the factory while the model is constructed, so the test can make the account
    // answer later.
    UnansweredAccount* account = nullptr;
    AppModel model(AppModel::Opened{*store_, AttachmentFiles(sandbox_.root() + QStringLiteral("/files")), std::nullopt},
                   [&account](AppModel& owner) { return account = new UnansweredAccount(&owner); });
    ASSERT_NE(account, nullptr);
    Recorder recorder;
    const StartupServices services = recorder.services();
    // The task starts running at once and is kept rather than awaited, because it cannot finish
    // before the account answers.
    QCoro::Task<void> starting = runStartup(model, services);
    settle();
    // Everything up to the engine start has happened, and the widget writer, first of the later
    // services, has not.
    EXPECT_EQ(recorder.calls, (QStringList{"quick-entry handler", "pending quick entry", "engine start"}));
    account->answer();
    QCoro::waitFor(std::move(starting));
    EXPECT_EQ(recorder.calls,
              (QStringList{"quick-entry handler", "pending quick entry", "engine start", "widget writer",
                           "today status", "habit reminders", "place reminders", "sync start", "sync active"}));
}

// Synchronisation is active for as long as the application runs: a window that goes behind others (or into the
// tray) keeps its live channel; coming to the front syncs at once.
TEST_F(ShellModelTest, ActivationReconcilesAndSyncsAndLosingItKeepsTheLiveChannel) {
    Recorder recorder;
    const StartupServices services = recorder.services();
    await(runStartup(*model_, services));
    recorder.calls.clear();
    // Losing the front comes first and last to show that it records nothing, not even "sync
    // inactive". Only the activation between them leaves its three entries.
    onActivation(model_.get(), services, false);
    onActivation(model_.get(), services, true);
    onActivation(model_.get(), services, false);
    EXPECT_EQ(recorder.calls, (QStringList{"telegram nudge", "reconcile", "sync active"}));
}

}  // namespace
}  // namespace tavlin
