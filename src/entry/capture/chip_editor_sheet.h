#pragma once

#include "entry/capture/chip_editor_model.h"

#include <QDialog>

#include <memory>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTimeEdit;

namespace tavlin {

class NewEntrySheetModel;
class RepeatSectionModel;

// The small sheet that edits one value of the entry being captured: a day, a time, a duration, a repeat or the
// title. It opens on what the draft resolves to now; "Готово" writes the value into the draft as the person's
// override, cancelling changes nothing. Closing it in any way clears the sheet's editor target.
class ChipEditorSheet : public QDialog {
    Q_OBJECT
public:
    ChipEditorSheet(NewEntrySheetModel& sheet, ChipEditorTarget target, QWidget* parent = nullptr);
    ~ChipEditorSheet() override;

    const ChipEditorState& state() const { return state_; }
    // Writes the edited value into the draft and closes.
    void confirm();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    NewEntrySheetModel& sheet_;
    ChipEditorState state_;
    QLabel* title_ = nullptr;
    QLabel* label_ = nullptr;
    QCalendarWidget* day_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QComboBox* duration_ = nullptr;
    std::unique_ptr<RepeatSectionModel> repeat_;
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace tavlin
