/*
 * Turns a question into a message box, opens it without blocking and runs its answer when the box
 * finishes. ask() returns while the box is still open, so the actions move into a list that the
 * finished handler keeps alive.
 */
#include "app/view_kit/question.h"

#include "app/view_kit/plain_text.h"

#include <QPushButton>

#include <memory>

namespace tavlin {

QMessageBox* ask(QWidget* parent, Question question) {
    auto* box = new QMessageBox(question.icon, question.title, question.title, QMessageBox::NoButton, parent);
    box->setObjectName(question.objectName);
    box->setTextFormat(Qt::PlainText);
    if (!question.message.isEmpty()) box->setInformativeText(question.message);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself on closing, so a caller must not use the returned pointer after that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto answers = std::make_shared<std::vector<std::pair<QAbstractButton*, std::function<void()>>>>();
    for (Question::Choice& choice : question.choices) {
        QPushButton* button = box->addButton(PlainText::actionText(choice.title), choice.role);
        button->setObjectName(choice.objectName);
        if (choice.isDefault) box->setDefaultButton(button);
        if (choice.isEscape) box->setEscapeButton(button);
        answers->emplace_back(button, std::move(choice.action));
    }
    QObject::connect(box, &QMessageBox::finished, box, [box, answers, dismissed = std::move(question.dismissed)] {
        for (const auto& [button, action] : *answers) {
            // A pressed button without an action is skipped too, so the loop ends and `dismissed`
            // runs.
            if (button != box->clickedButton() || !action) continue;
            action();
            return;
        }
        if (dismissed) dismissed();
    });
    box->open();
    return box;
}

}  // namespace tavlin
