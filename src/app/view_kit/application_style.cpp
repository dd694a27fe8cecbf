#include "app/view_kit/application_style.h"

#include "app/view_kit/control_colors.h"
#include "app/view_kit/form_group.h"
#include "app/view_kit/palette.h"
#include "app/view_kit/toggle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTimeEdit>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavlin {

namespace {

// The room at each side of a framed button's text, in heights of its font's line.
constexpr double buttonSideRoom = 0.75;

// What a combo box (and a date picker that opens a calendar) gains beside its text above the normal text size: the
// room Fusion leaves before the text and between the text and the arrow at the normal size, times the growth. The
// arrow grows with the text, and without it the text of a larger font came up against the larger arrow.
constexpr double comboRoomBeforeText = 6.0;
constexpr double comboRoomAfterText = 12.0;
int comboGrowth(double room, double growth) {
    return static_cast<int>(std::lround(room * (growth - 1)));
}

// The font the indicator stands beside: its widget's, else the application's.
QFont indicatorFont(const QWidget* widget) {
    return widget ? widget->font() : QApplication::font();
}

// A field a person types several lines into: its frame is a field's frame, not a panel's.
bool isTextArea(const QWidget* widget) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return !rich->isReadOnly();
    return false;
}

bool isToggle(const QWidget* widget) {
    return qobject_cast<const Toggle*>(widget) != nullptr;
}

// A button marked as a link that shows a text (a link of a symbol alone keeps a button's room around it).
bool isTextLink(const QStyleOption* option, const QWidget* widget) {
    if (!widget || !widget->property(ApplicationStyle::linkProperty).toBool()) return false;
    if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option))
        return !tool->text.isEmpty() && tool->toolButtonStyle != Qt::ToolButtonIconOnly;
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        return !button->text.isEmpty() && (button->features & QStyleOptionButton::Flat);
    return false;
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

// A chevron pointing up or down, centred in `rect`, as wide as `share` of the room (no wider than the room is tall).
void drawChevron(QPainter* painter, const QRectF& rect, bool up, const QColor& colour, double share = 0.5) {
    const double width = std::min(rect.width() * share, rect.height() * 1.1);
    const double height = width / 2.0;
    if (width < 2) return;
    const QPointF centre = rect.center();
    const double pen = std::max(1.2, width / 6.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen ink(colour, pen);
    ink.setCapStyle(Qt::RoundCap);
    ink.setJoinStyle(Qt::RoundJoin);
    painter->setPen(ink);
    painter->setBrush(Qt::NoBrush);
    const double tip = up ? centre.y() - height / 2 : centre.y() + height / 2;
    const double ends = up ? centre.y() + height / 2 : centre.y() - height / 2;
    QPainterPath path;
    path.moveTo(centre.x() - width / 2, ends);
    path.lineTo(centre.x(), tip);
    path.lineTo(centre.x() + width / 2, ends);
    painter->drawPath(path);
    painter->restore();
}

// A tool button that opens its menu on a click (no separate menu part): the kind whose arrow stands in a corner.
bool hasCornerMenuArrow(const QStyleOptionToolButton* tool) {
    return (tool->features & QStyleOptionToolButton::HasMenu) &&
           !(tool->features & QStyleOptionToolButton::MenuButtonPopup) &&
           !(tool->subControls & QStyle::SC_ToolButtonMenu);
}

// The room of such a button's arrow: as wide as the menu indicator metric (which grows with the text), as tall as
// the button inside its frame, at its right end (left in a right-to-left layout).
QRect menuArrowRoom(const QStyle* style, const QStyleOptionToolButton* tool, const QWidget* widget) {
    const int width = style->pixelMetric(QStyle::PM_MenuButtonIndicator, tool, widget);
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, tool, widget);
    const QRect& r = tool->rect;
    const QRect room(r.right() - frame - width + 1, r.top() + frame, width, r.height() - 2 * frame);
    return QStyle::visualRect(tool->direction, r, room);
}

// The gap between the part of a progress bar done and the rest of its track.
constexpr int progressGap = 2;

