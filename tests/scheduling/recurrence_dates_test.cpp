/*
 * Checks Recurrence::dates, which lists the dates of a rule inside a window, against a slow
 * reference and against dates written out by hand. For random rules, oracle walks the days from
 * the start and asks falls about each one; falls tests the interval and the filters, and leaves
 * the day within the month to pickedInMonth. The reference shares RRule and LocalDate with the
 * code it checks but calls nothing in Recurrence. The fixed cases then cover window edges, COUNT,
 * short months and the limit, and a last test uses years at both ends of int64_t.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "scheduling/random_rules.h"
#include "scheduling/recurrence.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

using F = RRule::Frequency;
using W = RRule::Weekday;

LocalDate datesDay(int64_t y, int64_t m, int64_t day) {
    return LocalDate{y, m, day};
}

// A text that does not parse is recorded as a failure without stopping the test, and a default
// rule stands in for it. ADD_FAILURE is used because the ASSERT macros return without a value and
// so need a void function.
RRule datesRule(const char* text) {
    auto rule = RRule::fromString(QString::fromUtf8(text));
    if (!rule) ADD_FAILURE() << "does not parse: " << text;
    return rule.value_or(RRule());
}

bool has(const std::vector<int64_t>& v, int64_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Whether the rule's filters pick a day of its month, decided from the definitions directly:
// the k-th weekday of a month is the one with (day - 1) / 7 == k - 1, the k-th from the end the
// one with (length - day) / 7 == k - 1.
bool pickedInMonth(const RRule& rule, const LocalDate& date, int64_t startDay) {
    const int64_t len = LocalDate::daysIn(date.year, date.month);
    const int weekday = static_cast<int>(date.weekday());
    // An absent filter lets every day through, so both flags begin as true. Entries of one list
    // are alternatives, while the two lists must both agree: BYDAY=FR;BYMONTHDAY=13 picks only a
    // 13th that is a Friday.
    bool monthDay = true, byDay = true;
    // Negative month days count back from the end: in a 31-day month -1 gives 31 + 1 - 1 = 31. In
    // a 30-day month -31 gives 0, which equals no day, so that month is left out.
    if (!rule.byMonthDay.empty())
        monthDay = std::any_of(rule.byMonthDay.begin(), rule.byMonthDay.end(),
                               [&](int64_t n) { return n > 0 ? n == date.day : len + 1 + n == date.day; });
    if (!rule.byDay.empty())
        byDay = std::any_of(rule.byDay.begin(), rule.byDay.end(), [&](const RRule::WeekdayNum& e) {
            if (static_cast<int>(e.weekday) != weekday) return false;
            if (!e.ordinal) return true;
            // For 5FR, 31 January 2025 gives (31 - 1) / 7 + 1 = 5 and matches. For -1FR, 28
            // February 2025 gives (28 - 28) / 7 + 1 = 1 from the end and matches too.
            if (*e.ordinal > 0) return (date.day - 1) / 7 + 1 == *e.ordinal;
            return (len - date.day) / 7 + 1 == -*e.ordinal;
        });
    // With neither filter the start's own day number must recur exactly. A start on the 31st
    // therefore skips shorter months and does not move to their last day.
    if (rule.byMonthDay.empty() && rule.byDay.empty()) return date.day == startDay;
    return monthDay && byDay;
}

// Whether the series of `rule` from `start` falls on `date`, ignoring COUNT, looking at no other day.
bool falls(const RRule& rule, const LocalDate& start, const LocalDate& date) {
    // Besides cutting off earlier dates, this keeps the day, week, month and year distances below
    // from being negative, so the remainders can be compared with zero.
    if (date < start) return false;
    const int64_t diff = date.dayNumber() - start.dayNumber();
    switch (rule.frequency) {
        case F::daily: {
            // The interval counts days from the start and the filters only remove some of them; a
            // filtered-out day does not shift the rhythm.
            if (diff % rule.interval != 0) return false;
            if (!rule.byMonth.empty() && !has(rule.byMonth, date.month)) return false;
            // Only the month days are handed on, because weekdays are tested separately below, by
            // weekday alone and without ordinals. The start day of 0 is not consulted, since the
            // month-day list is known not to be empty here.
            if (!rule.byMonthDay.empty() &&
                !pickedInMonth(RRule(F::daily, 1, {}, rule.byMonthDay, {}, {}, {}), date, 0))
                return false;
            if (rule.byDay.empty()) return true;
            return std::any_of(rule.byDay.begin(), rule.byDay.end(),
                               [&](const RRule::WeekdayNum& e) { return e.weekday == date.weekday(); });
        }
        case F::weekly: {
            // Weeks begin on the week start; count whole weeks from the start's week.
            const auto weekBegin = [&](const LocalDate& x) {
                LocalDate b = x;
                while (b.weekday() != rule.weekStart) b = b.plus(-1);
                return b;
            };
            // Both ends are first days of weeks, so the difference divides exactly. From Tuesday
            // 2025-01-07 with weeks from Sunday, the start's week begins on 01-05; Monday 01-13
            // lies in week 1 and is dropped at INTERVAL=2, while Monday 01-20 lies in week 2 and
            // stays.
            const int64_t weeks = (weekBegin(date).dayNumber() - weekBegin(start).dayNumber()) / 7;
            if (weeks % rule.interval != 0) return false;
            if (!rule.byMonth.empty() && !has(rule.byMonth, date.month)) return false;
            if (rule.byDay.empty()) return date.weekday() == start.weekday();
            return std::any_of(rule.byDay.begin(), rule.byDay.end(),
                               [&](const RRule::WeekdayNum& e) { return e.weekday == date.weekday(); });
        }
        case F::monthly: {
            // Calendar months are counted whatever the day: from 31 January to 1 March is 2.
            const int64_t months = (date.year - start.year) * 12 + date.month - start.month;
            if (months % rule.interval != 0) return false;
            if (!rule.byMonth.empty() && !has(rule.byMonth, date.month)) return false;
            return pickedInMonth(rule, date, start.day);
        }
        case F::yearly: {
            if ((date.year - start.year) % rule.interval != 0) return false;
            // The start's month applies only when no filter is given at all. BYDAY or BYMONTHDAY
            // without BYMONTH opens all twelve months, so FREQ=YEARLY;BYDAY=SU falls on every
            // Sunday of the year, and an ordinal counts within each month, not within the year.
            if (!rule.byMonth.empty()) {
                if (!has(rule.byMonth, date.month)) return false;
            } else if (rule.byDay.empty() && rule.byMonthDay.empty()) {
                if (date.month != start.month) return false;
            }
            return pickedInMonth(rule, date, start.day);
        }
    }
    return false;
}

// Walks every day from the start: COUNT from the start, then the window, then the limit.
std::vector<LocalDate> oracle(const RRule& rule, LocalDate start, LocalDate from, LocalDate through, int64_t limit) {
    std::vector<LocalDate> out;
    int64_t counted = 0;
    for (LocalDate day = start; !(through < day); day = day.plus(1)) {
        if (!falls(rule, start, day)) continue;
        // Tested before counting, so COUNT=3 lets three dates through and stops at the fourth.
        // Dates ahead of the window are counted as well, which is why the walk cannot begin at
        // `from`. An UNTIL end is not looked at here.
        if (rule.end.kind == RRule::End::Kind::count && counted >= rule.end.n) break;
        ++counted;
        if (!(day < from)) out.push_back(day);
        // The limit is tested after the date is added, so this walk needs a limit of at least 1;
        // the random test draws no smaller one.
        if (static_cast<int64_t>(out.size()) >= limit) break;
    }
    return out;
}

TEST(RecurrenceDates, AgreesWithADayByDayWalkOnRandomRules) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937_64 random(7);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    for (int i = 0; i < 4000; ++i) {
        RRule rule = randomRule(random, false);
        if (rule.interval > 6) rule.interval = pick(1, 6);  // keep many dates inside small windows
        if (pick(0, 2) == 0) rule.end = RRule::End::count(pick(1, 40));
        const LocalDate start = LocalDate{2020, 1, 1}.plus(pick(0, 2000));
        // The window may open up to 60 days before the start, and may close up to 3 days before it
        // opens, in which case both sides must give an empty list.
        const LocalDate from = start.plus(pick(-60, 1500));
        const LocalDate through = from.plus(pick(-3, 800));
        const int64_t limit = pick(0, 3) == 0 ? pick(1, 5) : std::numeric_limits<int64_t>::max();
        const auto got = Recurrence::dates(rule, start, from, through, limit);
        const auto want = oracle(rule, start, from, through, limit);
        ASSERT_EQ(got, want) << rule.string().toStdString() << " start " << start.toString().toStdString() << " window "
                             << from.toString().toStdString() << ".." << through.toString().toStdString() << " limit "
                             << limit;
    }
}

struct Case {
    const char* what;
    const char* rule;
    LocalDate start, from, through;
    int64_t limit;
    std::vector<LocalDate> expected;
};

TEST(RecurrenceDates, Cases) {
    const int64_t all = std::numeric_limits<int64_t>::max();
    // Some expectations need arithmetic. With BYMONTH=1 and COUNT=40, January 2025 uses 31 dates
    // and leaves 9 for January 2026. The last two rows pin a bound on walking a counted series:
    // from 2000-01-01 the date 99999 days on, the 100000th, is still found, but the following days
    // up to 100005 are not, although COUNT would allow them. For the same reason 2500 is out of
    // reach from 1900, while the row without COUNT gets there.
    const Case cases[] = {
        {"through before from",
         "FREQ=DAILY",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 5),
         datesDay(2025, 1, 4),
         all,
         {}},
        {"through before start",
         "FREQ=DAILY",
         datesDay(2025, 1, 10),
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 9),
         all,
         {}},
        {"weekly on Monday from a Wednesday",
         "FREQ=WEEKLY;BYDAY=MO;COUNT=1",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 31),
         all,
         {datesDay(2025, 1, 6)}},
        {"fortnightly Monday and Wednesday, week from Sunday, start Tuesday",
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=SU",
         datesDay(2025, 1, 7),
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 31),
         all,
         {datesDay(2025, 1, 8), datesDay(2025, 1, 20), datesDay(2025, 1, 22)}},
        {"count used up before the window",
         "FREQ=DAILY;COUNT=3",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 4),
         datesDay(2025, 1, 31),
         all,
         {}},
        {"count: the third week alone",
         "FREQ=WEEKLY;COUNT=5",
         datesDay(2025, 1, 6),
         datesDay(2025, 1, 20),
         datesDay(2025, 1, 26),
         all,
         {datesDay(2025, 1, 20)}},
        {"count counts only filtered dates",
         "FREQ=DAILY;BYMONTH=1;COUNT=40",
         datesDay(2025, 1, 1),
         datesDay(2025, 12, 1),
         datesDay(2026, 12, 31),
         all,
         {datesDay(2026, 1, 1), datesDay(2026, 1, 2), datesDay(2026, 1, 3), datesDay(2026, 1, 4), datesDay(2026, 1, 5),
          datesDay(2026, 1, 6), datesDay(2026, 1, 7), datesDay(2026, 1, 8), datesDay(2026, 1, 9)}},
        {"monthly from the 31st",
         "FREQ=MONTHLY",
         datesDay(2025, 1, 31),
         datesDay(2025, 1, 1),
         datesDay(2025, 8, 31),
         all,
         {datesDay(2025, 1, 31), datesDay(2025, 3, 31), datesDay(2025, 5, 31), datesDay(2025, 7, 31),
          datesDay(2025, 8, 31)}},
        {"yearly from 29 February",
         "FREQ=YEARLY",
         datesDay(2024, 2, 29),
         datesDay(2024, 1, 1),
         datesDay(2032, 12, 31),
         all,
         {datesDay(2024, 2, 29), datesDay(2028, 2, 29), datesDay(2032, 2, 29)}},
        {"last day of every month",
         "FREQ=MONTHLY;BYMONTHDAY=-1",
         datesDay(2024, 1, 1),
         datesDay(2024, 1, 1),
         datesDay(2024, 4, 30),
         all,
         {datesDay(2024, 1, 31), datesDay(2024, 2, 29), datesDay(2024, 3, 31), datesDay(2024, 4, 30)}},
        {"month day -31 in 30-day months",
         "FREQ=MONTHLY;BYMONTHDAY=-31",
         datesDay(2025, 4, 1),
         datesDay(2025, 4, 1),
         datesDay(2025, 7, 31),
         all,
         {datesDay(2025, 5, 1), datesDay(2025, 7, 1)}},
        {"fifth Friday",
         "FREQ=MONTHLY;BYDAY=5FR",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 1),
         datesDay(2025, 6, 30),
         all,
         {datesDay(2025, 1, 31), datesDay(2025, 5, 30)}},
        {"last Friday",
         "FREQ=MONTHLY;BYDAY=-1FR",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 1),
         datesDay(2025, 3, 31),
         all,
         {datesDay(2025, 1, 31), datesDay(2025, 2, 28), datesDay(2025, 3, 28)}},
        {"Friday the 13th",
         "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 1),
         datesDay(2026, 12, 31),
         all,
         {datesDay(2025, 6, 13), datesDay(2026, 2, 13), datesDay(2026, 3, 13), datesDay(2026, 11, 13)}},
        {"yearly in February and August",
         "FREQ=YEARLY;BYMONTH=2,8",
         datesDay(2025, 1, 10),
         datesDay(2025, 1, 1),
         datesDay(2026, 3, 1),
         all,
         {datesDay(2025, 2, 10), datesDay(2025, 8, 10), datesDay(2026, 2, 10)}},
        {"yearly weekdays in every month",
         "FREQ=YEARLY;BYDAY=SU",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 1),
         datesDay(2025, 2, 10),
         all,
         {datesDay(2025, 1, 5), datesDay(2025, 1, 12), datesDay(2025, 1, 19), datesDay(2025, 1, 26),
          datesDay(2025, 2, 2), datesDay(2025, 2, 9)}},
        {"limit 1",
         "FREQ=DAILY;INTERVAL=3",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 5),
         datesDay(2025, 1, 31),
         1,
         {datesDay(2025, 1, 7)}},
        {"a window of one day, hit",
         "FREQ=DAILY;INTERVAL=2",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 3),
         datesDay(2025, 1, 3),
         all,
         {datesDay(2025, 1, 3)}},
        {"a window of one day, miss",
         "FREQ=DAILY;INTERVAL=2",
         datesDay(2025, 1, 1),
         datesDay(2025, 1, 4),
         datesDay(2025, 1, 4),
         all,
         {}},
        {"no count: far windows are reached by division",
         "FREQ=DAILY",
         datesDay(1900, 1, 1),
         datesDay(2500, 1, 1),
         datesDay(2500, 1, 2),
         all,
         {datesDay(2500, 1, 1), datesDay(2500, 1, 2)}},
        {"count: walks from the start and stops at the bound",
         "FREQ=DAILY;COUNT=1000000",
         datesDay(1900, 1, 1),
         datesDay(2500, 1, 1),
         datesDay(2500, 1, 2),
         all,
         {}},
        {"count: just inside the bound",
         "FREQ=DAILY;COUNT=1000000",
         datesDay(2000, 1, 1),
         datesDay(2000, 1, 1).plus(99999),
         datesDay(2000, 1, 1).plus(100005),
         all,
         {datesDay(2000, 1, 1).plus(99999)}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's description names the one
    // that failed.
    for (const auto& c : cases)
        EXPECT_EQ(Recurrence::dates(datesRule(c.rule), c.start, c.from, c.through, c.limit), c.expected) << c.what;
}

TEST(RecurrenceDates, AbsurdDatesGiveNothingInsteadOfOverflowing) {
    const RRule daily = datesRule("FREQ=DAILY");
    // The start is an ordinary date and the limit is only 10, yet the whole result is expected to
    // be empty once one bound is out of range.
    const LocalDate huge{std::numeric_limits<int64_t>::max(), 12, 31};
    EXPECT_TRUE(Recurrence::dates(daily, datesDay(2025, 1, 1), datesDay(2025, 1, 1), huge, 10).empty());
    const LocalDate tiny{std::numeric_limits<int64_t>::min(), 1, 1};
    EXPECT_TRUE(Recurrence::dates(daily, tiny, tiny, datesDay(2025, 1, 1), 10).empty());
    // Both days of this window match the rule, so only the limit of 0 empties the result.
    EXPECT_TRUE(Recurrence::dates(daily, datesDay(2025, 1, 1), datesDay(2025, 1, 1), datesDay(2025, 1, 2), 0).empty());
}

}  // namespace
