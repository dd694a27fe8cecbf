/*
 * Opens a detail model on a saved habit, performs the actions its screen offers and checks what it
 * then shows and what the store holds. Actions return before their result is visible: the write
 * reaches the store, a new snapshot comes back, and only then do the model's getters change, so
 * the tests poll with eventually() before reading further. Stored rows are read directly once that
 * wait has passed. The expectations rest on the fixture's clock standing on Friday 6 March 2026
 * until a test moves it.
 */
#include "habits/habit_detail_model.h"
#include "habits/habit_actions.h"
#include "habits_fixture.h"

#include <QSignalSpy>

namespace tavlin {
namespace {

using testsupport::berlinTime;
using testsupport::eventually;
using testsupport::makeHabit;
using testsupport::makeStage;
using testsupport::makeTask;

// Start dates and log dates are counted from this day, so it has to agree with the day the
// fixture's clock gives.
const LocalDate friday{2026, 3, 6};

class HabitDetail : public testsupport::HabitsFixture {
protected:
    // The habit must be saved beforehand, since the model gets just its id and waits for a
    // snapshot that contains it. The checks are EXPECT and not ASSERT because ASSERT can be used
    // only in functions returning void.
    std::unique_ptr<HabitDetailModel> shown(const Habit& habit) {
        auto detail = std::make_unique<HabitDetailModel>(model_.get(), habit.id, clock_);
        EXPECT_FALSE(detail->habit());  // the progress indicator until the first snapshot
        detail->show();
        EXPECT_TRUE(eventually([&] { return detail->habit().has_value(); }));
        return detail;
    }
    // Asks for a log before comparing, so a count of 0 means a stored log with zero in it and not
    // a day without one.
    bool logCount(const HabitDetailModel& detail, int64_t count) {
        return eventually([&] { return detail.todayLog() && detail.todayLog()->count == count; });
    }
};

TEST_F(HabitDetail, TodayOfEachKind) {
    Habit twice = makeHabit(QStringLiteral("Вода"));
    twice.timesPerDay = 2;
    save(twice);
    auto detail = shown(twice);
    EXPECT_TRUE(detail->dueToday());
    EXPECT_EQ(detail->markText(), QStringLiteral("Отметить выполнение"));
    // With two times a day the ticks run 0, 1, 2 and back to 0. After the first, the arc is 1/2 =
    // 0.5.
    detail->tick();
    ASSERT_TRUE(logCount(*detail, 1));
    EXPECT_EQ(detail->tickState().arc(), 0.5);
    detail->tick();
    ASSERT_TRUE(logCount(*detail, 2));
    EXPECT_EQ(detail->markText(), QStringLiteral("Сделано"));
    // A tick on a full count starts over at zero; the log itself stays.
    detail->tick();
    ASSERT_TRUE(logCount(*detail, 0));

    Habit zero = makeHabit(QStringLiteral("Ноль"));
    // A target of zero behaves like a target of one: the first tick completes the day and the
    // second clears it.
    zero.timesPerDay = 0;
    save(zero);
    auto zeroDetail = shown(zero);
    zeroDetail->tick();
    ASSERT_TRUE(logCount(*zeroDetail, 1));
    zeroDetail->tick();
    ASSERT_TRUE(logCount(*zeroDetail, 0));

    Habit weekends = makeHabit(QStringLiteral("Выходные"));
    weekends.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=SA,SU");
    save(weekends);
    // The rule names Saturday and Sunday, and today is a Friday.
    EXPECT_FALSE(shown(weekends)->dueToday());

    Habit quit = save(makeHabit(QStringLiteral("Без сахара"), HabitKind::quit));
    auto quitDetail = shown(quit);
    EXPECT_FALSE(quitDetail->relapsedToday());
    quitDetail->setRelapse(true);
    ASSERT_TRUE(eventually([&] { return quitDetail->relapsedToday(); }));
    // The first row for a habit to quit is the current run of days, which a relapse today brings
    // down to zero at once.
    EXPECT_EQ(quitDetail->statistics().front().value, QStringLiteral("0 дн."));
    quitDetail->setRelapse(false);
    ASSERT_TRUE(eventually([&] { return !quitDetail->relapsedToday(); }));
    // Taking the relapse back clears the flag and keeps the row, so storedLog() still finds one to
    // dereference.
    EXPECT_FALSE(storedLog(quit, friday)->relapse);
}

TEST_F(HabitDetail, OneDayTasks) {
    Habit programme = makeHabit(QStringLiteral("Испанский"), HabitKind::program);
    programme.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");  // not due on this Friday
    save(programme);
    const HabitTask stageless = makeTask(programme, QStringLiteral("Слова"));
    store_->saveProgram(programme.id, {}, {stageless});
    auto detail = shown(programme);
    EXPECT_FALSE(detail->dueToday());
    ASSERT_EQ(detail->taskRows().size(), 1u);  // listed also when not due

    // Spaces and tabs alone do not count as a title, and addTask() has to hold to that by itself,
    // whether or not canAddTask() was asked.
    detail->setNewTask(QStringLiteral(" \t "));
    EXPECT_FALSE(detail->canAddTask());
    detail->addTask();
    EXPECT_EQ(detail->newTask(), QStringLiteral(" \t "));  // nothing happens, the text stays

    detail->setNewTask(QStringLiteral("  Позвонить Ане \n"));
    EXPECT_TRUE(detail->canAddTask());
    detail->addTask();
    EXPECT_EQ(detail->newTask(), QString());  // cleared at once
    ASSERT_TRUE(eventually([&] { return detail->taskRows().size() == 2; }));
    // The new task is listed after the undated one, which is why back() and front() tell them
    // apart below.
    const HabitTaskRow added = detail->taskRows().back();
    // Blanks are cut from both ends, the line break included, while the space between the two
    // words stays.
    EXPECT_EQ(added.task.title, QStringLiteral("Позвонить Ане"));
    EXPECT_EQ(added.task.date, friday);
    EXPECT_EQ(added.task.sort, 1000);
    EXPECT_FALSE(added.task.stageId);
    EXPECT_TRUE(added.oneDay);
    EXPECT_FALSE(detail->taskRows().front().oneDay);

    detail->deleteTask(stageless.id);  // a stage task cannot be removed here
    // Both deletions are requested, yet a single row goes. Comparing the id afterwards shows that
    // the undated task is the survivor, which the size alone would not.
    detail->deleteTask(added.task.id);
    ASSERT_TRUE(eventually([&] { return detail->taskRows().size() == 1; }));
    EXPECT_EQ(detail->taskRows().front().task.id, stageless.id);
}

TEST_F(HabitDetail, TwoQuickTaskTogglesBothLand) {
    Habit programme = save(makeHabit(QStringLiteral("Испанский"), HabitKind::program));
    const HabitTask a = makeTask(programme, QStringLiteral("a"), std::nullopt, std::nullopt, 0);
    const HabitTask b = makeTask(programme, QStringLiteral("b"), std::nullopt, std::nullopt, 1);
    store_->saveProgram(programme.id, {}, {a, b});
    auto detail = shown(programme);
    // Both presses are made from the same snapshot, before the first write comes back.
    detail->toggleTask(a.id);
    // The second toggle has to build on what the first one stored. If it built on the snapshot,
    // its write would hold b alone, and doneToday() would not become true, as that needs both
    // tasks ticked.
    detail->toggleTask(b.id);
    ASSERT_TRUE(eventually([&] { return detail->doneToday(); }));
    // The expected text is made by the same helper the application code offers, so the test does
    // not repeat how ids are joined or ordered.
    EXPECT_EQ(storedLog(programme, friday)->tasksDone, HabitActions::tasksDoneText({a.id, b.id}));
    // Unticking one keeps the other.
    detail->toggleTask(a.id);
    ASSERT_TRUE(eventually([&] { return !detail->doneToday(); }));
    EXPECT_EQ(storedLog(programme, friday)->tasksDone, b.id.string());
}

TEST_F(HabitDetail, StageCaptions) {
    // Starting nine days ago makes today day 10. The first stage covers days 1 to 7, so today is
    // day 3 of the second, as its caption says.
    Habit programme = makeHabit(QStringLiteral("Испанский"), HabitKind::program, friday.plus(-9));
    save(programme);
    const HabitStage first = makeStage(programme, QStringLiteral("Основы"), 7, 0);
    const HabitStage second = makeStage(programme, QStringLiteral("Практика"), 14, 1);
    // A stage without a number of days is open-ended and has no length to put in its caption.
    const HabitStage third = makeStage(programme, QStringLiteral("Дальше"), std::nullopt, 2);
    store_->saveProgram(programme.id, {first, second, third}, {});
    auto detail = shown(programme);
    const auto rows = detail->stageRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].current);
    EXPECT_EQ(rows[0].caption, QStringLiteral("7 дн."));
    EXPECT_TRUE(rows[1].current);
    EXPECT_EQ(rows[1].caption, QStringLiteral("день 3 из 14"));
    EXPECT_EQ(rows[2].caption, QString());