// The part of a horizontal progress bar that is done, in its option's rectangle (empty before the first step and
// for a busy or vertical bar).
QRect progressDone(const QStyleOptionProgressBar* bar) {
    if (bar->maximum <= bar->minimum || !(bar->state & QStyle::State_Horizontal)) return {};
    const double share = std::clamp(double(bar->progress - bar->minimum) / (bar->maximum - bar->minimum), 0.0, 1.0);
    QRect done = bar->rect;
    const int width = static_cast<int>(std::lround(done.width() * share));
    if (width <= 0) return {};
    if (bar->direction == Qt::RightToLeft)
        done.setLeft(done.right() - width + 1);
    else
        done.setWidth(width);
    return done;
}

QColor arrowColour(const QStyleOption* option, bool enabled) {
    const bool on = enabled && (option->state & QStyle::State_Enabled);
    return option->palette.color(on ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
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
        case PM_SmallIconSize:
        case PM_ButtonIconSize:
        case PM_MenuButtonIndicator:
            return static_cast<int>(std::lround(base * textGrowth(indicatorFont(widget))));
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
        case PE_PanelButtonCommand:
            // Fusion's button, its edge redrawn: Fusion's is a shade of the button (2:1 against the window), the
            // outline colour stands out; the default button keeps the accent, as a focused one does.
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
                !button || !(button->features & QStyleOptionButton::Flat)) {
                QStyleOption frame = *option;
                if (button && (button->features & QStyleOptionButton::DefaultButton)) frame.state |= State_HasFocus;
                frame.rect = option->rect.adjusted(0, 1, 0, 0);
                drawFieldFrame(painter, &frame);
            }
            return;
        case PE_Frame:
            if (isTextArea(widget) || FormGroup::isFieldFrame(widget)) {
                // Fusion's panel line is too faint for a field; the field frame instead, in the outline colour (a
                // scroll area's frame is not repainted when the focus moves, so it keeps one colour).
                QStyleOption frame = *option;
                frame.state &= ~State_HasFocus;
                drawFieldFrame(painter, &frame);
                return;
            }
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (element == CE_CheckBox && isToggle(widget)) {
        // Fusion lays a check box out with its own rectangles; a labelled switch is drawn where this style puts
        // its parts (the switch at the trailing end).
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button && !button->text.isEmpty()) {
            QStyleOptionButton part = *button;
            part.rect = subElementRect(SE_CheckBoxIndicator, button, widget);
            drawPrimitive(PE_IndicatorCheckBox, &part, painter, widget);
            part.rect = subElementRect(SE_CheckBoxContents, button, widget);
            drawControl(CE_CheckBoxLabel, &part, painter, widget);
            if (button->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                focus.QStyleOption::operator=(*button);
                focus.rect = subElementRect(SE_CheckBoxFocusRect, button, widget);
                drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            return;
        }
    }
    if (element == CE_ProgressBarGroove) {
        // The track of a progress bar: a solid bar in the outline colour (Fusion's is a shade of the window and
        // vanishes in the dark scheme; a frame with a hollow inside reads as an empty field). It stops a gap of the
        // window's colour before the part done, so the two read as two bars whatever their contrast to each other.
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        const QRect done = bar ? progressDone(bar) : QRect();
        QRect track = option->rect;
        if (!done.isEmpty()) {
            if (bar->direction == Qt::RightToLeft)
                track.setRight(done.left() - 1 - progressGap);
            else
                track.setLeft(done.right() + 1 + progressGap);
        }
        if (!track.isEmpty()) painter->fillRect(track, ControlColors::outline(option->palette));
        return;
    }
    if (element == CE_ProgressBarContents) {
        // The part done in the selection colour (nothing at all before the first step; Fusion would shade the
        // track's first pixels, dimming its end).
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
            bar && bar->maximum > bar->minimum && (bar->state & State_Horizontal)) {
            if (const QRect done = progressDone(bar); !done.isEmpty())
                painter->fillRect(done, ControlColors::selectedFill(option->palette));
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                          const QWidget* widget) const {
    const bool grown = textGrowth(indicatorFont(widget)) > 1.0;
    if (grown && control == CC_ComboBox) {
        // Fusion's arrow keeps one small size: the control without it, then an arrow as large as its room.
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox without = *combo;
            without.subControls &= ~SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(control, &without, painter, widget);
            if (combo->subControls & SC_ComboBoxArrow) {
                const QRect arrow = subControlRect(control, combo, SC_ComboBoxArrow, widget);
                drawChevron(painter, QRectF(arrow).adjusted(0, arrow.height() * 0.2, 0, -arrow.height() * 0.2), false,
                            arrowColour(option, true));
            }
            if (combo->frame) drawFieldFrame(painter, option);
            return;
        }
    }
    if (grown && control == CC_SpinBox) {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (spin && spin->buttonSymbols == QAbstractSpinBox::UpDownArrows) {
            QStyleOptionSpinBox without = *spin;
            without.subControls &= ~(SC_SpinBoxUp | SC_SpinBoxDown);
            QProxyStyle::drawComplexControl(control, &without, painter, widget);
            if (spin->subControls & SC_SpinBoxUp) {
                drawChevron(painter, QRectF(subControlRect(control, spin, SC_SpinBoxUp, widget)), true,
                            arrowColour(option, spin->stepEnabled & QAbstractSpinBox::StepUpEnabled));
            }
            if (spin->subControls & SC_SpinBoxDown) {
                drawChevron(painter, QRectF(subControlRect(control, spin, SC_SpinBoxDown, widget)), false,
                            arrowColour(option, spin->stepEnabled & QAbstractSpinBox::StepDownEnabled));
            }
            if (spin->frame) drawFieldFrame(painter, option);
            return;
        }
    }
    if (control == CC_ScrollBar) {
        // Fusion's handle is a shade of the button colour, faint on its track in either scheme: the track in the
        // window's colour, Fusion's arrows, and the handle in the outline colour, which stands out from the window.
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
            bar && (bar->subControls & SC_ScrollBarSlider)) {
            painter->fillRect(option->rect, option->palette.color(QPalette::Window));
            QStyleOptionSlider arrows = *bar;
            arrows.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
            if (arrows.subControls) QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
            const QRect slider = subControlRect(control, bar, SC_ScrollBarSlider, widget);
            if (slider.isEmpty()) return;
            const bool horizontal = bar->orientation == Qt::Horizontal;
            const QRectF handle = QRectF(slider).adjusted(horizontal ? 1 : 2, horizontal ? 2 : 1, horizontal ? -1 : -2,
                                                          horizontal ? -2 : -1);
            const qreal radius = std::min(handle.width(), handle.height()) / 2;
            QColor ink = ControlColors::outline(option->palette);
            if (bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_Sunken)
                ink = ControlColors::selectedFill(option->palette);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawRoundedRect(handle, radius, radius);
            painter->restore();
            return;
        }
    }
    if (control == CC_ToolButton) {
        // A tool button that opens its menu on a click carries a small arrow, which Fusion draws at one fixed size
        // in the button's lower right corner, under the end of the label. Here it stands in its own room right of
        // the label instead, centred on it and growing with the text: the button's panel, its label beside that
        // room, then a chevron filling it.
        // A link's label fills the whole button, without the frame's inset.
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        const bool link = isTextLink(option, widget);
        if (tool && (hasCornerMenuArrow(tool) || link)) {
            QStyleOptionToolButton panel = *tool;
            panel.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::Arrow);
            panel.text.clear();
            panel.icon = QIcon();
            QProxyStyle::drawComplexControl(control, &panel, painter, widget);
            QStyleOptionToolButton label = *tool;
            label.features &= ~QStyleOptionToolButton::HasMenu;
            label.state &= ~State_HasFocus;
            const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
            label.rect =
                link ? tool->rect.adjusted(0, frame, 0, -frame) : tool->rect.adjusted(frame, frame, -frame, -frame);
            if (hasCornerMenuArrow(tool)) {
                const QRect room = menuArrowRoom(this, tool, widget);
                if (tool->direction == Qt::RightToLeft)
                    label.rect.setLeft(room.right() + 1);
                else
                    label.rect.setRight(room.left() - 1);
                drawControl(CE_ToolButtonLabel, &label, painter, widget);
                drawChevron(painter, QRectF(room), false, arrowColour(option, true), 0.7);
            } else {
                drawControl(CE_ToolButtonLabel, &label, painter, widget);
            }
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox) {
        const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
        if (spin && spin->frame) drawFieldFrame(painter, option);
    } else if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo && combo->frame) drawFieldFrame(painter, option);
    }
}

