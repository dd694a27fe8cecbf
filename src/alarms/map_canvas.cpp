/*
 * Paints a map around a centre held by the view model and turns mouse input into changes of that
 * model. Every paint starts from the model: the world pixel of the widget's top left corner is
 * worked out, and tiles and grid are placed relative to it, while the pin stays in the middle.
 * Programmatic moves, finished drags and wheel turns restart one timer, and its expiry reports the
 * centre, so a burst of movement ends in a single signal.
 */
#include "alarms/map_canvas.h"

#include "app/view_kit/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace tavlin {

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mapCanvas"));
    setMinimumHeight(280);
    setCursor(Qt::OpenHandCursor);
    // Single-shot and restarted by each move: the signal comes 250 ms after the last one, not once
    // per move.
    rest_.setSingleShot(true);
    rest_.setInterval(250);
    connect(&rest_, &QTimer::timeout, this, [this] { Q_EMIT cameraStopped(view_.centre()); });
}

void MapCanvas::showRegion(Coordinate centre, double metres) {
    // A scale cannot be fitted to an empty widget, so the region waits for the first resize. The
    // centre is set at once, so a report sent before that already names the right place.
    if (width() <= 0 || height() <= 0) {
        pendingRegion_ = std::pair{centre, metres};
        view_.setCentre(centre);
    } else {
        view_.showRegion(centre, metres, size());
    }
    moved();
}

void MapCanvas::setTiles(MapTiles* tiles) {
    // Drops the old source's signal, so its late tiles no longer cause repaints. The pointer is
    // guarded and turns null if the source is destroyed first.
    if (tiles_) disconnect(tiles_, nullptr, this, nullptr);
    tiles_ = tiles;
    if (tiles_) connect(tiles_, &MapTiles::tileArrived, this, qOverload<>(&QWidget::update));
    update();
}

void MapCanvas::setRadius(double metres) {
    if (metres == radius_) return;
    radius_ = metres;
    update();
}

void MapCanvas::moved() {
    update();
    rest_.start();
}

void MapCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (pendingRegion_) {
        view_.showRegion(pendingRegion_->first, pendingRegion_->second, size());
        pendingRegion_.reset();
    }
}

void MapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    painter.setClipPath(clip);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    painter.fillRect(rect(), dark ? QColor(0x2a, 0x30, 0x36) : QColor(0xe8, 0xec, 0xe6));

    // World pixel of the widget's top left corner; subtracting it from a world position gives the
    // widget position.
    const QPointF origin = view_.worldPixel(view_.centre()) - QPointF(width() / 2.0, height() / 2.0);
    // The tiles of the whole zoom level below the current one, stretched to it.
    if (tiles_) {
        // At zoom 12.5 the tiles of level 12 are drawn, each 2^0.5, about 1.41, times its normal
        // side.
        const int level = int(std::floor(view_.zoom()));
        const double side = MapViewModel::tileSize * std::pow(2, view_.zoom() - level);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Rounding down includes the tile cut by the edge, also for negative origins: with a side
        // of 256 and an origin of -100 the first index is -1. The source wraps such a column
        // around the world and returns a null image for such a row. A tile not yet loaded is null
        // too and is painted after `tileArrived`.
        for (int ty = int(std::floor(origin.y() / side)); ty * side < origin.y() + height(); ++ty) {
            for (int tx = int(std::floor(origin.x() / side)); tx * side < origin.x() + width(); ++tx) {
                const QImage image = tiles_->tile(level, tx, ty);
                if (!image.isNull())
                    painter.drawImage(QRectF(tx * side - origin.x(), ty * side - origin.y(), side, side), image);
            }
        }
    }

    // The grid of tiles at the current zoom, and a finer one of quarter tiles.
    for (const auto& [step, alpha] :
         {std::pair{MapViewModel::tileSize / 4, 0.08}, std::pair{MapViewModel::tileSize, 0.22}}) {
        QColor line = palette().color(QPalette::Text);
        line.setAlphaF(alpha);
        painter.setPen(QPen(line, 1));
        // Begins at the first multiple of the step inside the view: an origin of 100 and a step of
        // 64 give 128, drawn at 28. The lines therefore move with the map.
        for (double x = std::ceil(origin.x() / step) * step; x < origin.x() + width(); x += step)
            painter.drawLine(QPointF(x - origin.x(), 0), QPointF(x - origin.x(), height()));
        for (double y = std::ceil(origin.y() / step) * step; y < origin.y() + height(); y += step)
            painter.drawLine(QPointF(0, y - origin.y()), QPointF(width(), y - origin.y()));
    }

    // The scale: the round distance that fits in about a fifth of the width.
    const double perPixel = view_.metresPerPixel();
    const double metres = view_.scaleMetres(width() / 5.0);
    const double length = metres / perPixel;
    const QString label = MapViewModel::scaleLabel(metres);
    painter.setPen(QPen(palette().color(QPalette::Text), 2));
    const QPointF start(12, height() - 14);
    painter.drawLine(start, start + QPointF(length, 0));
    painter.drawLine(start, start + QPointF(0, -5));
    painter.drawLine(start + QPointF(length, 0), start + QPointF(length, -5));
    painter.drawText(QPointF(start.x(), start.y() - 8), label);

    // The pin: its point marks the centre, and the ring around it the radius the trigger fires within.
    const QPointF tip(width() / 2.0, height() / 2.0);
    if (radius_ > 0) {
        // Metres become pixels at the current scale, so 200 m at 4 m per pixel is a ring of 50
        // pixels, which grows as the map zooms in.
        const double ring = radius_ / perPixel;
        QColor fill = Palette::accent();
        fill.setAlphaF(0.15);
        painter.setBrush(fill);
        painter.setPen(QPen(Palette::accent(), 2));
        painter.drawEllipse(tip, ring, ring);
    }
    QPainterPath pin;
    pin.moveTo(tip);
    pin.cubicTo(tip + QPointF(-4, -10), tip + QPointF(-11, -16), tip + QPointF(-11, -24));
    // The circle has radius 11 and its centre 24 above the tip, so the arc starts where the left
    // curve ended; the negative sweep runs clockwise over the top to the right side.
    pin.arcTo(QRectF(tip.x() - 11, tip.y() - 35, 22, 22), 180, -180);
    pin.cubicTo(tip + QPointF(11, -16), tip + QPointF(4, -10), tip);
    painter.setPen(QPen(QColor(0, 0, 0, 84), 2));
    painter.setBrush(QColor(0xE5, 0x39, 0x35));
    painter.drawPath(pin);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(tip + QPointF(0, -24), 4, 4);
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    // Holding the map still during a drag must not report a stop; the release starts the timer
    // again.
    rest_.stop();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    // Pans by the distance since the previous event, so the start point has to advance each time
    // or the movement would be counted repeatedly.
    view_.pan(event->position() - dragFrom_);
    dragFrom_ = event->position();
    update();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    moved();
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120, which gives half a zoom level; finer devices give fractions,
    // such as 0.125 for 30. Purely horizontal scrolling gives 0 and leaves the timer alone.
    const double steps = event->angleDelta().y() / 120.0 / 2;
    if (steps == 0) return;
    view_.zoomAbout(steps, event->position(), size());
    moved();
}

}  // namespace tavlin
