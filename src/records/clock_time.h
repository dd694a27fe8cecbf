#pragma once

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"

namespace tavlin {

// A wall-clock time of day, hour 0 to 23 and minute 0 to 59.
class ClockTime {
public:
    constexpr ClockTime() = default;  // 00:00
    // Clamps each field into its range (24:00 is 23:00, 09:75 is 09:59); minutes never carry.
    constexpr ClockTime(int64_t hour, int64_t minute)
        : hour_(hour < 0    ? 0
                : hour > 23 ? 23
                            : hour),
          minute_(minute < 0    ? 0
                  : minute > 59 ? 59
                                : minute) {}

    // H:MM or HH:MM (a sign counts towards a piece's length), hour 0 to 23, minute 0 to 59.
    static std::optional<ClockTime> fromString(QStringView text);

    constexpr int64_t hour() const { return hour_; }
    constexpr int64_t minute() const { return minute_; }

    // "%02d:%02d"
    QString toString() const;
    QString description() const { return toString(); }

    // The instant of this wall time on `day` in the calendar: a time skipped by a clock change
    // gives the moment the clocks jump forward, a repeated time the earlier instant.
    Instant on(const LocalDate& day, const Calendar& calendar) const;

    constexpr auto operator<=>(const ClockTime&) const = default;

private:
    int64_t hour_ = 0;
    int64_t minute_ = 0;
};

size_t qHash(const ClockTime& time, size_t seed = 0) noexcept;

}  // namespace tavlin
