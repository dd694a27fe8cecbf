#pragma once

#include "records/habit.h"
#include "records/local_date.h"
#include "scheduling/habit_plan.h"

#include <QString>

#include <vector>

namespace tavlin {

// One figure of a habit: a label (already localised) and its value as text.
struct HabitStatRow {
    QString label;
    QString value;
    bool operator==(const HabitStatRow&) const = default;
};

// The figures of the habit screen from the habit, its logs of the observed window and the screen's day: the
// streak, a challenge's day and the done days; for a habit to quit the days held and the goal.
namespace HabitStatistics {

std::vector<HabitStatRow> rows(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today);
// The logs that count as done by their count alone (a programme's ticked tasks do not count here).
int64_t doneDays(const Habit& habit, const HabitPlan::Logs& logs);

}  // namespace HabitStatistics

}  // namespace tavlin
