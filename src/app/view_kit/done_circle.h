#pragma once

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QString>

namespace tavlin {

// The round done mark of entry rows, the same everywhere: an open circle in the secondary text colour, or a
// filled circle with a tick in the palette's "ok" colour.
namespace DoneCircle {

constexpr int side = 20;

QString symbol(bool done);
QColor tint(bool done, const QPalette& palette);
// The mark at `side` pixels (device independent) for the device pixel ratio.
QPixmap pixmap(bool done, const QPalette& palette, qreal devicePixelRatio = 1.0);

}  // namespace DoneCircle

}  // namespace tavlin
