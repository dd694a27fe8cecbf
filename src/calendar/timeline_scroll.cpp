/*
 * Finds the scroll position for an hour by stepping back, first into the scroll range, then away
 * from slivers.
 */
#include "calendar/timeline_scroll.h"

#include <algorithm>

namespace tavlin::TimelineScroll {

double topFor(int hour, const Layout& layout, const std::vector<Span>& cards) {
    const auto top = [&](int h) {
        return std::max(0.0, layout.firstLine + h * layout.hourHeight - layout.captionRoom);
    };
    int first = std::clamp(hour, 0, 23);
    while (layout.maxTop >= 0 && first > 0 && top(first) > layout.maxTop) --first;
    const double least = layout.hourHeight / 4;
    const auto leavesSliver = [&](double edge) {
        return std::any_of(cards.begin(), cards.end(), [&](const Span& card) {
            return card.top < edge && card.bottom > edge && card.bottom - edge < least;
        });
    };
    // With the defaults, hour 8 gives 10 + 416 - 6 = 420; a card from 380 to 430 would show 10,
    // less than 13, so hour 7 at 368 is tried.
    for (int h = first; h >= std::max(0, first - 3); --h) {
        if (!leavesSliver(top(h))) return top(h);
    }
    return top(first);
}

}  // namespace tavlin::TimelineScroll
