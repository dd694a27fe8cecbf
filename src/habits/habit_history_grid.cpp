/*
 * Works out the state, summary text and layout of a habit's five-week grid from the arguments
 * alone. Cells and geometry share one index: entry i of either array belongs to the same day, so a
 * caller can walk them in parallel. The spoken count goes its own way through the days and passes
 * no programme tasks, so it can differ from the number of cells filled as done.
 */
#include "habits/habit_history_grid.h"

#include "app/localized.h"

#include <algorithm>

namespace tavlin {

namespace HabitHistoryGrid {

namespace {

std::optional<HabitLog> logOn(const HabitPlan::Logs& logs, const LocalDate& day) {
    const auto found = logs.find(day);
    if (found == logs.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::array<Cell, days> cells(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today,
                             const std::vector<HabitStage>& stages, const std::vector<HabitTask>& tasks) {
    std::array<Cell, days> out;
    for (int i = 0; i < days; ++i) {
        Cell& cell = out[i];
        // Index 0 is today minus 34 days and index 34 is today; the last row starts at index 28,
        // today minus 6.
        cell.day = today.plus(i - (days - 1));
        cell.today = i == days - 1;
        const auto log = logOn(logs, cell.day);
        // Set before the due check, because the continue below would skip it for a day that is not
        // due.
        cell.relapse = habit.kind == HabitKind::quit && log && log->relapse;
        if (!HabitPlan::isDue(habit, cell.day)) {
            cell.fill = Fill::notDue;
            continue;
        }
        const bool done = HabitPlan::isDone(habit, log, HabitPlan::tasks(cell.day, habit, stages, tasks));
        cell.fill = !done ? Fill::dueOpen : habit.kind == HabitKind::quit ? Fill::doneQuit : Fill::done;
    }
    return out;
}

int64_t doneCount(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today) {
    int64_t n = 0;
    for (int i = 0; i < days; ++i) {
        const LocalDate day = today.plus(i - (days - 1));
        if (HabitPlan::isDue(habit, day) && HabitPlan::isDone(habit, logOn(logs, day), {})) ++n;
    }
    return n;
}

QString accessibleLabel(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today) {
    return localizedCount("Выполнено за 5 недель: %n дн.", doneCount(habit, logs, today));
}

Geometry geometry(double width, double header, double cellHeightLimit) {
    Geometry g;
    // Six gaps take 30 of the width: 380 leaves cells of 50, while 60 would leave about 4.3, which
    // is raised to 10 and makes the grid 100 wide.
    g.cell = std::max(minimumCell, (std::max(width, 0.0) - (columns - 1) * spacing) / columns);
    g.cellHeight = std::min(g.cell, cellHeightLimit);
    g.width = columns * g.cell + (columns - 1) * spacing;
    const int rows = days / columns;
    // Without a header the gap below it goes too, so the first row starts at 0.
    const double top = header > 0 ? header + spacing : 0;
    g.height = top + rows * g.cellHeight + (rows - 1) * spacing;
    for (int column = 0; column < columns; ++column)
        g.headers[column] = QRectF(column * (g.cell + spacing), 0, g.cell, header);
    for (int i = 0; i < days; ++i) {
        const int row = i / columns, column = i % columns;
        g.rects[i] = QRectF(column * (g.cell + spacing), top + row * (g.cellHeight + spacing), g.cell, g.cellHeight);
    }
    return g;
}

}  // namespace HabitHistoryGrid

}  // namespace tavlin
