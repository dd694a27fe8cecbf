#pragma once

#include "schedule_editors/repeat_section_model.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;

namespace tavlin {

// A round or capsule toggle of the weekday picker: the accent fill with white semibold text when on, the text
// colour on a faint fill when off; checkable, so assistive tools read its state.
class WeekdayToggle : public QPushButton {
    Q_OBJECT
public:
    WeekdayToggle(bool round, QWidget* parent = nullptr);
    void setOn(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool round_;
};

// The repeat rows bound to a RepeatSectionModel: the kind picker, the interval stepper with its phrase, the
// weekday chips and circles (weekly), the monthly picker, the end group, and the footer with the summary and
// the hint above the 28th. Every control writes into the model's draft. At an accessibility text size the
// pickers' rows stack their title above the control.
class RepeatSection : public QWidget {
    Q_OBJECT
public:
    explicit RepeatSection(RepeatSectionModel* model, QWidget* parent = nullptr);

    QComboBox* kindPicker() const { return kind_; }
    QSpinBox* intervalStepper() const { return interval_; }
    // "Интервал" on the leading side and the phrase beside the stepper; at an accessibility text size the phrase
    // alone is the stepper's label (the title hidden; the stepper's accessible name stays "Интервал").
    QLabel* intervalTitle() const { return intervalTitle_; }
    // The words before and after the stepper's number: "Каждые" [2] "недели".
    QLabel* intervalPhrase() const { return intervalPhrase_; }
    QLabel* intervalUnit() const { return intervalUnit_; }
    bool stacked() const { return stacked_; }
    QPushButton* workdaysChip() const { return workdays_; }
    QPushButton* weekendChip() const { return weekend_; }
    // The circles in the calendar's order.
    const std::vector<WeekdayToggle*>& circles() const { return circles_; }
    QComboBox* monthlyPicker() const { return monthly_; }
    QComboBox* endPicker() const { return end_; }
    QSpinBox* countStepper() const { return count_; }
    QDateEdit* untilPicker() const { return until_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* hintLabel() const { return hint_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();
    // Lays the rows out for the text size of the current font.
    void followTextSize(bool force = false);

    QPointer<RepeatSectionModel> model_;
    bool stacked_ = false;
    QWidget* kindRow_;
    QLabel* kindTitle_;
    QComboBox* kind_;
    QWidget* intervalRow_;
    QLabel* intervalTitle_;
    QLabel* intervalPhrase_;
    QLabel* intervalUnit_;
    QSpinBox* interval_;
    QWidget* weekdaysRow_;
    WeekdayToggle* workdays_;
    WeekdayToggle* weekend_;
    std::vector<WeekdayToggle*> circles_;
    QWidget* monthlyRow_;
    QLabel* monthlyTitle_;
    QComboBox* monthly_;
    QWidget* endRow_;
    QLabel* endTitle_;
    QComboBox* end_;
    QWidget* countRow_;
    QLabel* countLabel_;
    QSpinBox* count_;
    QWidget* untilRow_;
    QLabel* untilTitle_;
    QDateEdit* until_;
    QWidget* footer_;
    QLabel* summaryIcon_;
    QLabel* summary_;
    QLabel* hint_;
};

}  // namespace tavlin
