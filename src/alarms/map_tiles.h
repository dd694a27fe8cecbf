#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;

namespace tavlin {

// Map tiles fetched from a tile server whose address holds {z}, {x} and {y} ("https://host/{z}/{x}/{y}.png"),
// kept in memory (the most recent few hundred). Tiles are outside input: an answer that is no image, or an
// error, leaves the tile out and is not asked again.
class MapTiles : public QObject {
    Q_OBJECT
public:
    // Null when `address` is not an http(s) address holding the three fields.
    static std::unique_ptr<MapTiles> make(QNetworkAccessManager& network, const QString& address);

    // The tile if it has arrived, else a null image (and the tile is asked for once). `x` wraps around the
    // world; a `y` outside it has no tile.
    QImage tile(int zoom, int x, int y);

Q_SIGNALS:
    void tileArrived();

private:
    MapTiles(QNetworkAccessManager& network, QString address);

    QNetworkAccessManager& network_;
    QString address_;
    QCache<QString, QImage> cache_{512};
    QSet<QString> asked_;  // pending or failed
};

}  // namespace tavlin
