/*
 * Checks how entries get a new time: as suggestions for one entry, as the result of dragging it,
 * or as a plan that clears a whole day off. Each way ends in a Reschedule value that names the
 * item, optionally one occurrence of it, and the new timing and duration. Entries that take time
 * are placed in free windows around busy ones, while all-day entries go to days not marked off.
 * The current time is passed in as an argument, so the expected values are fixed, and they are
 * read in Berlin's calendar.
 */
#include <gtest/gtest.h>

#include "scheduling/drag_move.h"
#include "scheduling/items.h"
#include "scheduling/rescheduler.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

using Label = RescheduleSuggestion::Label;

// Berlin in January 2025.
Instant rescheduleAt(int64_t day, int64_t h, int64_t mi = 0, double s = 0) {
    return wall("Europe/Berlin", 2025, 1, day, h, mi) + s;
}
LocalDate jan(int64_t day) {
    return LocalDate{2025, 1, day};
}
ItemTiming berlinAt(Instant t) {
    return ItemTiming::at(t, "Europe/Berlin");
}

// The zone defaults to Moscow while the planners get Berlin's calendar. Results expected through
// berlinAt therefore show that a new timing takes the calendar's zone, not the entry's.
Item timedItem(int n, Instant start, ItemKind kind, std::optional<int64_t> minutes,
               const char* zone = "Europe/Moscow") {
    Item item = makeItem(n, ItemTiming::at(start, zone), std::nullopt, kind);
    item.durationMin = minutes;
    return item;
}

TEST(Rescheduler, NextDays) {
    const Calendar cal = berlin();
    EXPECT_TRUE(Rescheduler::nextDays(jan(6), 0, {}, cal).empty());
    EXPECT_EQ(Rescheduler::nextDays(jan(6), 3, {}, cal), (std::vector<LocalDate>{jan(6), jan(7), jan(8)}));
    // Days off are stepped over and do not use up the count: with 01-06 and 01-08 off, two days
    // are still found, 01-07 and 01-09.
    EXPECT_EQ(Rescheduler::nextDays(jan(6), 2, {jan(6), jan(8)}, cal), (std::vector<LocalDate>{jan(7), jan(9)}));
    std::set<LocalDate> off;
    // Marks 01-06 to 01-27. A request for one day gives up after these 22 days instead of
    // searching on.
    for (int i = 0; i < 22; ++i) off.insert(jan(6).plus(i));
    EXPECT_TRUE(Rescheduler::nextDays(jan(6), 1, off, cal).empty());
    EXPECT_TRUE(Rescheduler::nextDays(jan(6), -5, {}, cal).empty());
}

TEST(Rescheduler, AllDaySuggestionsAreTheNextTwoDaysNotOff) {
    const Calendar cal = berlin();
    const Item item = makeItem(1, allDay(2025, 1, 6));
    // Three suggestions are asked for, but an all-day entry gets two at most. The search begins
    // tomorrow, so 01-06 itself is not offered.
    const auto free = Rescheduler::suggestions(item, {}, {}, rescheduleAt(6, 10), cal, 3);
    EXPECT_EQ(free, (std::vector<RescheduleSuggestion>{{Label::day, allDay(2025, 1, 7), std::nullopt},
                                                       {Label::day, allDay(2025, 1, 8), std::nullopt}}));
    const auto skipping = Rescheduler::suggestions(item, {}, {jan(7)}, rescheduleAt(6, 10), cal, 3);
    EXPECT_EQ(skipping[0].timing, allDay(2025, 1, 8));
    std::set<LocalDate> off;
    // The 22 days from 01-07 to 01-28 are off, yet one suggestion remains. Looking for two days
    // reaches one day further than looking for a single one, as in the test above.
    for (int i = 0; i < 22; ++i) off.insert(jan(7).plus(i));
    EXPECT_EQ(Rescheduler::suggestions(item, {}, off, rescheduleAt(6, 10), cal, 3).size(), 1u);
    EXPECT_TRUE(Rescheduler::suggestions(makeItem(1, ItemTiming::none()), {}, {}, rescheduleAt(6, 10), cal, 3).empty());
}

