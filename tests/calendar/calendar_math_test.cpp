/*
 * Checks the calendar's date arithmetic on fixed days, without a window or a store. One part
 * covers lists: which occurrences belong to a day and in what order. The other covers positions
 * and dates: the start of a week, adding months, and turning an instant into hours down a day.
 * Most tests run a table of cases through one function, with the Berlin clock changes of 2026 as
 * the hard ones for hours.
 */
#include <gtest/gtest.h>

#include "calendar/calendar_math.h"
#include "scheduling/items.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The year is fixed to 2026, which the clock change tests rely on.
Instant b(int64_t mo, int64_t d, int64_t h, int64_t mi = 0, double s = 0) {
    return *berlin().instant(2026, mo, d, h, mi, s);
}

// Returns titles, not ids, in list order, so a failed comparison prints readable names.
std::vector<QString> ids(const std::vector<Occurrence>& list) {
    std::vector<QString> out;
    for (const auto& o : list) out.push_back(o.stored().title);
    return out;
}

// The item comes by value, so the title is set on a copy and the caller's item stays as it was.
Occurrence titled(Item item, const char* title) {
    item.title = QString::fromUtf8(title);
    return Occurrence(item);
}

TEST(CalendarMathAllDay, OrderAndFilter) {
    const LocalDate day{2026, 12, 7};
    Item late = makeItem(1, allDay(2026, 12, 7));
    late.sort = 2;
    Item earlyOld = makeItem(2, allDay(2026, 12, 7));
    earlyOld.sort = 1;
    earlyOld.createdAt = utcInstant(2024, 1, 1);
    Item earlyNewB = makeItem(4, allDay(2026, 12, 7));
    earlyNewB.sort = 1;
    // B has the larger number, 4 against 3, and also comes first in the input. Only the tie-break
    // by id can put A ahead of it.
    Item earlyNewA = makeItem(3, allDay(2026, 12, 7));
    earlyNewA.sort = 1;
    Item deleted = makeItem(5, allDay(2026, 12, 7));
    deleted.deleted = true;
    const Item timed = makeItem(6, at(b(12, 7, 9), "Europe/Berlin"));
    const Item otherDay = makeItem(7, allDay(2026, 12, 8));
    // The input is shuffled, so keeping its order would fail. Sort 1 goes before sort 2, which
    // puts late at the end; within sort 1 the item from 2024 leads. The deleted, the timed and the
    // other day's item must drop out.
    const std::vector<Occurrence> input{
        titled(late, "late"),   titled(earlyNewB, "newB"), titled(deleted, "deleted"),   titled(earlyOld, "old"),
        titled(timed, "timed"), titled(earlyNewA, "newA"), titled(otherDay, "other day")};
    // Equal sort: the older first; equal creation too: the smaller occurrence id first.
    EXPECT_EQ(ids(CalendarMath::allDay(input, day)), (std::vector<QString>{"old", "newA", "newB", "late"}));
}

