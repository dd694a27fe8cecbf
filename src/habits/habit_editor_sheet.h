#pragma once

#include "habits/habit_editor_model.h"
#include "platform/clock.h"

#include <QDialog>

#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tavlin {

class AppModel;
class FormFooterText;
class SheetConfirmButton;

// The habit editor sheet: title and kind, schedule, start and length, reminder times, a programme's stages
// and tasks, icon and note; "Сохранить" runs the model's save and the sheet closes once it succeeded. Binds a
// HabitEditorModel.
class HabitEditorSheet : public QDialog {
    Q_OBJECT
public:
    HabitEditorSheet(AppModel* model, std::optional<Habit> habit, Clock& clock = Clock::system(),
                     QWidget* parent = nullptr);

    HabitEditorModel* editor() const { return editor_; }
    QPushButton* saveButton() const;
    // Shown, a new habit's title field holds the focus; an existing habit's sheet holds it itself (Enter saves,
    // Escape cancels, Tab reaches the fields), whatever the order in which the sheet was shown and activated.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void sync();
    void rebuildReminders();
    void rebuildProgramme();
    QVBoxLayout* section(QLabel** header, QWidget** frame);

    HabitEditorModel* editor_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* form_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    SheetConfirmButton* save_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
    FormFooterText* kindHint_ = nullptr;
    QLabel* whenHeader_ = nullptr;
    QWidget* whenFrame_ = nullptr;
    QCheckBox* everyDay_ = nullptr;
    QWidget* weekdayRow_ = nullptr;
    std::vector<QPushButton*> weekdayButtons_;
    QLabel* timesLabel_ = nullptr;
    QSpinBox* times_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QComboBox* duration_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QDateEdit* start_ = nullptr;
    QWidget* challengeRow_ = nullptr;
    QLabel* challengeLabel_ = nullptr;
    QSpinBox* challengeDays_ = nullptr;
    QCheckBox* goal_ = nullptr;
    QWidget* goalRow_ = nullptr;
    QLabel* goalLabel_ = nullptr;
    QSpinBox* goalDays_ = nullptr;
    QLabel* remindersHeader_ = nullptr;
    QWidget* remindersFrame_ = nullptr;
    QVBoxLayout* reminderRows_ = nullptr;
    QPushButton* addReminder_ = nullptr;
    FormFooterText* remindersFooter_ = nullptr;
    size_t shownReminders_ = size_t(-1);
    QWidget* programme_ = nullptr;
    QVBoxLayout* programmeColumn_ = nullptr;
    QLabel* iconHeader_ = nullptr;
    QButtonGroup* icons_ = nullptr;
    QLabel* noteHeader_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
};

}  // namespace tavlin