TEST(Rescheduler, TimedTaskGetsFreeWindowsFromTomorrow) {
    const Calendar cal = berlin();
    const Item item = timedItem(1, rescheduleAt(7, 8), ItemKind::task, 45);
    const Item other = timedItem(2, rescheduleAt(7, 9), ItemKind::task, 60);
    // The entry is part of the busy list as well, and has to be left out of it for its own slot to
    // count as free. Between 08:45 and 09:00 its 45 minutes do not fit, so the next offer is
    // 10:00, and after that comes the following day.
    const auto out = Rescheduler::suggestions(item, {item, other}, {}, rescheduleAt(6, 10), cal, 3);
    // Its own slot tomorrow at 08:00 is offered again; 09:00-10:00 is taken; windows carry Berlin's zone.
    EXPECT_EQ(out, (std::vector<RescheduleSuggestion>{{Label::freeWindow, berlinAt(rescheduleAt(7, 8)), 45},
                                                      {Label::freeWindow, berlinAt(rescheduleAt(7, 10)), 45},
                                                      {Label::freeWindow, berlinAt(rescheduleAt(8, 8)), 45}}));
    std::set<LocalDate> off;
    // For timed windows 21 days off, 01-07 to 01-27, are enough to end the search.
    for (int i = 0; i < 21; ++i) off.insert(jan(7).plus(i));
    EXPECT_TRUE(
        Rescheduler::suggestions(item, {item}, off, rescheduleAt(6, 10), cal, 3).empty());  // no quick choices instead
}

