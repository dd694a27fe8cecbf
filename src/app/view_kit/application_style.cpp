#include "app/view_kit/application_style.h"

#include "app/view_kit/control_colors.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/toggle.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavlin {

namespace {

// The font the indicator stands beside: its widget's, else the application's.
QFont indicatorFont(const QWidget* widget) {
    return widget ? widget->font() : QApplication::font();
}

// How much taller the font is than the same font at the normal text size (1 at or below it).
double growth(const QFont& font) {
    QFont normal = font;
    normal.setPointSizeF(ApplicationStyle::normalPointSize);
    const double normalHeight = QFontMetricsF(normal).height();
    const double height = font.pointSizeF() > 0 ? QFontMetricsF(font).height() : normalHeight;
    if (normalHeight <= 0) return 1.0;
    return std::max(1.0, height / normalHeight);
}

bool isToggle(const QWidget* widget) {
    return qobject_cast<const Toggle*>(widget) != nullptr;
}

// The square an indicator is drawn in: centred in `rect`.
QRectF square(const QRect& rect) {
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
}

double strokeWidth(double side) {
    return std::max(1.0, side / 13.0);
}

enum class Mark { none, tick, dash };

Mark markOf(const QStyleOption* option) {
    if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
        if (item->checkState == Qt::Checked) return Mark::tick;
        if (item->checkState == Qt::PartiallyChecked) return Mark::dash;
        return Mark::none;
    }
    if (option->state & QStyle::State_NoChange) return Mark::dash;
    if (option->state & QStyle::State_On) return Mark::tick;
    return Mark::none;
}

void drawCheckBox(QPainter* painter, const QStyleOption* option, Mark mark) {
    const QPalette& palette = option->palette;
    const QRectF box = square(option->rect);
    const double side = box.width();
    const double pen = strokeWidth(side);
    const QRectF inner = box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    const double radius = side * 0.2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.45);
    if (mark == Mark::none) {
        painter->setPen(QPen(ControlColors::outline(palette), pen));
        painter->setBrush(palette.color(QPalette::Base));
        painter->drawRoundedRect(inner, radius, radius);
    } else {
        painter->setPen(QPen(ControlColors::selectedFill(palette), pen));
        painter->setBrush(ControlColors::selectedFill(palette));
        painter->drawRoundedRect(inner, radius, radius);
        QPen ink(ControlColors::onSelectedFill(palette), std::max(1.5, side * 0.13));
        ink.setCapStyle(Qt::RoundCap);
        ink.setJoinStyle(Qt::RoundJoin);
        painter->setPen(ink);
        painter->setBrush(Qt::NoBrush);
        const QPointF o = box.topLeft();
        if (mark == Mark::tick) {
            QPainterPath tick;
            tick.moveTo(o + QPointF(side * 0.26, side * 0.52));
            tick.lineTo(o + QPointF(side * 0.43, side * 0.69));
            tick.lineTo(o + QPointF(side * 0.75, side * 0.33));
            painter->drawPath(tick);
        } else {
            painter->drawLine(o + QPointF(side * 0.28, side * 0.5), o + QPointF(side * 0.72, side * 0.5));
        }
    }
    painter->restore();
}

void drawRadioButton(QPainter* painter, const QStyleOption* option) {
    const QPalette& palette = option->palette;
    const QRectF circle = square(option->rect);
    const double side = circle.width();
    const double pen = strokeWidth(side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.45);
    const QRectF inner = circle.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    if (option->state & QStyle::State_On) {
        painter->setPen(QPen(ControlColors::selectedFill(palette), pen));
        painter->setBrush(ControlColors::selectedFill(palette));
        painter->drawEllipse(inner);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ControlColors::onSelectedFill(palette));
        painter->drawEllipse(circle.center(), side * 0.2, side * 0.2);
    } else {
        painter->setPen(QPen(ControlColors::outline(palette), pen));
        painter->setBrush(palette.color(QPalette::Base));
        painter->drawEllipse(inner);
    }
    painter->restore();
}

// A switch: a rounded track with a round knob, on the right and in the accent when on.
void drawToggle(QPainter* painter, const QStyleOption* option) {
    const QPalette& palette = option->palette;
    const QRectF area = QRectF(option->rect);
    const double height = std::min(area.height(), area.width() / 1.6);
    const QRectF track(area.x(), area.y() + (area.height() - height) / 2.0, area.width(), height);
    const double pen = strokeWidth(height);
    const bool on = option->state & QStyle::State_On;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.45);
    const QRectF inner = track.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    const QColor rim = on ? ControlColors::selectedFill(palette) : ControlColors::outline(palette);
    painter->setPen(QPen(rim, pen));
    painter->setBrush(on ? ControlColors::selectedFill(palette) : palette.color(QPalette::Base));
    painter->drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    const double knob = height - 2 * (pen + 1.5);
    const double x = on ? track.right() - pen - 1.5 - knob : track.left() + pen + 1.5;
    painter->setPen(Qt::NoPen);
    painter->setBrush(on ? ControlColors::onSelectedFill(palette) : ControlColors::outline(palette));
    painter->drawEllipse(QRectF(x, track.top() + pen + 1.5, knob, knob));
    painter->restore();
}

// A frame in the outline colour (the accent while focused) where Fusion draws its own.
void drawFieldFrame(QPainter* painter, const QStyleOption* option) {
    const bool focused = option->state & QStyle::State_HasFocus;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setPen(focused ? ControlColors::selectedFill(option->palette) : ControlColors::outline(option->palette));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect.adjusted(0, 0, -1, -1)), 2, 2);
    painter->restore();
}

}  // namespace

QPalette ApplicationStyle::lightPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p = fusion->standardPalette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::PlaceholderText, QColor(0x6A, 0x6A, 0x6F));
        p.setColor(group, QPalette::Highlight, Palette::accentFillPair.resolve(Appearance::light));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, Palette::accentPair.resolve(Appearance::light));
        p.setColor(group, QPalette::LinkVisited, Palette::accentPair.resolve(Appearance::light));
    }
    return p;
}

ApplicationStyle::ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ApplicationStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_IndicatorWidth:
        if (isToggle(widget)) {
            return static_cast<int>(std::lround(pixelMetric(PM_IndicatorHeight, option, widget) * 1.75));
        }
        [[fallthrough]];
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return static_cast<int>(std::lround(base * growth(indicatorFont(widget))));
    default:
        return base;
    }
}

void ApplicationStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
        if (isToggle(widget)) {
            drawToggle(painter, option);
        } else {
            drawCheckBox(painter, option, markOf(option));
        }
        return;
    case PE_IndicatorItemViewItemCheck:
        drawCheckBox(painter, option, markOf(option));
        return;
    case PE_IndicatorRadioButton:
        drawRadioButton(painter, option);
        return;
    case PE_FrameLineEdit:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        drawFieldFrame(painter, option);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                          const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox) {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (spin && spin->frame) drawFieldFrame(painter, option);
    } else if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo && combo->frame) drawFieldFrame(painter, option);
    }
}

QPalette ApplicationStyle::standardPalette() const { return lightPalette(); }

void ApplicationStyle::polish(QPalette& palette) {
    QProxyStyle::polish(palette);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QPalette view = palette;
        view.setCurrentColorGroup(group);
        palette.setColor(group, QPalette::PlaceholderText, ControlColors::secondaryText(view));
    }
}

}  // namespace tavlin
