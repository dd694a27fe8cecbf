#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tavlin {

// The one table from the symbol names the records and screens use ("tray", "sun.max", "list.bullet", ...)
// to the icons bundled in the application's resources. A name outside the table has no icon: it is never
// turned into a path, so a stored name can never reach the file system.
namespace SymbolIcons {

// The resource path of the name's icon (":/icons/…svg"), or an empty text for a name outside the table.
QString resourcePath(const QString& symbolName);
// Whether the table has the name.
bool contains(const QString& symbolName);
// Every name of the table.
QStringList names();

// The icon drawn in `tint` (the SVGs are drawn in one colour and recoloured), rendered at the size it is
// painted at when first painted there; a null icon for a name outside the table. Disabled and selected forms
// come from the style, unless `selectedTint` gives the selected form its own colour.
QIcon icon(const QString& symbolName, const QColor& tint);
QIcon icon(const QString& symbolName, const QColor& tint, const QColor& selectedTint);
// One square rendering of `side` device-independent pixels at the device pixel ratio; a null pixmap for a
// name outside the table. Each SVG is parsed once per process and its renderings are kept (in the shared
// pixmap cache) by size, colour and ratio. GUI thread only.
QPixmap pixmap(const QString& symbolName, int side, const QColor& tint, qreal devicePixelRatio = 1.0);

}  // namespace SymbolIcons

}  // namespace tavlin
