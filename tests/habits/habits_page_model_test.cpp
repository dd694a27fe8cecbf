/*
 * Drives the habits page model against the fixture's store on Friday 6 March 2026 and compares
 * what the page shows with what is stored. A typical test saves habits and logs, opens a page,
 * waits for its first snapshot, presses the tick or a menu action, and then waits again, because a
 * write comes back to the page later and not within the call. Two tests give the page its data
 * through apply() instead of show(), so that a change can be followed for a single day. The last
 * test uses neither store nor page and checks as a table the rule that picks what a press writes.
 */
#include "habits/habits_page_model.h"
#include "habits/habit_actions.h"
#include "habits_fixture.h"

namespace tavlin {
namespace {

using testsupport::berlinTime;
using testsupport::eventually;
using testsupport::makeHabit;
using testsupport::makeLog;
using testsupport::makeTask;

// The day these tests take as today. The fixture's clock has to stand on it: tick() and
// resetToday() take no date, and the tests look for their writes under this one.
const LocalDate kPageFriday{2026, 3, 6};

class HabitsPage : public testsupport::HabitsFixture {
protected:
    // A shown page whose first snapshot holds `habits` habits.
    std::unique_ptr<HabitsPageModel> shownPage(size_t habits) {
        // The page gets a bare pointer to the fixture's model, so it must not outlive the fixture.
        // The tests keep it in a local for that reason.
        auto page = std::make_unique<HabitsPageModel>(model_.get(), clock_);
        page->show();
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. After a timeout the test is marked as failed but still goes
        // on with the page.
        EXPECT_TRUE(eventually([&] { return page->data().habits.size() == habits; }));
        return page;
    }
    static QStringList titles(const std::vector<Habit>& habits) {
        QStringList out;
        for (const auto& h : habits) out << h.title;
        return out;
    }
    // Waits until the page shows `count` for today's log of the habit.
    bool showsCount(const HabitsPageModel& page, const Habit& habit, int64_t count) {
        // The row is built anew at every poll, since a row is a value that does not follow later
        // changes. The habit is dereferenced unchecked, so it has to be in the page's snapshot
        // before this is called.
        return eventually([&] {
            const auto state = page.row(*page.habit(habit.id));
            return state.todayLog && state.todayLog->count == count;
        });
    }
};

// Walks one full cycle for each target. With 3 times a day the presses write 1, 2, 3 and then 0.
// Targets of 1, 0 and -2 all behave as once a day and write 1, then 0.
TEST_F(HabitsPage, TickCyclesThroughTheTimesADayFromEachNewSnapshot) {
    struct Case {
        int64_t timesPerDay;
        std::vector<int64_t> writes;  // what each press writes, starting without a log
    };
    const Case cases[] = {{3, {1, 2, 3, 0}}, {1, {1, 0}}, {0, {1, 0}}, {-2, {1, 0}}};
    size_t habits = 0;
    for (const Case& c : cases) {
        Habit habit = makeHabit(QStringLiteral("Вода %1").arg(c.timesPerDay));
        habit.timesPerDay = c.timesPerDay;
        save(habit);
        // Habits of earlier cases stay in the store, so the snapshot to wait for grows by one each
        // round.
        auto page = shownPage(++habits);
        EXPECT_FALSE(storedLog(habit, kPageFriday));
        for (int64_t expected : c.writes) {
            page->tick(habit.id);
            // The wait belongs to the sequence. The next press counts on from what the page shows,
            // so a press made before the last write has come back would start from the old count.
            ASSERT_TRUE(showsCount(*page, habit, expected)) << c.timesPerDay << " → " << expected;
            EXPECT_EQ(storedLog(habit, kPageFriday)->count, expected);
        }
    }
}

// The cycle has to take counts that no press would write. 5 of 3 is past the end, so the press
// gives 0; -7 is treated as 0, so the press gives 1.
TEST_F(HabitsPage, ACountAboveTheTargetOrBelowZeroFromAPeerGoesToTheStartOfTheCycle) {
    Habit above = save([] {
        Habit h = makeHabit(QStringLiteral("Выше"));
        h.timesPerDay = 3;
        return h;
    }());
    Habit below = save([] {
        Habit h = makeHabit(QStringLiteral("Ниже"));
        h.timesPerDay = 3;
        return h;
    }());
    store_->updateHabitLog(above.id, kPageFriday, [](HabitLog& log) { log.count = 5; });
    store_->updateHabitLog(below.id, kPageFriday, [](HabitLog& log) { log.count = -7; });
    auto page = shownPage(2);
    // A count above the target is shown as it is and counts as done; the negative one is raised to
    // 0 for display, while the stored -7 is left alone until the press.
    EXPECT_EQ(page->row(above).tick->count, 5);
    EXPECT_TRUE(page->row(above).tick->done);
    EXPECT_EQ(page->row(below).tick->count, 0);  // shown as none
    page->tick(above.id);
    page->tick(below.id);
    EXPECT_TRUE(showsCount(*page, above, 0));
    EXPECT_TRUE(showsCount(*page, below, 1));
}

TEST_F(HabitsPage, SectionsAndEmptyState) {
    auto empty = shownPage(0);
    EXPECT_TRUE(empty->isEmpty());
    empty->hide();

    Habit daily = save(makeHabit(QStringLiteral("Каждый день")));
    Habit mondays = makeHabit(QStringLiteral("По понедельникам"));
    mondays.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");
    // The sort values 1 and 2 fix the order in which other() is compared below.
    mondays.sort = 1;
    save(mondays);
    // Friday the 6th plus 3 days is Monday the 9th, so on the page's day this habit has not
    // started. Its section is the same as that of a habit whose rule leaves out Friday.
    Habit later = makeHabit(QStringLiteral("С понедельника"), HabitKind::habit, kPageFriday.plus(3));
    later.sort = 2;
    save(later);
    Habit archived = makeHabit(QStringLiteral("В архиве"));
    archived.archived = true;
    save(archived);
    // Four, because the snapshot carries the archived habit too; the split into sections happens
    // in the page.
    auto page = shownPage(4);
    EXPECT_FALSE(page->isEmpty());
    EXPECT_EQ(titles(page->due()), QStringList{QStringLiteral("Каждый день")});
    EXPECT_EQ(titles(page->other()),
              (QStringList{QStringLiteral("По понедельникам"), QStringLiteral("С понедельника")}));
    EXPECT_EQ(titles(page->archived()), QStringList{QStringLiteral("В архиве")});
    // Only the archived habit: still not the empty state.
    store_->deleteHabit(daily.id);
    store_->deleteHabit(mondays.id);
    store_->deleteHabit(later.id);
    // The deletes reach the page through its observation, so the checks below have to wait until
    // the archived habit is the one left.
    ASSERT_TRUE(eventually([&] { return page->data().habits.size() == 1; }));
    EXPECT_FALSE(page->isEmpty());
    EXPECT_TRUE(page->due().empty());
}

// A reset depends on the kind. An ordinary habit goes back to count 0, while a quit habit gets a
// log for today marked as a relapse.
TEST_F(HabitsPage, ContextMenuActions) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    // No log is stored for this one beforehand, so a log found after the reset can come only from
    // the reset.
    Habit quit = save(makeHabit(QStringLiteral("Без сахара"), HabitKind::quit));
    Habit archived = makeHabit(QStringLiteral("Старое"));
    archived.archived = true;
    save(archived);
    store_->updateHabitLog(habit.id, kPageFriday, [](HabitLog& log) { log.count = 1; });
    store_->updateHabitLog(archived.id, kPageFriday, [](HabitLog& log) { log.count = 1; });
    auto page = shownPage(3);

