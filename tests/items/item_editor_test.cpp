/*
 * Takes the item editor model from opening an item or one occurrence of a series through edits to
 * what ends up in the store. A test edits, then saves, cancels or deletes, and calls settle() so
 * that pending work finishes before it reads the store, the outbox or the error message. A save
 * that moves one occurrence stops to ask whether it is meant once or for the series, and writes
 * nothing until commit() answers. The done mark and the subtask actions do not wait for a save.
 * Whether an editor asked to be closed is read from a spy that follows the editor opened last.
 */
#include "items/item_editor_model.h"
#include "items_fixture.h"

#include <QSignalSpy>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::ItemsFixture;
using testsupport::settle;
using testsupport::utcInstant;

const QString zone = QStringLiteral("Europe/Berlin");
// The hour is in UTC and Berlin is just the zone stored with it: atUtc(9, 9) is 9:00 UTC on Monday
// 9 March, which is 10:00 in Berlin.
ItemTiming atUtc(int day, int hour) {
    return ItemTiming::at(utcInstant(2026, 3, day, hour, 0), zone);
}
// The second day of the series that dailyTask() makes; it has to stay in step with the start date
// there.
const OccurrenceStart secondOccurrence = OccurrenceStart::date(LocalDate{2026, 3, 10});

// The helpers are public because the case tables call them through an ItemEditorTest&. A test body
// belongs to a derived class, and C++ does not let it use protected members through a reference to
// the base.
class ItemEditorTest : public ItemsFixture {
public:
    // Each call replaces closed_, so the count starts at 0 again and covers the newest editor
    // only. An editor opened earlier still works, but its close requests are no longer counted.
    std::unique_ptr<ItemEditorModel> open(const Occurrence& occurrence, bool inspector = false) {
        auto editor = std::make_unique<ItemEditorModel>(model_.get(), occurrence, inspector);
        // A fixed Berlin calendar keeps the day arithmetic independent of the zone of the machine
        // that runs the tests.
        editor->setCalendar([] { return berlin(); });
        closed_ = std::make_unique<QSignalSpy>(editor.get(), &ItemEditorModel::closeRequested);
        return editor;
    }
    // Passing std::nullopt stores a timed task without a duration, a state the editor has to keep
    // apart from a duration that was set.
    Item timedTask(std::optional<int64_t> duration = 30) {
        return makeItem(QStringLiteral("Встреча"), ItemKind::task, [&](Item& i) {
            i.timing = atUtc(9, 9);
            i.durationMin = duration;
        });
    }
    // The stored series starts on 9 March. Tests that open a later day change the timing of the
    // returned copy, which leaves the stored start as it is.
    Item dailyTask() {
        return makeItem(QStringLiteral("Зарядка"), ItemKind::task, [&](Item& i) {
            i.timing = ItemTiming::allDay(LocalDate{2026, 3, 9});
            i.rrule = QStringLiteral("FREQ=DAILY");
        });
    }
    std::unique_ptr<QSignalSpy> closed_;
};

