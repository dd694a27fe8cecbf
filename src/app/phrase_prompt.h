#pragma once

#include "app/app_command.h"

#include <QCoroTask>
#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavlin {

// The window of `velmora add` without a phrase, which is how the desktop action "Записать фразу" runs (a
// launcher cannot ask for text): it asks "Что записать?", adds the phrase through `add` exactly as
// `velmora add "phrase"` does, and shows the answer. "Записать" stays off while the phrase is blank; a failed
// add keeps the phrase for another try.
class PhrasePrompt : public QDialog {
    Q_OBJECT
public:
    using Add = std::function<QCoro::Task<CommandAnswer>(QString phrase)>;
    explicit PhrasePrompt(Add add, QWidget* parent = nullptr);

    // The answer of the last add, as shown; empty before one finished.
    QString answerText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> submit();
    void updateButtons();
    void retranslate();

    Add add_;
    bool busy_ = false;
    bool done_ = false;
    QLabel* question_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* answer_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace tavlin
