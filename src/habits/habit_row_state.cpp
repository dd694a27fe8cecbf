/*
 * Derives what a habit's row shows on one day from a data snapshot. HabitRowState::of() looks up
 * the day's log and tasks, asks HabitPlan whether the habit is due and done, and fills the tick
 * and streak where they apply. TickState then turns its count into an arc and spoken texts.
 */
#include "habits/habit_row_state.h"

#include "app/localized.h"
#include "habits/habit_text.h"
#include "scheduling/habit_plan.h"

namespace tavlin {

std::optional<double> TickState::arc() const {
    // Returning below 2 also keeps zero out of the division. A count of 3 out of 4 gives 0.75.
    if (timesPerDay < 2 || done) return std::nullopt;
    return std::min(1.0, double(count) / double(timesPerDay));
}

QString TickState::accessibleName() const {
    return done ? localized("Сделано, отменить") : localized("Отметить");
}

QString TickState::accessibleValue() const {
    if (timesPerDay < 2) return {};
    return localized("%1 из %2", QString::number(count), QString::number(timesPerDay));
}

HabitRowState HabitRowState::of(const Habit& habit, const HabitData& data, const LocalDate& today) {
    HabitRowState row;
    row.habit = habit;
    row.symbol = HabitText::symbol(habit);
    row.detail = HabitText::detail(habit, data, today);
    // An empty map for the reference to bind to when the habit has no logs, which avoids copying
    // the logs otherwise.
    static const HabitPlan::Logs none;
    const auto found = data.logs.find(habit.id);
    const HabitPlan::Logs& logs = found == data.logs.end() ? none : found->second;
    if (const auto log = logs.find(today); log != logs.end()) row.todayLog = log->second;
    row.todayTasks = HabitPlan::tasks(today, habit, data.stagesOf(habit.id), data.tasksOf(habit.id));
    const bool done = HabitPlan::isDone(habit, row.todayLog, row.todayTasks);
    const bool due = HabitPlan::isDue(habit, today);
    const bool quit = habit.kind == HabitKind::quit;
    row.struck = done && due && !quit;
    if (!quit) {
        const int64_t streak = HabitPlan::streak(habit, logs, today);
        // A streak of 0 or 1 stays unset.
        if (streak >= 2) row.streak = streak;
    }
    if (due && !quit)
        row.tick = TickState{row.todayLog ? HabitText::shownCount(row.todayLog->count) : 0, habit.timesPerDay, done};
    return row;
}

QString HabitRowState::streakAccessibleName() const {
    return localizedCount("Серия %n дн.", streak.value_or(0));
}

}  // namespace tavlin
