#pragma once

#include <functional>

class QMessageBox;
class QWidget;

namespace tavlin {

// The question before an entry's unsaved edits are dropped: "Не сохранять изменения?" with "Не сохранять" and
// "Вернуться к записи" (the default; Escape and closing the question answer it too). Window-modal over
// `parent`, opened at once and deleted once answered; `answered` hears true for "Не сохранять".
QMessageBox* askDiscardChanges(QWidget* parent, std::function<void(bool discard)> answered);

// The question before leaving an entry whose unsaved edits can still be saved: "Сохранить изменения?" with
// "Сохранить" (the default), "Не сохранять" and "Отмена" (Escape and closing the question answer it too).
// Window-modal over `parent`, opened at once and deleted once answered.
enum class UnsavedAnswer { save, discard, cancel };
QMessageBox* askSaveChanges(QWidget* parent, std::function<void(UnsavedAnswer)> answered);

}  // namespace tavlin
