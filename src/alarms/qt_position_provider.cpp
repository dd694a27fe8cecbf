/*
 * Passes positions from a Qt source on as located, leaving out invalid ones; without a source,
 * requests do nothing and no last position is known.
 */
#include "alarms/qt_position_provider.h"

#include <QGeoPositionInfoSource>

namespace tavlin {

QtPositionProvider::QtPositionProvider(QGeoPositionInfoSource* source, QObject* parent)
    : PositionProvider(parent), source_(source ? source : QGeoPositionInfoSource::createDefaultSource(nullptr)) {
    if (!source_) return;
    // Given or created here, the source is deleted with this object.
    source_->setParent(this);
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
        if (!info.isValid()) return;
        const Coordinate at{info.coordinate().latitude(), info.coordinate().longitude()};
        if (at.valid()) Q_EMIT located(at);
    });
}

void QtPositionProvider::requestOnce() {
    // The timeout is in milliseconds, so ten seconds; the answer comes later through
    // positionUpdated.
    if (source_) source_->requestUpdate(10000);
}

std::optional<Coordinate> QtPositionProvider::lastKnown() const {
    if (!source_) return std::nullopt;
    const QGeoPositionInfo info = source_->lastKnownPosition();
    if (!info.isValid()) return std::nullopt;
    const Coordinate at{info.coordinate().latitude(), info.coordinate().longitude()};
    // Checked as in the signal handler, so callers get a coordinate in range or none.
    if (!at.valid()) return std::nullopt;
    return at;
}

}  // namespace tavlin
