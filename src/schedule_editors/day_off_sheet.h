#pragma once

#include "schedule_editors/day_off_sheet_model.h"
#include "schedule_editors/edit_move_sheet.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tavlin {

class SheetCancelButton;

// One line of the day-off plan: the state icon (kept or not), the entry's title over the target text, and a
// menu button ("Изменить") with "Изменить время…" and, for a row with a target, "Не переносить"/"Переносить".
class DayOffRowView : public QWidget {
    Q_OBJECT
public:
    DayOffRowView(const DayOffSheetModel::Row& row, const QString& target, QWidget* parent = nullptr);

    QLabel* targetLabel() const { return target_; }
    QToolButton* menuButton() const { return menu_; }
    QAction* editAction() const { return edit_; }
    // Null for a row without a target.
    QAction* toggleAction() const { return toggle_; }

Q_SIGNALS:
    void editRequested();
    void toggleRequested();

private:
    QLabel* target_;
    QToolButton* menu_;
    QAction* edit_;
    QAction* toggle_ = nullptr;
};

// The sheet that makes a day a day off: titled with the day, a progress indicator until the plan is made, then
// the plan's rows (or "На этот день ничего не запланировано"), the footer about alarms, and the one button that
// stores the kept moves and the day off ("Перенести всё так" / "Сделать выходным"), disabled while writing.
// Closes itself after a successful write; Cancel closes it without writing.
class DayOffSheet : public QDialog {
    Q_OBJECT
public:
    DayOffSheet(AppModel* model, LocalDate day, DayOffSheetModel::Clock clock, Calendar calendar,
                QWidget* parent = nullptr);

    DayOffSheetModel& model() { return model_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* emptyLabel() const { return empty_; }
    const std::vector<DayOffRowView*>& rowViews() const { return rowViews_; }
    QLabel* footerLabel() const { return footer_; }
    QPushButton* applyButton() const { return apply_; }
    SheetCancelButton* cancelButton() const { return cancel_; }
    // The move editor while it is open.
    EditMoveSheet* moveEditor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void rebuildRows();
    void openEditor(const QString& id);

    DayOffSheetModel model_;
    Calendar calendar_;
    QLabel* title_;
    QWidget* rowsGroup_;
    QVBoxLayout* rows_;
    QProgressBar* progress_;
    QLabel* empty_;
    std::vector<DayOffRowView*> rowViews_;
    std::optional<std::vector<DayOffSheetModel::Row>> shown_;
    QLabel* footer_;
    QPushButton* apply_;
    SheetCancelButton* cancel_;
    QPointer<EditMoveSheet> editor_;
    bool observing_ = false;
};

}  // namespace tavlin