    page->resetToday(habit.id);
    page->resetToday(quit.id);
    page->resetToday(archived.id);  // the same menu for archived habits
    // Waits for the second and third reset. The first is then read at once, which relies on the
    // writes being carried out in the order they were asked for. The archived habit's log may be
    // dereferenced here because it was stored above.
    ASSERT_TRUE(eventually(
        [&] { return storedLog(quit, kPageFriday).has_value() && storedLog(archived, kPageFriday)->count == 0; }));
    EXPECT_EQ(storedLog(habit, kPageFriday)->count, 0);
    EXPECT_TRUE(storedLog(quit, kPageFriday)->relapse);

    // The page presents its editor through the shared model, so the result is read there. The id
    // tells which one is up: "habit-" with the habit's id for an existing habit, or the fixed
    // "habit-new".
    page->edit(habit.id);
    ASSERT_TRUE(model_->presented());
    EXPECT_EQ(model_->presented()->id(), QStringLiteral("habit-") + habit.id.string());
    // Called while the edit is still presented; the new one takes its place.
    page->newHabit();
    EXPECT_EQ(model_->presented()->id(), QStringLiteral("habit-new"));
}

TEST_F(HabitsPage, RowsShowStreakTickAndStrikeByKind) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    Habit quit = save(makeHabit(QStringLiteral("Без сахара"), HabitKind::quit));
    Habit fourTimes = makeHabit(QStringLiteral("Вода"));
    fourTimes.timesPerDay = 4;
    save(fourTimes);
    Habit weekly = makeHabit(QStringLiteral("Бассейн"));
    weekly.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=TH");  // yesterday and the Thursday before
    save(weekly);
    // Logs for Thursday and Wednesday and none for today give a streak of 2: a due day that is
    // still open does not break it. The tick at the end of the test makes it 3.
    for (int back : {1, 2}) store_->updateHabitLog(habit.id, kPageFriday.plus(-back), [](HabitLog& l) { l.count = 1; });
    store_->updateHabitLog(weekly.id, kPageFriday.plus(-1), [](HabitLog& l) { l.count = 1; });
    // 1 and 8 days back are Thursday 5 March and Thursday 26 February. The days between are not
    // due, so they do not break the streak and it counts 2.
    store_->updateHabitLog(weekly.id, kPageFriday.plus(-8), [](HabitLog& l) { l.count = 1; });
    store_->updateHabitLog(fourTimes.id, kPageFriday, [](HabitLog& l) { l.count = 1; });
    auto page = shownPage(4);

