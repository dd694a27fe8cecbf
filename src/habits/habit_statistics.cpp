/*
 * Turns a habit and its logs into label and value pairs: a habit to quit leaves early with rows of
 * its own, while the other kinds share one list, and every number of days goes through
 * HabitText::dayCount for its plural form.
 */
#include "habits/habit_statistics.h"

#include "app/localized.h"
#include "habits/habit_text.h"

namespace tavlin {

namespace HabitStatistics {

int64_t doneDays(const Habit& habit, const HabitPlan::Logs& logs) {
    int64_t done = 0;
    for (const auto& [date, log] : logs)
        if (HabitPlan::isDone(habit, log, {})) ++done;
    return done;
}

std::vector<HabitStatRow> rows(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today) {
    std::vector<HabitStatRow> out;
    if (habit.kind == HabitKind::quit) {
        out.push_back({localized("Держусь"), HabitText::dayCount(HabitPlan::quitDays(habit, logs, today))});
        if (habit.lengthDays) out.push_back({localized("Цель"), HabitText::dayCount(*habit.lengthDays)});
        return out;
    }
    out.push_back({localized("Серия"), HabitText::dayCount(HabitPlan::streak(habit, logs, today))});
    // The row is left out when challengeDay gives no value, so the list has no blank figure.
    if (const auto counter = HabitPlan::challengeDay(habit, today))
        out.push_back({localized("Марафон"),
                       localized("день %1 из %2", QString::number(counter->day), QString::number(counter->of))});
    out.push_back({localized("Всего выполнено"), HabitText::dayCount(doneDays(habit, logs))});
    return out;
}

}  // namespace HabitStatistics

}  // namespace tavlin
