/*
 * Checks the day arithmetic behind habits: whether a day is due or done, how long a streak or a
 * quit lasts, which challenge day, stage and tasks apply, and how reminder times are read and
 * written. Small builders make habits, logs, stages and tasks around literal dates, and the
 * current day is passed in as an argument. Many tests feed a table of cases to one static
 * HabitPlan call and print the case when it fails. One long-range test instead compares the streak
 * with a plain day-by-day walk built on isDue and isDone.
 */
#include <gtest/gtest.h>

#include "scheduling/habit_plan.h"
#include "scheduling/items.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

LocalDate d(int64_t y, int64_t m, int64_t day) {
    return LocalDate{y, m, day};
}

// All habits built here share one id, so logs made for one habit also match another, as when the
// streak test reuses fiveDays. Fields not set here keep their defaults, and tests change them
// afterwards on the returned value.
Habit habit(HabitKind kind, LocalDate start, std::optional<QString> rrule = std::nullopt,
            std::optional<int64_t> lengthDays = std::nullopt) {
    Habit h;
    h.id = fixedId(100);
    h.kind = kind;
    h.startDate = start;
    h.rrule = std::move(rrule);
    h.lengthDays = lengthDays;
    return h;
}

// tasksDone holds the ticked task ids as comma-separated text; left empty, only count and relapse
// can decide the day.
HabitLog logOf(const Habit& h, LocalDate day, int64_t count, bool relapse = false, QString tasksDone = {}) {
    return HabitLog(h.id, day, count, relapse, tasksDone, {}, utcInstant(2025, 1, 1), false);
}

// Each log is filed under its own date, so a list should name a date only once.
HabitPlan::Logs logs(std::initializer_list<HabitLog> list) {
    HabitPlan::Logs out;
    for (const auto& l : list) out.emplace(l.date, l);
    return out;
}

TEST(HabitPlan, IsDueAndLastDay) {
    const Habit plain = habit(HabitKind::habit, d(2025, 3, 10));
    Habit archived = plain;
    archived.archived = true;
    Habit deleted = plain;
    deleted.deleted = true;
    // The start counts as day one, so 30 days from March 10 end on March 10 + 29 = April 8, and
    // April 9 is the first day outside.
    const Habit challenge = habit(HabitKind::challenge, d(2025, 3, 10), std::nullopt, 30);
    const Habit program = habit(HabitKind::program, d(2025, 3, 10), std::nullopt, 30);
    const Habit broken = habit(HabitKind::habit, d(2025, 3, 10), QString("FREQ=SOMETIMES"));
    const Habit weekdays = habit(HabitKind::habit, d(2025, 3, 10), QString("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"));
    // This rule yields March 10, 12 and 14. The 13th falls between dates, and the 16th would be a
    // fourth date, which COUNT=3 rules out.
    const Habit everyOther = habit(HabitKind::habit, d(2025, 3, 10), QString("FREQ=DAILY;INTERVAL=2;COUNT=3"));
    struct Case {
        const char* what;
        Habit habit;
        LocalDate day;
        bool due;
    };
    const Case cases[] = {
        {"before the start", plain, d(2025, 3, 9), false},
        {"on the start", plain, d(2025, 3, 10), true},
        {"years later", plain, d(2030, 1, 1), true},
        {"archived", archived, d(2025, 3, 12), false},
        {"deleted", deleted, d(2025, 3, 12), false},
        {"challenge, last day", challenge, d(2025, 4, 8), true},
        {"challenge, after it", challenge, d(2025, 4, 9), false},
        {"programme is not ended by its length", program, d(2025, 4, 9), true},
        {"unreadable rule: every day", broken, d(2025, 3, 15), true},
        {"weekday rule on a Saturday", weekdays, d(2025, 3, 15), false},
        {"weekday rule on a Monday", weekdays, d(2025, 3, 17), true},
        {"every other day, third date", everyOther, d(2025, 3, 14), true},
        {"every other day, off day", everyOther, d(2025, 3, 13), false},
        {"every other day, past its count", everyOther, d(2025, 3, 16), false},
    };
    for (const auto& c : cases) EXPECT_EQ(HabitPlan::isDue(c.habit, c.day), c.due) << c.what;
    EXPECT_EQ(HabitPlan::lastDay(challenge), d(2025, 4, 8));
    // A length ends a challenge but not a programme, and a habit without a length has no last day
    // either.
    EXPECT_FALSE(HabitPlan::lastDay(program));
    EXPECT_FALSE(HabitPlan::lastDay(plain));
    // A synced length near the 64-bit limit is held, not overflowed.
    EXPECT_TRUE(HabitPlan::lastDay(
        habit(HabitKind::challenge, d(2025, 3, 10), std::nullopt, std::numeric_limits<int64_t>::max())));
    // The difference is signed, second date minus first: 1 - 10 = -9.
    EXPECT_EQ(HabitPlan::days(d(2025, 3, 10), d(2025, 3, 1)), -9);
}

