#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace tavlin {

// A question whose buttons carry actions: a window-modal QMessageBox over `parent`, opened at once and deleted
// once answered. When it closes exactly one thing runs: the action of the button pressed, or `dismissed` when it
// was closed another way (Escape, the window's close) or by a button without an action. The answer runs when the
// box reports that it finished, after it knows which button was pressed, so nothing the question's end does can
// run before the chosen action.
struct Question {
    struct Choice {
        QString title = {};  // shown as given: an '&' is a character, not a shortcut mark
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        std::function<void()> action = {};
        QString objectName = {};
        bool isDefault = false;
        bool isEscape = false;  // the button Escape presses (otherwise Qt's choice: the one reject-role button)
    };

    QMessageBox::Icon icon = QMessageBox::Question;
    QString title = {};
    QString message = {};  // the informative text under the title; none when empty
    QString objectName = {};
    std::vector<Choice> choices = {};
    std::function<void()> dismissed = {};
};

QMessageBox* ask(QWidget* parent, Question question);

}  // namespace tavlin