TEST(Rescheduler, QuickChoices) {
    const Calendar cal = berlin();
    struct Case {
        const char* what;
        Item item;
        Instant now;
        int64_t count;
        std::vector<RescheduleSuggestion> expected;
    };
    // These fixed choices go to entries without a length to fit in: reminders, notes, and tasks
    // whose duration is missing or zero. Seconds are dropped before the hour is added, so 10:15:42
    // gives 11:15. At 18:00:30 that makes 19:00, the same as tonight, which is then left out. The
    // count cuts the list from the end, and the duration is passed on unchanged, so zero stays
    // zero and missing stays missing.
    const Case cases[] = {
        {"10:15:42, reminder",
         timedItem(1, rescheduleAt(6, 9), ItemKind::reminder, std::nullopt),
         rescheduleAt(6, 10, 15, 42),
         3,
         {{Label::inAnHour, berlinAt(rescheduleAt(6, 11, 15)), std::nullopt},
          {Label::tonight, berlinAt(rescheduleAt(6, 19)), std::nullopt},
          {Label::tomorrowMorning, berlinAt(rescheduleAt(7, 9)), std::nullopt}}},
        {"count 2",
         timedItem(1, rescheduleAt(6, 9), ItemKind::note, std::nullopt),
         rescheduleAt(6, 10, 15, 42),
         2,
         {{Label::inAnHour, berlinAt(rescheduleAt(6, 11, 15)), std::nullopt},
          {Label::tonight, berlinAt(rescheduleAt(6, 19)), std::nullopt}}},
        {"18:00:30: tonight is not later than in an hour",
         timedItem(1, rescheduleAt(6, 9), ItemKind::task, 0),
         rescheduleAt(6, 18, 0, 30),
         3,
         {{Label::inAnHour, berlinAt(rescheduleAt(6, 19)), 0},
          {Label::tomorrowMorning, berlinAt(rescheduleAt(7, 9)), 0}}},
        {"task without duration",
         timedItem(1, rescheduleAt(6, 9), ItemKind::task, std::nullopt),
         rescheduleAt(6, 10),
         1,
         {{Label::inAnHour, berlinAt(rescheduleAt(6, 11)), std::nullopt}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Rescheduler::suggestions(c.item, {}, {}, c.now, cal, c.count), c.expected) << c.what;
}

TEST(Rescheduler, SuggestionToReschedule) {
    const Item series = makeItem(1, allDay(2025, 1, 6), QString("FREQ=DAILY"));
    const RescheduleSuggestion s{Label::day, allDay(2025, 1, 9), std::nullopt};
    // An occurrence built without a start key stands for the item as a whole, so the move names no
    // single occurrence.
    EXPECT_EQ(s.reschedule(Occurrence(series)).original, std::nullopt);
    // With a key, the move concerns the occurrence of 01-06 and not the series, although both
    // share the item's identifier.
    EXPECT_EQ(s.reschedule(Occurrence(series, OccurrenceStart::date(jan(6)))),
              (Reschedule{series.id, OccurrenceStart::date(jan(6)), allDay(2025, 1, 9), std::nullopt}));
    EXPECT_EQ(s.reschedule(series.id), (Reschedule{series.id, std::nullopt, allDay(2025, 1, 9), std::nullopt}));
}

TEST(DragMove, Target) {
    const Calendar cal = berlin();
    struct Case {
        const char* what;
        Instant from;
        int64_t days;
        double minutes;
        Instant expected;
    };
    // The offset is rounded to steps of 15 minutes, not the resulting clock time: 10:07 plus 20
    // becomes 10:07 plus 15, or 10:22. The result is then held between 00:00 and 23:59 of the
    // target day, so minutes cannot carry an entry into another day; the day count does that. The
    // rows with 1e300 and NaN matter because converting such a double to an integer type is
    // undefined in C++.
    const Case cases[] = {
        {"20 minutes snap to 15", rescheduleAt(6, 10, 7), 0, 20, rescheduleAt(6, 10, 22)},
        {"7.5 rounds away from zero", rescheduleAt(6, 10, 7), 0, 7.5, rescheduleAt(6, 10, 22)},
        {"7.4 is no move", rescheduleAt(6, 10, 7), 0, 7.4, rescheduleAt(6, 10, 7)},
        {"-7.5", rescheduleAt(6, 10, 7), 0, -7.5, rescheduleAt(6, 9, 52)},
        {"clamped at 23:59", rescheduleAt(6, 23, 30), 0, 60, rescheduleAt(6, 23, 59)},
        {"clamped at 00:00", rescheduleAt(6, 0, 10), 0, -30, rescheduleAt(6, 0, 0)},
        {"seconds dropped, next day", rescheduleAt(6, 9, 0, 45), 1, 0, rescheduleAt(7, 9)},
        {"huge offsets only clamp", rescheduleAt(6, 9), 0, 1e300, rescheduleAt(6, 23, 59)},
        {"not a number is no offset", rescheduleAt(6, 9), 0, std::nan(""), rescheduleAt(6, 9)},
    };
    for (const auto& c : cases) EXPECT_EQ(DragMove::target(c.from, c.days, c.minutes, cal), c.expected) << c.what;
    // Across the spring change: the wall time is kept (23 hours apart), and a skipped time gives the jump.
    const Instant before = wall("Europe/Berlin", 2025, 3, 29, 9);
    EXPECT_EQ(DragMove::target(before, 1, 0, cal), utcInstant(2025, 3, 30, 7));
    // A skipped 02:30 gives 01:00 UTC here, the moment of the jump, which reads 03:00 in Berlin.
    // Moving a series by rule gives 03:30 instead, so the two results are not interchangeable.
    EXPECT_EQ(DragMove::target(wall("Europe/Berlin", 2025, 3, 29, 2, 30), 1, 0, cal), utcInstant(2025, 3, 30, 1));
}

TEST(DragMove, Plan) {
    const Calendar cal = berlin();
    const Item dragged = timedItem(1, rescheduleAt(6, 9), ItemKind::task, 60, "Europe/Berlin");
    const Item busy = timedItem(2, rescheduleAt(7, 10), ItemKind::task, 60);
    const Occurrence occ(dragged);
    const std::vector<Occurrence> shown = {occ, Occurrence(busy)};

    // An all-day entry has no time of day to drag, so there is no plan.
    EXPECT_FALSE(DragMove::plan(Occurrence(makeItem(3, allDay(2025, 1, 6))), rescheduleAt(7, 9), shown, {},
                                rescheduleAt(5, 12), cal));
    // Dropping an entry where it already starts gives no plan either, so an empty result can also
    // mean that nothing changed.
    EXPECT_FALSE(DragMove::plan(occ, rescheduleAt(6, 9), shown, {}, rescheduleAt(5, 12), cal));

    // Ends exactly where the busy block starts: no conflict.
    const auto clear = DragMove::plan(occ, rescheduleAt(7, 9), shown, {}, rescheduleAt(5, 12), cal);
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->conflicts.empty());
    EXPECT_EQ(clear->reschedule, (Reschedule{dragged.id, std::nullopt, berlinAt(rescheduleAt(7, 9)), 60}));
    // Without a conflict there is no alternative to offer.
    EXPECT_FALSE(clear->toFreeWindow());

    // The hour from 10:30 to 11:30 overlaps the busy one from 10:00 to 11:00.
    const auto clash = DragMove::plan(occ, rescheduleAt(7, 10, 30), shown, {}, rescheduleAt(5, 12), cal);
    ASSERT_TRUE(clash);
    ASSERT_EQ(clash->conflicts.size(), 1u);
    EXPECT_EQ(clash->conflicts[0].itemId, busy.id);
    // The search runs forward from the drop. The hours before 10:00 on that day are free too, but
    // are not proposed.
    EXPECT_EQ(clash->freeWindow, (Interval{rescheduleAt(7, 11), rescheduleAt(7, 12)}));
    // Taking the free window replaces the timing alone; item, occurrence and duration stay those
    // of the drop.
    auto expected = clash->reschedule;
    expected.timing = berlinAt(rescheduleAt(7, 11));
    EXPECT_EQ(clash->toFreeWindow(), expected);

    // Onto a busy slot in the past: the window is searched from now.
    const Item pastBusy = timedItem(4, rescheduleAt(5, 10), ItemKind::task, 60);
    // Now is 14:05, and the window starts at 14:15, the next quarter of an hour.
    const auto past =
        DragMove::plan(occ, rescheduleAt(5, 10), {occ, Occurrence(pastBusy)}, {}, rescheduleAt(5, 14, 5), cal);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->freeWindow, (Interval{rescheduleAt(5, 14, 15), rescheduleAt(5, 15, 15)}));

    // No free slot within 21 days.
    std::set<LocalDate> off;
    // The drop day itself is among these days off. The conflict is still reported, so a plan can
    // have conflicts and no way out.
    for (int i = 0; i < 21; ++i) off.insert(jan(7).plus(i));
    const auto blocked = DragMove::plan(occ, rescheduleAt(7, 10, 30), shown, off, rescheduleAt(5, 12), cal);
    ASSERT_TRUE(blocked);
    EXPECT_FALSE(blocked->conflicts.empty());
    EXPECT_FALSE(blocked->freeWindow);

    // Entries that take no time plan without conflicts.
    for (ItemKind kind : {ItemKind::reminder, ItemKind::note}) {
        const auto plan = DragMove::plan(Occurrence(timedItem(5, rescheduleAt(6, 9), kind, 60)),
                                         rescheduleAt(7, 10, 30), shown, {}, rescheduleAt(5, 12), cal);
        ASSERT_TRUE(plan);
        EXPECT_TRUE(plan->conflicts.empty());
        EXPECT_FALSE(plan->freeWindow);
    }
}

