/*
 * Decides which occurrences belong to a day, finds the start of a week or the same day in another
 * month, and places instants on a day's 24-hour face. Everything is computed from the arguments
 * and no state is kept between calls. The true start and end from bounds underlie the day filter
 * and both hour functions, so days of 23 or 25 hours need no separate treatment there.
 */
#include "calendar/calendar_math.h"

#include "scheduling/free_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace tavlin::CalendarMath {

namespace {

QDateTime utcDateTime(Instant instant) {
    return QDateTime::fromMSecsSinceEpoch(qint64(instant.unixSeconds() * 1000.0), QTimeZone::utc());
}

Instant instantOf(const QDateTime& dateTime) {
    return Instant::fromUnixSeconds(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

}  // namespace

DayBounds bounds(const LocalDate& day, const Calendar& calendar) {
    return {day.startOfDay(calendar), day.adding(1, calendar).startOfDay(calendar)};
}

Instant labelDate(int hour, const Calendar& calendar) {
    return calendar.instant(2001, 1, 15, hour).value_or(Instant{0});
}

// Sorts pointers into the input and copies the occurrences only at the end. The id settles ties,
// so equal sort and creation values still give a fixed order.
std::vector<Occurrence> allDay(const std::vector<Occurrence>& occurrences, const LocalDate& day) {
    struct Keyed {
        const Occurrence* occurrence;
        OccurrenceIdKey id;
    };
    std::vector<Keyed> kept;
    for (const Occurrence& occurrence : occurrences) {
        if (occurrence.stored().deleted) continue;
        const auto* allDay = occurrence.timing.asAllDay();
        if (allDay && allDay->date == day) {
            kept.push_back({&occurrence, OccurrenceIdKey(occurrence.stored().id,
                                                         occurrence.original ? &*occurrence.original : nullptr)});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        if (a.occurrence->stored().sort != b.occurrence->stored().sort)
            return a.occurrence->stored().sort < b.occurrence->stored().sort;
        if (a.occurrence->stored().createdAt != b.occurrence->stored().createdAt)
            return a.occurrence->stored().createdAt < b.occurrence->stored().createdAt;
        return a.id.compare(b.id) < 0;
    });
    std::vector<Occurrence> result;
    result.reserve(kept.size());
    for (const Keyed& k : kept) result.push_back(*k.occurrence);
    return result;
}

std::vector<Occurrence> items(const std::vector<Occurrence>& occurrences, const LocalDate& day,
                              const Calendar& calendar) {
    const DayBounds b = bounds(day, calendar);
    std::vector<Occurrence> result;
    for (const Occurrence& occurrence : occurrences) {
        if (occurrence.stored().deleted) continue;
        if (const auto* allDay = occurrence.timing.asAllDay()) {
            if (allDay->date == day) result.push_back(occurrence);
        } else if (const auto* at = occurrence.timing.asAt()) {
            if (at->instant >= b.start && at->instant < b.end) {
                result.push_back(occurrence);
            } else if (auto busy = FreeTime::busyInterval(occurrence);
                       busy && busy->start < b.end && busy->end > b.start) {
                result.push_back(occurrence);
            }
        }
    }
    return result;
}

LocalDate weekStart(const LocalDate& day, const Calendar& calendar) {
    const int weekday = int(day.weekday());
    // Adding 7 keeps the remainder from going negative: weekday 1 with first weekday 2 gives 6
    // days back, not one day forward.
    const int offset = (weekday - calendar.firstWeekday() + 7) % 7;
    return day.adding(-offset, calendar);
}

LocalDate addingMonths(int64_t months, const LocalDate& day) {
    // Counts months from year 0. 31 January 2024 plus one gives 24289, so year 2024, month 2, and
    // the day is cut from 31 to 29.
    const int64_t index = day.year * 12 + (day.month - 1) + months;
    const int64_t year = floorDiv(index, 12);
    const int64_t month = index - year * 12 + 1;
    return LocalDate{year, month, std::min(day.day, LocalDate::daysIn(year, month))};
}

double wallHours(Instant instant, const LocalDate& day, const Calendar& calendar) {
    const DayBounds b = bounds(day, calendar);
    // Both limits are tested before the clock is read, since the next midnight would read as 0
    // instead of 24.
    if (instant <= b.start) return 0;
    if (instant >= b.end) return 24;
    const DateComponents c = calendar.components(instant);
    return double(c.hour) + double(c.minute) / 60.0 + double(c.second) / 3600.0;
}

double timelineHours(Instant instant, const LocalDate& day, const Calendar& calendar) {
    const DayBounds b = bounds(day, calendar);
    if (instant <= b.start) return 0;
    if (instant >= b.end) return 24;
    if (b.end - b.start > 86400.0) {
        // The clocks fall back inside this day: find the change and the stretch whose clock face repeats.
        const QTimeZone& zone = calendar.timeZone();
        for (const auto& change : zone.transitions(utcDateTime(b.start), utcDateTime(b.end))) {
            const Instant at = instantOf(change.atUtc);
            // Seconds by which the clock goes back: from +2 h to +1 h gives 3600. A change forward
            // gives a negative gap and is skipped.
            const double gap = double(calendar.offsetFromUTC(at - 1.0) - change.offsetFromUtc);
            if (gap <= 0) continue;
            const Instant first = std::max(at - gap, b.start);
            const Instant last = std::min(at + gap, b.end);
            if (instant >= first && instant < last) {
                // If 03:00 becomes 02:00, the stretch starts at the first 02:00 and lasts two
                // hours. The change itself stands at 2.5, and half an hour later at 2 + 5400 / 2 /
                // 3600 = 2.75.
                return std::min(24.0, wallHours(first, day, calendar) + (instant - first) / 2.0 / 3600.0);
            }
        }
    }
    return wallHours(instant, day, calendar);
}

}  // namespace tavlin::CalendarMath