    const auto plain = page->row(habit);
    EXPECT_EQ(plain.streak, 2);
    ASSERT_TRUE(plain.tick);
    EXPECT_FALSE(plain.tick->done);
    EXPECT_FALSE(plain.struck);
    EXPECT_EQ(plain.streakAccessibleName(), QStringLiteral("Серия 2 дн."));

    const auto quitRow = page->row(quit);
    // A quit row has no tick at all, just like a habit that is not due today, so code that reads
    // the tick has to test for it first.
    EXPECT_FALSE(quitRow.tick);
    EXPECT_FALSE(quitRow.streak);
    EXPECT_FALSE(quitRow.struck);

    const auto water = page->row(fourTimes);
    // 1 of 4 is 0.25, which a double holds exactly, so the comparison needs no tolerance.
    EXPECT_EQ(water.tick->arc(), 0.25);
    EXPECT_EQ(water.tick->accessibleValue(), QStringLiteral("1 из 4"));
    EXPECT_EQ(water.tick->accessibleName(), QStringLiteral("Отметить"));

    const auto notDue = page->row(weekly);
    EXPECT_FALSE(notDue.tick);
    EXPECT_EQ(notDue.streak, 2);  // not due today, the badge still shows

    page->tick(habit.id);
    ASSERT_TRUE(showsCount(*page, habit, 1));
    // A fresh row, because the one taken before the press still holds the old state.
    const auto done = page->row(habit);
    EXPECT_TRUE(done.struck);
    EXPECT_TRUE(done.tick->done);
    // Once the target is reached the row does not report a full arc of 1; the done state stands in
    // for it.
    EXPECT_FALSE(done.tick->arc());
    EXPECT_EQ(done.tick->accessibleName(), QStringLiteral("Сделано, отменить"));
    EXPECT_EQ(done.streak, 3);
}

TEST_F(HabitsPage, MidnightMovesSectionsAndTicksAndObservesTheNewRange) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    Habit saturdays = makeHabit(QStringLiteral("По субботам"));
    saturdays.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=SA");
    save(saturdays);
    store_->updateHabitLog(habit.id, kPageFriday, [](HabitLog& l) { l.count = 1; });
    auto page = shownPage(2);
    EXPECT_EQ(titles(page->due()), QStringList{QStringLiteral("Зарядка")});
    EXPECT_TRUE(page->row(habit).tick->done);
    int dayChanges = 0;
    QObject::connect(page.get(), &HabitsPageModel::dayChanged, [&] { ++dayChanges; });

    // Thirty seconds into Saturday. The page handles the new day inside this call, so the checks
    // that follow do not wait.
    clock_.setWallClock(berlinTime(2026, 3, 7, 0, 0, 30));
    EXPECT_EQ(dayChanges, 1);
    EXPECT_EQ(page->today(), kPageFriday.plus(1));
    // The Saturday habit was absent from due() a moment ago and joins it without any change in the
    // store.
    EXPECT_EQ(titles(page->due()), (QStringList{QStringLiteral("Зарядка"), QStringLiteral("По субботам")}));
    EXPECT_FALSE(page->row(habit).tick->done);  // a new day, not ticked yet
    // The new range includes Saturday: a tick now lands on Saturday and comes back through the observation.
    page->tick(habit.id);
    ASSERT_TRUE(showsCount(*page, habit, 1));
    EXPECT_EQ(storedLog(habit, kPageFriday.plus(1))->count, 1);
    // Friday's stored log and Saturday's tick are two days in a row.
    EXPECT_EQ(page->row(habit).streak, 2);
}

