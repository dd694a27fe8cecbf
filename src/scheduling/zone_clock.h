#pragma once

#include <cstdint>
#include <vector>

#include "records/calendar.h"
#include "records/local_date.h"

namespace tavlin {

// One calendar's zone offsets over a stretch of time, read once from the zone database and then
// looked up by binary search. Every answer equals what the calendar itself gives (outside the
// stretch it asks the calendar); it exists because expansion converts many wall times in one zone.
class ZoneClock {
public:
    ZoneClock(const Calendar& calendar, Instant from, Instant through);
    // Without a table: every lookup asks the calendar (for a handful of conversions).
    explicit ZoneClock(const Calendar& calendar) : calendar_(calendar) {}

    const Calendar& calendar() const { return calendar_; }

    // As Calendar::offsetFromUTC.
    int offset(Instant instant) const;
    // As LocalDate::fromInstant.
    LocalDate day(Instant instant) const;
    // Hour, minute and second of an instant (the fraction dropped).
    void clock(Instant instant, int64_t& hour, int64_t& minute, int64_t& second) const;
    // As LocalDate::startOfDay.
    Instant startOfDay(const LocalDate& day) const;

    // The instant at which `day` shows the wall time in this zone: a repeated time gives the earlier
    // instant unless `preferLater`, a skipped time is read with the offset before the change.
    Instant wallTime(int64_t hour, int64_t minute, int64_t second, const LocalDate& day, bool preferLater) const;

private:
    // As Calendar::instant for a wall time given as seconds since 1970 read as UTC.
    double resolve(double local, SkippedTime skipped, RepeatedTime repeated) const;
    int offsetAtUnix(double unix) const;

    Calendar calendar_;
    double lowUnix_ = 0, highUnix_ = 0;  // the stretch covered by the table
    int initialOffset_ = 0;
    std::vector<double> changesAt_;  // unix seconds of each change, ascending
    std::vector<int> offsetsAfter_;
};

}  // namespace tavlin
