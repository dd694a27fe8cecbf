/*
 * Converts between coordinates and pixels of a square world, and keeps a centre and a zoom level
 * within their limits. A view's middle is the centre's world pixel, so pixelOf and coordinateAt
 * only add a shift to worldPixel and coordinateOfWorld. World pixels depend on zoom_: a value
 * taken at one zoom must not be used at another. Moves end in setCentre and setZoom, which clamp
 * and wrap.
 */
#include "alarms/map_view_model.h"

#include "app/localized.h"
#include "app/measure_texts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlin {

namespace {
constexpr double kEarthCircumference = 40075016.686;  // metres at the equator
double worldSize(double zoom) {
    return MapViewModel::tileSize * std::exp2(zoom);
}
}  // namespace

void MapViewModel::setCentre(Coordinate centre) {
    centre.latitude = std::clamp(centre.latitude, -maxLatitude, maxLatitude);
    // Longitudes wrap round the world.
    centre.longitude = std::remainder(centre.longitude, 360.0);
    // The remainder lies from -180 to 180: 190 becomes -170, and 540 becomes -180. Both ends are
    // the same meridian, so only 180 is kept.
    if (centre.longitude == -180) centre.longitude = 180;
    centre_ = centre;
}

void MapViewModel::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, minZoom, maxZoom);
}

void MapViewModel::showRegion(Coordinate centre, double metres, QSizeF size) {
    setCentre(centre);
    const double side = std::max(1.0, std::min(size.width(), size.height()));
    const double perPixel = metres / side;
    // Metres per pixel at zoom 0. Each level halves it, so log2 of the ratio is the zoom: at the
    // equator 1500 m over 300 pixels is 5 m per pixel, 156543 / 5 gives about 14.9.
    const double atZero = kEarthCircumference * std::cos(centre_.latitude * std::numbers::pi / 180) / tileSize;
    setZoom(std::log2(atZero / perPixel));
}

QPointF MapViewModel::worldPixel(Coordinate coordinate) const {
    const double size = worldSize(zoom_);
    const double latitude = std::clamp(coordinate.latitude, -maxLatitude, maxLatitude) * std::numbers::pi / 180;
    const double x = (coordinate.longitude + 180) / 360 * size;
    // The equator falls at half the size and y grows southwards. The clamp above keeps tan and 1 /
    // cos finite at the poles.
    const double y = (1 - std::log(std::tan(latitude) + 1 / std::cos(latitude)) / std::numbers::pi) / 2 * size;
    return {x, y};
}

Coordinate MapViewModel::coordinateOfWorld(QPointF world) const {
    const double size = worldSize(zoom_);
    const double longitude = world.x() / size * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * world.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {latitude, longitude};
}

QPointF MapViewModel::pixelOf(Coordinate coordinate, QSizeF size) const {
    const QPointF middle(size.width() / 2, size.height() / 2);
    return worldPixel(coordinate) - worldPixel(centre_) + middle;
}

Coordinate MapViewModel::coordinateAt(QPointF pixel, QSizeF size) const {
    const QPointF middle(size.width() / 2, size.height() / 2);
    return coordinateOfWorld(worldPixel(centre_) + pixel - middle);
}

void MapViewModel::pan(QPointF delta) {
    setCentre(coordinateOfWorld(worldPixel(centre_) - delta));
}

void MapViewModel::zoomAbout(double steps, QPointF anchor, QSizeF size) {
    // Must be read before the zoom changes, as the same pixel shows another coordinate afterwards.
    const Coordinate held = coordinateAt(anchor, size);
    setZoom(zoom_ + steps);
    // Move the centre so that the held coordinate is under the anchor again.
    const QPointF drift = pixelOf(held, size) - anchor;
    setCentre(coordinateOfWorld(worldPixel(centre_) + drift));
}

double MapViewModel::metresPerPixel() const {
    return kEarthCircumference * std::cos(centre_.latitude * std::numbers::pi / 180) / worldSize(zoom_);
}

double MapViewModel::scaleMetres(double pixels) const {
    const double target = metresPerPixel() * pixels;
    // For a target of 340 the magnitude is 100; 200 fits and 500 does not, so the result is 200.
    // Factor 10 matters only if log10 rounds to just below a whole power.
    const double magnitude = std::pow(10, std::floor(std::log10(target)));
    double metres = magnitude;
    for (double factor : {2.0, 5.0, 10.0}) {
        if (magnitude * factor <= target) metres = magnitude * factor;
    }
    return metres;
}

QString MapViewModel::scaleLabel(double metres) {
    return distanceText(metres);
}

}  // namespace tavlin
