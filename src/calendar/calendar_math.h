#pragma once

#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <cstdint>
#include <vector>

namespace tavlin {

// The calendar screen's date arithmetic. Every function takes the calendar the caller read for this evaluation
// (the person's zone and first weekday); none reads the system. A day is the half-open stretch from its first
// instant to the next day's, so it lasts 23 or 25 hours where the clocks change.
namespace CalendarMath {

// [start, end) of a day.
struct DayBounds {
    Instant start;
    Instant end;
};
DayBounds bounds(const LocalDate& day, const Calendar& calendar);

// The carrier instant of an hour caption: 15 January 2001 at that hour in the calendar (2001-01-01 00:00 UTC when
// the calendar cannot resolve it). Only its hour and minute are ever shown.
Instant labelDate(int hour, const Calendar& calendar);

// The live all-day occurrences of the day, by the item's sort, then its creation, then the occurrence id.
std::vector<Occurrence> allDay(const std::vector<Occurrence>& occurrences, const LocalDate& day);

// The live occurrences that belong to the day, in input order: all-day on it, timed inside it, or a busy task
// whose busy time reaches into it.
std::vector<Occurrence> items(const std::vector<Occurrence>& occurrences, const LocalDate& day,
                              const Calendar& calendar);

// The first day of the week holding `day`, by the calendar's first weekday.
LocalDate weekStart(const LocalDate& day, const Calendar& calendar);

// The same day of the month `months` later (earlier when negative); the month's last day when it is shorter.
LocalDate addingMonths(int64_t months, const LocalDate& day);

// Hours on the day's clock face, 0 to 24: an instant at or before the day's start gives 0, at or after its end 24;
// otherwise its hour, minute and whole seconds. On a day the clocks fall back both passes of the repeated hour
// read the same.
double wallHours(Instant instant, const LocalDate& day, const Calendar& calendar);

// Where an instant stands on the day's 24-hour timeline, in hours: the clock face (`wallHours`), except that on a
// day the clocks fall back the repeated hour's two passes share its one hour of the face, each at half speed, so
// that later never stands above earlier and every stretch of time keeps a length of its own.
double timelineHours(Instant instant, const LocalDate& day, const Calendar& calendar);

}  // namespace CalendarMath

}  // namespace tavlin
