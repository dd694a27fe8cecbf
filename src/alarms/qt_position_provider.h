#pragma once

#include "alarms/place_picker_model.h"

class QGeoPositionInfoSource;

namespace tavlin {

// The current position through Qt Positioning (GeoClue on Linux): one update per request; a failure, a refusal
// or no source at all sends nothing. Tests hand it a source of their own (an NMEA file).
class QtPositionProvider : public PositionProvider {
    Q_OBJECT
public:
    // `source`: taken over; none: the system's default source, if any.
    explicit QtPositionProvider(QGeoPositionInfoSource* source = nullptr, QObject* parent = nullptr);

    void requestOnce() override;
    std::optional<Coordinate> lastKnown() const override;

private:
    QGeoPositionInfoSource* source_;
};

}  // namespace tavlin
