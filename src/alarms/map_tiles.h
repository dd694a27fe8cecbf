#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

namespace tavlin {

// Map tiles fetched from a tile server whose address holds {z}, {x} and {y} ("https://host/{z}/{x}/{y}.png")
// through the program's HTTP client (its limits, proxy, certificates; no redirect followed), kept in memory
// (the most recent few hundred). Tiles are outside input: an answer that is no image or passes the tile's
// bound, or an error, leaves the tile out and is not asked again.
class MapTiles : public QObject {
    Q_OBJECT
public:
    // Null when `address` is not an http(s) address holding the three fields.
    static std::unique_ptr<MapTiles> make(const QString& address);

    // The most one tile's answer may take.
    static constexpr qint64 maxTile = qint64(4) << 20;

    // The tile if it has arrived, else a null image (and the tile is asked for once). `x` wraps around the
    // world; a `y` outside it has no tile.
    QImage tile(int zoom, int x, int y);

Q_SIGNALS:
    void tileArrived();

private:
    explicit MapTiles(QString address);

    QString address_;
    QCache<QString, QImage> cache_{512};
    QSet<QString> asked_;  // pending or failed
};

}  // namespace tavlin