QRect ApplicationStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    if (element == SE_LineEditContents) {
        // Room between a field's frame and its text, as the fields of several lines keep: Fusion leaves a pixel
        // or two, and the text seemed to touch the frame. A field without a frame (inside a spin box) keeps it.
        QRect contents = QProxyStyle::subElementRect(element, option, widget);
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (frame && frame->lineWidth > 0) contents.adjust(3, 0, -3, 0);
        return contents;
    }
    // A switch with a label stands at the trailing end of its row and the label at the leading one, as every switch
    // beside a row's title does (a check box keeps its box before the text).
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const bool labelledSwitch = button && !button->text.isEmpty() && isToggle(widget);
    if (labelledSwitch && element == SE_CheckBoxClickRect) {
        return option->rect;  // the label and the switch at the other end, and the row between them
    }
    if (labelledSwitch && element == SE_CheckBoxFocusRect) {
        const QRect contents = subElementRect(SE_CheckBoxContents, option, widget);
        const QRect text = itemTextRect(option->fontMetrics, contents,
                                        visualAlignment(option->direction, Qt::AlignLeft | Qt::AlignVCenter),
                                        option->state & State_Enabled, button->text);
        return text.adjusted(-2, -1, 2, 1).intersected(option->rect);
    }
    if (labelledSwitch && (element == SE_CheckBoxIndicator || element == SE_CheckBoxContents)) {
        const QRect& whole = option->rect;
        const int width = pixelMetric(PM_IndicatorWidth, option, widget);
        const int height = pixelMetric(PM_IndicatorHeight, option, widget);
        const int spacing = pixelMetric(PM_CheckBoxLabelSpacing, option, widget);
        const QRect trailing =
            element == SE_CheckBoxIndicator
                ? QRect(whole.right() + 1 - width, whole.top() + (whole.height() - height) / 2, width, height)
                : QRect(whole.left(), whole.top(), std::max(0, whole.width() - width - spacing), whole.height());
        return visualRect(option->direction, whole, trailing);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect ApplicationStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                       const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    const double g = textGrowth(indicatorFont(widget));
    if (g <= 1.0) return rect;
    // The arrows' room grows to the left by as much as the font grew; the text field gives it up.
    if (control == CC_ComboBox && (sub == SC_ComboBoxArrow || sub == SC_ComboBoxEditField)) {
        const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
        const int extra = static_cast<int>(std::lround(arrow.width() * (g - 1)));
        if (sub == SC_ComboBoxArrow) {
            rect.setLeft(rect.left() - extra);
        } else {
            // The text field gives up the arrow's growth and the text's grown room at either side.
            rect.setLeft(rect.left() + comboGrowth(comboRoomBeforeText, g));
            rect.setRight(rect.right() - extra - comboGrowth(comboRoomAfterText, g));
        }
    } else if (control == CC_SpinBox && (sub == SC_SpinBoxUp || sub == SC_SpinBoxDown || sub == SC_SpinBoxEditField)) {
        const QRect up = QProxyStyle::subControlRect(control, option, SC_SpinBoxUp, widget);
        if (!up.isValid() || up.isEmpty()) return rect;
        const int extra = static_cast<int>(std::lround(up.width() * (g - 1)));
        if (sub == SC_SpinBoxEditField)
            rect.setRight(rect.right() - extra);
        else
            rect.setLeft(rect.left() - extra);
    }
    return rect;
}

