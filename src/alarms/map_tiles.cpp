#include "alarms/map_tiles.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace tavlin {

std::unique_ptr<MapTiles> MapTiles::make(QNetworkAccessManager& network, const QString& address) {
    for (const char* field : {"{z}", "{x}", "{y}"}) {
        if (!address.contains(QLatin1String(field))) return nullptr;
    }
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return nullptr;
    return std::unique_ptr<MapTiles>(new MapTiles(network, address));
}

MapTiles::MapTiles(QNetworkAccessManager& network, QString address) : network_(network), address_(std::move(address)) {}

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
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    QPointer<MapTiles> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, key] {
        reply->deleteLater();
        if (!self || reply->error() != QNetworkReply::NoError) return;
        QImage image = QImage::fromData(reply->read(4 * 1024 * 1024));
        if (image.isNull()) return;  // not an image: left out
        self->asked_.remove(key);
        self->cache_.insert(key, new QImage(std::move(image)));
        Q_EMIT self->tileArrived();
    });
    return {};
}

}  // namespace tavlin
