#pragma once

#include <map>
#include <vector>

#include "db/database.h"
#include "records/entity_id.h"
#include "records/habit.h"
#include "records/habit_log.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "records/local_date.h"

namespace tavlin {

// The logs of a range of days under their habit and date.
using HabitLogs = std::map<EntityID, std::map<LocalDate, HabitLog>>;

// What every habit screen sees: the live habits with their live stages and tasks, and the live logs
// of a range of days under their habit and date. Equal snapshots are not delivered twice.
struct HabitData {
    std::vector<Habit> habits;       // not archived first, then by sort, then by created_at
    std::vector<HabitStage> stages;  // in database order
    std::vector<HabitTask> tasks;    // in database order
    HabitLogs logs;

    // One habit's stages or tasks by sort, ties by id text; filtered and sorted on every call.
    std::vector<HabitStage> stagesOf(const EntityID& habitId) const;
    std::vector<HabitTask> tasksOf(const EntityID& habitId) const;

    bool operator==(const HabitData&) const = default;
};

namespace Queries {

// The snapshot with the logs dated from `from` through `through`, both inclusive (none when `from`
// is after `through`). A later row of the same habit and date replaces an earlier one.
HabitData habitData(Database& database, const LocalDate& from, const LocalDate& through);
// The logs of that snapshot alone (habitData(...).logs): what a view reads back after writing one day.
HabitLogs habitLogs(Database& database, const LocalDate& from, const LocalDate& through);

}  // namespace Queries

}  // namespace tavlin
