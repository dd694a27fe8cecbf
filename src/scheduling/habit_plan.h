#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "records/clock_time.h"
#include "records/habit.h"
#include "records/habit_log.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "records/local_date.h"

namespace tavlin {

// A challenge's (or a habit to quit's) day counter.
struct DayCounter {
    int64_t day = 0;
    int64_t of = 0;
    bool operator==(const DayCounter&) const = default;
};

// A programme's current stage on a day, and the day within it (from 1).
struct StagePosition {
    HabitStage stage;
    int64_t day = 0;
    bool operator==(const StagePosition&) const = default;
};

// What a habit shows each day: due, done, streaks, counters, programme stages and tasks, reminder times.
// Every answer depends on the arguments alone (for a rule with an until instant, `isDue` reads that
// instant's day in the system's zone, as `Recurrence::isOccurrence` does).
struct HabitPlan {
    using Logs = std::map<LocalDate, HabitLog>;

    static int64_t days(const LocalDate& from, const LocalDate& to);
    static std::optional<LocalDate> lastDay(const Habit& habit);
    static bool isDue(const Habit& habit, const LocalDate& day);
    static bool isDone(const Habit& habit, const std::optional<HabitLog>& log, const std::vector<HabitTask>& tasks);
    static int64_t streak(const Habit& habit, const Logs& logs, const LocalDate& today);
    static int64_t quitDays(const Habit& habit, const Logs& logs, const LocalDate& today);
    static std::optional<DayCounter> challengeDay(const Habit& habit, const LocalDate& today);
    static std::optional<StagePosition> stage(const LocalDate& day, const Habit& habit,
                                              const std::vector<HabitStage>& stages);
    static std::vector<HabitTask> tasks(const LocalDate& day, const Habit& habit, const std::vector<HabitStage>& stages,
                                        const std::vector<HabitTask>& tasks);

    // The readable times of the habit's `remindAt`, ordered; unreadable pieces are skipped.
    static std::vector<ClockTime> reminderTimes(const Habit& habit);
    // The normal `remindAt` text of a list of times: "HH:MM" ascending, joined by ",".
    static QString remindAtString(const std::vector<ClockTime>& times);
};

}  // namespace tavlin
