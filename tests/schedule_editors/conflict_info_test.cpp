/*
 * Checks how a proposed task interval is compared with busy occurrences, which of them are
 * reported as conflicts, and which free interval of the same length is offered instead. A fixed
 * calendar and a fixed now make the results repeatable. The tests build occurrences with the
 * fixture's helpers, pass them to ConflictInfo::compute with the days off and the id to leave out,
 * and read the conflicts and free window from the result. The last test feeds the offered window
 * back through a ScheduleDraft and computes again.
 */
#include "schedule_editors/conflict_info.h"
#include "schedule_editors/schedule_draft.h"
#include "scheduling/items.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::makeItem;
using testsupport::utcInstant;

// Berlin; now is Monday 9 March 2026, 09:00 (08:00Z).
class ConflictInfoTest : public ::testing::Test {
protected:
    const Calendar calendar = berlin();
    const Instant now = utcInstant(2026, 3, 9, 8, 0);

    // Berlin is at UTC+1 on the dates used here, before the change to summer time on 29 March
    // 2026, so 10:00 is 09:00Z. The result is dereferenced unchecked, so pass only local times
    // that exist.
    static Instant berlinAt(int64_t day, int64_t hour, int64_t minute = 0) {
        return *berlin().instant(2026, 3, day, hour, minute);
    }
    static Occurrence task(int n, Instant start, int64_t minutes, const QString& title = {}) {
        Item item = makeItem(n, ItemTiming::at(start, QStringLiteral("Europe/Berlin")));
        item.durationMin = minutes;
        // An empty title leaves the one makeItem gave.
        if (!title.isEmpty()) item.title = title;
        return Occurrence(item);
    }
    static Interval hour(Instant start) { return Interval{start, start + 3600}; }
};

TEST_F(ConflictInfoTest, NoIntervalGivesTheEmptyInfo) {
    const std::vector<Occurrence> busy{task(1, berlinAt(10, 10), 60)};
    // A busy task is supplied on purpose: without an interval it must yield neither a conflict nor
    // a window.
    EXPECT_EQ(ConflictInfo::compute(std::nullopt, busy, {}, std::nullopt, now, calendar), ConflictInfo());
}

TEST_F(ConflictInfoTest, OverlapsAndTheFirstFreeSlotOfTheSameLength) {
    struct Case {
        const char* name;
        Interval interval;
        std::vector<QString> titles;
        std::optional<Interval> freeWindow;
    };
    // Tuesday: "A" 10:00-11:00, "B" 10:30-12:00.
    const std::vector<Occurrence> busy{task(1, berlinAt(10, 10), 60, QStringLiteral("A")),
                                       task(2, berlinAt(10, 10, 30), 90, QStringLiteral("B"))};
    // Ends are exclusive, so 09:00-10:00 does not meet A, which starts at 10:00. The interval
    // 10:45-11:00 meets both tasks and lasts 15 minutes, and the first such gap opens when B ends
    // at 12:00. An hour from 11:00 meets B alone, as A is over by then. Without a conflict no
    // window is offered.
    const Case cases[] = {
        {"touching before", hour(berlinAt(10, 9)), {}, std::nullopt},
        {"touching after", hour(berlinAt(10, 12)), {}, std::nullopt},
        {"inside both, earlier first",
         Interval{berlinAt(10, 10, 45), berlinAt(10, 11)},
         {"A", "B"},
         Interval{berlinAt(10, 12), berlinAt(10, 12, 15)}},
        {"one hour from 11", hour(berlinAt(10, 11)), {"B"}, hour(berlinAt(10, 12))},
    };
    for (const Case& c : cases) {
        const ConflictInfo info = ConflictInfo::compute(c.interval, busy, {}, std::nullopt, now, calendar);
        EXPECT_EQ(info.interval, c.interval) << c.name;
        std::vector<QString> titles;
        for (const BusyBlock& block : info.conflicts) titles.push_back(block.title);
        // Compared as a list, so the order of the conflicts is checked along with their titles.
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(info.freeWindow, c.freeWindow) << c.name;
    }
}