QSize ApplicationStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                         const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // A link is as wide as its label: the button centres its label, which then begins at its leading edge. (A
    // tool button's label comes with a space at either side of its text; a pixel more keeps it from being cut.)
    if (type == CT_PushButton && isTextLink(option, widget)) return QSize(size.width(), result.height());
    if (type == CT_ToolButton && isTextLink(option, widget)) {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        const int space = tool->fontMetrics.horizontalAdvance(QLatin1Char(' '));
        int width = size.width() - 2 * space + 1;
        // A link that opens a menu keeps a space between its text and the menu's arrow.
        if (hasCornerMenuArrow(tool)) width += space + pixelMetric(PM_MenuButtonIndicator, option, widget);
        return QSize(width, result.height());
    }
    if (type == CT_PushButton) {
        // A framed button keeps room beside its text that grows with the text (the base style's margin is a
        // few fixed pixels, hidden only while its minimum width exceeds the text).
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button && !(button->features & QStyleOptionButton::Flat) && !button->text.isEmpty()) {
            const int side = static_cast<int>(std::lround(option->fontMetrics.height() * buttonSideRoom));
            result.setWidth(std::max(result.width(), size.width() + 2 * side));
        }
        return result;
    }
    // A menu's section heading gets room for its whole text: the menu measures a section as a bare separator, so
    // a heading longer than every entry would be cut at the menu's edge.
    if (type == CT_MenuItem) {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (item && item->menuItemType == QStyleOptionMenuItem::Separator && !item->text.isEmpty()) {
            const int margin = 2 * item->fontMetrics.horizontalAdvance(QLatin1Char(' ')) + 10;
            result.setWidth(std::max(result.width(), item->fontMetrics.horizontalAdvance(item->text) + margin));
        }
        return result;
    }
    // Room for the menu arrow beside the label, at every text size.
    if (type == CT_ToolButton) {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        if (tool && hasCornerMenuArrow(tool)) result.rwidth() += pixelMetric(PM_MenuButtonIndicator, option, widget);
        return result;
    }
    const double g = textGrowth(indicatorFont(widget));
    if (g <= 1.0) return result;
    // Room for the grown arrows beside the text.
    if (type == CT_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            QStyleOptionComboBox sized = *combo;
            sized.rect = QRect(QPoint(0, 0), result);
            const int arrow = QProxyStyle::subControlRect(CC_ComboBox, &sized, SC_ComboBoxArrow, widget).width();
            result.rwidth() += static_cast<int>(std::lround(arrow * (g - 1))) + comboGrowth(comboRoomBeforeText, g) +
                               comboGrowth(comboRoomAfterText, g);
        }
    } else if (type == CT_SpinBox) {
        if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
            QStyleOptionSpinBox sized = *spin;
            sized.rect = QRect(QPoint(0, 0), result);
            const int up = QProxyStyle::subControlRect(CC_SpinBox, &sized, SC_SpinBoxUp, widget).width();
            result.rwidth() += static_cast<int>(std::lround(std::max(0, up) * (g - 1)));
        }
        // A date picker that opens a calendar is measured as a spin box but drawn as a combo box, whose text keeps
        // the combo box's grown room.
        if (const auto* date = qobject_cast<const QDateTimeEdit*>(widget); date && date->calendarPopup())
            result.rwidth() += comboGrowth(comboRoomBeforeText, g) + comboGrowth(comboRoomAfterText, g);
    }
    return result;
}