// A programme can be done by its count or by a log that names all its tasks. Here the count is 0
// from the start, so writing 0 would change nothing: the press has to empty tasksDone as well.
TEST_F(HabitsPage, AProgrammeDoneByItsTasksIsUndoneByTheTick) {
    Habit programme = save(makeHabit(QStringLiteral("Испанский"), HabitKind::program));
    const HabitTask a = makeTask(programme, QStringLiteral("Слова"));
    const HabitTask b = makeTask(programme, QStringLiteral("Чтение"));
    store_->saveProgram(programme.id, {}, {a, b});
    store_->updateHabitLog(programme.id, kPageFriday, [&](HabitLog& log) {
        log.tasksDone = HabitActions::tasksDoneText({a.id, b.id});
    });
    auto page = shownPage(1);
    // ASSERT, because from a programme that is not done the press would go the other way and the
    // rest would prove nothing.
    ASSERT_TRUE(page->row(programme).tick->done);
    page->tick(programme.id);
    ASSERT_TRUE(eventually([&] { return !page->row(programme).tick->done; }));
    const auto log = storedLog(programme, kPageFriday);
    EXPECT_EQ(log->count, 0);
    EXPECT_TRUE(log->tasksDone.isEmpty());
}

// A page that does not observe: a tick's day reaches it only by reading back that day, and the page is then the
// snapshot a full read gives, every other habit and day left as it was.
TEST_F(HabitsPage, ATickShowsItsDayReadBackWithoutAWholeSnapshot) {
    Habit twice = makeHabit(QStringLiteral("Вода"));
    twice.timesPerDay = 2;
    save(twice);
    const Habit other = save(makeHabit(QStringLiteral("Зарядка")));
    const Habit fresh = save(makeHabit(QStringLiteral("Чтение")));
    // Today and the four days before get a log for two of the habits, so there are neighbouring
    // days and a neighbouring habit that a tick could disturb. The third habit is left without any
    // log.
    for (int back = 0; back < 5; ++back) {
        store_->updateHabitLog(twice.id, kPageFriday.plus(-back), [](HabitLog& l) { l.count = 1; });
        store_->updateHabitLog(other.id, kPageFriday.plus(-back), [](HabitLog& l) { l.count = 1; });
    }
    // Reads the store anew at each call, over the range from windowDays before today up to today.
    // Comparing with it after a tick shows that the page matches a full read.
    const auto window = [&] { return store_->habitData(kPageFriday.plus(-HabitsPageModel::windowDays), kPageFriday); };
    HabitsPageModel page(model_.get(), clock_);
    page.apply(window());
    // A copy, since data() changes with the tick and the untouched days are compared with this
    // later.
    const HabitData before = page.data();
    int changes = 0;
    QObject::connect(&page, &HabitsPageModel::dataChanged, [&] { ++changes; });

    page.tick(twice.id);
    ASSERT_TRUE(showsCount(page, twice, 2));
    // One press gives one signal; writing and reading back are not announced separately.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(page.data(), window());
    EXPECT_EQ(page.data().logs.at(other.id), before.logs.at(other.id));
    EXPECT_EQ(page.data().logs.at(twice.id).at(kPageFriday.plus(-1)),
              before.logs.at(twice.id).at(kPageFriday.plus(-1)));

    page.tick(fresh.id);  // no log yet: the habit gets its first day
    ASSERT_TRUE(showsCount(page, fresh, 1));
    EXPECT_EQ(page.data(), window());
}

