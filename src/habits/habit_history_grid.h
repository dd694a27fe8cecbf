#pragma once

#include "records/habit.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "records/local_date.h"
#include "scheduling/habit_plan.h"

#include <QRectF>
#include <QString>

#include <array>
#include <vector>

namespace tavlin {

// The last five weeks of one habit, oldest first and today last, seven days to a row: what each cell shows,
// where it sits, and the one text assistive technologies read for the whole grid. Pure functions.
namespace HabitHistoryGrid {

inline constexpr int days = 35;
inline constexpr int columns = 7;
inline constexpr double spacing = 5;
inline constexpr double minimumCell = 10;
inline constexpr double maximumCellHeight = 36;
inline constexpr double cornerRadius = 5;

enum class Fill {
    notDue,    // the foreground at 4 %
    dueOpen,   // due and not done: the foreground at 10 %
    done,      // the accent colour
    doneQuit,  // a habit to quit held that day: green
};

struct Cell {
    LocalDate day;
    Fill fill = Fill::notDue;
    bool relapse = false;  // a habit to quit's relapse that day: a red cross, whether due or not
    bool today = false;    // the outline
    bool operator==(const Cell&) const = default;
};

// The 35 cells from today − 34 days through today. A day is done when due and done by the day's log and the
// programme tasks of that very day.
std::array<Cell, days> cells(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today,
                             const std::vector<HabitStage>& stages, const std::vector<HabitTask>& tasks);
// The days that are due and done by their log alone (a programme's ticked tasks are not counted).
int64_t doneCount(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today);
// "Выполнено за 5 недель: %n дн."
QString accessibleLabel(const Habit& habit, const HabitPlan::Logs& logs, const LocalDate& today);

// Where the cells sit in a row `width` wide, under a line `header` high that names each column's weekday: the
// seven columns share the whole width with 5 between them and never shrink below 10 (a narrower row is
// overflowed); a cell is as high as it is wide up to `cellHeightLimit` (36 unless the grid is given less room),
// then wider than high, so that the grid fills its box.
struct Geometry {
    double cell = 0;                      // the width of one cell
    double cellHeight = 0;                // its height
    double width = 0;                     // of the grid
    double height = 0;                    // header included
    std::array<QRectF, columns> headers;  // where each column's weekday is written
    std::array<QRectF, days> rects;
};
Geometry geometry(double width, double header = 0, double cellHeightLimit = maximumCellHeight);

}  // namespace HabitHistoryGrid

}  // namespace tavlin
