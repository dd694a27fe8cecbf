/*
 * Runs a small dialog that sends one phrase through the add_ callback and shows the answer in
 * place. Two flags drive it: busy_ while an add is running and done_ after one succeeded, and
 * updateButtons() derives the state of the buttons from them and the field. Each change of a flag
 * must therefore be followed by updateButtons(). Success swaps the question and field for a
 * closing button, while failure gives the field back.
 */
#include "app/phrase_prompt.h"

#include "app/localized.h"
#include "app/view_kit/plain_text.h"
#include "app/view_kit/sheet_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tavlin {

PhrasePrompt::PhrasePrompt(Add add, QWidget* parent) : QDialog(parent), add_(std::move(add)) {
    question_ = new QLabel(this);
    field_ = new QLineEdit(this);
    field_->setMinimumWidth(320);
    answer_ = PlainText::label(QString(), this);
    answer_->setWordWrap(true);
    answer_->hide();
    cancel_ = new SheetCancelButton([this] { reject(); }, this);
    confirm_ = new SheetConfirmButton(
        "Записать", [this] { submit(); }, this);
    confirm_->setDefault(true);
    close_ = new SheetConfirmButton(
        "Готово", [this] { accept(); }, this);
    close_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question_);
    layout->addWidget(field_);
    layout->addWidget(answer_);
    layout->addLayout(buttons);

    connect(field_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    // Return can reach both this handler and the default button; the busy_ check in submit() stops
    // a second add while one is running.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (confirm_->isEnabled()) submit();
    });
    retranslate();
    updateButtons();
}

QString PhrasePrompt::answerText() const {
    return answer_->text();
}

// The button and Return handlers drop the returned task; a QCoro task starts at once and keeps
// running without its owner.
QCoro::Task<void> PhrasePrompt::submit() {
    if (busy_ || done_ || field_->text().trimmed().isEmpty()) co_return;
    QPointer<PhrasePrompt> self = this;
    busy_ = true;
    field_->setEnabled(false);
    updateButtons();
    QCoro::Task<CommandAnswer> adding = add_(field_->text());
    const CommandAnswer result = co_await adding;
    // The dialog may have been destroyed during the wait, so this check must come before any
    // member is touched.
    if (!self) co_return;
    busy_ = false;
    PlainText::set(answer_, result.text);
    answer_->setVisible(!result.text.isEmpty());
    if (result.exitCode == 0) {
        done_ = true;
        question_->hide();
        field_->hide();
        close_->setFocus();
    } else {
        field_->setEnabled(true);
        field_->setFocus();
    }
    updateButtons();
}

void PhrasePrompt::updateButtons() {
    cancel_->setVisible(!done_);
    confirm_->setVisible(!done_);
    close_->setVisible(done_);
    confirm_->setEnabled(!busy_ && !field_->text().trimmed().isEmpty());
    close_->setDefault(done_);
    confirm_->setDefault(!done_);
}

void PhrasePrompt::retranslate() {
    setWindowTitle(localized("Записать в Velmora"));
    question_->setText(localized("Что записать?"));
    field_->setAccessibleName(localized("Текст"));
}

void PhrasePrompt::changeEvent(QEvent* event) {
    // Only the texts set in retranslate() are renewed here; an answer already shown keeps its
    // language.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace tavlin
