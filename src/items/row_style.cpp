#include "items/row_style.h"

#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"

#include <QHash>

namespace tavlin::RowStyle {

QColor color(ItemRow::Tint tint, const QPalette& palette) {
    switch (tint) {
        case ItemRow::Tint::secondary:
            return ControlColors::secondaryText(palette);
        case ItemRow::Tint::note:
            return Palette::note();
        case ItemRow::Tint::accent:
            return Palette::accent();
        case ItemRow::Tint::event:
            return Palette::event();
        case ItemRow::Tint::ok:
            return Palette::ok();
    }
    return palette.color(QPalette::Text);
}

QColor inspectedBackground() {
    QColor tint = Palette::accent();
    tint.setAlphaF(0.15f);
    return tint;
}

QColor destructive() {
    // Deep enough in light to read as a button's text on the window's grey (the brighter 0xD0302F gave 4.4:1).
    return PaletteColor{0xC0282A, 0xFF6961}.resolve(AppearanceState::shared().appearance());
}

QPixmap pixmap(const QString& symbol, int side, const QColor& tint, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(symbol).arg(tint.rgba()).arg(side).arg(devicePixelRatio);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) return found.value();
    // The keys are few (symbols × tints × sizes); a change of appearance adds a handful more.
    if (cache.size() > 2000) cache.clear();
    const QPixmap drawn = SymbolIcons::pixmap(symbol, side, tint, devicePixelRatio);
    cache.insert(key, drawn);
    return drawn;
}

QIcon icon(const QString& symbol, const QColor& tint) {
    return SymbolIcons::icon(symbol, tint);
}

}  // namespace tavlin::RowStyle
