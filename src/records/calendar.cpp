/*
 * Converts between instants and dates with times of day in one time zone. The day arithmetic is
 * done here on the Gregorian calendar, extended in both directions, and Qt is asked only for the
 * zone's offsets. Splitting an instant adds the offset; the way back must find the offset from the
 * wall time and settle times that a clock change skips or repeats. Day starts and day steps split
 * an instant, then put it together again. Zones come from one process-wide cache guarded by a
 * mutex.
 */
#include "records/calendar.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <cmath>

namespace tavlin {
namespace {

// Beyond this many years from 1970 the day arithmetic below is not attempted.
constexpr int64_t kMaxYearSpan = 100'000'000;

// Rounds down where C++ division rounds towards zero: -1 by 86400 gives -1, so the second before
// 1970 falls on the day before. The divisor must be positive.
int64_t civilFloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Counts days from 1 January 1970. Years are taken to begin in March, which puts the leap day
// last, and are grouped in eras of 400 years with 146097 days. For 1 January 1970, y becomes 1969,
// era 4, yoe 369 and doy 306; the sum is 719468, and the result 0.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = civilFloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (m + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = civilFloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The inverse of daysFromCivil. The corrections take out the leap days before dividing by 365,
    // so the last day of a leap year does not spill into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

std::shared_ptr<const QTimeZone> cachedZone(const QByteArray& id) {
    // Never destroyed: database workers may still ask while the process exits.
    static QMutex& mutex = *new QMutex;
    static auto& zones = *new QHash<QByteArray, std::shared_ptr<const QTimeZone>>;
    QMutexLocker lock(&mutex);
    auto it = zones.find(id);
    if (it != zones.end()) return it.value();
    auto zone = std::make_shared<const QTimeZone>(id);
    // An unknown name is cached as well, as an invalid zone, so callers must test isValid. The
    // lock is held throughout, so a zone is built once.
    zones.insert(id, zone);
    return zone;
}

}  // namespace

// An invalid zone or one without an id bypasses the cache and is kept as its own copy.
Calendar::Calendar(const QTimeZone& zone, int firstWeekday)
    : zone_(zone.isValid() && !zone.id().isEmpty() ? cachedZone(zone.id()) : std::make_shared<const QTimeZone>(zone)),
      firstWeekday_(firstWeekday) {}

std::optional<QTimeZone> Calendar::zoneNamed(const QString& zoneIdentifier) {
    if (zoneIdentifier.isEmpty()) return std::nullopt;
    auto zone = cachedZone(zoneIdentifier.toUtf8());
    if (!zone->isValid()) return std::nullopt;
    return *zone;
}

std::optional<Calendar> Calendar::named(const QString& zoneIdentifier, int firstWeekday) {
    auto zone = zoneNamed(zoneIdentifier);
    if (!zone) return std::nullopt;
    return Calendar(*zone, firstWeekday);
}

Calendar Calendar::system(int firstWeekday) {
    return Calendar(QTimeZone::systemTimeZone(), firstWeekday);
}

Calendar Calendar::utc(int firstWeekday) {
    return Calendar(QTimeZone::utc(), firstWeekday);
}

QString Calendar::timeZoneIdentifier() const {
    return QString::fromUtf8(zone_->id());
}

bool Calendar::operator==(const Calendar& other) const {
    // Zones are equal by identifier, not by rules: two names with the same offsets make different
    // calendars.
    return firstWeekday_ == other.firstWeekday_ && zone_->id() == other.zone_->id();
}

int Calendar::offsetFromUTC(Instant instant) const {
    const double unix = instant.unixSeconds();
    if (!std::isfinite(unix)) return 0;
    const double ms = std::floor(unix) * 1000.0;
    // Converting a double outside the range of qint64 is undefined, so such instants, like
    // infinite ones, get offset 0.
    if (std::fabs(ms) > 9.0e18) return 0;
    return zone_->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), Qt::UTC));
}

DateComponents Calendar::components(Instant instant) const {
    const double local = instant.unixSeconds() + offsetFromUTC(instant);
    const double whole = std::floor(local);
    DateComponents c;
    // Out of range, the components come back as they were default-constructed.
    if (!std::isfinite(whole) || std::fabs(whole) > 86400.0 * 366 * kMaxYearSpan) return c;
    const auto seconds = static_cast<int64_t>(whole);
    const int64_t days = civilFloorDiv(seconds, 86400);
    const int64_t ofDay = seconds - days * 86400;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = ofDay / 3600;
    c.minute = ofDay % 3600 / 60;
    c.second = ofDay % 60;
    // Never negative, because whole was rounded down: a local time of -0.25 gives second 59 of the
    // previous day and fraction 0.75.
    c.fraction = local - whole;
    const int64_t r = days % 7;
    // Day 0 was a Thursday and gives 4, so Monday is 1 and Sunday 7. The remainder can be as low
    // as -6; adding 10 keeps it positive.
    c.weekday = static_cast<int>((r + 10) % 7) + 1;
    return c;
}