TEST(CalendarMathItems, Membership) {
    const Calendar cal = berlin();
    const LocalDate day{2026, 12, 7};
    const LocalDate next{2026, 12, 8};
    // 23:00 plus 120 minutes ends at 01:00, so the task overlaps both days. Its done copy differs
    // in status alone, which shows that the status decides whether it reaches into the next day.
    Item longTask = makeItem(1, at(b(12, 7, 23), "Europe/Berlin"));
    longTask.durationMin = 120;
    Item longDone = longTask;
    longDone.status = ItemStatus::done;
    const Item reminder = makeItem(2, at(b(12, 7, 23), "Europe/Berlin"), {}, ItemKind::reminder);
    // Guards the boundary: a day includes its first instant but not the first instant of the day
    // after, otherwise midnight would be listed twice.
    const Item midnight = makeItem(3, at(b(12, 8, 0), "Europe/Berlin"), {}, ItemKind::note);
    const Item none = makeItem(4, ItemTiming::none());
    const Item whole = makeItem(5, allDay(2026, 12, 7));
    Item deleted = makeItem(6, at(b(12, 7, 10), "Europe/Berlin"));
    deleted.deleted = true;
    struct Case {
        const char* what;
        Item item;
        bool onDay;
        bool onNext;
    } cases[] = {
        {"open task 23:00 for 2 h reaches into the next day", longTask, true, true},
        {"the same task done stays on its own day", longDone, true, false},
        {"a reminder at 23:00 stays on its own day", reminder, true, false},
        {"an instant at the next day's start belongs to it alone", midnight, false, true},
        {"no timing belongs nowhere", none, false, false},
        {"all-day on its date only", whole, true, false},
        {"deleted belongs nowhere", deleted, false, false},
    };
    for (const Case& c : cases) {
        // With one occurrence in the list, a result of size 1 means it belongs to the day and size
        // 0 that it does not.
        const std::vector<Occurrence> one{Occurrence(c.item)};
        EXPECT_EQ(CalendarMath::items(one, day, cal).size() == 1, c.onDay) << c.what;
        EXPECT_EQ(CalendarMath::items(one, next, cal).size() == 1, c.onNext) << c.what;
    }
    // Input order is kept.
    const std::vector<Occurrence> several{Occurrence(whole), Occurrence(longTask), Occurrence(reminder)};
    // Here an all-day entry stands before the timed ones and the task before the reminder. The
    // whole vectors are compared, so sorting or dropping anything would show.
    EXPECT_EQ(CalendarMath::items(several, day, cal), several);
}

TEST(CalendarMathWeekStart, FirstWeekday) {
    // firstWeekday runs from 1 for Monday to 7 for Sunday. The start is the nearest such weekday
    // on or before the day, so it is at most six days back.
    struct Case {
        int firstWeekday;
        LocalDate day;
        LocalDate start;
    } cases[] = {
        {1, {2026, 12, 13}, {2026, 12, 7}},   // Monday first: a Sunday goes back six days
        {1, {2026, 12, 7}, {2026, 12, 7}},    // a Monday stays
        {1, {2026, 12, 3}, {2026, 11, 30}},   // across a month
        {7, {2026, 12, 13}, {2026, 12, 13}},  // Sunday first: a Sunday stays
        {7, {2026, 12, 12}, {2026, 12, 6}},   // a Saturday goes back six days
        {7, {2027, 1, 1}, {2026, 12, 27}},    // across a year
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalendarMath::weekStart(c.day, calendarIn("Europe/Berlin", c.firstWeekday)), c.start)
            << c.day.toString().toStdString() << " first weekday " << c.firstWeekday;
    }
}

TEST(CalendarMathAddingMonths, ShorterMonthsTakeTheirLastDay) {
    // The day of the month is kept where the target month has it, otherwise its last day is taken:
    // 31 January plus 1 gives 28 February in 2025 and 29 in 2024. Negative counts may cross years:
    // 13 months back from January 2026 is December 2024.
    struct Case {
        int64_t months;
        LocalDate from;
        LocalDate to;
    } cases[] = {
        {1, {2025, 1, 31}, {2025, 2, 28}},    {1, {2024, 1, 31}, {2024, 2, 29}},  {-1, {2025, 3, 31}, {2025, 2, 28}},
        {12, {2024, 2, 29}, {2025, 2, 28}},   {0, {2025, 5, 17}, {2025, 5, 17}},  {1, {2025, 12, 15}, {2026, 1, 15}},
        {-13, {2026, 1, 31}, {2024, 12, 31}}, {2, {2025, 12, 31}, {2026, 2, 28}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalendarMath::addingMonths(c.months, c.from), c.to)
            << c.from.toString().toStdString() << " + " << c.months;
    }
}

