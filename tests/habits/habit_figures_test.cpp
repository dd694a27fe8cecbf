/*
 * Checks the figures worked out from a habit and its logs, with no store or screen involved: the
 * statistics rows, the cells of the five-week grid and the grid's geometry. Tables pair a habit
 * and its logs with the expected result, and a loop passes them on together with a fixed day, so
 * nothing depends on the real date. Texts are expected in Russian until a test calls choose(),
 * which is why the English checks stand at the end of their tests.
 */
#include "habits/habit_actions.h"
#include "habits/habit_history_grid.h"
#include "habits/habit_statistics.h"
#include "habits_fixture.h"

namespace tavlin {
namespace {

using testsupport::makeHabit;
using testsupport::makeLog;
using testsupport::makeTask;
using Fill = HabitHistoryGrid::Fill;

// The weekday matters to the cases with a Monday rule: the latest Monday is 2 March, four days
// back.
const LocalDate today{2026, 3, 6};  // a Friday

// Logs are keyed by their date, so a second log for the same day would replace the first.
HabitPlan::Logs logsOf(std::initializer_list<HabitLog> list) {
    HabitPlan::Logs logs;
    for (const auto& log : list) logs[log.date] = log;
    return logs;
}

class HabitFigures : public testsupport::LanguageFixture {};

TEST_F(HabitFigures, StatisticsRowsByKind) {
    // Begins well before the 35 days of the grid and before any log used here, so the start date
    // does not influence these cases.
    Habit plain = makeHabit(QStringLiteral("Вода"), HabitKind::habit, today.plus(-100));
    Habit thrice = plain;
    // Two of three today is not yet done, but a day still running does not break the streak.
    // Yesterday's three of three gives the single day in both rows.
    thrice.timesPerDay = 3;
    Habit mondays = plain;
    mondays.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");
    // Today is day 40 of a challenge that lasts 30 days, so the row stops at "30 из 30".
    Habit challenge = makeHabit(QStringLiteral("Марафон"), HabitKind::challenge, today.plus(-39));
    challenge.lengthDays = 30;
    Habit tomorrowChallenge = challenge;
    // Starts tomorrow, which would make today day 0; the row shows day 1 instead.
    tomorrowChallenge.startDate = today.plus(1);
    Habit openChallenge = challenge;
    openChallenge.lengthDays.reset();
    Habit programmeWithLength = makeHabit(QStringLiteral("Программа"), HabitKind::program, today.plus(-10));
    // Only a challenge gets the row with the day number. A length on another kind must not bring
    // it up.
    programmeWithLength.lengthDays = 30;
    Habit archived = plain;
    archived.archived = true;
    // The first day counts, so a start today already gives one day held. A start in the future
    // gives zero, not a negative number.
    Habit quit = makeHabit(QStringLiteral("Без сахара"), HabitKind::quit, today);
    Habit futureQuit = makeHabit(QStringLiteral("Без сахара"), HabitKind::quit, today.plus(3));
    Habit quitGoalZero = quit;
    // A goal of zero days is still a goal: its row appears, whereas a habit with no length has
    // none.
    quitGoalZero.lengthDays = 0;

    HabitLog deletedRelapse = makeLog(quit, today, 0, true);
    // A deleted log counts as absent, so this relapse does not end the run.
    deletedRelapse.deleted = true;
    struct Case {
        const char* name;
        Habit habit;
        HabitPlan::Logs logs;
        std::vector<std::pair<const char*, const char*>> rows;
    };
    const Case cases[] = {
        {"no logs", plain, {}, {{"Серия", "0 дн."}, {"Всего выполнено", "0 дн."}}},
        {"today partly, yesterday done",
         thrice,
         logsOf({makeLog(thrice, today, 2), makeLog(thrice, today.plus(-1), 3)}),
         {{"Серия", "1 дн."}, {"Всего выполнено", "1 дн."}}},
        // Days not due neither add to nor break the streak; a done log on such a day still counts in total.
        {"mondays",
         mondays,
         logsOf({makeLog(mondays, LocalDate{2026, 3, 2}, 1), makeLog(mondays, LocalDate{2026, 2, 23}, 1),
                 makeLog(mondays, LocalDate{2026, 3, 4}, 1)}),
         {{"Серия", "2 дн."}, {"Всего выполнено", "3 дн."}}},
        {"challenge ended",
         challenge,
         {},
         {{"Серия", "0 дн."}, {"Марафон", "день 30 из 30"}, {"Всего выполнено", "0 дн."}}},
        {"challenge tomorrow",
         tomorrowChallenge,
         {},
         {{"Серия", "0 дн."}, {"Марафон", "день 1 из 30"}, {"Всего выполнено", "0 дн."}}},
        {"challenge without length", openChallenge, {}, {{"Серия", "0 дн."}, {"Всего выполнено", "0 дн."}}},
        {"programme never shows the challenge day",
         programmeWithLength,
         {},
         {{"Серия", "0 дн."}, {"Всего выполнено", "0 дн."}}},
        {"archived",
         archived,
         logsOf({makeLog(archived, today, 1), makeLog(archived, today.plus(-1), 1)}),
         {{"Серия", "0 дн."}, {"Всего выполнено", "2 дн."}}},
        {"quit from today", quit, {}, {{"Держусь", "1 дн."}}},
        {"quit in the future", futureQuit, {}, {{"Держусь", "0 дн."}}},
        {"quit relapse today", quit, logsOf({makeLog(quit, today, 0, true)}), {{"Держусь", "0 дн."}}},
        {"quit deleted relapse", quit, logsOf({deletedRelapse}), {{"Держусь", "1 дн."}}},
        {"quit goal zero", quitGoalZero, {}, {{"Держусь", "1 дн."}, {"Цель", "0 дн."}}},
    };
    for (const Case& c : cases) {
        std::vector<HabitStatRow> expected;
        // The table holds plain UTF-8 literals to stay readable, and they become QStrings only
        // here.
        for (const auto& [label, value] : c.rows)
            expected.push_back({QString::fromUtf8(label), QString::fromUtf8(value)});
        EXPECT_EQ(HabitStatistics::rows(c.habit, c.logs, today), expected) << c.name;
    }
    // A programme done only by ticking all its tasks (count 0): no streak, not counted.
    Habit programme = makeHabit(QStringLiteral("П"), HabitKind::program, today.plus(-5));
    const HabitTask task = makeTask(programme, QStringLiteral("t"));
    const auto logs = logsOf({makeLog(programme, today, 0, false, task.id.string()),
                              makeLog(programme, today.plus(-1), 0, false, task.id.string())});
    // doneDays() is given the habit and its logs but not the tasks, so it cannot tell that the
    // ticked ones are all there are. It goes by the count, which is zero on both days.
    EXPECT_EQ(HabitStatistics::doneDays(programme, logs), 0);
    // The language switch changes the values.
    choose(AppLanguage::en);
    // The same habit as in the first table row. Labels and values are put together on each call,
    // so the new language applies at once.
    EXPECT_EQ(HabitStatistics::rows(plain, {}, today).front(),
              (HabitStatRow{QStringLiteral("Streak"), QStringLiteral("0 days")}));
}

// Reduces the cells to their fills, so that a whole grid can be compared with one vector in the
// table.
std::vector<Fill> fills(const std::array<HabitHistoryGrid::Cell, 35>& cells) {
    std::vector<Fill> out;
    for (const auto& c : cells) out.push_back(c.fill);
    return out;
}

TEST_F(HabitFigures, GridCellsByTable) {
    auto repeated = [](Fill fill, int n) { return std::vector<Fill>(n, fill); };
    auto concat = [](std::vector<std::vector<Fill>> parts) {
        std::vector<Fill> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    Habit startsToday = makeHabit(QStringLiteral("a"), HabitKind::habit, today);
    Habit mondays = makeHabit(QStringLiteral("b"), HabitKind::habit, today.plus(-100));
    mondays.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");
    // Ten days ago up to today makes 11 cells, which leaves 24 of the 35 before the start.
    Habit quit = makeHabit(QStringLiteral("c"), HabitKind::quit, today.plus(-10));
    Habit archivedQuit = quit;
    archivedQuit.archived = true;
    Habit programme = makeHabit(QStringLiteral("d"), HabitKind::program, today.plus(-100));
    const HabitTask t1 = makeTask(programme, QStringLiteral("1")), t2 = makeTask(programme, QStringLiteral("2")),
                    t3 = makeTask(programme, QStringLiteral("3"));
    const std::vector<HabitTask> tasks{t1, t2, t3};
    // Two of the three ids leave the day open and all three fill it, so a partly ticked programme
    // day looks like an untouched one.
    const QString two = HabitActions::tasksDoneText({t1.id, t2.id});
    const QString three = HabitActions::tasksDoneText({t1.id, t2.id, t3.id});

    // Mondays in the five weeks: the first cell is today − 34 = Saturday 31 January; Mondays are at 2, 9, ...
    std::vector<Fill> mondayFills = repeated(Fill::notDue, 35);
    // Counting from 31 January, index 2 is Monday 2 February, and steps of seven reach 9, 16, 23
    // and 30.
    for (int i = 2; i < 35; i += 7) mondayFills[i] = Fill::dueOpen;
    mondayFills[30] = Fill::done;  // Monday 2 March logged

    struct Case {
        const char* name;
        Habit habit;
        HabitPlan::Logs logs;
        std::vector<Fill> expected;
        // Kept apart from the fills because the two can differ: a programme day with all tasks
        // ticked is filled, yet has a count of zero and is not read out.
        int64_t readOut;
    };
    // The cell for a day n days ago has index 34 - n. The relapse three days ago is thus at 31,
    // after 24 cells before the start and 7 days held, with 3 held days following; 10 of the 11
    // remain.
    const Case cases[] = {
        {"starts today, open", startsToday, {}, concat({repeated(Fill::notDue, 34), {Fill::dueOpen}}), 0},
        {"starts today, done", startsToday, logsOf({makeLog(startsToday, today, 1)}),
         concat({repeated(Fill::notDue, 34), {Fill::done}}), 1},
        {"mondays", mondays, logsOf({makeLog(mondays, LocalDate{2026, 3, 2}, 1)}), mondayFills, 1},
        {"quit without logs", quit, {}, concat({repeated(Fill::notDue, 24), repeated(Fill::doneQuit, 11)}), 11},
        {"quit with a relapse", quit, logsOf({makeLog(quit, today.plus(-3), 0, true)}),
         concat(
             {repeated(Fill::notDue, 24), repeated(Fill::doneQuit, 7), {Fill::dueOpen}, repeated(Fill::doneQuit, 3)}),
         10},
        {"archived quit", archivedQuit, logsOf({makeLog(archivedQuit, today.plus(-3), 0, true)}),
         repeated(Fill::notDue, 35), 0},
        {"programme, two of three tasks", programme, logsOf({makeLog(programme, today, 0, false, two)}),
         concat({repeated(Fill::dueOpen, 35)}), 0},
        {"programme, all tasks: filled, not read out", programme, logsOf({makeLog(programme, today, 0, false, three)}),
         concat({repeated(Fill::dueOpen, 34), {Fill::done}}), 0},
    };
    for (const Case& c : cases) {
        // Tasks are passed for the programme alone, as the other habits have none.
        const auto cells = HabitHistoryGrid::cells(
            c.habit, c.logs, today, {}, c.habit.kind == HabitKind::program ? tasks : std::vector<HabitTask>{});
        EXPECT_EQ(fills(cells), c.expected) << c.name;
        EXPECT_EQ(cells.front().day, today.plus(-34)) << c.name;
        EXPECT_EQ(cells.back().day, today) << c.name;
        EXPECT_TRUE(cells.back().today) << c.name;
        // Together with the check on the last cell this shows that no other cell is marked as
        // today.
        EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return cell.today; }), 1) << c.name;
        EXPECT_EQ(HabitHistoryGrid::doneCount(c.habit, c.logs, today), c.readOut) << c.name;
    }
    // The relapse cross, whether the day is due or not.
    const auto crossed =
        HabitHistoryGrid::cells(archivedQuit, logsOf({makeLog(archivedQuit, today.plus(-3), 0, true)}), today, {}, {});
    // Three days ago is index 34 - 3 = 31. Archiving leaves the cell not due, but the cross is
    // carried by a separate flag and remains.
    EXPECT_TRUE(crossed[31].relapse);
    EXPECT_EQ(std::count_if(crossed.begin(), crossed.end(), [](const auto& cell) { return cell.relapse; }), 1);

