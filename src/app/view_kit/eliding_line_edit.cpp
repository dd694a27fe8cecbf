#include "app/view_kit/eliding_line_edit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

namespace tavlin {

namespace {

// The gap QLineEdit keeps between its text area and the text, on either side.
constexpr int horizontalMargin = 2;

}  // namespace

ElidingLineEdit::ElidingLineEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &ElidingLineEdit::updateToolTip);
}

QRect ElidingLineEdit::textArea(const QStyleOptionFrame& panel) const {
    return style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
}

int ElidingLineEdit::textWidth() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    return std::max(0, textArea(panel).width() - 2 * horizontalMargin);
}

QString ElidingLineEdit::shownText() const {
    if (echoMode() != QLineEdit::Normal) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textWidth());
}

void ElidingLineEdit::paintEvent(QPaintEvent* event) {
    const QString shown = editing_ || text().isEmpty() ? text() : shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The frame as QLineEdit paints it, and the shortened text where it would put the text's start: the field
    // looks the same as one that holds only the shortened text.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect area = textArea(panel);
    painter.setClipRect(area);
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = std::max(metrics.boundingRect(shown).height(), metrics.height());
    int top = area.y() + (area.height() - lineHeight + 1) / 2;
    if (alignment() & Qt::AlignTop) top = area.y() + 1;
    if (alignment() & Qt::AlignBottom) top = area.bottom() + 1 - lineHeight - 1;
    painter.setPen(palette().text().color());
    // Laid out and placed as QLineEdit lays out its own text, so that the letters stand where they would.
    QTextLayout layout(shown, font());
    QTextOption option = layout.textOption();
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const int width = area.width() - 2 * horizontalMargin;
    const qreal shift = layoutDirection() == Qt::RightToLeft ? width - line.naturalTextWidth() : 0;
    layout.draw(&painter, QPointF(area.x() + horizontalMargin + shift, top - qRound(line.ascent()) + metrics.ascent()));
}

void ElidingLineEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    updateToolTip();
}

void ElidingLineEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateToolTip();
}

// The full text from the moment the field takes the focus until it gives it to anything but its own context
// menu; a focus change repaints only the cursor's part of the field, the text changes as a whole.
void ElidingLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    editing_ = true;
    update();
}

void ElidingLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) return;
    editing_ = false;
    update();
}

void ElidingLineEdit::updateToolTip() {
    setToolTip(shownText() != text() ? text() : QString());
}

}  // namespace tavlin
