#pragma once

#include "platform/geocoder.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace tavlin {

// The geometry of the painted map: a Web-Mercator view of the world around a centre at a zoom level (256
// pixels for the world at zoom 0). Converts between coordinates and pixels of a view of a given size, pans by
// pixels and zooms about a point. Keeps the centre inside the projection's latitudes.
class MapViewModel {
public:
    static constexpr double tileSize = 256;
    static constexpr double maxLatitude = 85.05112878;
    static constexpr double minZoom = 2;
    static constexpr double maxZoom = 19;

    MapViewModel(Coordinate centre = {55.7558, 37.6173}, double zoom = 14) { setCentre(centre), setZoom(zoom); }

    Coordinate centre() const { return centre_; }
    double zoom() const { return zoom_; }
    void setCentre(Coordinate centre);
    void setZoom(double zoom);
    // The zoom at which `metres` span the shorter side of a view of `size`, centred on `centre`.
    void showRegion(Coordinate centre, double metres, QSizeF size);

    // World pixels at the current zoom.
    QPointF worldPixel(Coordinate coordinate) const;
    Coordinate coordinateOfWorld(QPointF world) const;
    // Pixels of a view of `size` whose middle shows the centre.
    QPointF pixelOf(Coordinate coordinate, QSizeF size) const;
    Coordinate coordinateAt(QPointF pixel, QSizeF size) const;
    // Moves the map with a drag of `delta` pixels (the content follows the pointer).
    void pan(QPointF delta);
    // Zooms by `steps` (may be fractional), keeping the coordinate under `anchor` in place.
    void zoomAbout(double steps, QPointF anchor, QSizeF size);
    // Metres one pixel spans at the centre's latitude.
    double metresPerPixel() const;
    // The round distance (1, 2 or 5 times a power of ten) the scale bar shows in about `pixels` at the centre.
    double scaleMetres(double pixels) const;
    // The scale bar's label in the chosen language: metres below 1000, whole kilometres from there on.
    static QString scaleLabel(double metres);

private:
    Coordinate centre_;
    double zoom_ = 14;
};

}  // namespace tavlin
