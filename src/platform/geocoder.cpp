/*
 * Turns place queries into GET requests and their JSON answers into Placemark values. A forward or
 * reverse lookup builds its address with endpoint() and a query, then hands it to get(), which
 * awaits the injected fetch function and passes the body to parse(). There place() converts one
 * result object and rejects it when it has no usable coordinate. A std::exception from the fetch
 * leaves as GeocoderError with the same message, so callers have one error type to handle for both
 * transport and format failures.
 */
#include "platform/geocoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace tavlin {

namespace {

constexpr qsizetype kTextLimit = 300;
constexpr qint64 kBodyLimit = 2 * 1024 * 1024;

// A value that is not a string gives an empty text. Trimming comes last, so that control
// characters at either end, by then turned into spaces, go too.
QString text(const QJsonValue& value) {
    QString plain = value.toString().left(kTextLimit);
    // Control characters (line breaks included) never reach a label.
    for (QChar& c : plain) {
        if (c.category() == QChar::Other_Control) c = u' ';
    }
    return plain.trimmed();
}

// Takes a JSON number or a string holding one, so 52.5 and "52.5" give the same result. Range and
// finiteness are left to Coordinate::valid().
std::optional<double> number(const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().toDouble(&ok);
        if (ok) return parsed;
    }
    return std::nullopt;
}

std::optional<Placemark> place(const QJsonObject& object) {
    const auto lat = number(object.value(QStringLiteral("lat")));
    const auto lon = number(object.value(QStringLiteral("lon")));
    if (!lat || !lon) return std::nullopt;
    Placemark mark;
    mark.coordinate = {*lat, *lon};
    if (!mark.coordinate.valid()) return std::nullopt;
    const QJsonObject address = object.value(QStringLiteral("address")).toObject();
    mark.name = text(object.value(QStringLiteral("name")));
    mark.title = text(object.value(QStringLiteral("display_name")));
    mark.thoroughfare = text(address.value(QStringLiteral("road")));
    mark.subThoroughfare = text(address.value(QStringLiteral("house_number")));
    // The first key with a non-empty text wins: with both "town" and "village" present, the town
    // is taken. With none of them the locality stays empty.
    for (const char* key : {"city", "town", "village", "hamlet"}) {
        mark.locality = text(address.value(QLatin1String(key)));
        if (!mark.locality.isEmpty()) break;
    }
    // An unnamed place gets the first part of its title: "Main Street 5, Springfield" gives "Main
    // Street 5".
    if (mark.name.isEmpty()) mark.name = mark.title.section(u',', 0, 0).trimmed();
    return mark;
}

QUrl endpoint(const QUrl& base, const QString& name) {
    QUrl url = base;
    // Trailing slashes go first, so the base paths "/geo" and "/geo/" both lead to "/geo/search",
    // and an empty path leads to "/search".
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    url.setPath(path + u'/' + name);
    return url;
}

}  // namespace

bool Coordinate::valid() const {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90 &&
           std::abs(longitude) <= 180;
}

HttpGeocoder::HttpGeocoder(HttpFetch fetch, QUrl base) : fetch_(std::move(fetch)), base_(std::move(base)) {}

std::vector<Placemark> HttpGeocoder::parse(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) throw GeocoderError("the geocoder's answer is not JSON");
    std::vector<Placemark> places;
    if (document.isArray()) {
        for (const QJsonValue& value : document.array()) {
            if (!value.isObject()) continue;
            if (auto mark = place(value.toObject())) places.push_back(std::move(*mark));
        }
    } else if (document.isObject()) {
        // A single object without a valid coordinate gives an empty list, not an error.
        if (auto mark = place(document.object())) places.push_back(std::move(*mark));
    } else {
        throw GeocoderError("the geocoder's answer has an unknown shape");
    }
    return places;
}

QCoro::Task<std::vector<Placemark>> HttpGeocoder::get(QUrl url, QString language) {
    QList<std::pair<QByteArray, QByteArray>> fields{{"User-Agent", "Velmora"}};
    if (!language.isEmpty()) fields.append({"Accept-Language", language.toUtf8()});
    QByteArray body;
    std::optional<std::string> failure;
    try {
        body = co_await fetch_(std::move(url), std::move(fields), kBodyLimit, std::chrono::seconds(15), &requests_);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Thrown outside the handler, from the copied message. parse() also runs outside the try
    // block, so its own errors pass through unchanged.
    if (failure) throw GeocoderError(*failure);
    co_return parse(body);
}

QCoro::Task<std::vector<Placemark>> HttpGeocoder::search(QString query) {
    QUrl url = endpoint(base_, QStringLiteral("search"));
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("q"), query);
    parameters.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    parameters.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    url.setQuery(parameters);
    co_return co_await get(url, {});
}

QCoro::Task<std::vector<Placemark>> HttpGeocoder::reverse(Coordinate coordinate, QString language) {
    QUrl url = endpoint(base_, QStringLiteral("reverse"));
    QUrlQuery parameters;
    // Fixed notation with seven decimals keeps small values out of exponent form: 0.00001 is sent
    // as 0.0000100.
    parameters.addQueryItem(QStringLiteral("lat"), QString::number(coordinate.latitude, 'f', 7));
    parameters.addQueryItem(QStringLiteral("lon"), QString::number(coordinate.longitude, 'f', 7));
    parameters.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    parameters.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    url.setQuery(parameters);
    co_return co_await get(url, language);
}

}  // namespace tavlin
