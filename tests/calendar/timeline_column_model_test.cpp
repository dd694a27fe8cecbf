#include <gtest/gtest.h>

#include "calendar/timeline_block.h"
#include "calendar/timeline_column_model.h"
#include "scheduling/items.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

const LocalDate kColumnDay{2026, 12, 9};

Instant columnAt(int64_t mo, int64_t d, int64_t h, int64_t mi = 0) {
    return *berlin().instant(2026, mo, d, h, mi);
}

Occurrence columnTask(int n, Instant start, std::optional<int64_t> minutes, ItemKind kind = ItemKind::task) {
    Item item = makeItem(n, at(start, "Europe/Berlin"), {}, kind);
    item.durationMin = minutes;
    return Occurrence(item);
}

TimelineColumnModel column(std::vector<Occurrence> items, double width, bool compact = false,
                           Instant now = columnAt(12, 1, 12), LocalDate day = kColumnDay, bool isOff = false,
                           std::vector<Interval> busy = {}) {
    TimelineColumnModel model;
    model.setInput({day, std::move(items), std::move(busy), isOff, 52, compact}, berlin(), now);
    model.setWidth(width);
    return model;
}

TEST(TimelineColumnGeometry, MaxColumns) {
    struct Case {
        double width;
        bool compact;
        int columns;
    } cases[] = {{100, false, 2}, {150, true, 2}, {300, true, 4}, {300, false, 3}, {10, true, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(TimelineColumnModel::maxColumns(c.width, c.compact), c.columns) << c.width << " " << c.compact;
    }
}

TEST(TimelineColumnGeometry, BlockFrames) {
    // 09:00 to 09:30 at hour height 52: top 468, height 26.
    auto one = column({columnTask(1, columnAt(12, 9, 9), 30)}, 300);
    ASSERT_EQ(one.blocks().size(), 1u);
    EXPECT_EQ(one.blocks()[0].top, 468);
    EXPECT_EQ(one.blocks()[0].height, 26);
    EXPECT_EQ(one.blocks()[0].frame, QRectF(1, 469, 298, 24));

    // A cluster of three in a compact column 200 wide (max 3 columns): each a third wide.
    auto three = column({columnTask(1, columnAt(12, 9, 9), 30), columnTask(2, columnAt(12, 9, 9), 30),
                         columnTask(3, columnAt(12, 9, 9), 30)},
                        200, true);
    ASSERT_EQ(three.blocks().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(three.blocks()[size_t(i)].columnWidth, 200.0 / 3);
        EXPECT_DOUBLE_EQ(three.blocks()[size_t(i)].frame.x(), i * 200.0 / 3 + 1);
    }
    EXPECT_TRUE(three.chips().empty());

    // The same three in 100 points: two columns, the third spot is a "+2" chip in the last column.
    auto narrow = column({columnTask(1, columnAt(12, 9, 9), 30), columnTask(2, columnAt(12, 9, 9), 30),
                          columnTask(3, columnAt(12, 9, 9), 30)},
                         100, true);
    ASSERT_EQ(narrow.blocks().size(), 1u);
    ASSERT_EQ(narrow.chips().size(), 1u);
    EXPECT_EQ(narrow.chips()[0].overflow.entries.size(), 2u);
    EXPECT_EQ(narrow.chips()[0].frame, QRectF(51, 469, 48, 20));
}

// A card takes the width of the column that no other card and no "+N" chip takes beside it: the sub-columns to
// its right that are free at its height, so a day with an overflow leaves no empty half below its chip. Cards side
// by side never cover each other.
TEST(TimelineColumnGeometry, CardsTakeTheWidthNoOtherCardTakes) {
    const auto task = [](int n, int h, int mi, int minutes) { return columnTask(n, columnAt(12, 9, h, mi), minutes); };
    const struct Case {
        const char* name;
        std::vector<Occurrence> items;
        double width;
        bool compact;
        std::vector<std::pair<double, double>> frames;  // x and width of each shown card, in layout order
        size_t chips;
    } cases[] = {
        {"alone: the whole column", {task(1, 9, 0, 30)}, 300, false, {{1, 298}}, 0},
        {"two side by side: half each", {task(1, 9, 0, 60), task(2, 9, 30, 60)}, 300, false, {{1, 148}, {151, 148}}, 0},
        // P 09:00-12:00 (0), Q 09:30-10:00 (1), R 09:45-10:15 (2), S 10:30-11:30 (1): S has nothing on its right.
        {"a later card spreads over the free sub-column",
         {task(1, 9, 0, 180), task(2, 9, 30, 30), task(3, 9, 45, 30), task(4, 10, 30, 60)},
         300,
         true,
         {{1, 98}, {101, 98}, {201, 98}, {101, 198}},
         0},
        // A 09:00-09:30 (0), B and C 09:00-11:00 (1, 2), D 10:00-10:30 (0); two columns fit: B and C go into a "+2"
        // chip at 09:00; A stays beside the chip, D below it takes the whole column.
        {"below a +N chip the whole column",
         {task(1, 9, 0, 30), task(2, 9, 0, 120), task(3, 9, 0, 120), task(4, 10, 0, 30)},
         100,
         true,
         {{1, 48}, {1, 98}},
         1},
        {"the week beside the inspector (75 points): a card below a +N chip",
         {task(1, 9, 0, 30), task(2, 9, 0, 120), task(3, 9, 0, 120), task(4, 9, 30, 90), task(5, 10, 0, 30),
          task(6, 13, 0, 60)},
         75,
         true,
         {{1, 35.5}, {1, 73}, {1, 73}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = column(c.items, c.width, c.compact);
        ASSERT_EQ(model.blocks().size(), c.frames.size());
        EXPECT_EQ(model.chips().size(), c.chips);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_DOUBLE_EQ(model.blocks()[i].frame.x(), c.frames[i].first) << i;
            EXPECT_DOUBLE_EQ(model.blocks()[i].frame.width(), c.frames[i].second) << i;
        }
        for (size_t i = 0; i < model.blocks().size(); ++i) {
            const QRectF& frame = model.blocks()[i].frame;
            EXPECT_LE(frame.right(), c.width - 1) << i;
            for (size_t j = i + 1; j < model.blocks().size(); ++j)
                EXPECT_FALSE(frame.intersects(model.blocks()[j].frame)) << i << " and " << j;
            for (const auto& chip : model.chips()) EXPECT_FALSE(frame.intersects(chip.frame)) << i << " and a chip";
        }
    }
}

TEST(TimelineColumnGeometry, CardsStayInsideTheDay) {
    // A marker at 23:50 would reach past the day at its least height: it starts higher instead.
    auto late = column({columnTask(1, columnAt(12, 9, 23, 50), std::nullopt, ItemKind::reminder)}, 300);
    ASSERT_EQ(late.blocks().size(), 1u);
    EXPECT_EQ(late.blocks()[0].frame.bottom(), 24 * 52);
    EXPECT_EQ(late.blocks()[0].frame.height(), 22);
}

// On the 25-hour day (25 October 2026 in Berlin) the repeated hour is drawn at half speed: an hour-long task
// from the first 02:30 keeps a height, and a marker at the second 02:45 stands below it.
TEST(TimelineColumnGeometry, RepeatedHourOfTheLongDay) {
    const Calendar cal = berlin();
    const LocalDate autumn{2026, 10, 25};
    const Instant firstHalfPastTwo =
        *cal.instant(2026, 10, 25, 2, 30, 0, SkippedTime::ShiftByGap, RepeatedTime::Earlier);
    const Instant secondQuarterToThree = firstHalfPastTwo + 3600 + 900;
    auto model =
        column({columnTask(1, firstHalfPastTwo, 60), columnTask(2, secondQuarterToThree, std::nullopt, ItemKind::note)},
               300, false, columnAt(12, 1, 12), autumn);
    ASSERT_EQ(model.blocks().size(), 2u);
    const auto& taskBlock = model.blocks()[0];
    const auto& marker = model.blocks()[1];
    EXPECT_DOUBLE_EQ(taskBlock.top, 2.25 * 52);
    EXPECT_DOUBLE_EQ(taskBlock.height, 0.5 * 52);
    EXPECT_GT(marker.top, taskBlock.top);
    EXPECT_GE(marker.frame.top(), 0);
    // The marker comes a quarter hour after the task ends: one column, the marker drawn below the task.
    EXPECT_EQ(taskBlock.frame.x(), marker.frame.x());
    EXPECT_GE(marker.frame.top(), taskBlock.frame.bottom());
}

TEST(TimelineColumnGeometry, TapOnEmptyTimeGivesTheQuarterHour) {
    const Calendar cal = berlin();
    struct Case {
        double y;
        int hour, minute;
    } cases[] = {{10, 0, 0}, {499.2, 9, 30}, {1248, 23, 45}, {-5, 0, 0}, {13, 0, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(TimelineColumnModel::tapStart(c.y, 52, kColumnDay, cal), columnAt(12, 9, c.hour, c.minute)) << c.y;
    }
    // A skipped hour gives the next existing time (29 March 2026, 02:15 does not exist).
    EXPECT_EQ(TimelineColumnModel::tapStart(2.25 * 52, 52, LocalDate{2026, 3, 29}, cal), columnAt(3, 29, 3, 0));
}

TEST(TimelineColumnGeometry, HitTesting) {
    auto model = column({columnTask(1, columnAt(12, 9, 9), 60), columnTask(2, columnAt(12, 9, 9), 60),
                         columnTask(3, columnAt(12, 9, 9), 60)},
                        100, true);
    EXPECT_EQ(model.hitTest({10, 470}).kind, TimelineColumnModel::Hit::Kind::block);
    EXPECT_EQ(model.hitTest({80, 470}).kind, TimelineColumnModel::Hit::Kind::chip);
    EXPECT_EQ(model.hitTest({80, 510}).kind, TimelineColumnModel::Hit::Kind::empty);  // below the chip
    EXPECT_EQ(model.hitTest({10, 100}).kind, TimelineColumnModel::Hit::Kind::empty);
}

// A free gap's label never covers a card: it sits at the gap's top when nothing is there, else just below the
// cards at the top of the gap, and is left out when the cards leave no free stretch tall enough for it.
TEST(TimelineColumnGeometry, FreeGapLabelsStayClearOfCards) {
    const double labelHeight = 16;
    enum class Place { gapTop, belowFirstCard, none };
    struct Case {
        const char* name;
        std::vector<Occurrence> items;
        Place place;
    } cases[] = {
        {"nothing in the gap", {}, Place::gapTop},
        // A reminder at 08:00 is no busy time, so the gap starts under its card.
        {"a reminder at the gap's top",
         {columnTask(1, columnAt(12, 9, 8), std::nullopt, ItemKind::reminder)},
         Place::belowFirstCard},
        {"a task lower in the gap", {columnTask(1, columnAt(12, 9, 8, 45), 30)}, Place::gapTop},
        {"a card filling the gap", {columnTask(1, columnAt(12, 9, 8), 115)}, Place::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineColumnModel model;
        TimelineColumnModel::Input input{kColumnDay, c.items, {{columnAt(12, 9, 10), columnAt(12, 9, 12)}},
                                         false,      52,      false};
        input.gapLabelHeight = labelHeight;
        model.setInput(std::move(input), berlin(), columnAt(12, 1, 12));
        model.setWidth(300);
        ASSERT_FALSE(model.gaps().empty());
        const auto& gap = model.gaps()[0];
        switch (c.place) {
            case Place::gapTop:
                ASSERT_TRUE(gap.label.has_value());
                EXPECT_EQ(*gap.label, QPointF(4, 8 * 52 + 4));
                break;
            case Place::belowFirstCard:
                ASSERT_TRUE(gap.label.has_value());
                ASSERT_FALSE(model.blocks().empty());
                EXPECT_DOUBLE_EQ(gap.label->y(), model.blocks()[0].frame.bottom() + 3);
                break;
            case Place::none:
                EXPECT_FALSE(gap.label.has_value());
                break;
        }
        if (gap.label) {
            const QRectF label(*gap.label, QSizeF(gap.labelWidth, labelHeight));
            for (const auto& block : model.blocks()) EXPECT_FALSE(block.frame.intersects(label)) << block.frame.top();
            EXPECT_LE(label.bottom(), gap.outline.bottom());
        }
    }
}

TEST(TimelineColumnGeometry, FreeGaps) {
    const Instant morning = columnAt(12, 9, 8);
    // A future day with 10:00 to 12:00 busy: free 08:00 to 10:00 and 12:00 to 22:00.
    auto future =
        column({}, 300, false, columnAt(12, 1, 12), kColumnDay, false, {{columnAt(12, 9, 10), columnAt(12, 9, 12)}});
    ASSERT_EQ(future.gaps().size(), 2u);
    EXPECT_EQ(future.gaps()[0].hours, 2);
    EXPECT_EQ(future.gaps()[0].outline, QRectF(2, 8 * 52 + 1, 296, 2 * 52 - 2));
    EXPECT_EQ(future.gaps()[0].label, QPointF(4, 8 * 52 + 4));
    EXPECT_EQ(future.gaps()[1].hours, 10);
    // 1 h 59 min counts as one hour; 3 h 5 min as three.
    auto odd = column({}, 300, false, columnAt(12, 1, 12), kColumnDay, false,
                      {{columnAt(12, 9, 9, 59), columnAt(12, 9, 10)}, {columnAt(12, 9, 13, 5), columnAt(12, 9, 22)}});
    ASSERT_EQ(odd.gaps().size(), 2u);
    EXPECT_EQ(odd.gaps()[0].hours, 1);
    EXPECT_EQ(odd.gaps()[1].hours, 3);
    // A day off and a past day show none; today only after now, and a rest below an hour is dropped.
    EXPECT_TRUE(column({}, 300, false, columnAt(12, 1, 12), kColumnDay, true).gaps().empty());
    EXPECT_TRUE(column({}, 300, false, columnAt(12, 10, 12)).gaps().empty());
    auto today = column({}, 300, false, columnAt(12, 9, 20, 30));
    ASSERT_EQ(today.gaps().size(), 1u);
    EXPECT_EQ(today.gaps()[0].interval.start, columnAt(12, 9, 20, 30));
    EXPECT_TRUE(column({}, 300, false, columnAt(12, 9, 21, 10)).gaps().empty());
    (void)morning;
}

TEST(TimelineColumnGeometry, NowLineOnlyToday) {
    auto today = column({}, 300, false, columnAt(12, 9, 13, 30));
    EXPECT_TRUE(today.isToday());
    EXPECT_EQ(today.nowY(columnAt(12, 9, 13, 30)), 13.5 * 52);
    EXPECT_EQ(today.nowY(columnAt(12, 9, 13, 31)), (13.5 + 1.0 / 60) * 52);
    auto other = column({}, 300, false, columnAt(12, 8, 13, 30));
    EXPECT_FALSE(other.isToday());
    EXPECT_EQ(other.nowY(columnAt(12, 8, 13, 30)), std::nullopt);
}

TEST(TimelineColumnGeometry, SpringForwardKeepsTheClockFace) {
    // 29 March 2026: an entry at 03:30 after the change stands at 3.5 hours.
    auto model =
        column({columnTask(1, columnAt(3, 29, 3, 30), 30)}, 300, false, columnAt(12, 1, 12), LocalDate{2026, 3, 29});
    ASSERT_EQ(model.blocks().size(), 1u);
    EXPECT_EQ(model.blocks()[0].top, 3.5 * 52);
}

TEST(HatchLines, CoverTheRectangle) {
    const auto lines = Hatch::lines({100, 50});
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines.front(), QLineF(-50, 50, 0, 0));
    EXPECT_EQ(lines.back(), QLineF(94, 50, 144, 0));
    EXPECT_TRUE(Hatch::lines({0, 0}).empty());
}

}  // namespace
