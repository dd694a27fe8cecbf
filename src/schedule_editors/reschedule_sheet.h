#pragma once

#include "schedule_editors/reschedule_sheet_model.h"
#include "schedule_editors/schedule_fields_model.h"

#include <QDialog>
#include <QPushButton>

#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace tavlin {

class ScheduleFields;
class SheetCancelButton;

// One suggestion of the reschedule sheet as a button: its title, "Свободно" under a free window, and "Выбрать"
// in the accent colour at the trailing side; at an accessibility text size "Выбрать" stands under the title.
class SuggestionButton : public QPushButton {
    Q_OBJECT
public:
    SuggestionButton(const QString& title, const std::optional<QString>& subtitle, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QLabel* titleLabel() const { return title_; }
    QLabel* chooseLabel() const { return choose_; }
    bool stacked() const { return stacked_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Lays the title block and "Выбрать" out for the text size of the current font.
    void followTextSize(bool force = false);

    QWidget* content_;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
    QLabel* choose_;
    bool stacked_ = false;
};

// The sheet that moves one occurrence: "Перенести", the item's title over the suggestions (a progress
// indicator until the busy picture has loaded, the empty text when nothing was found), the footer lines, and
// the hand-made form ("Выбрать день и время самому", the schedule rows, "Перенести"). Closes itself after a
// successful move; Cancel closes it without writing. Observes the busy time while shown and takes a fresh
// instant when it becomes active again.
class RescheduleSheet : public QDialog {
    Q_OBJECT
public:
    RescheduleSheet(AppModel* model, Occurrence occurrence, StoreOperation beforeApply, std::function<void()> onApplied,
                    RescheduleSheetModel::Clock clock, Calendar calendar, QWidget* parent = nullptr);

    RescheduleSheetModel& model() { return model_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* emptyLabel() const { return empty_; }
    const std::vector<SuggestionButton*>& suggestionButtons() const { return buttons_; }
    QLabel* footerLabel() const { return footer_; }
    QCheckBox* chooseSwitch() const { return choose_; }
    ScheduleFields* customFields() const { return fields_; }
    QPushButton* applyCustomButton() const { return applyCustom_; }
    SheetCancelButton* cancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void rebuildSuggestions();

    RescheduleSheetModel model_;
    ScheduleFieldsModel custom_;
    QLabel* title_;
    QLabel* header_;
    QVBoxLayout* suggestionRows_;
    QProgressBar* progress_;
    QLabel* empty_;
    std::vector<SuggestionButton*> buttons_;
    std::vector<QFrame*> dividers_;  // between the suggestion buttons
    std::optional<std::vector<RescheduleSuggestion>> shown_;
    QLabel* footer_;
    QCheckBox* choose_;
    ScheduleFields* fields_;
    QPushButton* applyCustom_;
    SheetCancelButton* cancel_;
    bool observing_ = false;
};

}  // namespace tavlin
