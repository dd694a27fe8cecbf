#pragma once

#include "app/view_kit/unsaved_work.h"
#include "items/item_editor_model.h"
#include "items/item_editor_sections.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <map>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavlin {

class SubtaskRowWidget;

// The item editor's form in one of its two frames: the inspector pane (a bar with Cancel and Save, Ctrl+S;
// Cancel closes at once) or the body of the item sheet (ItemSheetDialog adds its buttons). The form shows the
// title with the done switch, the sections other parts of the application provide, the kind, the subtasks,
// the text, the reschedule and delete buttons, and asks the editor's questions (scope, delete, discard).
class ItemEditorView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the editor model.
    ItemEditorView(ItemEditorModel* editor, QWidget* parent = nullptr);

    ItemEditorModel* editor() const { return editor_; }
    QLineEdit* titleField() const { return title_; }
    QCheckBox* doneSwitch() const { return done_; }
    QPushButton* saveButton() const { return save_; }  // inspector only
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* rescheduleButton() const { return reschedule_; }
    QLineEdit* newSubtaskField() const { return newSubtask_; }
    QWidget* section(ItemEditorSlot slot) const;
    const std::vector<SubtaskRowWidget*>& subtaskRows() const { return subtaskRows_; }
    // The scroll area of the form (which scrolls only vertically).
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void sync();
    // Shows the editor's title in the title field, from its start.
    void showTitle();
    void rebuildSubtasks();
    void askScope();
    void askDelete();

    ItemEditorModel* editor_;
    QScrollArea* scroll_;
    QLineEdit* title_;
    QCheckBox* done_;
    QLabel* kindLabel_;
    QButtonGroup* kinds_ = nullptr;
    std::map<ItemEditorSlot, QWidget*> sections_;
    QLabel* subtasksHeader_;
    QVBoxLayout* subtaskLayout_;
    std::vector<SubtaskRowWidget*> subtaskRows_;
    std::vector<Subtask> shownSubtasks_;
    QLineEdit* newSubtask_;
    QLabel* textHeader_;
    QPlainTextEdit* text_;
    QPushButton* reschedule_;
    QPushButton* delete_;
    QPushButton* cancel_ = nullptr;  // inspector only
    QPushButton* save_ = nullptr;    // inspector only
    bool askingScope_ = false;
    bool askingDelete_ = false;
};

// One subtask: its done button and its title field, which commits on Return and when it loses the focus.
class SubtaskRowWidget : public QWidget {
    Q_OBJECT
public:
    SubtaskRowWidget(ItemEditorModel* editor, const Subtask& subtask, QWidget* parent = nullptr);
    const EntityID& id() const { return id_; }
    QLineEdit* field() const { return field_; }
    void update(const Subtask& subtask);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();

    ItemEditorModel* editor_;
    EntityID id_;
    QPushButton* done_;
    QLineEdit* field_;
};

// The item editor as a window-modal sheet titled "Запись": Cancel and Save; Escape and the window's close
// ask before throwing edits away, and are refused while the question is open.
class ItemSheetDialog : public QDialog, public UnsavedWork {
    Q_OBJECT
public:
    ItemSheetDialog(AppModel* model, const Occurrence& occurrence, QWidget* parent = nullptr);
    ItemEditorView* view() const { return view_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

    void reject() override;
    // Unsaved edits: the discard question.
    void letGo(std::function<void(bool)> done) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void askDiscard();
    void retranslate();

    ItemEditorView* view_;
    QPushButton* cancel_;
    QPushButton* save_;
    QLabel* title_;
    bool closing_ = false;
    QPointer<QMessageBox> question_;   // the discard question while it is open
    std::function<void(bool)> letGo_;  // the end of the run waiting for its answer
};

}  // namespace tavlin
