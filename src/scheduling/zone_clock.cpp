#include "scheduling/zone_clock.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace tavlin {
namespace {

// Wall times are looked up to a day on either side of an instant; keep a margin beyond that.
constexpr double kMargin = 4 * 86400.0;
// Only stretches of sane instants get a table (about 1900 to 2200 and some).
constexpr double kLowest = -2.5e9, kHighest = 7.5e9;

}  // namespace

ZoneClock::ZoneClock(const Calendar& calendar, Instant from, Instant through) : calendar_(calendar) {
    const double low = std::floor(from.unixSeconds() - kMargin), high = std::ceil(through.unixSeconds() + kMargin);
    if (!(low >= kLowest && high <= kHighest && low <= high)) return;  // no table: every lookup asks the calendar
    lowUnix_ = low;
    highUnix_ = high;
    initialOffset_ = calendar.offsetFromUTC(Instant::fromUnixSeconds(low));
    const QTimeZone& zone = calendar.timeZone();
    if (zone.hasTransitions()) {
        const auto list = zone.transitions(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(low) * 1000 + 1000, QTimeZone::utc()),
                                           QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(high) * 1000, QTimeZone::utc()));
        for (const auto& change : list) {
            const double at = std::floor(static_cast<double>(change.atUtc.toMSecsSinceEpoch()) / 1000.0);
            if (at <= low || at > high) continue;
            if (!changesAt_.empty() && at <= changesAt_.back()) continue;
            changesAt_.push_back(at);
            offsetsAfter_.push_back(change.offsetFromUtc);
        }
    }
}

int ZoneClock::offsetAtUnix(double unix) const {
    const double whole = std::floor(unix);
    if (!(whole >= lowUnix_ && whole <= highUnix_) || highUnix_ == lowUnix_)
        return calendar_.offsetFromUTC(Instant::fromUnixSeconds(unix));
    const auto it = std::upper_bound(changesAt_.begin(), changesAt_.end(), whole);
    if (it == changesAt_.begin()) return initialOffset_;
    return offsetsAfter_[static_cast<size_t>(it - changesAt_.begin()) - 1];
}

int ZoneClock::offset(Instant instant) const { return offsetAtUnix(instant.unixSeconds()); }

LocalDate ZoneClock::day(Instant instant) const {
    const double local = std::floor(instant.unixSeconds() + offset(instant));
    if (!(std::fabs(local) < 9.0e15)) return LocalDate::fromInstant(instant, calendar_);
    return LocalDate::fromDayNumber(floorDiv(static_cast<int64_t>(local), 86400));
}

void ZoneClock::clock(Instant instant, int64_t& hour, int64_t& minute, int64_t& second) const {
    const double local = std::floor(instant.unixSeconds() + offset(instant));
    if (!(std::fabs(local) < 9.0e15)) {
        const DateComponents c = calendar_.components(instant);
        hour = c.hour, minute = c.minute, second = c.second;
        return;
    }
    const auto seconds = static_cast<int64_t>(local);
    const int64_t ofDay = seconds - floorDiv(seconds, 86400) * 86400;
    hour = ofDay / 3600;
    minute = ofDay % 3600 / 60;
    second = ofDay % 60;
}

double ZoneClock::resolve(double local, SkippedTime skipped, RepeatedTime repeated) const {
    const int before = offsetAtUnix(local - 86400);
    const int after = offsetAtUnix(local + 86400);
    const bool beforeFits = offsetAtUnix(local - before) == before;
    const bool afterFits = offsetAtUnix(local - after) == after;
    if (beforeFits && afterFits && before != after) {
        const double first = std::min(local - before, local - after), second = std::max(local - before, local - after);
        return repeated == RepeatedTime::Earlier ? first : second;
    }
    if (beforeFits) return local - before;
    if (afterFits) return local - after;
    if (before < after && skipped == SkippedTime::NextTime) {
        auto lo = static_cast<int64_t>(std::floor(local - after));
        auto hi = static_cast<int64_t>(std::ceil(local - before));
        while (lo < hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            if (offsetAtUnix(static_cast<double>(mid)) == after)
                hi = mid;
            else
                lo = mid + 1;
        }
        return static_cast<double>(lo);
    }
    return local - before;
}

Instant ZoneClock::startOfDay(const LocalDate& day) const {
    if (!(day.year > -100000 && day.year < 100000)) return day.startOfDay(calendar_);
    const double noonLocal = static_cast<double>(day.dayNumber()) * 86400.0 + 12 * 3600.0;
    const double noon = resolve(noonLocal, SkippedTime::ShiftByGap, RepeatedTime::Earlier);
    const double local = std::floor(noon + offsetAtUnix(noon));
    const double midnightLocal = static_cast<double>(floorDiv(static_cast<int64_t>(local), 86400)) * 86400.0;
    return Instant::fromUnixSeconds(resolve(midnightLocal, SkippedTime::NextTime, RepeatedTime::Earlier));
}

Instant ZoneClock::wallTime(int64_t hour, int64_t minute, int64_t second, const LocalDate& day,
                            bool preferLater) const {
    if (!(day.year > -100000 && day.year < 100000)) return Instant::fromUnixSeconds(0);
    const double floating = static_cast<double>(day.dayNumber()) * 86400.0 +
                            static_cast<double>(hour * 3600 + minute * 60 + second);
    const int before = offsetAtUnix(floating - 86400);
    const int after = offsetAtUnix(floating + 86400);
    bool found = false;
    double best = 0;
    for (int o : {before, after}) {
        if (o == after && before == after && found) break;
        const double candidate = floating - o;
        if (offsetAtUnix(candidate) != o) continue;
        if (!found || (preferLater ? candidate > best : candidate < best)) best = candidate;
        found = true;
    }
    return Instant::fromUnixSeconds(found ? best : floating - before);
}

}  // namespace tavlin
