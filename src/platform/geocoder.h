#pragma once

#include "platform/http_fetch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tavlin {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
    // Both finite, the latitude within ±90 and the longitude within ±180.
    bool valid() const;
};

// One found place: its name, a one-line address (may be empty) and where it is.
struct Placemark {
    QString name;
    QString title;
    Coordinate coordinate;
    QString thoroughfare;     // street
    QString subThoroughfare;  // house number
    QString locality;         // town
    bool operator==(const Placemark&) const = default;
};

class GeocoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Search and reverse geocoding. Answers are outside input: implementations give only places with valid
// coordinates and plain texts. Throws GeocoderError on any failure.
class Geocoder {
public:
    virtual ~Geocoder() = default;
    virtual QCoro::Task<std::vector<Placemark>> search(QString query) = 0;
    // `language`: the preferred language of the answer ("ru", "en").
    virtual QCoro::Task<std::vector<Placemark>> reverse(Coordinate coordinate, QString language) = 0;
};

// A Nominatim-style JSON API at a configured base URL: GET <base>/search?q=…&format=jsonv2&addressdetails=1 and
// <base>/reverse?lat=…&lon=…&format=jsonv2&addressdetails=1. Place texts leave the machine only through a
// provider the person configured.
class HttpGeocoder : public Geocoder {
public:
    // `base`: an http or https URL; `fetch` makes the requests.
    HttpGeocoder(HttpFetch fetch, QUrl base);

    QCoro::Task<std::vector<Placemark>> search(QString query) override;
    QCoro::Task<std::vector<Placemark>> reverse(Coordinate coordinate, QString language) override;

    // The places of one answer body: an array of results (search) or one result (reverse). Results without a
    // valid coordinate are left out; texts are cut to a sane length. Throws GeocoderError when the body is not
    // JSON of that shape.
    static std::vector<Placemark> parse(const QByteArray& body);

private:
    QCoro::Task<std::vector<Placemark>> get(QUrl url, QString language);

    HttpFetch fetch_;
    QUrl base_;
    QObject requests_;  // owns the requests running; they end with the geocoder
};

}  // namespace tavlin
