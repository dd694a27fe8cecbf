/*
 * Breaks the text into lines itself and gives the label the finished lines joined by newlines, so
 * the full text is kept apart from what is shown. A new text, a resize and a font change all end
 * in apply(), which measures against the current contents width.
 */
#include "app/view_kit/line_limited_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace tavlin {

LineLimitedLabel::LineLimitedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void LineLimitedLabel::setLimitedText(const QString& text, int lines) {
    full_ = text;
    lines_ = lines;
    apply();
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    apply();
}

void LineLimitedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) apply();
}

void LineLimitedLabel::apply() {
    const int width = contentsRect().width();
    if (lines_ <= 0 || width <= 0) {
        // No limit, or no width to measure against yet: the label gets the full text, and the
        // resize that brings a width runs apply() again.
        if (text() != full_) setText(full_);
        return;
    }
    // The lines as the label would wrap them; the last one allowed takes the rest of the text, shortened.
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font());
    QStringList shown;
    layout.beginLayout();
    for (int line = 0; line < lines_; ++line) {
        QTextLine text = layout.createLine();
        if (!text.isValid()) break;
        text.setLineWidth(width);
        // With two lines allowed and 50 characters, a second line covering 20 to 39 ends at 40,
        // short of 50, so it takes everything from 20 on and is elided.
        const bool last = line == lines_ - 1 && text.textStart() + text.textLength() < full_.size();
        const QString piece =
            last ? full_.mid(text.textStart()).simplified() : full_.mid(text.textStart(), text.textLength()).trimmed();
        shown << (last ? metrics.elidedText(piece, Qt::ElideRight, width) : piece);
    }
    layout.endLayout();
    const QString result = shown.join(QLatin1Char('\n'));
    // Setting only a changed text keeps a resize from asking for another layout when the lines
    // came out the same.
    if (text() != result) setText(result);
}

}  // namespace tavlin
