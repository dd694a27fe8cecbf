/*
 * Both questions are described as data and handed to `ask`, whose message box is returned to the
 * caller. The caller's callback moves into a shared pointer held by the button actions and the
 * `dismissed` handler alike. The escape button of each question has no action of its own, so the
 * answer that keeps the person in the entry is given only through `dismissed`.
 */
#include "app/view_kit/discard_question.h"

#include "app/localized.h"
#include "app/view_kit/question.h"

#include <memory>

namespace tavlin {

QMessageBox* askDiscardChanges(QWidget* parent, std::function<void(bool discard)> answered) {
    // The closures outlive this call, and copying a `std::function` copies its target; through the
    // shared pointer they call one object, so any state in the callback stays common.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
    return ask(parent, {.icon = QMessageBox::Warning,
                        .title = localized("Не сохранять изменения?"),
                        .objectName = QStringLiteral("discardQuestion"),
                        .choices = {{.title = localized("Не сохранять"),
                                     .role = QMessageBox::DestructiveRole,
                                     .action =
                                         [answer] {
                                             // Calling an empty `std::function` throws, so a
                                             // caller that passes none simply hears nothing.
                                             if (*answer) (*answer)(true);
                                         }},
                                    {.title = localized("Вернуться к записи"),
                                     .role = QMessageBox::RejectRole,
                                     .isDefault = true,
                                     .isEscape = true}},
                        .dismissed = [answer] {
                            if (*answer) (*answer)(false);
                        }});
}

QMessageBox* askSaveChanges(QWidget* parent, std::function<void(UnsavedAnswer)> answered) {
    auto answer = std::make_shared<std::function<void(UnsavedAnswer)>>(std::move(answered));
    // Binds one answer into a call without arguments: `reply(UnsavedAnswer::save)` gives a closure
    // that passes `save` on. It copies the pointer and the answer, so nothing refers to this
    // function's locals.
    const auto reply = [answer](UnsavedAnswer given) {
        return [answer, given] {
            if (*answer) (*answer)(given);
        };
    };
    // The object name is the same as in `askDiscardChanges`, so a lookup by name finds either
    // question.
    return ask(parent, {.icon = QMessageBox::Warning,
                        .title = localized("Сохранить изменения?"),
                        .objectName = QStringLiteral("discardQuestion"),
                        .choices = {{.title = localized("Сохранить"),
                                     .role = QMessageBox::AcceptRole,
                                     .action = reply(UnsavedAnswer::save),
                                     .isDefault = true},
                                    {.title = localized("Не сохранять"),
                                     .role = QMessageBox::DestructiveRole,
                                     .action = reply(UnsavedAnswer::discard)},
                                    {.title = localized("Отмена"), .role = QMessageBox::RejectRole, .isEscape = true}},
                        .dismissed = reply(UnsavedAnswer::cancel)});
}

}  // namespace tavlin