TEST(DragMove, OccurrencesOfOneSeriesConflictButNeverWithThemselves) {
    const Calendar cal = berlin();
    Item series = timedItem(1, rescheduleAt(6, 9), ItemKind::task, 60, "Europe/Berlin");
    series.rrule = QString("FREQ=DAILY");
    // Both occurrences share the item identifier but each carries its own timing. Leaving out the
    // dragged entry by item would therefore hide the real clash with its sibling.
    Item secondItem = series;
    secondItem.timing = berlinAt(rescheduleAt(7, 9));
    const Occurrence first(series, OccurrenceStart::instant(rescheduleAt(6, 9)));
    const Occurrence second(secondItem, OccurrenceStart::instant(rescheduleAt(7, 9)));
    // The first occurrence would run from 09:30 to 10:30 and meets the second one, which ends at
    // 10:00.
    const auto plan = DragMove::plan(first, rescheduleAt(7, 9, 30), {first, second}, {}, rescheduleAt(5, 12), cal);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->conflicts.size(), 1u);
    EXPECT_EQ(plan->conflicts[0].occurrenceId, second.id());
    // The plan has to keep the original start, or the drop would address the whole series instead
    // of this occurrence.
    EXPECT_EQ(plan->reschedule.original, first.original);
}

class DayOff : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees another's calendar.
    Calendar cal = berlin();
    std::vector<LocalDate> days(const std::vector<DayOffMove>& moves) {
        std::vector<LocalDate> out;
        for (const auto& m : moves)
            out.push_back(m.timing && m.timing->asAllDay() ? m.timing->asAllDay()->date : LocalDate{});
        return out;
    }
};

