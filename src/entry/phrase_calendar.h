#pragma once

// The calendar as one parse reads it. Internal to the entry library (tests include it too).

#include <cstdint>
#include <optional>

#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"

namespace tavlin::phrase {

// A day and a wall-clock time of the day.
struct WallTime {
    LocalDate date;
    int64_t hour = 0;
    int64_t minute = 0;
    bool operator==(const WallTime&) const = default;
};

// The zone's offset around the parse instant, found once, and day numbers for everything else: a day or a
// wall time near that instant costs no lookup in the zone. What lies beyond the stretch in which the offset
// holds goes to the calendar itself, so every answer equals the calendar's.
class ParseCalendar {
public:
    // `calendar` must outlive this object.
    ParseCalendar(Instant now, const Calendar& calendar);

    const Calendar& calendar() const { return calendar_; }
    LocalDate today() const { return today_; }

    // The day and wall-clock time of an instant (as `Calendar::components`).
    WallTime wallTime(Instant instant) const;
    // The instant of a wall time (as `Calendar::instant` resolves it by default).
    std::optional<Instant> instant(const LocalDate& date, int64_t hour, int64_t minute) const;
    // Whether the calendar can form the day (give an instant of it).
    bool canForm(const LocalDate& date) const;
    // Whether that instant (the start of the day when the calendar cannot form it) lies before the parse
    // instant. A wall time days away from the parse instant's answers without finding its instant.
    bool isPast(const LocalDate& date, int64_t hour, int64_t minute) const;

    // A stretch of time in which the zone's offset stays the same: milliseconds since 1970, `to` excluded.
    struct Span {
        int64_t from = 0;
        int64_t to = 0;
        int offset = 0;  // seconds east of UTC
        bool contains(int64_t ms) const { return from <= ms && ms < to; }
    };
    const Span& span() const { return span_; }

private:
    const Calendar& calendar_;
    Instant now_;
    Span span_;
    LocalDate today_;
    double nowLocal_ = 0;  // the parse instant's wall time read as UTC, in seconds since 1970
};

}  // namespace tavlin::phrase
