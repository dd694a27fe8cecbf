#pragma once

#include "habits/habits_page_model.h"
#include "platform/clock.h"

#include <QStackedWidget>
#include <QWidget>

#include <map>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlin {

class AppModel;
class HabitDetailView;

// The habit list: the title with "Новая привычка", the empty state, and the sections of the day, each habit a
// row with its symbol, title, detail, streak and tick; a row opens the habit screen, its context menu offers
// "Изменить…" and the day action. Binds a HabitsPageModel.
class HabitsView : public QWidget {
    Q_OBJECT
public:
    explicit HabitsView(AppModel* model, Clock& clock = Clock::system(), QWidget* parent = nullptr);

    HabitsPageModel* page() const { return page_; }

Q_SIGNALS:
    void openHabit(const EntityID& id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The widgets of one row, updated in place while the sections keep their habits.
    struct RowParts {
        QLabel* symbol = nullptr;
        QLabel* title = nullptr;
        QLabel* detail = nullptr;
        QLabel* flame = nullptr;
        QLabel* badge = nullptr;
        class HabitTickButton* tick = nullptr;
    };

    void rebuild();
    // Fills the rows from the snapshot; false when the sections changed and the rows must be built anew.
    bool update();
    QStringList layoutKey() const;
    QWidget* rowFor(const Habit& habit);
    void fillRow(RowParts& parts, const Habit& habit);
    void showMenu(const EntityID& id, const QPoint& at);

    HabitsPageModel* page_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* newButton_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    QStringList shownKey_;
    std::map<EntityID, RowParts> rows_;
};

// The habits section of the main window: the list, and the habit screen pushed over it with a way back.
class HabitsSection : public QStackedWidget {
    Q_OBJECT
public:
    explicit HabitsSection(AppModel* model, Clock& clock = Clock::system(), QWidget* parent = nullptr);

    HabitsView* list() const { return list_; }
    HabitDetailView* detail() const { return detail_; }
    void open(const EntityID& id);
    void back();

private:
    AppModel* model_;
    Clock& clock_;
    HabitsView* list_ = nullptr;
    HabitDetailView* detail_ = nullptr;
};

}  // namespace tavlin
