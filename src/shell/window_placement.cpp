#include "shell/window_placement.h"

#include <algorithm>

namespace tavlin {

QRect WindowPlacement::onScreen(const QRect& frame, const QRect& available) {
    if (available.isEmpty()) return frame;
    QRect placed(frame.topLeft(),
                 QSize(std::min(frame.width(), available.width()), std::min(frame.height(), available.height())));
    // First the far edges back inside, then the near ones: a frame as large as the area ends at its top left.
    if (placed.right() > available.right()) placed.moveRight(available.right());
    if (placed.bottom() > available.bottom()) placed.moveBottom(available.bottom());
    if (placed.left() < available.left()) placed.moveLeft(available.left());
    if (placed.top() < available.top()) placed.moveTop(available.top());
    return placed;
}

}  // namespace tavlin
