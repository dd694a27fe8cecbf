#pragma once

#include <QPointer>
#include <QWidget>

class QDateTimeEdit;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tavlin {

class RemindersSectionModel;
class TriggerRowsModel;

// The rows of an item's place and car triggers, with the place button and the car menu. Binds a
// TriggerRowsModel; the place picker is opened through `pickPlace` (none: no place button).
class TriggerRows : public QWidget {
    Q_OBJECT
public:
    explicit TriggerRows(TriggerRowsModel* model, QWidget* parent = nullptr);
    QToolButton* placeButton() const { return place_; }
    QToolButton* carMenu() const { return car_; }
    QStringList rowTexts() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();
    void openHelp();

    QPointer<TriggerRowsModel> model_;
    QVBoxLayout* rows_;
    QToolButton* place_;
    QToolButton* car_;
};

// The item editor's reminders section: header "Напоминания", one row per reminder (its trigger text with the
// importance switch, the phone line, this computer's status with its permission button), the exact date
// editor, the add menu, the trigger rows, the snooze-again menu and the footnote. Binds a model it is given.
class RemindersSection : public QWidget {
    Q_OBJECT
public:
    RemindersSection(RemindersSectionModel* model, TriggerRowsModel* triggers, QWidget* parent = nullptr);

    QToolButton* addMenu() const { return add_; }
    QToolButton* snoozeMenu() const { return snooze_; }
    QWidget* exactEditor() const { return exact_; }
    TriggerRows* triggerRows() const { return triggerRows_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();
    QWidget* reminderRow(int index);

    QPointer<RemindersSectionModel> model_;
    QLabel* header_;
    QWidget* frame_;
    QVBoxLayout* rows_;
    QWidget* exact_;
    QDateTimeEdit* exactPicker_;
    QToolButton* exactCancel_;
    QToolButton* exactAdd_;
    QToolButton* add_;
    TriggerRows* triggerRows_;
    QToolButton* snooze_;
    QLabel* footer_;
};

}  // namespace tavlin
