/*
 * A text field that grows and shrinks with its content and turns pasted content into a signal.
 * Text edits and resizes both end in refit(), which counts laid-out lines, keeps the clamped count
 * in lines_ and fixes the widget's height from it; the size hints read the same count. The paste
 * overrides offer the clipboard to PasteDecision first, while the drag and drop handlers raise
 * dragging_ around the base call so that those overrides step aside.
 */
#include "entry/capture/phrase_field.h"

#include "app/view_kit/text_styles.h"
#include "entry/capture/paste_decision.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace tavlin {

PhraseField::PhraseField(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setFont(textStyleFont(TextStyle::body));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Refitting comes before the signal, so a listener that asks visibleLines() gets the count for
    // the new text.
    connect(this, &QTextEdit::textChanged, this, [this] {
        refit();
        Q_EMIT phraseChanged(toPlainText());
    });
    refit();
}

// The equality check also ends a round trip: a listener that answers phraseChanged by setting the
// same text back causes no second change.
void PhraseField::setPhrase(const QString& text) {
    if (text == toPlainText()) return;
    setPlainText(text);
}

int PhraseField::visibleLines() const {
    return lines_;
}

// With a line spacing of 20, a margin of 2 and no frame, three lines need 3 * 20 + 4 + 0 = 64
// pixels.
int PhraseField::heightFor(int lines) const {
    const int line = fontMetrics().lineSpacing();
    return lines * line + int(2 * document()->documentMargin()) + 2 * frameWidth();
}

void PhraseField::refit() {
    // The laid-out lines of the text at the viewport's width (the placeholder counts when the text is empty).
    document()->setTextWidth(viewport()->width());
    int count = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // An empty paragraph or one not laid out yet still takes up a line, so each block counts
        // for at least one.
        count += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    if (toPlainText().isEmpty() && !placeholderText().isEmpty()) {
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(1, viewport()->width()), 10000),
                                                        Qt::TextWordWrap, placeholderText());
        // Rounds up to whole lines: a placeholder 41 pixels high at a spacing of 20 gives (41 +
        // 19) / 20 = 3.
        count = std::max(count, (bounds.height() + fontMetrics().lineSpacing() - 1) / fontMetrics().lineSpacing());
    }
    const int lines = std::clamp(count, 1, maxLines);
    if (lines != lines_) {
        lines_ = lines;
        updateGeometry();
    }
    // Stays outside the condition because lines_ starts at 1: a first fit of one line changes no
    // count but must still set the height.
    setFixedHeight(heightFor(lines_));
}

QSize PhraseField::sizeHint() const {
    return {360, heightFor(lines_)};
}

QSize PhraseField::minimumSizeHint() const {
    return {120, heightFor(1)};
}

bool PhraseField::canInsertFromMimeData(const QMimeData* source) const {
    if (!dragging_ && source && PasteDecision::offersContent(*source)) return true;
    return QTextEdit::canInsertFromMimeData(source);
}

void PhraseField::insertFromMimeData(const QMimeData* source) {
    if (!dragging_ && source) {
        if (std::optional<PastedContent> content = PasteDecision::content(*source)) {
            Q_EMIT pasted(*content);
            // Returning here keeps the base class from inserting the same data as text as well.
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}

void PhraseField::dragEnterEvent(QDragEnterEvent* event) {
    dragging_ = true;
    QTextEdit::dragEnterEvent(event);
    dragging_ = false;
}

void PhraseField::dragMoveEvent(QDragMoveEvent* event) {
    dragging_ = true;
    QTextEdit::dragMoveEvent(event);
    dragging_ = false;
}

void PhraseField::dropEvent(QDropEvent* event) {
    dragging_ = true;
    QTextEdit::dropEvent(event);
    dragging_ = false;
}

void PhraseField::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    Q_EMIT focusChanged(true);
}

void PhraseField::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusChanged(false);
}

void PhraseField::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    refit();
}

}  // namespace tavlin
