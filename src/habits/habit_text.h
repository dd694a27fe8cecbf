#pragma once

#include "records/habit.h"
#include "records/local_date.h"
#include "store/habit_data.h"

#include <QString>

#include <cstdint>

namespace tavlin {

// The short texts the habit screens and habit notifications show for a habit, in the interface language
// chosen now: its symbol name, its kind's name, its schedule and the one-line detail of its row. Pure: they
// read nothing but their arguments, the chosen language and the system zone's calendar. GUI thread.
namespace HabitText {

// The name of the habit's symbol: its own icon when not empty (as stored, untrimmed), else its kind's.
// A name reaches the screen only through the symbol table (SymbolIcons), never as a path.
QString symbol(const Habit& habit);
// The kind's name ("Привычка", "Марафон", "Отказ", "Программа").
QString kindName(HabitKind kind);
// The chosen weekdays of the habit's rule, Monday first, as short names joined by ", "; "Каждый день" without a
// rule, with one that does not parse, or with one without weekdays.
QString schedule(const Habit& habit);
// The state of the habit today, parts joined by " · ": a challenge's day, a programme's stage and tasks, the
// count of today, the duration; a habit to quit tells its days held only. Without any part, the schedule.
QString detail(const Habit& habit, const HabitData& data, const LocalDate& today);
// A number of days ("%n дн."), with the plural form of the chosen language.
QString dayCount(int64_t days);
// A count that another device may have written below zero reads as none.
inline int64_t shownCount(int64_t count) {
    return count < 0 ? 0 : count;
}

// The " · " between the parts of a habit's texts.
inline constexpr char16_t separator[] = u" \u00B7 ";

}  // namespace HabitText

}  // namespace tavlin
