#include "alarms/map_tiles.h"

#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

#include "platform/http_exchange.h"

namespace tavlin {

namespace {

// A tile's bytes; none for any failure (a tile that does not come is left out, whatever the reason).
QCoro::Task<std::optional<QByteArray>> fetchTile(QUrl url, QObject* owner) {
    try {
        co_return co_await HttpExchange::get(std::move(url), {}, MapTiles::maxTile, std::chrono::seconds(30), owner);
    } catch (...) {
    }
    co_return std::nullopt;
}

}  // namespace

std::unique_ptr<MapTiles> MapTiles::make(const QString& address) {
    for (const char* field : {"{z}", "{x}", "{y}"}) {
        if (!address.contains(QLatin1String(field))) return nullptr;
    }
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return nullptr;
    return std::unique_ptr<MapTiles>(new MapTiles(address));
}

MapTiles::MapTiles(QString address) : address_(std::move(address)) {}

QImage MapTiles::tile(int zoom, int x, int y) {
    if (zoom < 0 || zoom > 30) return {};
    const int count = 1 << zoom;
    if (y < 0 || y >= count) return {};
    x = ((x % count) + count) % count;
    const QString key = QStringLiteral("%1/%2/%3").arg(zoom).arg(x).arg(y);
    if (const QImage* image = cache_.object(key)) return *image;
    if (asked_.contains(key)) return {};
    asked_.insert(key);
    QString address = address_;
    address.replace(QLatin1String("{z}"), QString::number(zoom))
        .replace(QLatin1String("{x}"), QString::number(x))
        .replace(QLatin1String("{y}"), QString::number(y));
    // Ended with this object: a transfer still running is cancelled and its answer never arrives.
    QCoro::connect(fetchTile(QUrl(address), this), this, [this, key](const std::optional<QByteArray>& body) {
        if (!body) return;
        QImage image = QImage::fromData(*body);
        if (image.isNull()) return;  // not an image: left out
        asked_.remove(key);
        cache_.insert(key, new QImage(std::move(image)));
        Q_EMIT tileArrived();
    });
    return {};
}

}  // namespace tavlin