TEST(HabitPlan, IsDone) {
    Habit three = habit(HabitKind::habit, d(2025, 3, 1));
    three.timesPerDay = 3;
    // Zero and negative targets behave as a target of one: a single count completes the day, while
    // a count of 0 does not.
    Habit zero = three;
    zero.timesPerDay = 0;
    Habit negative = three;
    negative.timesPerDay = -4;
    const Habit quit = habit(HabitKind::quit, d(2025, 3, 1));
    Habit program = habit(HabitKind::program, d(2025, 3, 1));
    program.timesPerDay = 2;
    std::vector<HabitTask> tasks(3);
    for (int i = 0; i < 3; ++i) {
        tasks[i].id = fixedId(200 + i);
        tasks[i].habitId = program.id;
    }
    // The ids are joined just as a log stores them. The second list leaves out task 201, so it can
    // never pass as all tasks ticked.
    const QString allThree = fixedId(200).string() + "," + fixedId(201).string() + "," + fixedId(202).string();
    const QString twoOfThree = fixedId(200).string() + "," + fixedId(202).string();
    const LocalDate day = d(2025, 3, 5);
    struct Case {
        const char* what;
        Habit habit;
        std::optional<HabitLog> log;
        std::vector<HabitTask> tasks;
        bool done;
    };
    // A programme day is done in either of two ways: all its tasks are ticked, or the count
    // reaches timesPerDay. With a target of 2, two ticks out of three fail at count 1 and pass at
    // count 2. A quit habit works the other way round: it is done unless the log records a
    // relapse, so a missing log means success.
    const Case cases[] = {
        {"count 2 of 3", three, logOf(three, day, 2), {}, false},
        {"count 3 of 3", three, logOf(three, day, 3), {}, true},
        {"no log", three, std::nullopt, {}, false},
        {"times per day 0: 1 is enough", zero, logOf(zero, day, 1), {}, true},
        {"times per day 0: 0 is not", zero, logOf(zero, day, 0), {}, false},
        {"negative times per day", negative, logOf(negative, day, 1), {}, true},
        {"quit without a log", quit, std::nullopt, {}, true},
        {"quit with a relapse", quit, logOf(quit, day, 0, true), {}, false},
        {"quit with a log, no relapse", quit, logOf(quit, day, 0), {}, true},
        {"programme, all tasks ticked", program, logOf(program, day, 0, false, allThree), tasks, true},
        {"programme, two of three, count short", program, logOf(program, day, 1, false, twoOfThree), tasks, false},
        {"programme, two of three, count reached", program, logOf(program, day, 2, false, twoOfThree), tasks, true},
        {"programme without tasks: the count", program, logOf(program, day, 2), {}, true},
        {"programme with tasks and no log", program, std::nullopt, tasks, false},
    };
    for (const auto& c : cases) EXPECT_EQ(HabitPlan::isDone(c.habit, c.log, c.tasks), c.done) << c.what;
}