std::optional<Instant> Calendar::instant(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                                         double second, SkippedTime skipped, RepeatedTime repeated) const {
    const int64_t span = kMaxYearSpan;
    // These bounds keep the integer products below from overflowing. They are wide on purpose:
    // months, days, hours and minutes may run past their usual ranges and are carried over.
    if (year > span || year < -span || month > 12 * span || month < -12 * span || day > 366 * span ||
        day < -366 * span || hour > 24 * 366 * span || hour < -24 * 366 * span || minute > 60 * 24 * 366 * span ||
        minute < -60 * 24 * 366 * span || !std::isfinite(second))
        return std::nullopt;
    // Month 13 becomes January of the next year, month 0 December of the year before.
    const int64_t y = year + civilFloorDiv(month - 1, 12);
    const int64_t m = month - 1 - civilFloorDiv(month - 1, 12) * 12 + 1;
    // Counting from the first of the month lets any day number through: day 0 is the last day of
    // the previous month.
    const int64_t days = daysFromCivil(y, m, 1) + day - 1;
    const double local = static_cast<double>(days) * 86400.0 + static_cast<double>(hour * 3600 + minute * 60) + second;
    if (std::fabs(local) > 86400.0 * 366 * span) return std::nullopt;

    // The true instant lies within a day of the wall time read as UTC; a clock change inside
    // that stretch shows as different offsets on either side of it.
    const auto at = [&](double unix) { return offsetFromUTC(Instant::fromUnixSeconds(unix)); };
    const int before = at(local - 86400);
    const int after = at(local + 86400);
    // An offset fits if it is really in force at the instant it leads to.
    const bool beforeFits = at(local - before) == before;
    const bool afterFits = at(local - after) == after;
    double unix;
    // Both fit when clocks go back. With offsets 7200 and then 3600, a wall time of 02:30 in the
    // repeated hour means 00:30 or 01:30 UTC.
    if (beforeFits && afterFits && before != after) {
        const double first = std::min(local - before, local - after);
        const double second_ = std::max(local - before, local - after);
        unix = repeated == RepeatedTime::Earlier ? first : second_;
    } else if (beforeFits) {
        unix = local - before;
    } else if (afterFits) {
        unix = local - after;
    } else if (before < after) {
        // Skipped: the wall time falls into a forward change.
        unix = local - before;
        // With offsets 3600 and then 7200 and the hour from 02:00 skipped, 02:30 gives 01:30 UTC,
        // shown as 03:30. NextTime gives 01:00 UTC instead, shown as 03:00.
        if (skipped == SkippedTime::NextTime) {
            // The change lies between the two readings; find its first second.
            auto lo = static_cast<int64_t>(std::floor(local - after));
            auto hi = static_cast<int64_t>(std::ceil(local - before));
            while (lo < hi) {
                const int64_t mid = lo + (hi - lo) / 2;
                // From the change onwards the later offset holds, so halving the range ends on the
                // first second that has it.
                if (at(static_cast<double>(mid)) == after)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            unix = static_cast<double>(lo);
        }
    } else {
        unix = local - before;
    }
    return Instant::fromUnixSeconds(unix);
}

Instant Calendar::startOfDay(Instant instant) const {
    const DateComponents c = components(instant);
    // A clock change can skip midnight, and the day then starts at the first time that exists; a
    // repeated midnight counts from its first pass.
    return this->instant(c.year, c.month, c.day, 0, 0, 0, SkippedTime::NextTime, RepeatedTime::Earlier)
        .value_or(instant);
}

std::optional<Instant> Calendar::addingDays(Instant instant, int64_t days) const {
    const DateComponents c = components(instant);
    if (days > 366 * kMaxYearSpan || days < -366 * kMaxYearSpan) return std::nullopt;
    // Keeps the wall time rather than adding 86400 seconds a day, so a step across a clock change
    // may last 23 or 25 hours. The sum may leave the month; instant carries it over.
    return this->instant(c.year, c.month, c.day + days, c.hour, c.minute, static_cast<double>(c.second) + c.fraction);
}

bool Calendar::isSameDay(Instant a, Instant b) const {
    const DateComponents ca = components(a);
    const DateComponents cb = components(b);
    return ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

}  // namespace tavlin