TEST_F(ConflictInfoTest, TheEntryNeverConflictsWithItselfButAnotherOccurrenceOfItsSeriesDoes) {
    Item series =
        makeItem(7, ItemTiming::at(berlinAt(10, 10), QStringLiteral("Europe/Berlin")), QStringLiteral("FREQ=DAILY"));
    series.durationMin = 60;
    const OccurrenceStart today = OccurrenceStart::instant(berlinAt(10, 10));
    const OccurrenceStart tomorrow = OccurrenceStart::instant(berlinAt(11, 10));
    // A copy keeps the series' item id while its timing moves to the next day, so the two
    // occurrences differ by their start and not by their item. Excluding by item id alone would
    // hide tomorrow's conflict.
    Item moved = series;
    moved.timing = ItemTiming::at(berlinAt(11, 10), QStringLiteral("Europe/Berlin"));
    const std::vector<Occurrence> busy{Occurrence(series, today), Occurrence(moved, tomorrow)};
    const Occurrence edited(series, today);

    // Editing today's occurrence and moving it onto tomorrow's: tomorrow's occurrence conflicts.
    const auto onTomorrow = ConflictInfo::compute(hour(berlinAt(11, 10)), busy, {}, edited.id(), now, calendar);
    ASSERT_EQ(onTomorrow.conflicts.size(), 1u);
    EXPECT_EQ(onTomorrow.conflicts[0].occurrenceId, Occurrence(moved, tomorrow).id());
    // Left where it is, it does not conflict with itself.
    EXPECT_TRUE(ConflictInfo::compute(hour(berlinAt(10, 10)), busy, {}, edited.id(), now, calendar).conflicts.empty());

    // A one-off task excluded by its item identifier.
    const Occurrence single = task(3, berlinAt(12, 10), 60);
    EXPECT_TRUE(
        ConflictInfo::compute(hour(berlinAt(12, 10)), {single}, {}, single.id(), now, calendar).conflicts.empty());
}

TEST_F(ConflictInfoTest, PastTaskGetsASlotFromNowOn) {
    // Last Friday 10:00 overlaps a task; the slot starts no earlier than now (Monday 09:00), on the grid.
    const std::vector<Occurrence> busy{task(1, berlinAt(6, 10), 60), task(2, berlinAt(9, 9), 30)};
    // Friday 10:30-11:30 meets the task at 10:00-11:00. The search begins on Monday at 09:00,
    // where the second task lasts until 09:30, so the slot starts then.
    const auto info = ConflictInfo::compute(hour(berlinAt(6, 10, 30)), busy, {}, std::nullopt, now, calendar);
    ASSERT_EQ(info.conflicts.size(), 1u);
    ASSERT_TRUE(info.freeWindow);
    EXPECT_EQ(info.freeWindow->start, berlinAt(9, 9, 30));
    // The observed date is the later of the interval's start and now: Friday gives now, 20 March
    // gives its own start, and no interval gives none.
    EXPECT_EQ(ConflictInfo::observedDate(info.interval, now), now);
    EXPECT_EQ(ConflictInfo::observedDate(hour(berlinAt(20, 8)), now), berlinAt(20, 8));
    EXPECT_EQ(ConflictInfo::observedDate(std::nullopt, now), std::nullopt);
}

TEST_F(ConflictInfoTest, NoFreeSlotWithinThreeWeeksGivesConflictsWithoutAWindow) {
    // Every day from Tuesday on is a day off for 22 days: no slot, the conflict stays.
    std::set<LocalDate> daysOff;
    // Marks 23 dates, 10 March to 1 April. Monday 9 March stays free, yet it is not offered,
    // because the search runs forward from the interval.
    for (int64_t d = 0; d < 23; ++d) daysOff.insert(LocalDate{2026, 3, 10}.plus(d));
    const std::vector<Occurrence> busy{task(1, berlinAt(10, 10), 60)};
    const auto info = ConflictInfo::compute(hour(berlinAt(10, 10)), busy, daysOff, std::nullopt, now, calendar);
    EXPECT_EQ(info.conflicts.size(), 1u);
    EXPECT_EQ(info.freeWindow, std::nullopt);
}

TEST_F(ConflictInfoTest, MovingTheDraftToTheFreeWindowClearsTheConflict) {
    const std::vector<Occurrence> busy{task(1, berlinAt(10, 10), 60)};
    ScheduleDraft draft(ItemTiming::at(berlinAt(10, 10, 30), QStringLiteral("Europe/Berlin")), 60, now, calendar);
    const auto first =
        ConflictInfo::compute(draft.taskInterval(ItemKind::task, calendar), busy, {}, std::nullopt, now, calendar);
    ASSERT_TRUE(first.freeWindow);
    // The conflict at 10:30-11:30 gives the window 11:00-12:00. Moving only the start is enough,
    // since the draft keeps its 60 minutes and so lands exactly on the window.
    draft.moveTo(first.freeWindow->start);
    EXPECT_TRUE(draft.hasDate && draft.hasTime);
    EXPECT_EQ(draft.taskInterval(ItemKind::task, calendar), first.freeWindow);
    const auto after =
        ConflictInfo::compute(draft.taskInterval(ItemKind::task, calendar), busy, {}, std::nullopt, now, calendar);
    EXPECT_TRUE(after.conflicts.empty());
    EXPECT_EQ(after.freeWindow, std::nullopt);
}

}  // namespace
}  // namespace tavlin