TEST(CalendarMathWallHours, ClockFace) {
    const Calendar cal = berlin();
    const LocalDate day{2026, 12, 7};
    EXPECT_EQ(CalendarMath::wallHours(b(12, 7, 0), day, cal), 0.0);
    // The next midnight reads 24 and not 0, so something that ends at midnight reaches the bottom
    // of the day.
    EXPECT_EQ(CalendarMath::wallHours(b(12, 8, 0), day, cal), 24.0);
    // 13 + 45/60 + 30/3600 is 13.758333. Counting the 0.7 seconds would add about 0.0002, well
    // beyond the tolerance.
    EXPECT_NEAR(CalendarMath::wallHours(b(12, 7, 13, 45, 30.7), day, cal), 13.758333, 1e-6);  // fractions dropped
    // Instants outside the day are held at its edges: the evening before gives 0 and the day after
    // gives 24.
    EXPECT_EQ(CalendarMath::wallHours(b(12, 6, 18), day, cal), 0.0);
    EXPECT_EQ(CalendarMath::wallHours(b(12, 9, 1), day, cal), 24.0);

    // Spring forward (29 March 2026 in Berlin): 03:30 reads 3.5 though 2.5 hours have passed.
    const LocalDate spring{2026, 3, 29};
    EXPECT_EQ(CalendarMath::wallHours(b(3, 29, 3, 30), spring, cal), 3.5);
    EXPECT_EQ(CalendarMath::wallHours(b(3, 29, 3, 30), spring, cal),
              CalendarMath::timelineHours(b(3, 29, 3, 30), spring, cal));
    // Fall back (25 October 2026): both passes of 02:30 read 2.5 on the clock face.
    const LocalDate autumn{2026, 10, 25};
    // 02:30 comes twice on this day, so the earlier pass is asked for by name. The second pass is
    // 3600 seconds later.
    const Instant firstPass = *cal.instant(2026, 10, 25, 2, 30, 0, SkippedTime::ShiftByGap, RepeatedTime::Earlier);
    EXPECT_EQ(CalendarMath::wallHours(firstPass, autumn, cal), 2.5);
    EXPECT_EQ(CalendarMath::wallHours(firstPass + 3600, autumn, cal), 2.5);
}

// On the 25-hour day the repeated hour is drawn at half speed: positions never go back and every stretch of
// time keeps a length; outside the repeated stretch they are the clock face.
TEST(CalendarMathTimelineHours, RepeatedHourKeepsOrder) {
    const Calendar cal = berlin();
    const LocalDate autumn{2026, 10, 25};
    // The repeated stretch starts at this instant and lasts two real hours, 02:00 to 03:00 twice,
    // drawn in the space of one. So 3600 seconds in gives 2.5 and 7200 gives 3.0. From there full
    // speed returns: 9000 gives 3.5.
    const Instant twoFirst = *cal.instant(2026, 10, 25, 2, 0, 0, SkippedTime::ShiftByGap, RepeatedTime::Earlier);
    struct Case {
        double after;  // seconds after the first 02:00
        double hours;
    } cases[] = {
        {-3600, 1.0}, {0, 2.0}, {1800, 2.25}, {3600, 2.5}, {5400, 2.75}, {7200, 3.0}, {9000, 3.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CalendarMath::timelineHours(twoFirst + c.after, autumn, cal), c.hours) << c.after;
    }
    // Starts below 0 so that the first reading, at midnight, already counts as a step forward.
    double last = -1;
    // Steps of five minutes through all 25 hours. The end is included: 25 * 3600 is a multiple of
    // 300, so the last sample is the next midnight and must read 24.
    for (double t = 0; t <= 25 * 3600; t += 300) {
        const double y = CalendarMath::timelineHours(autumn.startOfDay(cal) + t, autumn, cal);
        EXPECT_GT(y, last) << t;
        last = y;
    }
    EXPECT_EQ(last, 24.0);
    // Moscow keeps no daylight saving: its days are plain.
    EXPECT_EQ(CalendarMath::timelineHours(*moscow().instant(2026, 10, 25, 2, 30), autumn, moscow()), 2.5);
}

TEST(CalendarMathLabelDate, HourOfTheFifteenthOfJanuary) {
    const Calendar cal = berlin();
    // On that January day Berlin has no clock change, so the hours 0 to 23 each exist exactly once
    // and a label cannot skip or repeat one.
    EXPECT_EQ(CalendarMath::labelDate(0, cal), *cal.instant(2001, 1, 15, 0));
    EXPECT_EQ(CalendarMath::labelDate(23, cal), *cal.instant(2001, 1, 15, 23));
    // Reads the hour back through the calendar, which confirms that the label shows 23 in the
    // calendar's own zone.
    EXPECT_EQ(cal.components(CalendarMath::labelDate(23, cal)).hour, 23);
}

}  // namespace
