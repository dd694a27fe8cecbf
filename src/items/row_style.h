#pragma once

#include "app/view_kit/text_styles.h"
#include "items/item_row.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

namespace tavlin {

// How the screens of this folder draw symbols and colours, on the view kit's icon table and palette: the
// colour of a row tint, the tint of the inspected row, the red of destructive buttons, and symbol pixmaps
// kept per name, tint, size and pixel ratio (an SVG is rendered once, never per paint). GUI thread.
namespace RowStyle {

// The secondary text colour of `palette`, or the palette's kind colour of the appearance.
QColor color(ItemRow::Tint tint, const QPalette& palette);
// The inspected occurrence's row: the accent colour at 15 %.
QColor inspectedBackground();
// Destructive actions (delete).
QColor destructive();

// Whether the body font is at one of the accessibility text sizes, where rows and list labels stack their parts
// vertically (the view kit's switch, shared by every screen).
using tavlin::accessibilityPointSize;
using tavlin::isAccessibilityTextSize;

// The symbol drawn in `tint`, `side` pixels square at `devicePixelRatio`; null for a name outside the table.
QPixmap pixmap(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio);
// The symbol as an icon for buttons and menu entries.
QIcon icon(const QString& symbol, const QColor& tint);

}  // namespace RowStyle

}  // namespace tavlin