// Calls takeDay() directly with made-up read results. What was read for the day replaces the
// habit's log of that day, and anything else in the result is ignored.
TEST_F(HabitsPage, TakingOneDayChangesThatDayOnly) {
    const Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    const Habit other = save(makeHabit(QStringLiteral("Чтение")));
    store_->updateHabitLog(habit.id, kPageFriday, [](HabitLog& l) { l.count = 1; });
    store_->updateHabitLog(other.id, kPageFriday, [](HabitLog& l) { l.count = 1; });
    const HabitData shown = store_->habitData(kPageFriday.plus(-HabitsPageModel::windowDays), kPageFriday);
    const HabitLog today = shown.logs.at(habit.id).at(kPageFriday);
    HabitLog two = today;
    two.count = 2;
    // Made but never saved, so the snapshot does not know it.
    const Habit unknown = makeHabit(QStringLiteral("Чужая"));

    struct Case {
        const char* what;
        EntityID habit;
        LocalDate day;
        HabitLogs logs;  // as read back
        bool changes;
        std::optional<int64_t> count;  // the habit's count today afterwards, none without a log
    };
    // No row for the habit means its log is gone, so the count falls from 1 to none, even when the
    // result holds a row for the other habit. An equal log sends no signal. A result for Thursday
    // that comes in on Friday is dropped, and today's count stays 1.
    const Case cases[] = {
        {"a new count", habit.id, kPageFriday, {{habit.id, {{kPageFriday, two}}}}, true, 2},
        {"the same log", habit.id, kPageFriday, {{habit.id, {{kPageFriday, today}}}}, false, 1},
        {"the log gone", habit.id, kPageFriday, {}, true, std::nullopt},
        {"another habit's row only", habit.id, kPageFriday, {{other.id, {{kPageFriday, two}}}}, true, std::nullopt},
        {"a day that is no longer today",
         habit.id,
         kPageFriday.plus(-1),
         {{habit.id, {{kPageFriday.plus(-1), two}}}},
         false,
         1},
        {"a habit not shown", unknown.id, kPageFriday, {{unknown.id, {{kPageFriday, two}}}}, false, 1},
    };
    for (const Case& c : cases) {
        // A new page for each case, so that no case starts from the day another one took in.
        HabitsPageModel page(model_.get(), clock_);
        page.apply(shown);
        int changes = 0;
        QObject::connect(&page, &HabitsPageModel::dataChanged, [&] { ++changes; });
        page.takeDay(c.habit, c.day, c.logs);
        EXPECT_EQ(changes, c.changes ? 1 : 0) << c.what;
        const auto state = page.row(habit);
        EXPECT_EQ(state.todayLog ? std::optional<int64_t>(state.todayLog->count) : std::nullopt, c.count) << c.what;
        EXPECT_EQ(page.data().logs.at(other.id), shown.logs.at(other.id)) << c.what;
        EXPECT_EQ(page.data().habits, shown.habits) << c.what;
        // Today's is the habit's only log, so removing it has to remove the habit's key too, not
        // leave an empty map under it.
        EXPECT_EQ(page.data().logs.count(habit.id), c.count ? 1u : 0u) << c.what << ": no empty entry left";
        EXPECT_EQ(page.data().logs.count(unknown.id), 0u) << c.what;
    }
}

// A plain TEST, since nextTick() decides from the habit, the log and the tasks alone. The result
// is the count to write and a flag that is true in the one case where the programme is done by its
// tasks.
TEST(HabitTick, NextTickTable) {
    Habit thrice = makeHabit(QStringLiteral("x"));
    thrice.timesPerDay = 3;
    Habit programme = makeHabit(QStringLiteral("p"), HabitKind::program);
    const HabitTask a = makeTask(programme, QStringLiteral("a"));
    const HabitTask b = makeTask(programme, QStringLiteral("b"));
    const LocalDate d{2026, 3, 6};
    struct Case {
        const char* name;
        Habit habit;
        std::optional<HabitLog> log;
        std::vector<HabitTask> tasks;
        TickPress expected;
    };
    // With a target of 3, a count of 2 gives 3, while 3 and 5 both give 0, and -3 is treated as 0
    // and gives 1. A programme with one of two tasks ticked is not done yet, so the press gives 1
    // and the flag stays false.
    const Case cases[] = {
        {"no log", thrice, std::nullopt, {}, {1, false}},
        {"below target", thrice, makeLog(thrice, d, 2), {}, {3, false}},
        {"at target", thrice, makeLog(thrice, d, 3), {}, {0, false}},
        {"above target", thrice, makeLog(thrice, d, 5), {}, {0, false}},
        {"negative", thrice, makeLog(thrice, d, -3), {}, {1, false}},
        {"programme, tasks partly ticked",
         programme,
         makeLog(programme, d, 0, false, a.id.string()),
         {a, b},
         {1, false}},
        {"programme done by tasks",
         programme,
         makeLog(programme, d, 0, false, HabitActions::tasksDoneText({a.id, b.id})),
         {a, b},
         {0, true}},
        {"programme done by count", programme, makeLog(programme, d, 1), {a, b}, {0, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(HabitActions::nextTick(c.habit, c.log, c.tasks), c.expected) << c.name;
}

}  // namespace
}  // namespace tavlin
