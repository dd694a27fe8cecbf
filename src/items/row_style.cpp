#include "items/row_style.h"

namespace tavlin {

RowStyle& RowStyle::shared() {
    static RowStyle style;
    return style;
}

QIcon RowStyle::iconFor(const QString& symbol) const { return icon ? icon(symbol) : QIcon(); }

QColor RowStyle::colorFor(ItemRow::Tint tint, const QPalette& palette) const {
    if (color) return color(tint, palette);
    return tint == ItemRow::Tint::secondary ? palette.color(QPalette::PlaceholderText) : palette.color(QPalette::Text);
}

QColor RowStyle::inspectedFor(const QPalette& palette) const {
    if (inspectedBackground) return inspectedBackground(palette);
    QColor tint = palette.color(QPalette::Highlight);
    tint.setAlphaF(0.15f);
    return tint;
}

}  // namespace tavlin