TEST_F(DayOff, TomorrowOff) {
    // Today is 01-06, the day off 01-07.
    const Item allDayEntry = makeItem(1, allDay(2025, 1, 7));
    const Item reminder = timedItem(2, rescheduleAt(7, 10), ItemKind::reminder, std::nullopt);
    const Item task = timedItem(3, rescheduleAt(7, 9), ItemKind::task, 60);
    Item done = makeItem(4, allDay(2025, 1, 7));
    done.status = ItemStatus::done;
    const Item untimed = makeItem(5, ItemTiming::none());
    // Five entries go in, out of order, and three come out. The done entry and the one without
    // timing are dropped; the rest are sorted with the all-day entry first and then by their old
    // start, so the task at 09:00 comes before the reminder at 10:00.
    const auto moves = Rescheduler::planDayOff(jan(7), std::vector<Item>{task, reminder, allDayEntry, done, untimed},
                                               {}, rescheduleAt(6, 15), cal);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].item.id, allDayEntry.id);
    EXPECT_EQ(moves[0].timing, allDay(2025, 1, 8));
    EXPECT_EQ(moves[1].item.id, task.id);
    // A task goes into the first free window of the target day and gives up its old 09:00, whereas
    // the reminder below keeps its wall time.
    EXPECT_EQ(moves[1].timing, berlinAt(rescheduleAt(8, 8)));
    EXPECT_EQ(moves[1].durationMin, 60);
    EXPECT_EQ(moves[2].item.id, reminder.id);
    EXPECT_EQ(moves[2].timing, berlinAt(rescheduleAt(8, 10)));
    EXPECT_EQ(moves[2].reschedule(),
              (Reschedule{reminder.id, std::nullopt, berlinAt(rescheduleAt(8, 10)), std::nullopt}));
    // The range begins with the day off and ends 21 days after the first target day: 01-08 plus 21
    // is 01-29. It covers both the entries to move and the days they may move to.
    EXPECT_EQ(Rescheduler::dayOffRange(jan(7), rescheduleAt(6, 15), cal), (DayOffRange{jan(7), jan(29)}));
}

TEST_F(DayOff, TodayOffAndPastDayOff) {
    const Item reminderNine = timedItem(1, rescheduleAt(3, 9), ItemKind::reminder, std::nullopt);
    const Item reminderSix = timedItem(2, rescheduleAt(3, 18), ItemKind::reminder, std::nullopt);
    const Item task = timedItem(3, rescheduleAt(3, 11), ItemKind::task, 30);
    // Three days in the past, now 15:00 today (01-06): the first target day is today.
    const auto moves = Rescheduler::planDayOff(jan(3), std::vector<Item>{reminderNine, task, reminderSix}, {},
                                               rescheduleAt(6, 15), cal);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].timing, berlinAt(rescheduleAt(7, 9)));   // 09:00 today has passed
    EXPECT_EQ(moves[1].timing, berlinAt(rescheduleAt(6, 15)));  // the task no earlier than now
    EXPECT_EQ(moves[2].timing, berlinAt(rescheduleAt(6, 18)));
    // The first target day is today, 01-06, and 21 days on is 01-27. The start stays at the past
    // day off, where the entries still are.
    EXPECT_EQ(Rescheduler::dayOffRange(jan(3), rescheduleAt(6, 15), cal), (DayOffRange{jan(3), jan(27)}));

    // The day off is today: everything from tomorrow on.
    const Item todayTask = timedItem(4, rescheduleAt(6, 16), ItemKind::task, 30);
    const auto today = Rescheduler::planDayOff(jan(6), std::vector<Item>{todayTask}, {}, rescheduleAt(6, 15), cal);
    // 16:00 today would still lie ahead, but a day off cannot be its own target, so the search
    // opens tomorrow at 08:00.
    EXPECT_EQ(today[0].timing, berlinAt(rescheduleAt(7, 8)));
}

