/*
 * Paints a row of mutually exclusive buttons as one rounded control. The parent widget paints the
 * base, the checked segment's fill, the dividers and the outline; its child buttons then paint
 * their text and focus mark on top. The layout leaves one-pixel margins and gaps for those lines,
 * so the spacing set in the constructor and the offsets in the paint code must change together.
 * The button group keeps the choice exclusive, and its toggles make the parent repaint.
 */
#include "app/view_kit/segmented_control.h"

#include "app/view_kit/control_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QToolButton>

namespace tavlin {

namespace {

constexpr double radius = 5.0;

// One segment: its text only; the control paints the frame and the fill behind it.
class Segment : public QToolButton {
public:
    explicit Segment(QWidget* parent) : QToolButton(parent) {
        setToolButtonStyle(Qt::ToolButtonTextOnly);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Adds 12 pixels at each side of the text and 5 above and below: a text 40 wide and 16 high
    // asks for 64 by 26.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& colours = palette();
        painter.setPen(isChecked() ? ControlColors::onSelectedFill(colours) : colours.color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(3, 3, -3, -3);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
};

}  // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The fill reaches a pixel past the segment, into margins and gaps that a repaint of the
    // button alone would not cover.
    connect(group_, &QButtonGroup::buttonToggled, this, [this] { update(); });
}

QAbstractButton* SegmentedControl::addSegment(const QString& text, int id) {
    auto* segment = new Segment(this);
    segment->setText(text);
    group_->addButton(segment, id);
    segments_.append(segment);
    // The cast relies on the QHBoxLayout installed by the constructor.
    static_cast<QHBoxLayout*>(layout())->addWidget(segment);
    updateGeometry();
    return segment;
}

QSize SegmentedControl::sizeHint() const {
    return QWidget::sizeHint();
}
QSize SegmentedControl::minimumSizeHint() const {
    return QWidget::minimumSizeHint();
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPalette& colours = palette();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.fillPath(outline, colours.color(QPalette::Base));
    const QColor line = ControlColors::outline(colours);
    for (QAbstractButton* segment : segments_) {
        const QRectF area = QRectF(segment->geometry()).adjusted(-1, -1, 1, 1);
        if (segment->isChecked()) {
            QPainterPath fill;
            fill.addRect(area);
            // Cutting the fill with the outline rounds it at the control's outer corners and
            // leaves its inner edges straight.
            painter.fillPath(fill.intersected(outline), ControlColors::selectedFill(colours));
        }
        if (segment != segments_.constLast()) {
            // A segment at x 1 and 50 wide has right() 50; the gap after it is pixel column 51,
            // whose centre is 51.5.
            const double x = segment->geometry().right() + 1.5;
            painter.setPen(QPen(line, 1));
            painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        }
    }
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

}  // namespace tavlin
