#pragma once

#include "records/habit.h"
#include "records/habit_log.h"
#include "records/habit_task.h"
#include "records/local_date.h"
#include "store/habit_data.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavlin {

// What a habit's tick shows: today's count against the times a day, done or not, and what it says to
// assistive technologies.
struct TickState {
    int64_t count = 0;        // today's count (0 without a log, never negative)
    int64_t timesPerDay = 1;  // as stored
    bool done = false;

    // The progress arc, as a fraction of the circle: only for two or more times a day while not done.
    std::optional<double> arc() const;
    QString accessibleName() const;   // "Сделано, отменить" / "Отметить"
    QString accessibleValue() const;  // "%1 из %2" for two or more times a day, else empty
    bool operator==(const TickState&) const = default;
};

// One row of the habit list, worked out from the snapshot and the day: everything the row draws, and the
// day's log and tasks its tick writes from.
struct HabitRowState {
    Habit habit;
    QString symbol;
    QString detail;
    bool struck = false;            // done, due and not a habit to quit
    std::optional<int64_t> streak;  // the badge: a streak of 2 or more, not for a habit to quit
    std::optional<TickState> tick;  // due today and not a habit to quit
    std::optional<HabitLog> todayLog;
    std::vector<HabitTask> todayTasks;

    static HabitRowState of(const Habit& habit, const HabitData& data, const LocalDate& today);
    // "Серия %n дн." for the badge.
    QString streakAccessibleName() const;
};

}  // namespace tavlin
