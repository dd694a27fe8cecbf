/*
 * Draws a habit's tick within a given rectangle, either as a filled disc with a tick mark or as a
 * ring with an optional progress arc, and leaves the painter's state as it found it.
 */
#include "app/view_kit/tick_ring.h"

#include "app/view_kit/control_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavlin::TickRing {

void paint(QPainter& painter, const QRectF& area, std::optional<double> arc, bool done, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double side = std::min(area.width(), area.height());
    const double width = std::max(2.0, side / 10.0);
    // A pen straddles its path, so half the width is taken off to keep the stroke inside the area:
    // side 24 gives width 2.4 and an inset of 1.2.
    const QRectF ring = area.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const QColor fill = ControlColors::selectedFill(palette);
    if (done) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(area);
        QPen ink(ControlColors::onSelectedFill(palette), std::max(1.5, side * 0.09));
        ink.setCapStyle(Qt::RoundCap);
        ink.setJoinStyle(Qt::RoundJoin);
        painter.setPen(ink);
        painter.setBrush(Qt::NoBrush);
        const QPointF o = area.topLeft();
        QPainterPath tick;
        tick.moveTo(o + QPointF(side * 0.3, side * 0.52));
        tick.lineTo(o + QPointF(side * 0.44, side * 0.66));
        tick.lineTo(o + QPointF(side * 0.71, side * 0.37));
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(ControlColors::outline(palette), width));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        if (arc && *arc > 0) {
            QPen pen(fill, width);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Angles count sixteenths of a degree from three o'clock, negative being clockwise: an
            // arc of 0.25 spans -1440, a quarter turn from the top. Values above 1 stop at a full
            // circle.
            painter.drawArc(ring, 90 * 16, -int(std::min(*arc, 1.0) * 360 * 16));
        }
    }
    painter.restore();
}

}  // namespace tavlin::TickRing
