/*
 * Keeps a plain-text editor and the page model's note in step. Typing reaches the model through
 * textChanged, and a note the model replaces comes back through showModelText, where replacing_
 * stops the echo. Gaining and losing focus are reported to the model, and losing it pulls the
 * model's text again. The vertical size policy is fixed, so the height comes from sizeHint, and a
 * text change has to call updateGeometry for it to be read again.
 */
#include "today/day_note_field.h"

#include "app/localized.h"
#include "today/today_page_model.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace tavlin {

DayNoteField::DayNoteField(TodayPageModel* model, QWidget* parent) : QPlainTextEdit(parent), model_(model) {
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    retranslate();
    showModelText();
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!replacing_ && model_) model_->editNote(toPlainText());
        updateGeometry();
    });
    connect(model_, &TodayPageModel::noteReplaced, this, &DayNoteField::showModelText);
    connect(model_, &TodayPageModel::noteFocusReleased, this, [this] {
        if (hasFocus()) clearFocus();
    });
}

void DayNoteField::showModelText() {
    // Equal text returns early, because setPlainText would reset the cursor and the undo history
    // for nothing.
    if (!model_ || toPlainText() == model_->note()) return;
    replacing_ = true;
    setPlainText(model_->note());
    moveCursor(QTextCursor::End);
    replacing_ = false;
}

void DayNoteField::retranslate() {
    setPlaceholderText(localized("Мысли, итоги дня…"));
    setAccessibleName(localized("Заметка дня"));
}

void DayNoteField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QPlainTextEdit::changeEvent(event);
}

void DayNoteField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (model_) model_->setNoteFocused(true);
}

void DayNoteField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (model_) model_->setNoteFocused(false);
    showModelText();  // the model may have taken a newer stored note
}

void DayNoteField::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        if (model_) model_->submitNote();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

int DayNoteField::visibleLines() const {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A wrapped paragraph counts once per visual line; a block with no lines laid out yet
        // counts as one.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    // A note of 1 line still takes 3, and one of 20 lines takes 12 and scrolls.
    return std::clamp(lines, minimumLines, maximumLines);
}

QSize DayNoteField::sizeHint() const {
    const int lineHeight = fontMetrics().lineSpacing();
    const int frame = 2 * frameWidth() + static_cast<int>(std::ceil(2 * document()->documentMargin()));
    return {QPlainTextEdit::sizeHint().width(), visibleLines() * lineHeight + frame};
}

}  // namespace tavlin
