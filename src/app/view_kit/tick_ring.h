#pragma once

#include <QPalette>
#include <QRectF>

#include <optional>

class QPainter;

namespace tavlin {

// The round tick of a habit: a ring whose track is the control outline, the progress of the day drawn over it
// as an arc from the top, clockwise; a done tick is a filled disc with a tick mark.
namespace TickRing {

// Paints the ring in `area` (a square): `arc` is the part of the day's goal reached (0 to 1), none without a
// goal.
void paint(QPainter& painter, const QRectF& area, std::optional<double> arc, bool done, const QPalette& palette);

}  // namespace TickRing

}  // namespace tavlin
