#pragma once

#include <compare>

namespace tavlin {

// A point in time: seconds since 2001-01-01T00:00:00Z, compared exactly.
struct Instant {
    double seconds = 0;

    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double kUnixEpochOffset = 978307200.0;

    static constexpr Instant fromUnixSeconds(double unix) { return Instant{unix - kUnixEpochOffset}; }
    constexpr double unixSeconds() const { return seconds + kUnixEpochOffset; }

    constexpr Instant operator+(double delta) const { return Instant{seconds + delta}; }
    constexpr Instant operator-(double delta) const { return Instant{seconds - delta}; }
    constexpr double operator-(Instant other) const { return seconds - other.seconds; }
    constexpr auto operator<=>(const Instant&) const = default;
};

// A stretch of time; the end is never before the start.
struct Interval {
    Instant start;
    Instant end;
    constexpr double duration() const { return end - start; }
    constexpr bool operator==(const Interval&) const = default;
};

}  // namespace tavlin
