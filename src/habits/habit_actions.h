#pragma once

#include "records/habit.h"
#include "records/habit_log.h"
#include "records/habit_task.h"
#include "records/local_date.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavlin {

class AppModel;
class TavlinStore;

// What one press of a habit's tick writes for the day: the next count, and for a programme whose day was
// done by ticking all its tasks, the day's done tasks cleared as well (so the press undoes the day).
struct TickPress {
    int64_t count = 0;
    bool clearTasks = false;
    bool operator==(const TickPress&) const = default;
};

// The writes behind every mark of the habit screens. Each hands one change of the day's log to the store
// through the application model and returns at once; a failure reaches the person through the model's error
// report. No undo, no message. GUI thread.
namespace HabitActions {

// The tick cycle from the day's log as shown: without a log 1; else, with t = max(timesPerDay, 1) and the
// count c (a negative count reads as 0), c + 1 while c < t, else 0. A programme done today by all of
// `dayTasks` (and not by its count) goes back to 0 with its tasks cleared.
TickPress nextTick(const Habit& habit, const std::optional<HabitLog>& log, const std::vector<HabitTask>& dayTasks);

void setCount(AppModel& model, const Habit& habit, const LocalDate& day, int64_t count);
void setRelapse(AppModel& model, const Habit& habit, const LocalDate& day, bool relapse);
// One press of the tick: the count of `nextTick`, and the tasks cleared when it says so, in one write.
void tick(AppModel& model, const Habit& habit, const LocalDate& day, const std::optional<HabitLog>& log,
          const std::vector<HabitTask>& dayTasks);
// The store write of one press for the habit and day (what `tick` hands to the model); on the caller's thread.
void writeTick(const TavlinStore& store, const EntityID& habitId, const LocalDate& day, const TickPress& press);
// Marks the task done for the day when the shown log does not hold it, else unmarks it. Only that task's
// membership changes, on the set as stored at the moment of the write, so two quick toggles both count.
void toggleTask(AppModel& model, const HabitTask& task, const Habit& habit, const LocalDate& day,
                const std::optional<HabitLog>& shownLog);

// The stored form of a set of done tasks: lower-case identifiers, ascending, joined by "," (empty for none).
QString tasksDoneText(const QSet<EntityID>& ids);
// `stored` with the one task marked done or not, in the stored form.
QString withTask(const QString& stored, const EntityID& task, bool done);

}  // namespace HabitActions

}  // namespace tavlin
