#include "app/view_kit/text_styles.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlin {

namespace {

struct Scale {
    double size;  // relative to body
    QFont::Weight weight;
};

// The relations of the desktop type scale the interface was drawn with (body 13 points).
Scale scaleOf(TextStyle style) {
    switch (style) {
        case TextStyle::title:
            return {22.0 / 13.0, QFont::Normal};
        case TextStyle::headline:
            return {1.0, QFont::Bold};
        case TextStyle::body:
            return {1.0, QFont::Normal};
        case TextStyle::callout:
            return {12.0 / 13.0, QFont::Normal};
        case TextStyle::subheadline:
            return {11.0 / 13.0, QFont::Normal};
        case TextStyle::footnote:
            return {10.0 / 13.0, QFont::Normal};
        case TextStyle::caption:
            return {10.0 / 13.0, QFont::Normal};
    }
    return {1.0, QFont::Normal};
}

// No text is drawn smaller than 11 pixels (8.25 points at 96 dots per inch), however small the desktop's font:
// captions under it cannot be read.
constexpr int smallestPixels = 11;
constexpr double smallestPoints = smallestPixels * 72.0 / 96.0;

}  // namespace

QFont textStyleFont(TextStyle style, const QFont& base) {
    const Scale scale = scaleOf(style);
    QFont font = base;
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(std::max(base.pointSizeF() * scale.size, std::min(base.pointSizeF(), smallestPoints)));
    } else if (base.pixelSize() > 0) {
        font.setPixelSize(std::max(qRound(base.pixelSize() * scale.size), std::min(base.pixelSize(), smallestPixels)));
    }
    font.setWeight(scale.weight);
    return font;
}

QFont textStyleFont(TextStyle style) {
    return textStyleFont(style, QApplication::font());
}

void applyTextStyle(QWidget* widget, TextStyle style) {
    widget->setFont(textStyleFont(style));
}

bool isAccessibilityTextSize(const QFont& body) {
    if (body.pointSizeF() > 0) return body.pointSizeF() >= accessibilityPointSize;
    // A font sized in pixels: points at the usual 96 dots per inch.
    return body.pixelSize() * 72.0 / 96.0 >= accessibilityPointSize;
}

double textGrowth(const QFont& font) {
    QFont normal = font;
    normal.setPointSizeF(normalTextPointSize);
    const double normalHeight = QFontMetricsF(normal).height();
    const double height = font.pointSizeF() > 0 ? QFontMetricsF(font).height() : normalHeight;
    if (normalHeight <= 0) return 1.0;
    return std::max(1.0, height / normalHeight);
}

int grownWithText(int measure, const QFont& font) {
    return static_cast<int>(std::lround(measure * textGrowth(font)));
}

}  // namespace tavlin
