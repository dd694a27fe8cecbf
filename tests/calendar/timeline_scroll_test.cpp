// Where the timeline's top edge stands when scrolled to an hour: above the hour's line by its caption's reach,
// within the furthest scroll (at an earlier hour's place, never through a caption), and an hour earlier while a
// card would show only a sliver of itself beneath it.
#include "calendar/timeline_scroll.h"

#include <gtest/gtest.h>

using namespace tavlin;
using TimelineScroll::Span;

namespace {

TEST(TimelineScroll, TheTopEdgeNeverLeavesASliverOfACardNorCutsACaption) {
    // 44 a hour, 00:00's line at 10, captions 6 above their lines: hour h's top edge at 4 + 44 h.
    const auto at = [](double hours) { return 10 + 44 * hours; };
    const auto edge = [](int hour) { return 4.0 + 44 * hour; };
    struct Case {
        const char* name;
        int hour;
        double maxTop;
        std::vector<Span> cards;
        double top;
    };
    const Case cases[] = {
        {"nothing there", 10, -1, {}, edge(10)},
        {"a card starting at the hour", 10, -1, {{at(10) + 1, at(11)}}, edge(10)},
        {"a card ending at the hour", 10, -1, {{at(9) + 1, at(10) - 1}}, edge(9)},
        {"a card ending a few minutes before the hour", 10, -1, {{at(9) + 1, at(9.95)}}, edge(9)},
        {"a card showing a quarter hour and more", 10, -1, {{at(9) + 1, at(10.25)}}, edge(10)},
        {"cards ending at the hour and the one before",
         10,
         -1,
         {{at(9) + 1, at(10) - 1}, {at(8) + 1, at(9) - 1}},
         edge(8)},
        {"a sliver at every hour within reach",
         10,
         -1,
         {{at(9) + 1, at(10) - 1}, {at(8) + 1, at(9) - 1}, {at(7) + 1, at(8) - 1}, {at(6) + 1, at(7) - 1}},
         edge(10)},
        {"the view scrolls no further than 17:30", 21, at(17.5), {}, edge(17)},
        {"the furthest scroll ends on an hour's place", 21, edge(18), {}, edge(18)},
        {"midnight", 0, -1, {}, edge(0)},
    };
    for (const Case& c : cases) {
        TimelineScroll::Layout layout;
        layout.hourHeight = 44;
        layout.firstLine = 10;
        layout.captionRoom = 6;
        layout.maxTop = c.maxTop;
        EXPECT_DOUBLE_EQ(TimelineScroll::topFor(c.hour, layout, c.cards), c.top) << c.name;
    }
}

}  // namespace
