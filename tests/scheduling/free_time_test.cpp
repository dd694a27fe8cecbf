/*
 * Checks the free-time search from both ends: which items take up time, and which windows or gaps
 * remain between them within a day's proposal hours. Most tests run a table of inputs and expected
 * intervals, built from Berlin wall times, with lengths in seconds where the search takes them and
 * in minutes where an item holds them. One test instead compares the search with a plain, slower
 * version of it on random busy time. Nothing is shared between tests but the small builders, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include "scheduling/free_time.h"
#include "scheduling/items.h"

#include <algorithm>
#include <random>

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Wall times in Berlin in January 2025 (one offset all month).
Instant b(int64_t day, int64_t h, int64_t mi = 0) {
    // Berlin is at UTC+1 throughout January, so differences between these instants equal
    // differences on the clock.
    return wall("Europe/Berlin", 2025, 1, day, h, mi);
}
// Neither the order nor the length is checked, so tests can build zero-length intervals with it.
Interval span(Instant a, Instant e) {
    return Interval{a, e};
}

// The number decides the identifier: an item made with n carries fixedId(n), which the tests
// compare against. Two items made with the same n therefore count as the same item.
Item task(int n, Instant start, std::optional<int64_t> minutes) {
    Item item = makeItem(n, ItemTiming::at(start, "Europe/Berlin"), std::nullopt, ItemKind::task);
    item.durationMin = minutes;
    return item;
}

// A block comes only from an open, undeleted task with a start time and a positive duration. Each
// variant below differs from the plain 30-minute task in one respect, so a failing row points at
// the rule that broke.
TEST(FreeTime, BusyInterval) {
    const Instant nine = b(6, 9);
    Item done = task(1, nine, 30);
    done.status = ItemStatus::done;
    Item deleted = task(1, nine, 30);
    deleted.deleted = true;
    Item reminder = task(1, nine, 30);
    reminder.kind = ItemKind::reminder;
    Item dated = task(1, nine, 30);
    dated.timing = allDay(2025, 1, 6);
    // This many minutes times 60 does not fit in 64 bits. The expected block ends 1.0e9 minutes
    // after the start instead, which keeps the end finite and after the start.
    Item huge = task(1, nine, std::numeric_limits<int64_t>::max());
    struct Case {
        const char* what;
        Item item;
        std::optional<Interval> expected;
    };
    const Case cases[] = {
        {"open timed task", task(1, nine, 30), span(nine, nine + 1800)},
        {"duration 0", task(1, nine, 0), std::nullopt},
        {"no duration", task(1, nine, std::nullopt), std::nullopt},
        {"done", done, std::nullopt},
        {"deleted", deleted, std::nullopt},
        {"reminder with a duration", reminder, std::nullopt},
        {"all-day", dated, std::nullopt},
        {"a synced duration near the 64-bit limit is held, finite", huge, span(nine, nine + 1.0e9 * 60)},
    };
    for (const auto& c : cases) EXPECT_EQ(FreeTime::busyInterval(c.item), c.expected) << c.what;
}

TEST(FreeTime, OverlapsAndConflicts) {
    const Interval busy = span(b(6, 10), b(6, 11));
    // Intervals that only touch do not overlap: one ends at 11:00 and the other starts there.
    // Without this, back-to-back tasks would count as conflicts.
    EXPECT_FALSE(FreeTime::overlaps(busy, span(b(6, 11), b(6, 12))));
    EXPECT_TRUE(FreeTime::overlaps(busy, span(b(6, 10, 59), b(6, 12))));
    EXPECT_TRUE(FreeTime::overlaps(busy, span(b(6, 10, 30), b(6, 10, 30))));  // zero length, strictly inside
    // A zero-length interval at the very start of the busy time is outside it, unlike the one at
    // 10:30 above.
    EXPECT_FALSE(FreeTime::overlaps(busy, span(b(6, 10), b(6, 10))));

    // Item 2 stands before item 1 although both start at 10:00, so the order checked below cannot
    // come from the input order.
    const std::vector<Item> items = {task(2, b(6, 10), 60), task(1, b(6, 10), 30), task(3, b(6, 13), 60)};
    const auto blocks = FreeTime::busyBlocks(items, std::nullopt);
    // Stops the test here on a wrong size, because the lines below index into the vector.
    ASSERT_EQ(blocks.size(), 3u);
    // Equal starts come out by occurrence identifier.
    EXPECT_EQ(blocks[0].itemId, fixedId(1));
    EXPECT_EQ(blocks[1].itemId, fixedId(2));
    // An item that does not repeat has its own id text as its occurrence identifier.
    EXPECT_EQ(blocks[0].occurrenceId, fixedId(1).string());
    // Item 2 runs until 11:00 and so reaches into 10:45–12:00. Item 1 ended at 10:30 and is
    // excluded as well, and item 3 starts at 13:00.
    const auto conflicts = FreeTime::conflicts(span(b(6, 10, 45), b(6, 12)), items, fixedId(1));
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].itemId, fixedId(2));
}

TEST(FreeTime, ExcludingAnItemRemovesAWholeSeriesAnOccurrenceIdOnlyThatOne) {
    const Item series = task(1, b(6, 9), 30);
    const Occurrence first(series, OccurrenceStart::instant(b(6, 9)));
    // The copy keeps the series' id and changes the timing alone, so both occurrences answer to
    // the same item id but have different occurrence ids.
    Item secondItem = series;
    secondItem.timing = ItemTiming::at(b(7, 9), "Europe/Berlin");
    const Occurrence second(secondItem, OccurrenceStart::instant(b(7, 9)));
    EXPECT_TRUE(FreeTime::busyBlocks({first, second}, series.id.string()).empty());
    const auto rest = FreeTime::busyBlocks({first, second}, first.id());
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].occurrenceId, second.id());
}

TEST(FreeTime, RoundUpAndSpan) {
    // The step is 900 seconds, a quarter of an hour. A time already on the grid stays, while a
    // millisecond past 10:15 moves on to 10:30.
    EXPECT_EQ(FreeTime::roundUp(b(6, 10, 7), 900), b(6, 10, 15));
    EXPECT_EQ(FreeTime::roundUp(b(6, 10, 15), 900), b(6, 10, 15));
    EXPECT_EQ(FreeTime::roundUp(b(6, 10, 15) + 0.001, 900), b(6, 10, 30));
    EXPECT_EQ(ProposalHours::standard().span({2025, 1, 6}, berlin()), span(b(6, 8), b(6, 22)));
    // Hours that end before or at their start give no span at all; they do not wrap past midnight.
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // argument at the comma inside the braces.
    EXPECT_FALSE((ProposalHours{ClockTime(22, 0), ClockTime(8, 0)}.span({2025, 1, 6}, berlin())));
    EXPECT_FALSE((ProposalHours{ClockTime(9, 0), ClockTime(9, 0)}.span({2025, 1, 6}, berlin())));
}

TEST(FreeTime, FreeWindows) {
    const Calendar cal = berlin();
    const auto standard = ProposalHours::standard();
    struct Case {
        const char* what;
        double duration;
        Instant from;
        std::vector<Interval> busy;
        std::set<LocalDate> daysOff;
        // The largest number of windows to return; the answer is shorter when the horizon runs out
        // first.
        int64_t count;
        // Days to look at, counting the day of the start as the first. With 2 days from 21:30 on
        // the 6th, the 6th has too little time left and the 7th is off, so nothing is found.
        int64_t horizon;
        std::vector<Interval> expected;
    };
    // Starts lie on the quarter-hour grid: busy time ending at 11:10 gives a window from 11:15.
    // Each free stretch yields one window, so after 10:00–11:00 the next is 13:00–14:00, behind
    // the block at 12:00, and not 11:00–12:00. That row also lists its busy time out of order.
    const Case cases[] = {
        {"no duration", 0, b(6, 10), {}, {}, 1, 21, {}},
        {"duration not a number", std::nan(""), b(6, 10), {}, {}, 1, 21, {}},
        {"count 0", 3600, b(6, 10), {}, {}, 0, 21, {}},
        {"horizon 0", 3600, b(6, 10), {}, {}, 1, 0, {}},
        {"from 10:07 rounds up to 10:15", 3600, b(6, 10, 7), {}, {}, 1, 21, {span(b(6, 10, 15), b(6, 11, 15))}},
        {"from 10:15 exactly", 3600, b(6, 10, 15), {}, {}, 1, 21, {span(b(6, 10, 15), b(6, 11, 15))}},
        {"21:30 leaves no hour: 08:00 next day", 3600, b(6, 21, 30), {}, {}, 1, 21, {span(b(7, 8), b(7, 9))}},
        {"fits to the end of the hours", 3600, b(6, 21), {}, {}, 1, 21, {span(b(6, 21), b(6, 22))}},
        {"inside a busy block",
         3600,
         b(6, 10, 30),
         {span(b(6, 10), b(6, 11, 10))},
         {},
         1,
         21,
         {span(b(6, 11, 15), b(6, 12, 15))}},
        {"three days, one window each",
         3600,
         b(6, 0),
         {},
         {},
         3,
         21,
         {span(b(6, 8), b(6, 9)), span(b(7, 8), b(7, 9)), span(b(8, 8), b(8, 9))}},
        {"one window per free stretch",
         3600,
         b(6, 8),
         {span(b(6, 12), b(6, 13)), span(b(6, 9), b(6, 10))},
         {},
         3,
         21,
         {span(b(6, 8), b(6, 9)), span(b(6, 10), b(6, 11)), span(b(6, 13), b(6, 14))}},
        {"a day off is skipped", 3600, b(6, 21, 30), {}, {{2025, 1, 7}}, 1, 21, {span(b(8, 8), b(8, 9))}},
        {"a day off uses up the horizon", 3600, b(6, 21, 30), {}, {{2025, 1, 7}}, 1, 2, {}},
        {"busy from the evening before",
         3600,
         b(6, 0),
         {span(b(5, 20), b(6, 9, 30))},
         {},
         1,
         21,
         {span(b(6, 9, 30), b(6, 10, 30))}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeTime::freeWindows(c.duration, c.from, c.busy, c.daysOff, cal, c.count, standard, c.horizon),
                  c.expected)
            << c.what;
    // The days off run from 6 to 26 January, exactly the 21 days of the horizon, so the search has
    // to end with nothing.
    std::set<LocalDate> allOff;
    for (int i = 0; i < 21; ++i) allOff.insert(LocalDate{2025, 1, 6}.plus(i));
    EXPECT_TRUE(FreeTime::freeWindows(3600, b(6, 0), {}, allOff, cal, 1, standard, 21).empty());
    EXPECT_TRUE(
        FreeTime::freeWindows(3600, b(6, 0), {}, {}, cal, 1, ProposalHours{ClockTime(22, 0), ClockTime(8, 0)}, 21)
            .empty());
}

TEST(FreeTime, FirstFreeWindowStartsAtNowWhenTheIntervalIsPast) {
    const Calendar cal = berlin();
    const std::vector<Item> items = {task(1, b(6, 10), 60)};
    // The wanted length is that of the given interval. Its own place, 10:00–11:00, is taken, so
    // the hour right after it is the answer.
    EXPECT_EQ(FreeTime::firstFreeWindow(span(b(6, 10), b(6, 11)), items, std::nullopt, {}, b(5, 12), cal),
              span(b(6, 11), b(6, 12)));
    // The interval is over by 14:05, so the search starts from now, rounded up to 14:15.
    EXPECT_EQ(FreeTime::firstFreeWindow(span(b(6, 10), b(6, 11)), items, std::nullopt, {}, b(6, 14, 5), cal),
              span(b(6, 14, 15), b(6, 15, 15)));
    // With the item itself excluded its slot counts as free, so an item being moved does not block
    // its own time.
    EXPECT_EQ(FreeTime::firstFreeWindow(span(b(6, 10), b(6, 11)), items, fixedId(1), {}, b(5, 12), cal),
              span(b(6, 10), b(6, 11)));
    // An interval without length gives no duration to search for, hence no window.
    EXPECT_FALSE(FreeTime::firstFreeWindow(span(b(6, 10), b(6, 10)), items, std::nullopt, {}, b(5, 12), cal));
}

TEST(FreeTime, FreeGaps) {
    const Calendar cal = berlin();
    const auto standard = ProposalHours::standard();
    const LocalDate day{2025, 1, 6};
    struct Case {
        const char* what;
        std::vector<Interval> busy;
        // Shortest gap to report, in seconds; a gap of exactly this length counts, and 0 sets no
        // lower limit.
        double minimum;
        std::optional<Instant> notBefore;
        std::vector<Interval> expected;
    };
    // Gaps keep their exact edges: "not before 13:20" starts at 13:20, where a window would have
    // moved to 13:30. Nested blocks count as one, so 10:00–10:30 inside 9:00–11:00 must not open a
    // gap at 10:30.
    const Case cases[] = {
        {"nested busy merges",
         {span(b(6, 9), b(6, 11)), span(b(6, 10), b(6, 10, 30))},
         0,
         std::nullopt,
         {span(b(6, 8), b(6, 9)), span(b(6, 11), b(6, 22))}},
        {"exactly the minimum counts",
         {span(b(6, 9), b(6, 21))},
         3600,
         std::nullopt,
         {span(b(6, 8), b(6, 9)), span(b(6, 21), b(6, 22))}},
        {"59 minutes do not", {span(b(6, 8, 1), b(6, 21))}, 3600, std::nullopt, {span(b(6, 21), b(6, 22))}},
        {"not before 13:20", {span(b(6, 9), b(6, 13))}, 0, b(6, 13, 20), {span(b(6, 13, 20), b(6, 22))}},
        {"not before the end of the hours", {}, 0, b(6, 22), {}},
        {"not before the start changes nothing",
         {span(b(6, 9), b(6, 10))},
         0,
         b(6, 8),
         {span(b(6, 8), b(6, 9)), span(b(6, 10), b(6, 22))}},
        {"busy from the previous evening",
         {span(b(5, 20), b(6, 9, 30))},
         0,
         std::nullopt,
         {span(b(6, 9, 30), b(6, 22))}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeTime::freeGaps(day, c.busy, cal, c.minimum, standard, c.notBefore), c.expected) << c.what;
    EXPECT_TRUE(
        FreeTime::freeGaps(day, {}, cal, 0, ProposalHours{ClockTime(22, 0), ClockTime(8, 0)}, std::nullopt).empty());
}

// The search as first written: every candidate is tried against every busy stretch.
std::vector<Interval> freeWindowsByScan(double duration, Instant from, std::vector<Interval> busy,
                                        const std::set<LocalDate>& daysOff, const Calendar& calendar, int64_t count,
                                        const ProposalHours& hours, int64_t horizonDays) {
    std::vector<Interval> result;
    // Written as a negation so that a duration that is not a number is turned away too, since
    // every comparison with it is false.
    if (!(duration > 0) || count < 1) return result;
    // The vector is the function's own copy, so sorting leaves the caller's order alone. The
    // lookup of the next stretch below relies on order of start.
    std::stable_sort(busy.begin(), busy.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    LocalDate day = LocalDate::fromInstant(from, calendar);
    // Steps by calendar day, as a day is 23 hours long when the clocks go forward. A day that is
    // skipped still uses up a pass.
    for (int64_t pass = 0; pass < horizonDays; ++pass, day = day.adding(1, calendar)) {
        if (daysOff.count(day)) continue;
        const auto window = hours.span(day, calendar);
        if (!window) continue;
        Instant cursor = FreeTime::roundUp(std::max(window->start, from), FreeTime::step);
        // A candidate may end exactly when the hours end, so one from 21:00 to 22:00 still fits.
        while (!(window->end < cursor + duration)) {
            const Interval candidate{cursor, cursor + duration};
            // Takes the latest end among the overlapping stretches, since the one that starts last
            // may end first when stretches are nested.
            std::optional<Instant> latestEnd;
            for (const auto& b : busy)
                if (FreeTime::overlaps(b, candidate) && (!latestEnd || *latestEnd < b.end)) latestEnd = b.end;
            if (latestEnd) {
                // Goes round again from the new place instead of accepting it, because another
                // stretch may cover it.
                cursor = FreeTime::roundUp(*latestEnd, FreeTime::step);
                continue;
            }
            result.push_back(candidate);
            if (static_cast<int64_t>(result.size()) >= count) return result;
            // Finds the first stretch that starts at or after the window's end and within the
            // hours; only behind it does a new free stretch begin.
            const auto next = std::find_if(busy.begin(), busy.end(), [&](const Interval& b) {
                return !(b.start < candidate.end) && b.start < window->end;
            });
            // With no more busy time that day, the rest belongs to the free stretch already
            // answered for, so the search goes on to the next day.
            if (next == busy.end()) break;
            const Instant moved = FreeTime::roundUp(next->end, FreeTime::step);
            // Leaves the day if the cursor would not advance, as the loop would otherwise repeat
            // the same candidate.
            if (!(cursor < moved)) break;
            cursor = moved;
        }
    }
    return result;
}

TEST(FreeTime, FreeWindowsAgreeWithTryingEveryStretchOnRandomBusyTime) {
    // Around the clock change of 30 March 2025 in Berlin; stretches off the grid, nested, touching,
    // of zero length, sharing starts, in any order; odd durations; days off; other proposal hours.
    const Calendar cal = berlin();
    const Instant base = wall("Europe/Berlin", 2025, 3, 28, 0);
    // The fixed seed repeats the same rounds on each run with the same standard library, so a
    // round number in a failure can be found again.
    std::mt19937 random(2025);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const ProposalHours hoursChoices[] = {ProposalHours::standard(), ProposalHours{ClockTime(9, 0), ClockTime(17, 30)},
                                          ProposalHours{ClockTime(0, 0), ClockTime(23, 59)}};
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<Interval> busy;
        const int stretches = pick(0, 80);
        for (int k = 0; k < stretches; ++k) {
            // Half of the starts fall on the quarter-hour grid and half on any second, spread over
            // six days.
            const double start = pick(0, 1) ? pick(0, 6 * 96) * 900.0 : pick(0, 6 * 86400);
            // About one in ten has no length. The others last 1 to 300 minutes, half of them with
            // some odd seconds on top.
            const double length = pick(0, 9) == 0 ? 0.0 : pick(1, 5 * 60) * 60.0 + pick(0, 1) * pick(1, 59);
            busy.push_back({base + start, base + start + length});
            if (pick(0, 5) == 0) busy.push_back({base + start, base + start + pick(0, 240) * 60.0});  // same start
        }
        std::shuffle(busy.begin(), busy.end(), random);
        std::set<LocalDate> daysOff;
        for (int d = 0; d < 7; ++d)
            if (pick(0, 4) == 0) daysOff.insert(LocalDate{2025, 3, 28}.plus(d));
        const double duration = pick(0, 3) == 0 ? pick(1, 300) * 60.0 + pick(0, 59) : pick(1, 16) * 900.0;
        // The start lies between a day before the first possible busy time and four days after it,
        // so searches begin both ahead of the busy time and inside it.
        const Instant from = base + double(pick(-86400, 4 * 86400));
        const int64_t count = pick(1, 6), horizon = pick(1, 8);
        const ProposalHours& hours = hoursChoices[pick(0, 2)];
        const auto expected = freeWindowsByScan(duration, from, busy, daysOff, cal, count, hours, horizon);
        // Stops at the first difference, so that one cause is not reported for hundreds of rounds.
        ASSERT_EQ(FreeTime::freeWindows(duration, from, busy, daysOff, cal, count, hours, horizon), expected)
            << "round " << round;
        found += static_cast<int>(expected.size());
    }
    EXPECT_GT(found, 400);  // the rounds found windows, not only empty answers
}

TEST(FreeTime, BusyIntervalsExcludeWhatBusyBlocksExclude) {
    Item series = task(0xab, b(6, 9), 30);  // an id text with letters in it
    // The rule is not expanded here: the expected intervals hold just the occurrences passed in.
    series.rrule = QStringLiteral("FREQ=DAILY");
    const Occurrence first(series, OccurrenceStart::instant(b(6, 9)));
    Item laterItem = series;
    laterItem.timing = ItemTiming::at(b(7, 9), "Europe/Berlin");
    const Occurrence second(laterItem, OccurrenceStart::instant(b(7, 9)));
    const Occurrence single(task(2, b(6, 8), 60));
    const std::vector<Occurrence> all = {second, single, first};
    struct Case {
        const char* what;
        std::optional<QString> excluding;
        std::vector<Interval> expected;  // in order of start
    };
    const Interval one = span(b(6, 8), b(6, 9)), firstSpan = span(b(6, 9), b(6, 9, 30)),
                   secondSpan = span(b(7, 9), b(7, 9, 30));
    // The excluded text has to match a whole item id or a whole occurrence id. The start 08:00 UTC
    // on 8 January is 09:00 in Berlin, a day without an occurrence in the list, so nothing is
    // removed; a prefix match would wrongly drop the series there.
    const Case cases[] = {
        {"nothing excluded", std::nullopt, {one, firstSpan, secondSpan}},
        {"an item id: the whole series", series.id.string(), {one}},
        {"an occurrence id: that occurrence", first.id(), {one, secondSpan}},
        {"a one-off item's id", single.id(), {firstSpan, secondSpan}},
        {"an occurrence id of another start",
         series.id.string() + QStringLiteral("|2025-01-08T08:00:00Z"),
         {one, firstSpan, secondSpan}},
        {"the item id in capitals is another text", series.id.string().toUpper(), {one, firstSpan, secondSpan}},
        {"an id text followed by a bar and nothing", series.id.string() + u'|', {one, firstSpan, secondSpan}},
        {"not an id", QStringLiteral("x"), {one, firstSpan, secondSpan}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FreeTime::busyIntervals(all, c.excluding), c.expected) << c.what;
        // Both functions must leave out the same occurrences and keep the same order, so the
        // blocks are reduced to their intervals and held against the same expectation.
        std::vector<Interval> fromBlocks;
        for (const auto& block : FreeTime::busyBlocks(all, c.excluding)) fromBlocks.push_back(block.interval);
        EXPECT_EQ(fromBlocks, c.expected) << c.what;
        // Conflicts over the whole stretch are the same blocks, ids and all.
        EXPECT_EQ(FreeTime::conflicts(span(b(5, 0), b(8, 0)), all, c.excluding), FreeTime::busyBlocks(all, c.excluding))
            << c.what;
    }
}

}  // namespace
