#pragma once

#include "alarms/map_tiles.h"
#include "alarms/map_view_model.h"

#include <QPointer>

#include <QTimer>
#include <QWidget>

namespace tavlin {

// The painted map: a grid of the Web-Mercator tiles, a scale bar, the pin at the centre and around it the ring
// of the trigger's radius. Dragging pans and
// the wheel zooms; when the map has been still for a moment it reports its centre (the place the pin marks).
class MapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MapCanvas(QWidget* parent = nullptr);

    MapViewModel& view() { return view_; }
    // Moves to show `metres` around `centre`, then reports the stop.
    void showRegion(Coordinate centre, double metres);
    // Draws the tiles of `tiles` under the grid (none: the grid alone).
    void setTiles(MapTiles* tiles);
    // The ring around the pin, `metres` across from its centre at the map's scale (0: no ring).
    void setRadius(double metres);
    double radius() const { return radius_; }

Q_SIGNALS:
    void cameraStopped(Coordinate centre);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moved();

    MapViewModel view_;
    std::optional<std::pair<Coordinate, double>> pendingRegion_;
    QPointF dragFrom_;
    bool dragging_ = false;
    QTimer rest_;
    QPointer<MapTiles> tiles_;
    double radius_ = 0;
};

}  // namespace tavlin
