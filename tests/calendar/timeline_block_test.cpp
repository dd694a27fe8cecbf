/*
 * Hand-built items go through the real day layout, and the resulting entries are checked for how
 * they look, which menu they offer and where a drag would put them. The face tests cover heights,
 * tints, symbols and opacities, and the menu test compares titles in order. The drag tests start
 * from a translation in points and follow it through day and minute steps to a target instant,
 * then back to the offset at which the block is drawn. Times are Berlin wall-clock times in
 * December 2026.
 */
#include <gtest/gtest.h>

#include "calendar/timeline_block.h"
#include "scheduling/items.h"

using namespace tavlin;
using namespace tavlin::testsupport;
using namespace tavlin::TimelineBlock;

namespace {

const LocalDate kDay{2026, 12, 9};  // a Wednesday

// The result of the calendar lookup is dereferenced unchecked, so pass only times that exist on
// that day. Berlin has no clock change in December, so no hour is skipped or doubled.
Instant blockAt(int64_t d, int64_t h, int64_t mi = 0) {
    return *berlin().instant(2026, 12, d, h, mi);
}

// The item must touch the given day and yield exactly one entry; anything else aborts the whole
// run through qFatal rather than failing one test.
TimelineEntry entryOf(Item item, const LocalDate& day = kDay) {
    auto entries = TimelineEntry::layout({Occurrence(item)}, day, berlin());
    if (entries.size() != 1) qFatal("expected one entry");
    return entries.front();
}

// The start is fixed to the 9th, the same day as kDay, so entryOf finds the item without a day
// argument.
Item itemAt(int n, int64_t h, int64_t mi, ItemKind kind, std::optional<int64_t> minutes = std::nullopt) {
    Item item = makeItem(n, at(blockAt(9, h, mi), "Europe/Berlin"), {}, kind);
    item.durationMin = minutes;
    return item;
}

// A height of 50 loses 2 points either way. A height of 10 comes out larger than it went in, so a
// minimum applies, and it is lower when the flag is true.
TEST(TimelineBlockFace, InnerHeight) {
    EXPECT_EQ(innerHeight(10, false), 22);
    EXPECT_EQ(innerHeight(10, true), 18);
    EXPECT_EQ(innerHeight(50, false), 48);
    EXPECT_EQ(innerHeight(50, true), 48);
}

TEST(TimelineBlockFace, TintSymbolAndLines) {
    Item importantNote = itemAt(1, 9, 0, ItemKind::note);
    importantNote.important = true;
    Item importantTask = itemAt(2, 9, 0, ItemKind::task, 60);
    importantTask.important = true;
    // A positive duration decides for a block, which has three title lines, the stronger fill and
    // no symbol. Importance changes the note's tint and symbol but leaves the task with a duration
    // alone.
    struct Case {
        const char* what;
        Item item;
        Tint tint;
        std::optional<QString> symbol;
        int lines;
        double background;
    } cases[] = {
        {"task with a duration: a block", itemAt(3, 9, 0, ItemKind::task, 45), Tint::event, std::nullopt, 3, 0.2},
        {"task without a duration: a marker", itemAt(4, 9, 0, ItemKind::task), Tint::event, QString("calendar"), 1,
         0.1},
        {"task with duration 0: a marker", itemAt(5, 9, 0, ItemKind::task, 0), Tint::event, QString("calendar"), 1,
         0.1},
        {"note", itemAt(6, 9, 0, ItemKind::note), Tint::note, QString("note.text"), 1, 0.1},
        {"reminder", itemAt(7, 9, 0, ItemKind::reminder), Tint::accent, QString("bell"), 1, 0.1},
        {"important note", importantNote, Tint::alarm, QString("alarm"), 1, 0.1},
        {"important block stays a block", importantTask, Tint::event, std::nullopt, 3, 0.2},
    };
    for (const Case& c : cases) {
        const TimelineEntry entry = entryOf(c.item);
        EXPECT_EQ(tint(entry), c.tint) << c.what;
        EXPECT_EQ(kindSymbol(entry), c.symbol) << c.what;
        EXPECT_EQ(titleLines(entry), c.lines) << c.what;
        EXPECT_EQ(backgroundOpacity(entry), c.background) << c.what;
    }
}

TEST(TimelineBlockFace, TimeRangeRepeatMarkAndDoneOpacity) {
    const TimelineEntry half = entryOf(itemAt(1, 9, 0, ItemKind::task, 30));
    const TimelineEntry threeQuarters = entryOf(itemAt(2, 9, 0, ItemKind::task, 45));
    // hourHeight 52: 30 minutes are 26 points (inner 24), 45 minutes 39 points (inner 37).
    EXPECT_FALSE(showsTimeRange(half, innerHeight(26, false), false));
    EXPECT_TRUE(showsTimeRange(threeQuarters, innerHeight(39, false), false));
    // Same entry and same 39 points as above: here the flag is what hides the range.
    EXPECT_FALSE(showsTimeRange(threeQuarters, innerHeight(39, true), true));

    Item repeating = itemAt(3, 9, 0, ItemKind::task, 30);
    repeating.rrule = QStringLiteral("FREQ=DAILY");
    EXPECT_TRUE(showsRepeat(entryOf(repeating), false));
    EXPECT_FALSE(showsRepeat(entryOf(repeating), true));

    Item done = itemAt(4, 9, 0, ItemKind::task, 30);
    done.status = ItemStatus::done;
    EXPECT_EQ(faceOpacity(entryOf(done)), 0.55);
    EXPECT_EQ(faceOpacity(half), 1.0);
}

TEST(TimelineBlockMenu, ItemsByStateAndRepetition) {
    const auto actions = [](const TimelineEntry& entry) {
        std::vector<QString> titles;
        for (const MenuItem& item : menu(entry)) titles.push_back(QString::fromUtf8(item.title));
        return titles;
    };
    Item open = itemAt(1, 9, 0, ItemKind::task, 30);
    Item done = open;
    done.status = ItemStatus::done;
    Item series = open;
    series.rrule = QStringLiteral("FREQ=DAILY");
    TimelineEntry repeating = entryOf(series);
    repeating.occurrence.original = OccurrenceStart::instant(blockAt(9, 9));
    TimelineEntry repeatingDone = repeating;
    Item doneOccurrence = repeating.occurrence.item();
    doneOccurrence.status = ItemStatus::done;
    // The occurrence is rebuilt from the changed item but keeps its original start, so it still
    // stands for the 9:00 repetition.
    repeatingDone.occurrence = Occurrence(doneOccurrence, repeating.occurrence.original);
    // Moving is offered only while the entry is open, and deleting only when it does not repeat,
    // so a done repetition is left with a single action.
    EXPECT_EQ(actions(entryOf(open)), (std::vector<QString>{"Сделано", "Перенести…", "Удалить"}));
    EXPECT_EQ(actions(entryOf(done)), (std::vector<QString>{"Вернуть в работу", "Удалить"}));
    EXPECT_EQ(actions(repeating), (std::vector<QString>{"Сделано", "Перенести…"}));
    EXPECT_EQ(actions(repeatingDone), (std::vector<QString>{"Вернуть в работу"}));
    EXPECT_TRUE(menu(entryOf(open)).back().destructive);
}

TEST(TimelineBlockDrag, Movable) {
    Item done = itemAt(1, 9, 0, ItemKind::task, 30);
    done.status = ItemStatus::done;
    // Runs from 23:00 on the 8th to 01:00 on the 9th, so each of the two days shows one part of
    // it.
    Item overnight = makeItem(2, at(blockAt(8, 23), "Europe/Berlin"));
    overnight.durationMin = 120;
    EXPECT_TRUE(isMovable(entryOf(itemAt(3, 9, 0, ItemKind::note))));
    EXPECT_FALSE(isMovable(entryOf(done)));
    EXPECT_FALSE(isMovable(entryOf(overnight)));  // cut at the top by the day's start
    // On the 8th the entry shows the item's real start, and being cut at the bottom by midnight
    // does not stop a move.
    EXPECT_TRUE(isMovable(entryOf(overnight, LocalDate{2026, 12, 8})));
}

TEST(TimelineBlockDrag, StepsInTheDayTimelineAndTheWeekGrid) {
    // Points per hour, points per day column, then the lowest and highest day step. With both
    // limits at 0, 900 / 402 would round to 2 days but is held at 0.
    const DragMetrics day{52, 402, 0, 0};
    const DragMetrics week{52, 102, -3, 3};
    struct Case {
        const char* what;
        DragMetrics metrics;
        QSizeF translation;
        Steps steps;
    } cases[] = {
        {"day: any width gives no day", day, {900, 26}, {0, 30.0}},
        {"week: 50 is no day", week, {50, 0}, {0, 0}},
        {"week: 51 is one day (half away from zero)", week, {51, 0}, {1, 0}},
        {"week: -51 is one day back", week, {-51, 0}, {-1, 0}},
        {"week: 400 clamps to 3", week, {400, 0}, {3, 0}},
        {"week: -400 clamps to -3", week, {-400, 0}, {-3, 0}},
        {"minutes are not rounded", week, {0, 4}, {0, 4.0 / 52 * 60}},
        {"upwards is earlier", week, {0, -52}, {0, -60}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steps(c.translation, c.metrics), c.steps) << c.what;
    }
}

TEST(TimelineBlockDrag, TargetAndSnappedOffset) {
    const Calendar cal = berlin();
    // Seen from Wednesday, -2 to 4 spans Monday to Sunday.
    const DragMetrics week{52, 102, -2, 4};
    const TimelineEntry entry = entryOf(itemAt(1, 9, 0, ItemKind::task, 60));
    struct Case {
        const char* what;
        QSizeF translation;
        std::optional<Instant> target;
        QSizeF snapped;
    } cases[] = {
        {"rest", {0, 0}, blockAt(9, 9), {0, 0}},
        {"4 points down rounds to no change", {0, 4}, blockAt(9, 9), {0, 0}},
        {"half an hour down", {0, 26}, blockAt(9, 9, 30), {0, 26}},
        {"20 minutes down snaps to 15", {0, 52.0 / 3}, blockAt(9, 9, 15), {0, 13}},
        {"one day on, an hour up", {110, -52}, blockAt(10, 8), {102, -52}},
        {"far down stops at 23:59", {0, 52 * 20}, blockAt(9, 23, 59), {0, (23 + 59.0 / 60 - 9) * 52}},
    };
    for (const Case& c : cases) {
        // Minutes snap to quarters: 52 / 3 points are 20 minutes, so 9:20 becomes 9:15, drawn 15 /
        // 60 * 52 = 13 points down.
        EXPECT_EQ(target(entry, c.translation, week, cal), c.target) << c.what;
        const QSizeF s = snapped(entry, c.translation, week, cal);
        EXPECT_NEAR(s.width(), c.snapped.width(), 1e-9) << c.what;
        EXPECT_NEAR(s.height(), c.snapped.height(), 1e-9) << c.what;
    }
    // An all-day entry has no target and is never drawn elsewhere.
    TimelineEntry allDayEntry = entry;
    allDayEntry.occurrence.timing = allDay(2026, 12, 9);
    EXPECT_EQ(target(allDayEntry, {0, 26}, week, cal), std::nullopt);
    EXPECT_EQ(snapped(allDayEntry, {0, 26}, week, cal), QSizeF(0, 0));
}

// An hour down from 23:30 would be 00:30 the next day. The start is held at 23:59 instead, which
// is no quarter hour, so the block moves 29 minutes, about 25.1 points. The 60-minute duration
// does not pull the limit earlier.
TEST(TimelineBlockDrag, LateBlockStopsAtTheDaysLastMinute) {
    const Calendar cal = berlin();
    const TimelineEntry entry = entryOf(itemAt(1, 23, 30, ItemKind::task, 60));
    const DragMetrics day{52, 400, 0, 0};
    EXPECT_EQ(target(entry, {0, 52}, day, cal), blockAt(9, 23, 59));
    EXPECT_NEAR(snapped(entry, {0, 52}, day, cal).height(), (29.0 / 60) * 52, 1e-9);
}

}  // namespace
