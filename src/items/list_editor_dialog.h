#pragma once

#include "items/list_editor_model.h"

#include <QDialog>

class QButtonGroup;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavlin {

// The list editor's sheet: the title field, the grid of symbols and Cancel / Save. It closes itself when its
// model reports the list written; Cancel closes it without writing.
class ListEditorDialog : public QDialog {
    Q_OBJECT
public:
    ListEditorDialog(AppModel* model, ListEditorTarget target, QWidget* parent = nullptr);

    ListEditorModel* model() const { return model_; }
    QLineEdit* titleField() const { return titleField_; }
    QPushButton* saveButton() const { return saveButton_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void sync();

    ListEditorModel* model_;
    QLineEdit* titleField_;
    QLabel* iconHeader_;
    QLabel* sheetTitle_ = nullptr;
    QButtonGroup* icons_;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;
};

}  // namespace tavlin
