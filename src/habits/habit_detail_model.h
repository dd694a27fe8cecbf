#pragma once

#include "app/store_observation.h"
#include "habits/habit_history_grid.h"
#include "habits/habit_row_state.h"
#include "habits/habit_statistics.h"
#include "platform/clock.h"
#include "store/habit_data.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavlin {

class AppModel;

// One task of the day on the habit screen.
struct HabitTaskRow {
    HabitTask task;
    bool done = false;    // in the day's done set
    bool oneDay = false;  // dated: it can be removed, and carries the calendar mark
    QString duration;     // the duration text, empty without one
};

// One stage of a programme on the habit screen.
struct HabitStageRow {
    HabitStage stage;
    bool current = false;
    QString caption;  // "день %1 из %2", "день %1", the day count, or empty
};

// The habit screen's state and rules, without widgets: the observed snapshot (401 days of logs up to the
// screen's day), the habit found in it, the figures, the day's mark, tasks and stages, the grid, and the
// screen's actions. The day moves on at local midnight as the list's does, so a screen left open marks the
// day it is now. GUI thread.
class HabitDetailModel : public QObject {
    Q_OBJECT
public:
    HabitDetailModel(AppModel* model, EntityID habitId, Clock& clock = Clock::system(), QObject* parent = nullptr);

    void show();
    void hide();

    const EntityID& habitId() const { return habitId_; }
    const LocalDate& today() const { return today_; }
    const HabitData& data() const { return data_; }
    // The habit, while the snapshot holds it; the screen shows only a progress indicator without it.
    std::optional<Habit> habit() const;

    // What the screen shows of the found habit (each needs `habit()`).
    const HabitPlan::Logs& logs() const;
    std::optional<HabitLog> todayLog() const;
    std::vector<HabitTask> todayTasks() const;
    bool dueToday() const;
    bool doneToday() const;
    QString subtitle() const;  // the kind's name · the schedule
    std::vector<HabitStatRow> statistics() const;
    TickState tickState() const;
    // "Сделано" / "Отметить выполнение" beside the tick.
    QString markText() const;
    // For a habit to quit: the day's relapse is set (the button undoes it).
    bool relapsedToday() const;
    std::vector<HabitTaskRow> taskRows() const;
    std::array<HabitHistoryGrid::Cell, HabitHistoryGrid::days> gridCells() const;
    QString gridLabel() const;
    std::vector<HabitStageRow> stageRows() const;

    // The one-day task entry.
    const QString& newTask() const { return newTask_; }
    void setNewTask(const QString& text);
    bool canAddTask() const;
    void addTask();

    // Actions.
    void tick();
    void setRelapse(bool relapse);
    void toggleTask(const EntityID& taskId);
    void deleteTask(const EntityID& taskId);  // one-day tasks only
    void toggleArchive();
    void edit();
    // The confirmed delete: the habit with its logs, stages and tasks; `dismissed` once it is gone.
    void deleteHabit();

    void apply(const HabitData& data);
    void advanceDay();

Q_SIGNALS:
    void dataChanged();
    void dayChanged();
    void newTaskChanged();
    void dismissed();

private:
    void observe();

    QPointer<AppModel> model_;
    EntityID habitId_;
    Clock& clock_;
    LocalDate today_;
    HabitData data_;
    QString newTask_;
    bool shown_ = false;
    std::unique_ptr<ClockTimer> dayWatch_;
    StoreObservation<HabitData> observation_;
};

}  // namespace tavlin
