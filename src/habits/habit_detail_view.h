#pragma once

#include "habits/habit_detail_model.h"
#include "platform/clock.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QProgressBar;

namespace tavlin {

class AppModel;
class HabitGridWidget;

// The habit screen: header and figures, today's mark or relapse button, a programme's tasks of the day with
// the one-day task entry, the five-week grid, the stages, the note, and archive and delete. Binds a
// HabitDetailModel; asks to go back after the habit was deleted.
class HabitDetailView : public QWidget {
    Q_OBJECT
public:
    HabitDetailView(AppModel* model, const EntityID& habitId, Clock& clock = Clock::system(),
                    QWidget* parent = nullptr);

    HabitDetailModel* detail() const { return detail_; }
    // Asks before deleting; true when the person confirmed (tests replace the question).
    std::function<bool(QWidget*)> confirmDelete;

Q_SIGNALS:
    void backRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QVBoxLayout* group(const QString& title);
    // Gives the five weeks the room the view leaves them under what stands above, so that today's row shows
    // without scrolling where the view is tall enough for their rows at the height a day's number needs.
    void fitGrid();

    HabitDetailModel* detail_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* edit_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPointer<HabitGridWidget> grid_;
};

}  // namespace tavlin
