#include <gtest/gtest.h>

#include "entry/capture/flow_layout.h"

namespace tavlin {
namespace {

using Row = FlowLayout::Row;

TEST(FlowLayoutTest, ArrangesItemsIntoWrappedLines) {
    struct Case {
        const char* name;
        int width;
        std::vector<QSize> sizes;
        std::vector<Row> rows;
        QSize measured;  // for the proposed width
    };
    const std::vector<Case> cases{
        {"no chips", 200, {}, {}, QSize(200, 0)},
        {"one line", 200, {{50, 20}, {60, 24}}, {{{0, 1}, 118, 24}}, QSize(200, 24)},
        {"exactly full", 118, {{50, 20}, {60, 20}}, {{{0, 1}, 118, 20}}, QSize(118, 20)},
        {"wraps", 117, {{50, 20}, {60, 20}, {40, 30}}, {{{0}, 50, 20}, {{1, 2}, 108, 30}}, QSize(117, 58)},
        {"wide chip alone, counted at the width",
         100,
         {{30, 20}, {300, 20}, {30, 20}},
         {{{0}, 30, 20}, {{1}, 100, 20}, {{2}, 30, 20}},
         QSize(100, 76)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowLayout::arrange(c.width, c.sizes, 8), c.rows);
        EXPECT_EQ(FlowLayout::measure(c.width, c.sizes, 8), c.measured);
    }
}

TEST(FlowLayoutTest, WithoutAProposedWidthMeasuresTheWidestLine) {
    EXPECT_EQ(FlowLayout::measure(std::nullopt, {}, 8), QSize(0, 0));
    // The available width is the widest item's: each of these three takes a line of its own.
    EXPECT_EQ(FlowLayout::measure(std::nullopt, {{50, 10}, {70, 10}, {20, 10}}, 8), QSize(70, 46));
    // The last two fit beside each other within the widest item's width and share a line.
    EXPECT_EQ(FlowLayout::measure(std::nullopt, {{30, 10}, {70, 10}, {20, 10}, {40, 12}}, 8), QSize(70, 48));
}

TEST(FlowLayoutTest, PlacesLinesLeftAlignedAndTopAligned) {
    const std::vector<QRect> rects = FlowLayout::place(QRect(10, 5, 120, 100), {{50, 20}, {60, 30}, {200, 20}}, 8);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], QRect(10, 5, 50, 20));
    EXPECT_EQ(rects[1], QRect(68, 5, 60, 30));
    EXPECT_EQ(rects[2], QRect(10, 43, 120, 20)) << "a chip wider than the line is offered the line's width";
}

}  // namespace
}  // namespace tavlin
