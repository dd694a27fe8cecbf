#include "app/view_kit/control_colors.h"

#include "app/view_kit/palette.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tavlin::ControlColors {

namespace {

constexpr double boundaryContrast = 3.2;  // a little above 3:1, so rounding and antialiasing keep it
constexpr double textContrast = 4.7;      // a little above 4.5:1

double luminance(const QColor& color) {
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

QColor mix(const QColor& from, const QColor& to, double amount) {
    const auto channel = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())));
}

QColor opaque(const QColor& color, const QColor& over) {
    if (color.alpha() == 255) return color;
    return mix(over, QColor(color.rgb()), color.alphaF());
}

double weakest(const QColor& colour, std::initializer_list<QColor> grounds) {
    double least = 21.0;
    for (const QColor& ground : grounds) least = std::min(least, contrast(colour, ground));
    return least;
}

// `ink` mixed into `ground` in small steps until it reaches `wanted` against every one of `grounds` (the
// ink itself when no smaller step does).
QColor reaching(const QColor& ground, const QColor& ink, double wanted, std::initializer_list<QColor> grounds) {
    for (int step = 6; step < 20; ++step) {
        const QColor candidate = mix(ground, ink, step / 20.0);
        if (weakest(candidate, grounds) >= wanted) return candidate;
    }
    return ink;
}

// `ink` over the opaque `ground`, moved toward `text` in small steps until it reaches `wanted` against the ground
// (`text` itself when no step does).
QColor readableAt(const QColor& ink, const QColor& ground, const QColor& text, double wanted) {
    const QColor solidGround(ground.rgb());
    const QColor solidInk = opaque(ink, solidGround);
    for (int step = 0; step <= 20; ++step) {
        const QColor candidate = mix(solidInk, QColor(text.rgb()), step / 20.0);
        if (contrast(candidate, solidGround) >= wanted) return candidate;
    }
    return QColor(text.rgb());
}

}  // namespace

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor outline(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const QColor alternate = palette.color(QPalette::AlternateBase);
    return reaching(window, palette.color(QPalette::WindowText), boundaryContrast, {window, base, alternate});
}

QColor secondaryText(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const QColor alternate = palette.color(QPalette::AlternateBase);
    const QColor placeholder = opaque(palette.color(QPalette::PlaceholderText), base);
    if (weakest(placeholder, {window, base, alternate}) >= textContrast) return placeholder;
    return reaching(base, palette.color(QPalette::Text), textContrast, {window, base, alternate});
}

QColor secondaryTextOn(const QColor& ground, const QPalette& palette) {
    // As far as it reads on the window, never less: secondary text is small, and its antialiased stems keep the
    // margin the window's grey has, where a grey moved only to the bare minimum on a tint falls below 4.5:1.
    const QColor secondary = secondaryText(palette);
    const double onWindow = contrast(secondary, QColor(palette.color(QPalette::Window).rgb()));
    return readableAt(secondary, ground, palette.color(QPalette::Text), std::max(textContrast, onWindow));
}

QColor selectedFill(const QPalette& palette) {
    // The dark accent fill (0x4169E1) is too dim against a dark window; the dark accent reads.
    return Palette::accentPair.resolve(appearanceFor(palette, DesktopColorScheme::none));
}

QColor onSelectedFill(const QPalette& palette) {
    return appearanceFor(palette, DesktopColorScheme::none) == Appearance::dark ? QColor(0x1F, 0x1F, 0x22)
                                                                                : QColor(Qt::white);
}

QColor over(const QColor& color, const QColor& under) {
    return opaque(color, QColor(under.rgb()));
}

QColor readableOn(const QColor& ink, const QColor& ground, const QColor& text) {
    return readableAt(ink, ground, text, textContrast);
}

}  // namespace tavlin::ControlColors
