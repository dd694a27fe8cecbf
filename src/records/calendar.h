#pragma once

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <optional>

#include "records/instant.h"

namespace tavlin {

// Wall-clock fields of an instant in a calendar's zone. `weekday` is ISO: Monday 1 to Sunday 7.
struct DateComponents {
    int64_t year = 0;
    int64_t month = 1;
    int64_t day = 1;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
    double fraction = 0;  // below one second, 0 <= fraction < 1
    int weekday = 1;
    bool operator==(const DateComponents&) const = default;
};

// How a wall time that a clock change skips is resolved.
enum class SkippedTime {
    ShiftByGap,  // read with the offset before the change: 02:30 in a one-hour gap gives 03:30
    NextTime,    // the moment the clocks jump forward: 02:30 in a one-hour gap gives 03:00
};
// How a wall time that a clock change repeats is resolved.
enum class RepeatedTime { Earlier, Later };

// One immutable Gregorian calendar: a time zone and the first day of the week.
// Every conversion between instants, dates and wall times in the domain goes through it;
// nothing here reads the system clock, and only `system()` reads the system zone.
class Calendar {
public:
    // `firstWeekday` is ISO: Monday 1 to Sunday 7.
    explicit Calendar(const QTimeZone& zone, int firstWeekday = 1);

    // The calendar of a zone named by its IANA identifier, or no value when it names no zone.
    static std::optional<Calendar> named(const QString& zoneIdentifier, int firstWeekday = 1);
    // The zone of an IANA identifier, or no value when the identifier names no zone.
    static std::optional<QTimeZone> zoneNamed(const QString& zoneIdentifier);
    // The system's current zone (read only where a caller is explicitly allowed to).
    static Calendar system(int firstWeekday = 1);
    static Calendar utc(int firstWeekday = 1);

    const QTimeZone& timeZone() const { return *zone_; }
    QString timeZoneIdentifier() const;
    int firstWeekday() const { return firstWeekday_; }
    Calendar withTimeZone(const QTimeZone& zone) const { return Calendar(zone, firstWeekday_); }

    // The zone's offset from UTC at an instant, in whole seconds.
    int offsetFromUTC(Instant instant) const;

    DateComponents components(Instant instant) const;

    // The instant of a wall time. Fields carry over like a Gregorian calendar's (month 13 is
    // January of the next year, hour 24 the next day). No value when the date is beyond what the
    // calendar can hold.
    std::optional<Instant> instant(int64_t year, int64_t month, int64_t day, int64_t hour = 0, int64_t minute = 0,
                                   double second = 0, SkippedTime skipped = SkippedTime::ShiftByGap,
                                   RepeatedTime repeated = RepeatedTime::Earlier) const;

    // The first instant of the day that contains `instant`.
    Instant startOfDay(Instant instant) const;
    // The same wall time `days` calendar days later (resolved as `instant` does by default).
    std::optional<Instant> addingDays(Instant instant, int64_t days) const;

    // Whether both instants fall on the same calendar day.
    bool isSameDay(Instant a, Instant b) const;

    bool operator==(const Calendar& other) const;

private:
    std::shared_ptr<const QTimeZone> zone_;
    int firstWeekday_;
};

}  // namespace tavlin