    EXPECT_EQ(HabitHistoryGrid::accessibleLabel(quit, {}, today), QStringLiteral("Выполнено за 5 недель: 11 дн."));
    choose(AppLanguage::en);
    // One day, so that the English singular is covered as well.
    EXPECT_EQ(HabitHistoryGrid::accessibleLabel(startsToday, logsOf({makeLog(startsToday, today, 1)}), today),
              QStringLiteral("Done in 5 weeks: 1 day"));
}

// The grid fills the width it is given (seven columns 5 apart, never narrower than 10); its cells are square up
// to 36 high and wider than high beyond, under the line of weekday names.
TEST(HabitGridGeometry, TheGridFillsItsWidthUnderItsWeekdayLine) {
    struct Case {
        double width;
        double header;
        double cell;
        double cellHeight;
        double gridWidth;
    };
    // Six gaps of 5 take 30 of the width and seven columns share the rest: 170 gives 140 / 7 = 20.
    // At 60 a column would get about 4, so the minimum of 10 applies and the grid becomes 100
    // wide, more than it was given. At 905 the cells are 125 wide, while their height stops at 36.
    const Case cases[] = {{100, 0, 10, 10, 100},
                          {60, 0, 10, 10, 100},
                          {240, 0, 30, 30, 240},
                          {170, 14, 20, 20, 170},
                          {905, 14, 125, 36, 905}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto g = HabitHistoryGrid::geometry(c.width, c.header);
        // The weekday line brings a gap of 5 below it. Without that line the gap goes too, and the
        // cells start at 0.
        const double top = c.header > 0 ? c.header + 5 : 0;
        EXPECT_DOUBLE_EQ(g.cell, c.cell);
        EXPECT_DOUBLE_EQ(g.cellHeight, c.cellHeight);
        EXPECT_DOUBLE_EQ(g.width, c.gridWidth);
        // Five rows have four gaps of 5, which are the 20. For the width of 170 this is 19 + 100 +
        // 20 = 139.
        EXPECT_DOUBLE_EQ(g.height, top + 5 * c.cellHeight + 20);
        // Row by row under the weekday line, today in the bottom right corner.
        EXPECT_EQ(g.rects[0].topLeft(), QPointF(0, top));
        EXPECT_EQ(g.rects[6].right(), c.gridWidth);
        EXPECT_EQ(g.rects[34].bottomRight(), QPointF(c.gridWidth, g.height));
        // Index 7 is the first cell of the second row, one cell and one gap further down.
        EXPECT_EQ(g.rects[7].top(), top + c.cellHeight + 5);
        // Each weekday name has to start where its column does. Without a weekday line the header
        // rectangles still exist, with a height of zero.
        for (int column = 0; column < 7; ++column) {
            EXPECT_DOUBLE_EQ(g.headers[column].left(), g.rects[column].left());
            EXPECT_DOUBLE_EQ(g.headers[column].height(), c.header);
        }
    }
}

}  // namespace
}  // namespace tavlin