TEST(HabitPlan, Streak) {
    const LocalDate today = d(2025, 3, 20);
    const Habit daily = habit(HabitKind::habit, d(2025, 3, 1));
    HabitPlan::Logs fiveDays;
    // Fills March 16 to 20, one log a day with today included.
    for (int i = 0; i < 5; ++i) fiveDays.emplace(today.plus(-i), logOf(daily, today.plus(-i), 1));
    EXPECT_EQ(HabitPlan::streak(daily, fiveDays, today), 5);
    HabitPlan::Logs notToday = fiveDays;
    // A today that is not done yet does not break the streak; counting starts from yesterday and
    // gives the 19th back to the 16th, so 4.
    notToday.erase(today);
    EXPECT_EQ(HabitPlan::streak(daily, notToday, today), 4);
    HabitPlan::Logs gap = fiveDays;
    // Without the 18th only the 20th and 19th are joined; the logs on the far side of the gap do
    // not count.
    gap.erase(today.plus(-2));
    EXPECT_EQ(HabitPlan::streak(daily, gap, today), 2);
    // The start date bounds the walk: this habit begins on the 18th, so the logs of the 16th and
    // 17th add nothing and the result is 3.
    const Habit recent = habit(HabitKind::habit, today.plus(-2));
    EXPECT_EQ(HabitPlan::streak(recent, fiveDays, today), 3);
    EXPECT_EQ(HabitPlan::streak(habit(HabitKind::habit, today.plus(1)), fiveDays, today), 0);

    // Monday to Friday over a weekend: Friday 03-14 and Monday 03-17 form one streak.
    const Habit weekdays = habit(HabitKind::habit, d(2025, 3, 1), QString("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"));
    // The weekend is not due, so it neither extends nor breaks the streak. Wednesday the 12th is
    // due but has no log, which stops the count at 3.
    const auto weekLogs = logs(
        {logOf(weekdays, d(2025, 3, 13), 1), logOf(weekdays, d(2025, 3, 14), 1), logOf(weekdays, d(2025, 3, 17), 1)});
    EXPECT_EQ(HabitPlan::streak(weekdays, weekLogs, d(2025, 3, 17)), 3);

    // For a quit habit the streak is the number of days since the last relapse: 8 - 5 = 3, with no
    // log needed on the clean days.
    const Habit quit = habit(HabitKind::quit, d(2025, 3, 1));
    EXPECT_EQ(HabitPlan::streak(quit, logs({logOf(quit, d(2025, 3, 5), 0, true)}), d(2025, 3, 8)), 3);
}

