/*
 * Turns a press on a habit screen into one change of the day's log. The pure functions work out
 * the new value, and those taking an `AppModel` wrap it in a closure for the store. A tick is
 * settled from the log the caller passes in, before the write; a task toggle takes only its
 * direction from that log and edits the stored set inside the write.
 */
#include "habits/habit_actions.h"

#include "app/app_model.h"
#include "store/tavlin_store.h"

#include <QStringList>

#include <algorithm>

namespace tavlin {

namespace HabitActions {

TickPress nextTick(const Habit& habit, const std::optional<HabitLog>& log, const std::vector<HabitTask>& dayTasks) {
    if (!log) return {1, false};
    const int64_t target = habit.timesPerDay >= 1 ? habit.timesPerDay : 1;
    const int64_t count = log->count < 0 ? 0 : log->count;
    // `all_of` is true for an empty list, so without the `empty` check a programme with no tasks
    // today would stay at 0 on each press. A count already at the target takes the ordinary path
    // below and leaves the tasks alone.
    if (habit.kind == HabitKind::program && count < target && !dayTasks.empty()) {
        const auto done = log->doneTaskIds();
        if (std::all_of(dayTasks.begin(), dayTasks.end(), [&](const HabitTask& t) { return done.contains(t.id); }))
            return {0, true};
    }
    return {count < target ? count + 1 : 0, false};
}

void setCount(AppModel& model, const Habit& habit, const LocalDate& day, int64_t count) {
    // The closure holds copies, since it may run after the caller's references are gone.
    const EntityID id = habit.id;
    model.perform([id, day, count](const TavlinStore& store) {
        store.updateHabitLog(id, day, [count](HabitLog& log) { log.count = count; });
    });
}

void setRelapse(AppModel& model, const Habit& habit, const LocalDate& day, bool relapse) {
    const EntityID id = habit.id;
    model.perform([id, day, relapse](const TavlinStore& store) {
        store.updateHabitLog(id, day, [relapse](HabitLog& log) { log.relapse = relapse; });
    });
}

void tick(AppModel& model, const Habit& habit, const LocalDate& day, const std::optional<HabitLog>& log,
          const std::vector<HabitTask>& dayTasks) {
    const TickPress press = nextTick(habit, log, dayTasks);
    const EntityID id = habit.id;
    model.perform([id, day, press](const TavlinStore& store) { writeTick(store, id, day, press); });
}

void writeTick(const TavlinStore& store, const EntityID& habitId, const LocalDate& day, const TickPress& press) {
    store.updateHabitLog(habitId, day, [press](HabitLog& log) {
        log.count = press.count;
        if (press.clearTasks) log.tasksDone.clear();
    });
}

void toggleTask(AppModel& model, const HabitTask& task, const Habit& habit, const LocalDate& day,
                const std::optional<HabitLog>& shownLog) {
    const bool done = !(shownLog && shownLog->doneTaskIds().contains(task.id));
    const EntityID id = habit.id;
    const EntityID taskId = task.id;
    model.perform([id, day, taskId, done](const TavlinStore& store) {
        store.updateHabitLog(id, day,
                             [taskId, done](HabitLog& log) { log.tasksDone = withTask(log.tasksDone, taskId, done); });
    });
}

QString tasksDoneText(const QSet<EntityID>& ids) {
    QStringList texts;
    for (const EntityID& id : ids) texts << id.string().toLower();
    // `QSet` has no fixed order, so sorting makes equal sets give equal text.
    texts.sort();
    return texts.join(u',');
}

QString withTask(const QString& stored, const EntityID& task, bool done) {
    // A scratch log lends its `doneTaskIds` parser to the stored text.
    HabitLog log;
    log.tasksDone = stored;
    QSet<EntityID> ids = log.doneTaskIds();
    if (done)
        ids.insert(task);
    else
        ids.remove(task);
    return tasksDoneText(ids);
}

}  // namespace HabitActions

}  // namespace tavlin
