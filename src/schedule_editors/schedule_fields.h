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
// time of day (while there is a date), "Длительность" (a task with a time) and the whole-day footer. Each row is
// the title, the picker while its switch is on, and the switch, whose accessible name is the title.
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

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();

    QPointer<ScheduleFieldsModel> model_;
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
