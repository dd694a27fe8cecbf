#pragma once

#include <QRect>

namespace tavlin {

// Where a window goes on the screen it is shown on: pure geometry, so that it holds for every way a window
// gets its place (restored from the settings, widened for its content).
namespace WindowPlacement {

// `frame`: the window with its frame, as it would be placed; `available`: the part of its screen that windows
// may take (without panels). Returns the frame no larger than `available` in either direction (it shrinks where
// it is larger), moved the least distance that puts it wholly on `available`. A frame already on it comes back
// unchanged; an empty `available` (no screen known) leaves the frame as it is.
QRect onScreen(const QRect& frame, const QRect& available);

}  // namespace WindowPlacement

}  // namespace tavlin