// The streak's walk reads the rule once and lists due days a stretch at a time: over years and rules of every
// shape it counts exactly what a day-by-day walk over isDue counts.
TEST(HabitPlan, StreakOverYearsAgreesWithTheDayByDayRule) {
    const LocalDate today = d(2026, 3, 6);
    // The reference count: it starts at today if today is done, otherwise at yesterday, and steps
    // back one day at a time until a due day lacks a log or the start date is passed.
    auto walked = [&](const Habit& h, const HabitPlan::Logs& logs) {
        LocalDate day = HabitPlan::isDone(h, logs.count(today) ? std::optional(logs.at(today)) : std::nullopt, {})
                            ? today
                            : today.plus(-1);
        int64_t count = 0;
        for (; !(day < h.startDate); day = day.plus(-1)) {
            if (!HabitPlan::isDue(h, day)) continue;
            // Finding a log is enough here because the loop below stores only logs with a count of
            // 1; a log with a short count or a relapse would need isDone instead.
            if (!logs.count(day)) return count;
            ++count;
        }
        return count;
    };
    // The shapes differ in how far apart due days lie and whether they stop before today.
    // COUNT=2100 reaches its last date 2099 days after the start, 91 days before today, so the
    // walk must first cross a stretch with nothing due.
    const char* rules[] = {"FREQ=YEARLY;BYMONTH=1;BYMONTHDAY=15",
                           "FREQ=MONTHLY;BYMONTHDAY=31",
                           "FREQ=WEEKLY;BYDAY=TU",
                           "FREQ=DAILY;INTERVAL=3",
                           "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR",
                           "FREQ=DAILY;COUNT=2100",
                           "FREQ=DAILY;UNTIL=20251231",
                           "FREQ=MONTHLY;BYDAY=-1SU",
                           "not a rule"};
    for (const char* text : rules) {
        // The start lies 2190 days back, well before the earliest log, so the streak has to end at
        // a missing log and not at the start date.
        const Habit h = habit(HabitKind::habit, today.plus(-6 * 365), QString::fromLatin1(text));
        // Every due day done back to two and a half years ago: the walk crosses several stretches.
        HabitPlan::Logs logs;
        for (LocalDate day = today; !(day < today.plus(-900)); day = day.plus(-1))
            if (HabitPlan::isDue(h, day)) logs.emplace(day, logOf(h, day, 1));
        EXPECT_EQ(HabitPlan::streak(h, logs, today), walked(h, logs)) << text;
        // Guards against empty agreement, where both counts would be 0 and the comparison would
        // prove nothing. The yearly rule still has three logged dates, January 15 of 2024, 2025
        // and 2026.
        EXPECT_GT(walked(h, logs), 0) << text;
    }
}

