#pragma once

#include <vector>

namespace tavlin {

// Where the scrolled hours of the day timeline and the week grid stand once scrolled to an hour, without widgets:
// the view's top edge lies just above the hour's line, so that its caption shows whole, and never where it would
// leave only a sliver of a card (the last minutes of an entry ending there) showing beneath it.
namespace TimelineScroll {

struct Layout {
    double hourHeight = 52;
    double firstLine = 10;   // the content's y of the line of 00:00
    double captionRoom = 6;  // how far an hour's caption reaches above its line
    double maxTop = -1;      // the furthest the view scrolls (below 0: not known yet, no bound)
};

// A card's extent down the content, from its top to its bottom.
struct Span {
    double top = 0;
    double bottom = 0;
};

// The content's y for the view's top edge that shows `hour` (0 to 23) at the top: the hour's line `captionRoom`
// below the edge, an earlier hour's where the view cannot scroll that far (so that no caption is cut there
// either); then an hour earlier, at most three times, while a card would show less than a quarter hour of itself
// beneath the edge.
double topFor(int hour, const Layout& layout, const std::vector<Span>& cards);

}  // namespace TimelineScroll

}  // namespace tavlin