// Each row gives what to open, what to edit and how save() must answer. When it asks for the scope
// it neither closes nor writes; in the other rows it closes, and without an edit the outbox stays
// as it was.
TEST_F(ItemEditorTest, SaveDecisionPerKindOfChange) {
    struct Case {
        const char* name;
        std::function<Occurrence(ItemEditorTest&)> occurrence;
        std::function<void(ItemEditorModel&)> edit;
        bool asksScope;
        bool writes;
        std::function<void(const Item&)> check;  // the stored item afterwards
    };
    const Case cases[] = {
        {"no edit", [](ItemEditorTest& t) { return Occurrence(t.timedTask()); }, [](ItemEditorModel&) {}, false, false,
         [](const Item& i) { EXPECT_EQ(i.durationMin, 30); }},
        {"timed task stored without a duration, untouched",
         [](ItemEditorTest& t) { return Occurrence(t.timedTask(std::nullopt)); }, [](ItemEditorModel&) {}, false, false,
         [](const Item& i) { EXPECT_FALSE(i.durationMin); }},
        {"time change on a one-off", [](ItemEditorTest& t) { return Occurrence(t.timedTask()); },
         [](ItemEditorModel& e) {
             e.setSchedule({atUtc(9, 12), 30});
         },
         false, true,
         [](const Item& i) {
             EXPECT_EQ(i.timing, atUtc(9, 12));
             EXPECT_EQ(i.durationMin, 30);
         }},
        {"time change keeps an absent duration nobody set",
         [](ItemEditorTest& t) { return Occurrence(t.timedTask(std::nullopt)); },
         [](ItemEditorModel& e) {
             // The schedule always carries a duration, here 60, although the item has none. Since
             // only the time was moved, the 60 counts as a default that nobody chose and must not
             // be stored.
             e.setSchedule({atUtc(9, 12), 60});
         },
         false, true,
         [](const Item& i) {
             EXPECT_EQ(i.timing, atUtc(9, 12));
             EXPECT_FALSE(i.durationMin);
         }},
        {"duration change alone", [](ItemEditorTest& t) { return Occurrence(t.timedTask()); },
         [](ItemEditorModel& e) {
             // The start equals the stored one, so the change from 30 to 90 minutes is the whole
             // edit.
             e.setSchedule({atUtc(9, 9), 90});
         },
         false, true, [](const Item& i) { EXPECT_EQ(i.durationMin, 90); }},
        {"time change on an occurrence asks and writes nothing",
         [](ItemEditorTest& t) {
             Item item = t.dailyTask();
             // Changes the copy only: the editor sees the occurrence on the 10th while the stored
             // series still starts on the 9th.
             item.timing = ItemTiming::allDay(LocalDate{2026, 3, 10});
             return Occurrence(item, secondOccurrence);
         },
         [](ItemEditorModel& e) {
             // The title is edited too, to show that the question holds back the whole save and
             // not just the move.
             e.setTitle(QStringLiteral("Бег"));
             e.setSchedule({ItemTiming::allDay(LocalDate{2026, 3, 11}), 60});
         },
         true, false, [](const Item& i) { EXPECT_EQ(i.title, QStringLiteral("Зарядка")); }},
        {"repeat added to a done one-off reopens it",
         [](ItemEditorTest& t) {
             Item item = t.timedTask();
             return Occurrence(t.store().setDone(item.id, true));
         },
         [](ItemEditorModel& e) { e.setRepeatRule(RRule::fromString(QStringLiteral("FREQ=WEEKLY;BYDAY=WE"))); }, false,
         true,
         [](const Item& i) {
             // The start has to be a day that the rule names, so the save moves the item forward
             // to one and keeps its hour, 9:00 UTC.
             EXPECT_EQ(i.rrule, QStringLiteral("FREQ=WEEKLY;BYDAY=WE"));
             EXPECT_EQ(i.timing, atUtc(11, 9));  // the first Wednesday from Monday the 9th
             EXPECT_EQ(i.status, ItemStatus::open);
             EXPECT_FALSE(i.doneAt);
         }},
        {"series date removed drops the rule", [](ItemEditorTest& t) { return Occurrence(t.dailyTask()); },
         [](ItemEditorModel& e) {
             // A rule has nothing to count from without a date, so both go in the same save. The
             // series is opened as a whole here, so there is no single occurrence to ask about.
             e.setSchedule({ItemTiming::none(), 60});
         },
         false, true,
         [](const Item& i) {
             EXPECT_FALSE(i.rrule);
             EXPECT_TRUE(i.timing.isNone());
         }},
        {"repeat turned off on a later occurrence leaves one item there",
         [](ItemEditorTest& t) {
             Item item = t.dailyTask();
             item.timing = ItemTiming::allDay(LocalDate{2026, 3, 10});
             return Occurrence(item, secondOccurrence);
         },
         [](ItemEditorModel& e) { e.setRepeatRule(std::nullopt); }, false, true,
         [](const Item& i) {
             // What remains is a plain item on the day of the occurrence that was open, the 10th,
             // and not on the series' start, the 9th.
             EXPECT_FALSE(i.rrule);
             EXPECT_EQ(i.timing, ItemTiming::allDay(LocalDate{2026, 3, 10}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand to give each case a fresh store. The framework calls SetUp() before the
        // test and TearDown() after it as well, so both have to bear running twice in a row.
        SetUp();
        const Occurrence occurrence = c.occurrence(*this);
        auto editor = open(occurrence);
        c.edit(*editor);
        // Taken after the item has been built, so that only what save() adds to the outbox is
        // counted.
        const QStringList before = outboxSummary();
        editor->save();
        settle();
        EXPECT_EQ(editor->isAskingScope(), c.asksScope);
        EXPECT_EQ(closed_->count(), c.asksScope ? 0 : 1);
        EXPECT_EQ(outboxSummary().size() > before.size(), c.writes);
        c.check(*store().item(occurrence.stored().id));
        EXPECT_FALSE(model_->errorMessage());
        // The editor holds a pointer to the fixture's model and so has to go before TearDown().
        editor.reset();
        TearDown();
    }
}

// The occurrence of 10 March is moved to the 12th. For "once" the series keeps its start on the
// 9th and one exception holds the move. For "series" the start shifts by the same two days, from
// the 9th to the 11th. The new title goes to the item in both cases.
TEST_F(ItemEditorTest, ScopeAnswersMoveOneOccurrenceOrTheSeriesAfterWritingTheFields) {
    for (auto scope : {ItemEditorModel::Scope::once, ItemEditorModel::Scope::series}) {
        SCOPED_TRACE(scope == ItemEditorModel::Scope::once ? "once" : "series");
        SetUp();
        Item item = dailyTask();
        item.timing = ItemTiming::allDay(LocalDate{2026, 3, 10});
        auto editor = open(Occurrence(item, secondOccurrence));
        editor->setTitle(QStringLiteral("Бег"));
        editor->setSchedule({ItemTiming::allDay(LocalDate{2026, 3, 12}), 60});
        editor->save();
        ASSERT_TRUE(editor->isAskingScope());
        // Finishes the save that stopped at the question, which is why the test first makes sure
        // that the question is open.
        editor->commit(scope);
        settle();
        EXPECT_EQ(closed_->count(), 1);
        const Item stored = *store().item(item.id);
        EXPECT_EQ(stored.title, QStringLiteral("Бег"));
        if (scope == ItemEditorModel::Scope::once) {
            EXPECT_EQ(stored.timing, ItemTiming::allDay(LocalDate{2026, 3, 9}));
            const auto exceptions = store().occurrenceExceptions(item.id);
            ASSERT_EQ(exceptions.size(), 1u);
        } else {
            EXPECT_EQ(stored.timing, ItemTiming::allDay(LocalDate{2026, 3, 11}));  // the series moved by two days
        }
        editor.reset();
        TearDown();
    }
}

// A save may write only the fields changed in this editor. The editor was opened with the old body
// and the old important mark, so writing its whole item back would undo what the other device did.
TEST_F(ItemEditorTest, FieldsChangedElsewhereSurviveTheSaveAndTheInboxFollowsThisEdit) {
    const Item reminder = makeItem(QStringLiteral("Купить"), ItemKind::reminder);
    // The item has to start in the inbox, or the later check that it is still there would prove
    // nothing.
    ASSERT_TRUE(reminder.inInbox);
    auto editor = open(Occurrence(reminder));
    // Another device changes the body and marks it important while the editor is open.
    Item elsewhere = *store().item(reminder.id);
    elsewhere.body = QStringLiteral("молоко, хлеб");
    elsewhere.important = true;
    store().updateItem(elsewhere);

    // The spaces around the title are there to be trimmed by the save.
    editor->setTitle(QStringLiteral("  Купить продукты "));
    editor->save();
    settle();
    Item stored = *store().item(reminder.id);
    EXPECT_EQ(stored.title, QStringLiteral("Купить продукты"));
    EXPECT_EQ(stored.body, QStringLiteral("молоко, хлеб"));
    EXPECT_TRUE(stored.important);
    EXPECT_TRUE(stored.inInbox);  // neither timing nor list came with this edit

    const TavlinList list = makeList(QStringLiteral("Дом"), 0);
    // Opened on the item as it now stands in the store, after both changes. Choosing a list is
    // what takes it out of the inbox.
    auto second = open(Occurrence(stored));
    second->setListId(list.id);
    second->save();
    settle();
    stored = *store().item(reminder.id);
    EXPECT_EQ(stored.listId, list.id);
    EXPECT_FALSE(stored.inInbox);
}

// The item has to be written before the typed subtask is added. When that write fails, the save
// stops there: the text stays in its field for the user and no subtask is left behind for an item
// that is gone.
TEST_F(ItemEditorTest, SavingAnItemDeletedMeanwhileIsReportedAndKeepsTheEditorOpen) {
    const Item item = timedTask();
    auto editor = open(Occurrence(item));
    editor->setTitle(QStringLiteral("Другое"));
    editor->setNewSubtask(QStringLiteral("шаг"));
    store().deleteItem(item.id);
    editor->save();
    settle();
    EXPECT_EQ(closed_->count(), 0);
    EXPECT_TRUE(model_->errorMessage());
    EXPECT_EQ(editor->newSubtask(), QStringLiteral("шаг"));  // the pending subtask is not added
    EXPECT_TRUE(store().subtasks(item.id).empty());
}

TEST_F(ItemEditorTest, DirtyCanSaveAndTheDoneMark) {
    const Item item = timedTask();
    auto editor = open(Occurrence(item), true);
    // The signal carries the new state and fires only when the state changes. The steps below give
    // true for the typed space, false when it is cleared, true for the blank title and false when
    // the title is put back: four signals.
    QSignalSpy dirty(editor.get(), &ItemEditorModel::dirtyChanged);
    EXPECT_FALSE(editor->isDirty());
    EXPECT_TRUE(editor->canSave());
    editor->setDone(true);
    EXPECT_FALSE(editor->isDirty());  // the done mark is written at once, not saved
    settle();
    EXPECT_EQ(store().item(item.id)->status, ItemStatus::done);
    // Even a single space counts as an edit, although addSubtask() would not add it.
    editor->setNewSubtask(QStringLiteral(" "));
    EXPECT_TRUE(editor->isDirty());
    editor->setNewSubtask(QString());
    // A blank title is an edit that cannot be saved, so the two answers differ here.
    editor->setTitle(QStringLiteral("   "));
    EXPECT_FALSE(editor->canSave());
    EXPECT_TRUE(editor->isDirty());
    // Being dirty is a comparison with the values at opening, not a memory of having typed, so
    // putting the old title back clears it.
    editor->setTitle(item.title);
    EXPECT_FALSE(editor->isDirty());
    ASSERT_EQ(dirty.count(), 4);
    EXPECT_EQ(dirty.at(0).at(0).toBool(), true);
    EXPECT_EQ(dirty.at(3).at(0).toBool(), false);
}

// The mark changes on screen at once and is written afterwards. That is why it reads as done
// before settle() and goes back once the write has failed.
TEST_F(ItemEditorTest, AFailedDoneMarkGoesBackAndIsReported) {
    const Item item = timedTask();
    auto editor = open(Occurrence(item));
    store().deleteItem(item.id);
    editor->setDone(true);
    EXPECT_TRUE(editor->isDone());
    settle();
    EXPECT_FALSE(editor->isDone());
    EXPECT_TRUE(model_->errorMessage());
    EXPECT_EQ(closed_->count(), 0);
}

// The mark is kept as an exception of the series. Setting the status of the item itself would mark
// the whole series as done.
TEST_F(ItemEditorTest, DoneMarkOfAnOccurrenceWritesOnlyThatOccurrence) {
    Item item = dailyTask();
    auto editor = open(Occurrence(item, secondOccurrence));
    editor->setDone(true);
    settle();
    EXPECT_EQ(store().item(item.id)->status, ItemStatus::open);
    ASSERT_EQ(store().occurrenceExceptions(item.id).size(), 1u);
    EXPECT_TRUE(store().occurrenceExceptions(item.id)[0].done);
}

TEST_F(ItemEditorTest, WhatTheFormShowsFollowsTheStoredItem) {
    struct Case {
        const char* name;
        std::function<Occurrence(ItemEditorTest&)> occurrence;
        bool doneSwitch;
        QString doneLabel;
        bool reschedule;
        QString deleteLabel;
        bool deleteAsks;
        bool offersSkip;
    };
    // The two daily rows differ only in the occurrence start. With it, the form offers the done
    // switch for that one time, the reschedule button and skipping. Without it these three are
    // gone, but deleting still asks because the item repeats.
    const Case cases[] = {
        {"timed one-off", [](ItemEditorTest& t) { return Occurrence(t.timedTask()); }, true, "Сделано", true,
         "Удалить запись", false, false},
        {"occurrence of a series", [](ItemEditorTest& t) { return Occurrence(t.dailyTask(), secondOccurrence); }, true,
         "Сделано (этот раз)", true, "Удалить…", true, true},
        {"series opened as a whole", [](ItemEditorTest& t) { return Occurrence(t.dailyTask()); }, false, "Сделано",
         false, "Удалить…", true, false},
        {"no timing", [](ItemEditorTest& t) { return Occurrence(t.makeItem(QStringLiteral("x"), ItemKind::note)); },
         true, "Сделано", false, "Удалить запись", false, false},
        {"done timed one-off", [](ItemEditorTest& t) { return Occurrence(t.store().setDone(t.timedTask().id, true)); },
         true, "Сделано", false, "Удалить запись", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store here, unlike the table of saves, because each check reads
        // nothing but its own editor.
        auto editor = open(c.occurrence(*this));
        EXPECT_EQ(editor->showsDoneSwitch(), c.doneSwitch);
        if (c.doneSwitch) {
            EXPECT_EQ(editor->doneSwitchLabel(), c.doneLabel);
        }
        EXPECT_EQ(editor->showsRescheduleButton(), c.reschedule);
        EXPECT_EQ(editor->deleteLabel(), c.deleteLabel);
        EXPECT_EQ(editor->deleteAsks(), c.deleteAsks);
        EXPECT_EQ(editor->deleteOffersSkip(), c.offersSkip);
    }
}

// The repeat section follows the date in the form, since a rule can be chosen as soon as there is
// a day to start from. The reschedule button and the delete label go by what is stored.
TEST_F(ItemEditorTest, UnsavedEditsSteerOnlyTheRepeatSectionAndTheReschedule) {
    const Item undated = makeItem(QStringLiteral("x"), ItemKind::task);
    auto editor = open(Occurrence(undated));
    EXPECT_FALSE(editor->showsRepeatSection());
    editor->setSchedule({ItemTiming::allDay(LocalDate{2026, 3, 12}), 60});
    EXPECT_TRUE(editor->showsRepeatSection());
    EXPECT_EQ(editor->repeatStart(), (LocalDate{2026, 3, 12}));
    EXPECT_FALSE(editor->showsRescheduleButton());  // follows the stored timing
    editor->setRepeatRule(RRule::fromString(QStringLiteral("FREQ=DAILY")));
    EXPECT_EQ(editor->deleteLabel(), QStringLiteral("Удалить запись"));  // not repeating until saved

    auto done = open(Occurrence(store().setDone(timedTask().id, true)));
    EXPECT_FALSE(done->showsRescheduleButton());
    // The done mark needs no save, so the button is back right after this call.
    done->setDone(false);
    EXPECT_TRUE(done->showsRescheduleButton());
}

TEST_F(ItemEditorTest, ConflictIntervalOnlyForATimedTaskWithADuration) {
    const Item reminder = makeItem(QStringLiteral("r"), ItemKind::reminder, [](Item& i) { i.timing = atUtc(9, 9); });
    auto editor = open(Occurrence(reminder));
    EXPECT_FALSE(editor->conflictInterval());
    // The kind in the form decides, not the stored one: the same item gains an interval once it is
    // edited into a task.
    editor->setKind(ItemKind::task);
    ASSERT_TRUE(editor->conflictInterval());
    // In seconds: no duration was given for this item, and the interval is one hour.
    EXPECT_EQ(editor->conflictInterval()->second - editor->conflictInterval()->first, 3600.0);
    editor->setSchedule({atUtc(9, 9), 0});
    EXPECT_FALSE(editor->conflictInterval());
    // 0 is still a duration, though it makes no interval; it must not be confused with having
    // none.
    EXPECT_FALSE(editor->editedDuration() == std::nullopt);
    editor->setSchedule({ItemTiming::allDay(LocalDate{2026, 3, 9}), 30});
    // An all-day timing has neither duration nor zone, even though 30 was passed along with it.
    EXPECT_FALSE(editor->editedDuration());
    EXPECT_FALSE(editor->seriesZone());
}

TEST_F(ItemEditorTest, DeleteSkipAndCancel) {
    const Item plain = timedTask();
    auto editor = open(Occurrence(plain));
    // A single item is deleted without a question, and the offer to undo comes after it.
    editor->requestDelete();
    EXPECT_FALSE(editor->isConfirmingDelete());
    settle();
    EXPECT_EQ(closed_->count(), 1);
    EXPECT_FALSE(store().item(plain.id));
    ASSERT_TRUE(model_->undoOffer());
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «Встреча»"));

    Item daily = dailyTask();
    // From here on closed_ follows this editor, so the 1 below is its own close request and not
    // the first editor's.
    auto occurrenceEditor = open(Occurrence(daily, secondOccurrence));
    occurrenceEditor->setTitle(QStringLiteral("edited, not the stored title"));
    occurrenceEditor->requestDelete();
    EXPECT_TRUE(occurrenceEditor->isConfirmingDelete());
    // Takes out one day by an exception marked as skipped; the series itself stays.
    occurrenceEditor->skipOccurrence();
    settle();
    EXPECT_EQ(closed_->count(), 1);
    ASSERT_EQ(store().occurrenceExceptions(daily.id).size(), 1u);
    EXPECT_TRUE(store().occurrenceExceptions(daily.id)[0].skipped);

    auto sheet = open(Occurrence(daily));
    sheet->cancel();
    EXPECT_EQ(closed_->count(), 1);  // nothing edited: closes at once
    auto dirtySheet = open(Occurrence(daily));
    dirtySheet->setTitle(QStringLiteral("Другое"));
    dirtySheet->cancel();
    EXPECT_TRUE(dirtySheet->isConfirmingDiscard());
    EXPECT_EQ(closed_->count(), 0);
    // Closing the question returns to editing with the typed title intact. Only discard() gives
    // the edits up and closes.
    dirtySheet->dismissDiscard();
    EXPECT_EQ(dirtySheet->title(), QStringLiteral("Другое"));
    dirtySheet->cancel();
    dirtySheet->discard();
    EXPECT_EQ(closed_->count(), 1);
    auto inspector = open(Occurrence(daily), true);
    inspector->setTitle(QStringLiteral("Другое"));
    inspector->cancel();  // the inspector asks nothing
    EXPECT_EQ(closed_->count(), 1);
    settle();
    // Neither the discarded edit nor the one cancelled in the inspector has reached the store.
    EXPECT_EQ(store().item(daily.id)->title, QStringLiteral("Зарядка"));

    // The editor that skipped its occurrence is still alive and is used again. Although it was
    // opened on one occurrence, deleteNow() removes the whole series.
    occurrenceEditor->deleteNow();
    settle();
    EXPECT_FALSE(store().item(daily.id));
    EXPECT_EQ(model_->undoOffer()->message, QStringLiteral("Удалено: «Зарядка»"));  // the stored title
}

// --- subtasks --------------------------------------------------------------------------------------

TEST_F(ItemEditorTest, SubtasksAddInOrderAndASavePicksUpTheTypedOne) {
    const Item item = timedTask();
    makeSubtask(item.id, QStringLiteral("a"), 0);
    makeSubtask(item.id, QStringLiteral("b"), 1);
    // The gap up to 5 is deliberate. A new subtask gets the highest sort plus one, so 6; counting
    // the three rows would give 3 and put it before this one.
    makeSubtask(item.id, QStringLiteral("c"), 5);
    auto editor = open(Occurrence(item));
    // Sets off the loading of the subtasks, which arrive later; hence the wait on the next line.
    editor->start();
    ASSERT_TRUE(settleUntil([&] { return editor->subtasks().size() == 3; }));

    // A blank entry is not added and stays in the field as typed, while a real one is trimmed and
    // its field is emptied at once.
    editor->setNewSubtask(QStringLiteral("   "));
    editor->addSubtask();
    EXPECT_EQ(editor->newSubtask(), QStringLiteral("   "));
    editor->setNewSubtask(QStringLiteral("  d  "));
    editor->addSubtask();
    EXPECT_EQ(editor->newSubtask(), QString());
    ASSERT_TRUE(settleUntil([&] { return editor->subtasks().size() == 4; }));
    EXPECT_EQ(editor->subtasks().back().title, QStringLiteral("d"));
    EXPECT_EQ(editor->subtasks().back().sort, 6);

    // Typed but never added: the save has to pick it up, or closing the editor would lose it.
    editor->setNewSubtask(QStringLiteral("e"));
    editor->save();
    settle();
    EXPECT_EQ(closed_->count(), 1);
    EXPECT_EQ(store().subtasks(item.id).back().title, QStringLiteral("e"));
}

TEST_F(ItemEditorTest, SubtaskRenameToggleAndMultiRowDelete) {
    const Item item = timedTask();
    const Subtask a = makeSubtask(item.id, QStringLiteral("a"), 0);
    const Subtask b = makeSubtask(item.id, QStringLiteral("b"), 1);
    const Subtask c = makeSubtask(item.id, QStringLiteral("c"), 2);
    auto editor = open(Occurrence(item));
    editor->start();
    ASSERT_TRUE(settleUntil([&] { return editor->subtasks().size() == 3; }));
    // The outbox has to be unchanged after the first two commits, which shows that a blank title
    // or one that differs only in spaces writes nothing.
    const QStringList before = outboxSummary();

    EXPECT_EQ(editor->commitSubtaskTitle(a.id, QStringLiteral("  ")), QStringLiteral("a"));     // blank: the old title
    EXPECT_EQ(editor->commitSubtaskTitle(a.id, QStringLiteral(" a ")), QStringLiteral(" a "));  // same trimmed
    settle();
    EXPECT_EQ(outboxSummary(), before);
    // The return value is the text for the field, not the stored title: the field keeps its spaces
    // while "a2" is stored.
    EXPECT_EQ(editor->commitSubtaskTitle(a.id, QStringLiteral(" a2 ")), QStringLiteral(" a2 "));
    editor->toggleSubtask(b.id);
    settle();
    EXPECT_EQ(store().subtasks(item.id)[0].title, QStringLiteral("a2"));
    EXPECT_TRUE(store().subtasks(item.id)[1].done);

    // These are row numbers in the list as shown, given out of order. They have to be turned into
    // ids before anything is removed: once row 0 is gone, row 2 would lie past the end. The
    // deletes then go out in row order, a before c.
    editor->deleteSubtasks({2, 0});
    settle();
    const auto left = store().subtasks(item.id);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, b.id);
    const QStringList tail = outboxSummary().mid(outboxSummary().size() - 2);
    EXPECT_EQ(tail, (QStringList{"delete subtask " + a.id.string(), "delete subtask " + c.id.string()}));
}

// A field can commit its text after its row has gone. This has to pass in silence both while the
// editor still lists the subtask and after the list has emptied.
TEST_F(ItemEditorTest, RenameCommittedAfterTheRowOrItemWentIsNotAnError) {
    const Item item = timedTask();
    const Subtask a = makeSubtask(item.id, QStringLiteral("a"), 0);
    const Subtask b = makeSubtask(item.id, QStringLiteral("b"), 1);
    auto editor = open(Occurrence(item));
    editor->start();
    ASSERT_TRUE(settleUntil([&] { return editor->subtasks().size() == 2; }));
    // The row's subtask is deleted before the observation has told the editor.
    store().deleteSubtask(a.id);
    editor->commitSubtaskTitle(a.id, QStringLiteral("a2"));
    settle();
    // The item is deleted, the observed list empties, the field then loses the focus.
    store().deleteItem(item.id);
    ASSERT_TRUE(settleUntil([&] { return editor->subtasks().empty(); }));
    // By now the editor's list no longer holds b, so there is no old title to compare with either.
    editor->commitSubtaskTitle(b.id, QStringLiteral("b2"));
    settle();
    EXPECT_FALSE(model_->errorMessage());
    EXPECT_TRUE(console_.isEmpty());
}

// The title had already been handed over for writing and still arrives. Adding the subtask is a
// step that the editor takes after that write, so it does not happen once the editor is gone.
TEST_F(ItemEditorTest, TasksFinishingAfterTheEditorWentTouchNothing) {
    const Item item = timedTask();
    auto editor = open(Occurrence(item));
    editor->setTitle(QStringLiteral("Новое"));
    editor->setNewSubtask(QStringLiteral("шаг"));
    editor->save();
    editor->setDone(true);
    // Has to come before settle(), so that the started work finishes without its editor.
    editor.reset();
    settle();
    EXPECT_EQ(store().item(item.id)->title, QStringLiteral("Новое"));
    EXPECT_TRUE(store().subtasks(item.id).empty());  // the editor that would add it is gone
}

}  // namespace
}  // namespace tavlin
