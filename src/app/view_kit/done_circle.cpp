/*
 * Draws the done mark by choosing a symbol name and a colour from the same `done` flag and passing
 * both to `SymbolIcons`.
 */
#include "app/view_kit/done_circle.h"

#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/symbol_icons.h"

namespace tavlin::DoneCircle {

QString symbol(bool done) {
    return done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

QColor tint(bool done, const QPalette& palette) {
    // The done colour is a pair resolved by the palette's appearance; the open one derives from
    // the palette's own colours.
    if (done) return Palette::okPair.resolve(appearanceFor(palette, DesktopColorScheme::none));
    return ControlColors::secondaryText(palette);
}

QPixmap pixmap(bool done, const QPalette& palette, qreal devicePixelRatio) {
    return SymbolIcons::pixmap(symbol(done), side, tint(done, palette), devicePixelRatio);
}

}  // namespace tavlin::DoneCircle
