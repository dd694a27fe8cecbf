#pragma once

#include "schedule_editors/schedule_fields_model.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;

namespace tavlin {

class FormFooterText;

// The schedule rows bound to a ScheduleFieldsModel: "Дата" with its switch and day, "Время" with its switch and
// time of day (while there is a date), "Длительность" (a task with a time) and the whole-day footer. The date and
// time rows are one line of the title, the picker while the switch is on, and the switch (its accessible name the
// title); at an accessibility text size they stack: the switch labelled with the title, the picker below it (the
// duration row stacks its title above its picker).
class ScheduleFields : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleFields(ScheduleFieldsModel* model, QWidget* parent = nullptr);

    ScheduleFieldsModel* model() const { return model_; }
    QCheckBox* dateSwitch() const { return dateSwitch_; }
    QDateEdit* datePicker() const { return date_; }
    QCheckBox* timeSwitch() const { return timeSwitch_; }
    QTimeEdit* timePicker() const { return time_; }
    QComboBox* durationPicker() const { return duration_; }
    QLabel* footer() const;
    // The titles of the date and time rows (hidden while the rows are stacked: the switches carry them).
    QLabel* dateTitle() const { return dateTitle_; }
    QLabel* timeTitle() const { return timeTitle_; }
    bool stacked() const { return stacked_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();
    // Lays the rows out for the text size of the current font.
    void followTextSize(bool force = false);

    QPointer<ScheduleFieldsModel> model_;
    bool stacked_ = false;
    QWidget* dateRow_;
    QLabel* dateTitle_;
    QDateEdit* date_;
    QCheckBox* dateSwitch_;
    QWidget* timeRow_;
    QLabel* timeTitle_;
    QTimeEdit* time_;
    QCheckBox* timeSwitch_;
    QWidget* durationRow_;
    QLabel* durationTitle_;
    QComboBox* duration_;
    FormFooterText* footer_;
};

}  // namespace tavlin