TEST_F(DayOff, PlacedTasksDoNotOverlapAndOffDaysAreSkipped) {
    const Item first = timedItem(1, rescheduleAt(7, 9), ItemKind::task, 60);
    const Item second = timedItem(2, rescheduleAt(7, 10), ItemKind::task, 60);
    const Item allDayEntry = makeItem(3, allDay(2025, 1, 7));
    // The tasks are passed in reverse, so the expected order comes from sorting and not from the
    // input.
    const auto moves = Rescheduler::planDayOff(jan(7), std::vector<Item>{second, first, allDayEntry}, {jan(8), jan(9)},
                                               rescheduleAt(6, 15), cal);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].timing, allDay(2025, 1, 10));
    EXPECT_EQ(moves[1].timing, berlinAt(rescheduleAt(10, 8)));
    // The task placed before it now holds 08:00 to 09:00 and counts as busy, which pushes this one
    // to 09:00. The all-day entry on the same day blocks no time.
    EXPECT_EQ(moves[2].timing, berlinAt(rescheduleAt(10, 9)));
}

TEST_F(DayOff, SeriesOccurrencesOrderAndNoPlace) {
    Item series = timedItem(1, rescheduleAt(7, 9), ItemKind::reminder, std::nullopt);
    series.rrule = QString("FREQ=DAILY");
    const Occurrence ofSeries(series, OccurrenceStart::instant(rescheduleAt(7, 9)));
    const Occurrence sameTime(timedItem(0, rescheduleAt(7, 9), ItemKind::reminder, std::nullopt));
    // At midnight this starts at the same moment as the whole day, so the test shows that an
    // all-day entry still sorts before a timed one.
    const Occurrence midnight(timedItem(2, rescheduleAt(7, 0), ItemKind::reminder, std::nullopt));
    const Occurrence wholeDay(makeItem(9, allDay(2025, 1, 7)));
    std::set<LocalDate> off;
    // From 01-08 to 01-29, which is every day that the range for this day off can offer.
    for (int i = 0; i < 22; ++i) off.insert(jan(8).plus(i));
    const Occurrence stuckTask(timedItem(3, rescheduleAt(7, 12), ItemKind::task, 30));
    const auto moves = Rescheduler::planDayOff(jan(7), {ofSeries, sameTime, midnight, wholeDay, stuckTask}, off,
                                               rescheduleAt(6, 15), cal);
    // Entries that find no place stay in the result without a timing, so the caller can tell which
    // ones are left where they were.
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[0].id(), wholeDay.id());
    EXPECT_EQ(moves[1].id(), midnight.id());
    EXPECT_EQ(moves[2].id(), sameTime.id());  // same start: by identifier
    EXPECT_EQ(moves[3].id(), ofSeries.id());
    // The original start travels with the move, so that a later reschedule reaches this occurrence
    // and not the whole series.
    EXPECT_EQ(moves[3].original, ofSeries.original);
    EXPECT_EQ(moves[4].id(), stuckTask.id());
    EXPECT_FALSE(moves[4].timing);  // no free window within 21 days
    // A move without a timing yields no Reschedule at all, rather than one that would clear the
    // entry's time.
    EXPECT_FALSE(moves[4].reschedule());
    EXPECT_FALSE(moves[0].timing);  // all 22 scanned days are off
}

}  // namespace
