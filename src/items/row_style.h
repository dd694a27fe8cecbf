#pragma once

#include "items/item_row.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

#include <functional>

namespace tavlin {

// How the rows of this folder draw symbols and colours: the icon of a symbol name and the colour of a tint.
// The application sets them from the view kit's icon table and palette at start-up; until then symbols
// are not drawn and tints follow the widget palette's text colours.
struct RowStyle {
    std::function<QIcon(const QString& symbol)> icon;
    std::function<QColor(ItemRow::Tint tint, const QPalette& palette)> color;
    // The tint of the inspected row (the palette's accent at 15 %).
    std::function<QColor(const QPalette& palette)> inspectedBackground;

    static RowStyle& shared();
    QIcon iconFor(const QString& symbol) const;
    QColor colorFor(ItemRow::Tint tint, const QPalette& palette) const;
    QColor inspectedFor(const QPalette& palette) const;
};

}  // namespace tavlin
