/*
 * Reads a time of day from text, writes it back, and turns it into an instant on a given date.
 * Parsing checks the shape and range of both numbers before it builds a value, while placement
 * leaves clock changes to the calendar.
 */
#include "records/clock_time.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavlin {
namespace {

// The standard integer reading: one optional sign, then ASCII digits.
std::optional<int64_t> readInteger(QStringView piece) {
    bool negative = false;
    if (piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-'))) {
        negative = piece.front() == QLatin1Char('-');
        piece = piece.mid(1);
    }
    if (piece.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<ClockTime> ClockTime::fromString(QStringView text) {
    const auto pieces = text.split(QLatin1Char(':'));
    if (pieces.size() != 2) return std::nullopt;
    // The length limit also keeps readInteger from overflowing. A sign takes up one place, so
    // "+9:30" reads as 09:30 and "+09:30" is refused.
    if (pieces[0].size() < 1 || pieces[0].size() > 2 || pieces[1].size() != 2) return std::nullopt;
    const auto hour = readInteger(pieces[0]);
    const auto minute = readInteger(pieces[1]);
    // Ranges are tested before construction because the constructor clamps: "24:00" would
    // otherwise become 23:00.
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::nullopt;
    return ClockTime(*hour, *minute);
}

QString ClockTime::toString() const {
    return QStringLiteral("%1:%2").arg(hour_, 2, 10, QLatin1Char('0')).arg(minute_, 2, 10, QLatin1Char('0'));
}

Instant ClockTime::on(const LocalDate& day, const Calendar& calendar) const {
    const Instant start = day.startOfDay(calendar);
    const DateComponents c = calendar.components(start);
    const auto found =
        calendar.instant(c.year, c.month, c.day, hour_, minute_, 0, SkippedTime::NextTime, RepeatedTime::Earlier);
    // Without an instant from the calendar, the time is counted as elapsed seconds from the day's
    // start: 02:30 adds 9000.
    if (!found) return start + static_cast<double>(hour_ * 3600 + minute_ * 60);
    // The search runs forward from the day's first instant.
    return std::max(*found, start);
}

size_t qHash(const ClockTime& time, size_t seed) noexcept {
    return qHashMulti(seed, time.hour(), time.minute());
}

}  // namespace tavlin
