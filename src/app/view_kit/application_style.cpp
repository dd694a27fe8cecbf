#include "app/view_kit/application_style.h"

#include "app/view_kit/palette.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tavlin {

namespace {

// The font the indicator stands beside: its widget's, else the application's.
QFont indicatorFont(const QWidget* widget) { return widget ? widget->font() : QApplication::font(); }

// How much taller the font is than the same font at the normal text size (1 at or below it).
double growth(const QFont& font) {
    QFont normal = font;
    normal.setPointSizeF(ApplicationStyle::normalPointSize);
    const double normalHeight = QFontMetricsF(normal).height();
    const double height = font.pointSizeF() > 0 ? QFontMetricsF(font).height() : normalHeight;
    if (normalHeight <= 0) return 1.0;
    return std::max(1.0, height / normalHeight);
}

}  // namespace

ApplicationStyle::ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ApplicationStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return static_cast<int>(std::lround(base * growth(indicatorFont(widget))));
    default:
        return base;
    }
}

QColor ApplicationStyle::indicatorOutline(const QPalette& palette) {
    if (appearanceFor(palette, DesktopColorScheme::none) != Appearance::dark) return {};
    return palette.color(QPalette::PlaceholderText);
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
    const QColor outline = indicatorOutline(option->palette);
    // A keyboard-focused box keeps Fusion's highlighted outline.
    const bool focusRing = option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange);
    if (!outline.isValid() || focusRing) return;
    // Fusion's own outline in the same place, redrawn in the outline colour.
    painter->save();
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    if (element == PE_IndicatorCheckBox) {
        painter->translate(0.5, 0.5);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    } else {
        painter->setRenderHint(QPainter::Antialiasing, true);
        QRectF circle = option->rect;
        circle.adjust(0.5, 0.5, -0.5, -0.5);
        painter->drawEllipse(circle);
    }
    painter->restore();
}

}  // namespace tavlin