namespace {

// An icon made by `make` when it is first drawn, measured or asked whether it is empty.
class DeferredIcon final : public QIconEngine {
public:
    explicit DeferredIcon(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return made().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return made().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return made().availableSizes(mode, state);
    }
    bool isNull() override { return made().isNull(); }
    QString key() const override { return QStringLiteral("DeferredIcon"); }
    QIconEngine* clone() const override { return new DeferredIcon(*this); }

private:
    const QIcon& made() {
        if (!icon_) icon_ = make_();
        return *icon_;
    }

    std::function<QIcon()> make_;
    std::optional<QIcon> icon_;
};

}  // namespace

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                     const QWidget* widget) const {
    if (standardIcon != SP_ToolBarHorizontalExtensionButton && standardIcon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The base style reads only the direction from the option; the style or the widget may be gone by the
    // first drawing.
    std::optional<QStyleOption> given;
    if (option) given.emplace(*option);
    return QIcon(new DeferredIcon([style = QPointer<const ApplicationStyle>(this), standardIcon, given,
                                   widget = QPointer<const QWidget>(widget)] {
        return style ? style->QProxyStyle::standardIcon(standardIcon, given ? &*given : nullptr, widget.data())
                     : QIcon();
    }));
}

QPalette ApplicationStyle::standardPalette() const {
    return lightPalette();
}

void ApplicationStyle::polish(QPalette& palette) {
    QProxyStyle::polish(palette);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QPalette view = palette;
        view.setCurrentColorGroup(group);
        palette.setColor(group, QPalette::PlaceholderText, ControlColors::secondaryText(view));
    }
}

}  // namespace tavlin
