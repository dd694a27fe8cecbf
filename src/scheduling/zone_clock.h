#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "records/calendar.h"
#include "records/local_date.h"

namespace tavlin {

// A calendar's zone offsets from 1900 to 2200, read once per zone and process from the zone
// database and then looked up by binary search. Every answer equals what the calendar itself gives
// (outside that stretch it asks the calendar); it exists because expansion converts many wall times.
class ZoneClock {
public:
    explicit ZoneClock(const Calendar& calendar);

    const Calendar& calendar() const { return calendar_; }

    // As Calendar::offsetFromUTC.
    int offset(Instant instant) const;
    // As LocalDate::fromInstant.
    LocalDate day(Instant instant) const;
    // Hour, minute and second of an instant (the fraction dropped).
    void clock(Instant instant, int64_t& hour, int64_t& minute, int64_t& second) const;
    // As LocalDate::startOfDay.
    Instant startOfDay(const LocalDate& day) const;
    // As LocalDate::adding(1, calendar).
    LocalDate nextDay(const LocalDate& day) const;

    // The instant at which `day` shows the wall time in this zone: a repeated time gives the earlier
    // instant unless `preferLater`, a skipped time is read with the offset before the change.
    Instant wallTime(int64_t hour, int64_t minute, int64_t second, const LocalDate& day, bool preferLater) const;

    struct Table;  // shared, immutable offsets of one zone

private:
    // As Calendar::instant for a wall time given as seconds since 1970 read as UTC.
    double resolve(double local, SkippedTime skipped, RepeatedTime repeated) const;
    int offsetAtUnix(double unix) const;
    // The offset of every instant from `fromUnix` through `toUnix` when the table covers them and no
    // change falls between them (one search instead of one per instant); none otherwise.
    std::optional<int> steadyOffset(double fromUnix, double toUnix) const;

    Calendar calendar_;
    std::shared_ptr<const Table> table_;
};

}  // namespace tavlin
