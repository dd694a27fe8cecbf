#include "entry/phrase_calendar.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavlin::phrase {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Every day of these years is one the calendar can form; only dates beyond are left to it.
constexpr int64_t kNearYears = 1'000'000;

bool near(const LocalDate& date) {
    return date.year >= -kNearYears && date.year <= kNearYears;
}

// The millisecond at which the calendar reads the zone's offset for an instant (its whole second), or none
// where it reads no offset at all.
std::optional<int64_t> lookupMs(double unix) {
    if (!std::isfinite(unix)) return std::nullopt;
    const double ms = std::floor(unix) * 1000.0;
    if (std::fabs(ms) > 9.0e18) return std::nullopt;
    return static_cast<int64_t>(ms);
}

int offsetAt(const Calendar& calendar, int64_t ms) {
    return calendar.offsetFromUTC(Instant::fromUnixSeconds(static_cast<double>(ms) / 1000.0));
}

// The stretch around `ms` in which the zone keeps the offset it has there, from the zone's transitions,
// checked against the offsets the calendar reads at both ends; just that second when they disagree.
ParseCalendar::Span spanAround(const Calendar& calendar, int64_t ms) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const int offset = offsetAt(calendar, ms);
    const ParseCalendar::Span second{ms, ms + 1000, offset};
    const QTimeZone& zone = calendar.timeZone();
    if (!zone.isValid() || !zone.hasTransitions()) return {kMin, kMax, offset};

    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    ParseCalendar::Span span{ms, kMax, offset};
    const QTimeZone::OffsetData next = zone.nextTransition(at);
    if (next.atUtc.isValid()) span.to = next.atUtc.toMSecsSinceEpoch();
    const QTimeZone::OffsetData previous = zone.previousTransition(at);
    if (!previous.atUtc.isValid())
        span.from = kMin;
    else if (previous.offsetFromUtc == offset)
        span.from = previous.atUtc.toMSecsSinceEpoch();
    // (A different offset after the previous transition: one lies exactly at `ms`, where the span starts.)

    if (span.to <= ms || span.from > ms) return second;
    if (span.to != kMax && offsetAt(calendar, span.to - 1000) != offset) return second;
    if (span.from != kMin && offsetAt(calendar, span.from) != offset) return second;
    return span;
}

// Every stretch this thread has found, by zone, in the order of time: a parse at an instant in one of them
// finds its offset without asking the zone. A zone has a stretch or two a year; a person's parses fall in one
// or two of them, and each costs the zone's lookups only the first time.
struct ZoneSpans {
    QByteArray zone;
    std::vector<ParseCalendar::Span> spans;
};
thread_local std::vector<ZoneSpans> knownSpans;

ParseCalendar::Span spanFor(const Calendar& calendar, int64_t ms) {
    const QByteArray zone = calendar.timeZone().id();
    if (zone.isEmpty()) return spanAround(calendar, ms);
    auto known = std::find_if(knownSpans.begin(), knownSpans.end(), [&](const ZoneSpans& z) { return z.zone == zone; });
    if (known == knownSpans.end()) known = knownSpans.insert(knownSpans.end(), ZoneSpans{zone, {}});
    std::vector<ParseCalendar::Span>& spans = known->spans;
    // The first stretch starting after `ms`: the one before it may hold `ms`.
    const auto after = std::upper_bound(spans.begin(), spans.end(), ms,
                                        [](int64_t at, const ParseCalendar::Span& span) { return at < span.from; });
    if (after != spans.begin() && std::prev(after)->contains(ms)) return *std::prev(after);
    const ParseCalendar::Span span = spanAround(calendar, ms);
    spans.insert(after, span);
    return span;
}

LocalDate dayOf(int64_t localSeconds) {
    return LocalDate::fromDayNumber(floorDiv(localSeconds, kSecondsPerDay));
}

}  // namespace

ParseCalendar::ParseCalendar(Instant now, const Calendar& calendar) : calendar_(calendar), now_(now) {
    if (const auto ms = lookupMs(now.unixSeconds())) {
        span_ = spanFor(calendar, *ms);
    } else {
        span_ = {0, 0, 0};  // contains nothing: every question goes to the calendar
    }
    today_ = wallTime(now).date;
    const auto nowMs = lookupMs(now.unixSeconds());
    nowLocal_ =
        nowMs && span_.contains(*nowMs) ? now.unixSeconds() + span_.offset : std::numeric_limits<double>::quiet_NaN();
}

WallTime ParseCalendar::wallTime(Instant instant) const {
    const double unix = instant.unixSeconds();
    const auto ms = lookupMs(unix);
    if (!ms || !span_.contains(*ms)) {
        const DateComponents c = calendar_.components(instant);
        return {LocalDate{c.year, c.month, c.day}, c.hour, c.minute};
    }
    // As the calendar reads it: the local seconds, floored.
    const auto local = static_cast<int64_t>(std::floor(unix + span_.offset));
    const int64_t ofDay = local - floorDiv(local, kSecondsPerDay) * kSecondsPerDay;
    return {dayOf(local), ofDay / 3600, ofDay % 3600 / 60};
}

std::optional<Instant> ParseCalendar::instant(const LocalDate& date, int64_t hour, int64_t minute) const {
    if (near(date) && hour >= 0 && hour <= 24 && minute >= 0 && minute <= 60) {
        // The calendar reads the offsets within a day either side of the wall time taken as UTC: where they
        // all are this span's, the wall time is the span's offset away from it.
        const int64_t local = date.dayNumber() * kSecondsPerDay + hour * 3600 + minute * 60;
        if (span_.contains((local - kSecondsPerDay) * 1000) && span_.contains((local + kSecondsPerDay) * 1000))
            return Instant::fromUnixSeconds(static_cast<double>(local - span_.offset));
    }
    return calendar_.instant(date.year, date.month, date.day, hour, minute);
}

bool ParseCalendar::canForm(const LocalDate& date) const {
    return near(date) || calendar_.instant(date.year, date.month, date.day, 12).has_value();
}

bool ParseCalendar::isPast(const LocalDate& date, int64_t hour, int64_t minute) const {
    // An instant lies within a day of its wall time read as UTC (no zone is a day off UTC), so a wall time
    // three days or more from the parse instant's is decided by the wall times alone.
    constexpr double kDecided = 3.0 * kSecondsPerDay;
    if (near(date) && hour >= 0 && hour <= 24 && minute >= 0 && minute <= 60 && std::isfinite(nowLocal_)) {
        const auto local = static_cast<double>(date.dayNumber() * kSecondsPerDay + hour * 3600 + minute * 60);
        if (local - nowLocal_ >= kDecided) return false;
        if (nowLocal_ - local >= kDecided) return true;
    }
    const auto exact = instant(date, hour, minute);
    return (exact ? *exact : date.startOfDay(calendar_)) < now_;
}

}  // namespace tavlin::phrase