TEST(HabitPlan, QuitDays) {
    const Habit quit = habit(HabitKind::quit, d(2025, 3, 1));
    const LocalDate today = d(2025, 3, 8);
    // If this deleted log were counted, the result would be 8 - 7 = 1 instead of 8.
    HabitLog deletedRelapse = logOf(quit, d(2025, 3, 7), 0, true);
    deletedRelapse.deleted = true;
    struct Case {
        const char* what;
        HabitPlan::Logs logs;
        int64_t expected;
    };
    // After a relapse the count is today minus the relapse day, so 8 - 5 = 3. With no relapse up
    // to today the start day itself counts, so March 1 to 8 gives 8.
    const Case cases[] = {
        {"relapse on the 5th", logs({logOf(quit, d(2025, 3, 5), 0, true)}), 3},
        {"relapse today", logs({logOf(quit, today, 0, true)}), 0},
        {"relapse only after today", logs({logOf(quit, d(2025, 3, 9), 0, true)}), 8},
        {"deleted relapse", logs({deletedRelapse}), 8},
        {"the latest relapse counts", logs({logOf(quit, d(2025, 3, 2), 0, true), logOf(quit, d(2025, 3, 6), 0, true)}),
         2},
        {"no relapse", {}, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(HabitPlan::quitDays(quit, c.logs, today), c.expected) << c.what;
    // A quit that starts after today gives 0, not a negative number.
    EXPECT_EQ(HabitPlan::quitDays(habit(HabitKind::quit, d(2025, 3, 10)), {}, today), 0);
}

TEST(HabitPlan, ChallengeDay) {
    const LocalDate start = d(2025, 3, 10);
    const Habit challenge = habit(HabitKind::challenge, start, std::nullopt, 30);
    struct Case {
        const char* what;
        Habit habit;
        LocalDate today;
        std::optional<DayCounter> expected;
    };
    // The day number is today minus start plus one, held between 1 and the length: 11 days in is
    // day 12, while 40 days in would be 41 and stays at 30. Only challenge and quit habits with a
    // positive length have a counter.
    const Case cases[] = {
        {"two days before", challenge, start.plus(-2), DayCounter{1, 30}},
        {"on the start", challenge, start, DayCounter{1, 30}},
        {"day 12", challenge, start.plus(11), DayCounter{12, 30}},
        {"40 days after", challenge, start.plus(40), DayCounter{30, 30}},
        {"plain habit", habit(HabitKind::habit, start, std::nullopt, 30), start, std::nullopt},
        {"programme", habit(HabitKind::program, start, std::nullopt, 30), start, std::nullopt},
        {"quit with a length", habit(HabitKind::quit, start, std::nullopt, 90), start.plus(4), DayCounter{5, 90}},
        {"no length", habit(HabitKind::challenge, start), start, std::nullopt},
        {"length 0", habit(HabitKind::challenge, start, std::nullopt, 0), start, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HabitPlan::challengeDay(c.habit, c.today), c.expected) << c.what;
}

class Programme : public ::testing::Test {
protected:
    Habit program = habit(HabitKind::program, d(2025, 3, 1));
    // An absent days value makes a stage endless, and sort, not the position in the list, sets its
    // place.
    HabitStage stageOf(int n, std::optional<int64_t> days, int64_t sort) {
        HabitStage s;
        s.id = fixedId(n);
        s.habitId = program.id;
        s.days = days;
        s.sort = sort;
        return s;
    }
    HabitTask taskOf(int n, std::optional<EntityID> stage, std::optional<LocalDate> date, int64_t sort = 0) {
        HabitTask t;
        t.id = fixedId(n);
        t.habitId = program.id;
        t.stageId = stage;
        t.date = date;
        t.sort = sort;
        return t;
    }
};

TEST_F(Programme, Stages) {
    // The stages are listed out of order on purpose of the sort: they run March 1 to 7, 8 to 21
    // and 22 to 28. The last one keeps counting past its length, so March 29 is its day 8.
    const std::vector<HabitStage> stages = {stageOf(3, 7, 3), stageOf(1, 7, 1), stageOf(2, 14, 2)};
    struct Case {
        LocalDate day;
        std::optional<std::pair<int, int64_t>> expected;  // stage number, day within
    };
    const Case cases[] = {
        {d(2025, 2, 28), std::nullopt}, {d(2025, 3, 1), {{1, 1}}},  {d(2025, 3, 7), {{1, 7}}},
        {d(2025, 3, 8), {{2, 1}}},      {d(2025, 3, 28), {{3, 7}}}, {d(2025, 3, 29), {{3, 8}}},
        {d(2025, 4, 4), {{3, 14}}},
    };
    for (const auto& c : cases) {
        const auto got = HabitPlan::stage(c.day, program, stages);
        // Ends the test on a mismatch, because the checks below read c.expected whenever a stage
        // was returned.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.day.toString().toStdString();
        if (got) {
            EXPECT_EQ(got->stage.id, fixedId(c.expected->first)) << c.day.toString().toStdString();
            EXPECT_EQ(got->day, c.expected->second) << c.day.toString().toStdString();
        }
    }
    // An endless stage in the middle holds every day from its start on.
    const std::vector<HabitStage> endless = {stageOf(1, 7, 1), stageOf(2, std::nullopt, 2), stageOf(3, 7, 3)};
    EXPECT_EQ(HabitPlan::stage(d(2026, 1, 1), program, endless)->stage.id, fixedId(2));
    // Equal sort: by identifier text; deleted stages are left out; none left: absent.
    HabitStage gone = stageOf(1, 7, 0);
    gone.deleted = true;
    // The deleted stage has the lowest id of the three, so it would win the tie if it were
    // considered.
    EXPECT_EQ(HabitPlan::stage(d(2025, 3, 1), program, {stageOf(5, 7, 0), stageOf(4, 7, 0), gone})->stage.id,
              fixedId(4));
    EXPECT_FALSE(HabitPlan::stage(d(2025, 3, 1), program, {gone}));
}

TEST_F(Programme, Tasks) {
    // The first stage covers March 1 to 7, the second March 8 to 14.
    const HabitStage first = stageOf(1, 7, 1), second = stageOf(2, 7, 2);
    const std::vector<HabitStage> stages = {first, second};
    // This task and the next have neither stage nor date, so they would appear in each list below
    // if the deleted flag or the habit id were ignored.
    HabitTask deleted = taskOf(15, std::nullopt, std::nullopt);
    deleted.deleted = true;
    HabitTask otherHabit = taskOf(16, std::nullopt, std::nullopt);
    otherHabit.habitId = fixedId(999);
    const std::vector<HabitTask> tasks = {
        taskOf(10, first.id, std::nullopt, 2),
        taskOf(11, second.id, std::nullopt, 1),
        taskOf(12, std::nullopt, std::nullopt, 3),
        taskOf(13, std::nullopt, d(2025, 3, 2), 0),
        taskOf(14, second.id, d(2025, 3, 3), 1),
        deleted,
        otherHabit,
    };
    const auto idsOf = [](const std::vector<HabitTask>& list) {
        std::vector<EntityID> out;
        for (const auto& t : list) out.push_back(t.id);
        return out;
    };
    // The result follows sort and not the input order: 13 is dated that day (sort 0), 10 belongs
    // to the current stage (2), and 12 is always open (3).
    EXPECT_EQ(idsOf(HabitPlan::tasks(d(2025, 3, 2), program, stages, tasks)),
              (std::vector<EntityID>{fixedId(13), fixedId(10), fixedId(12)}));
    // A task with a stage and a date comes up on its date only.
    EXPECT_EQ(idsOf(HabitPlan::tasks(d(2025, 3, 3), program, stages, tasks)),
              (std::vector<EntityID>{fixedId(14), fixedId(10), fixedId(12)}));
    // The second stage is current on the 9th, yet task 14 stays out because its date was the 3rd.
    EXPECT_EQ(idsOf(HabitPlan::tasks(d(2025, 3, 9), program, stages, tasks)),
              (std::vector<EntityID>{fixedId(11), fixedId(12)}));
    // No current stage: only tasks without stage and date, plus those dated that day.
    EXPECT_EQ(idsOf(HabitPlan::tasks(d(2025, 2, 1), program, stages, tasks)), (std::vector<EntityID>{fixedId(12)}));
    EXPECT_EQ(idsOf(HabitPlan::tasks(d(2025, 3, 2), program, {}, tasks)),
              (std::vector<EntityID>{fixedId(13), fixedId(12)}));
}

TEST(HabitPlan, ReminderTimes) {
    const auto times = [](const char* text) {
        Habit h;
        h.remindAt = QString::fromUtf8(text);
        return HabitPlan::reminderTimes(h);
    };
    // Entries are trimmed, may lack leading zeros, and come back in time order.
    EXPECT_EQ(times("21:00, 7:5"), (std::vector<ClockTime>{ClockTime(7, 5), ClockTime(21, 0)}));
    // Each text must give an empty list: hours and minutes out of range, a sign that makes the
    // hour negative, too few or too many parts, non-digits, a number too large for 64 bits, and a
    // trailing line break.
    for (const char* bad : {"24:00", "12:60", "-1:30", "7", "7:30:00", "", "a:b", "99999999999999999999:00", "7:30\n"})
        EXPECT_TRUE(times(bad).empty()) << bad;
    EXPECT_EQ(times("7::30"), (std::vector<ClockTime>{ClockTime(7, 30)}));
    // Equal times are kept, so a caller that wants distinct reminders has to remove repeats
    // itself.
    EXPECT_EQ(times("08:00,08:00"), (std::vector<ClockTime>{ClockTime(8, 0), ClockTime(8, 0)}));
    // A tab and a no-break space around an entry are dropped, a plus sign is accepted, and empty
    // entries between commas are skipped.
    EXPECT_EQ(times("\t+9:05\u00a0,,"), (std::vector<ClockTime>{ClockTime(9, 5)}));
    // Writing sorts the times and pads them to two digits, so the text does not depend on the
    // order given.
    EXPECT_EQ(HabitPlan::remindAtString({ClockTime(21, 0), ClockTime(7, 5)}), "07:05,21:00");
    EXPECT_EQ(HabitPlan::remindAtString({}), "");
}

}  // namespace