    // Before the start: no stage is current.
    Habit later = makeHabit(QStringLiteral("Позже"), HabitKind::program, friday.plus(2));
    save(later);
    const HabitStage open = makeStage(later, QStringLiteral("Без срока"), std::nullopt, 0);
    // An open-ended stage has no last day, so the start date alone keeps it from being current
    // here.
    store_->saveProgram(later.id, {open}, {});
    const auto laterRows = shown(later)->stageRows();
    ASSERT_EQ(laterRows.size(), 1u);
    EXPECT_FALSE(laterRows[0].current);
    EXPECT_EQ(laterRows[0].caption, QString());
    // A programme without stages shows none.
    EXPECT_TRUE(shown(save(makeHabit(QStringLiteral("Пусто"), HabitKind::program)))->stageRows().empty());
}

TEST_F(HabitDetail, ArchiveEditAndDelete) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    // Gives the grid a done day, so the check after archiving shows that even a logged day loses
    // its fill.
    store_->updateHabitLog(habit.id, friday, [](HabitLog& l) { l.count = 1; });
    auto detail = shown(habit);
    EXPECT_TRUE(detail->dueToday());
    detail->toggleArchive();
    ASSERT_TRUE(eventually([&] { return detail->habit()->archived; }));
    EXPECT_FALSE(detail->dueToday());
    for (const auto& cell : detail->gridCells()) EXPECT_EQ(cell.fill, HabitHistoryGrid::Fill::notDue);
    detail->toggleArchive();
    ASSERT_TRUE(eventually([&] { return !detail->habit()->archived; }));

    detail->edit();
    // Editing is handed to the application model, which now presents a sheet identified by the
    // habit's id.
    EXPECT_EQ(model_->presented()->id(), QStringLiteral("habit-") + habit.id.string());

    // The spy has to be listening before the deletion starts, or a signal sent early would be
    // missed.
    QSignalSpy dismissed(detail.get(), &HabitDetailModel::dismissed);
    detail->deleteHabit();
    ASSERT_TRUE(eventually([&] { return dismissed.size() == 1; }));
    EXPECT_FALSE(storedHabit(habit.id));
    // The habit's logs go with it.
    EXPECT_FALSE(storedLog(habit, friday));
}

TEST_F(HabitDetail, AScreenLeftOpenPastMidnightMarksTheNewDay) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    store_->updateHabitLog(habit.id, friday, [](HabitLog& l) { l.count = 1; });
    auto detail = shown(habit);
    ASSERT_TRUE(detail->doneToday());
    // One minute past midnight in Berlin. The checks that follow do not wait for a snapshot, so
    // the model has to work out the day when it is asked and not keep the one it was opened with.
    clock_.setWallClock(berlinTime(2026, 3, 7, 0, 1));
    EXPECT_EQ(detail->today(), friday.plus(1));
    EXPECT_FALSE(detail->doneToday());
    EXPECT_TRUE(detail->gridCells().back().today);
    EXPECT_EQ(detail->gridCells().back().day, friday.plus(1));
    detail->tick();
    ASSERT_TRUE(logCount(*detail, 1));
    EXPECT_EQ(storedLog(habit, friday.plus(1))->count, 1);
    EXPECT_EQ(storedLog(habit, friday)->count, 1);  // yesterday untouched
    // Friday's log and the new one for Saturday are adjacent, which makes a streak of two.
    EXPECT_EQ(detail->statistics().front().value, QStringLiteral("2 дн."));
}

}  // namespace
}  // namespace tavlin
