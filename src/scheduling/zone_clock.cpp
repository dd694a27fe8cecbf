/*
 * Converts between instants and wall times of one time zone by searching a sorted list of offset
 * changes. The first clock for a zone builds that list from the Qt zone database, and later clocks
 * in the process share it through a mutex-guarded map. Lookups go through offsetAtUnix, which asks
 * the calendar when an instant lies outside the table. Going from wall time to instant, the code
 * tries the offsets in force a day before and a day after, and keeps a candidate only if its
 * instant really has that offset.
 */
#include "scheduling/zone_clock.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cmath>

namespace tavlin {
// The two vectors run in parallel: offsetsAfter[i] holds from changesAt[i] until the next change,
// and initialOffset holds before the first. Once built, the table is shared between threads as
// const, so it needs no lock to read.
struct ZoneClock::Table {
    double lowUnix = 0, highUnix = 0;  // the stretch covered
    int initialOffset = 0;
    std::vector<double> changesAt;  // unix seconds of each change, ascending
    std::vector<int> offsetsAfter;
};

namespace {

// 1900-01-01 and 2200-01-01.
constexpr double kLowUnix = -2208988800.0, kHighUnix = 7258118400.0;

std::shared_ptr<const ZoneClock::Table> buildTable(const Calendar& calendar) {
    auto table = std::make_shared<ZoneClock::Table>();
    table->lowUnix = kLowUnix;
    table->highUnix = kHighUnix;
    table->initialOffset = calendar.offsetFromUTC(Instant::fromUnixSeconds(kLowUnix));
    const QTimeZone& zone = calendar.timeZone();
    if (zone.isValid() && zone.hasTransitions()) {
        const auto utc = [](double unix) {
            return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unix) * 1000, QTimeZone::utc());
        };
        for (const auto& change : zone.transitions(utc(kLowUnix + 1), utc(kHighUnix))) {
            // Whole seconds, because lookups floor their instant too before comparing.
            const double at = std::floor(static_cast<double>(change.atUtc.toMSecsSinceEpoch()) / 1000.0);
            if (at <= kLowUnix || at > kHighUnix) continue;
            // Keeps the times strictly ascending, which the binary searches rely on.
            if (!table->changesAt.empty() && at <= table->changesAt.back()) continue;
            table->changesAt.push_back(at);
            table->offsetsAfter.push_back(change.offsetFromUtc);
        }
    }
    // The zone database lists changes only so far ahead. Past the last listed change the table
    // holds only while the calendar shows that same offset all along; otherwise it stops there.
    if (!table->changesAt.empty()) {
        const double last = table->changesAt.back();
        const int lastOffset = table->offsetsAfter.back();
        // Samples 30 days after the last change and then every 61 days, close enough to meet a
        // seasonal offset that the list leaves out. On a mismatch the table ends at the last
        // change, and later instants go to the calendar.
        for (double at = last + 86400.0 * 30; at < kHighUnix; at += 86400.0 * 61) {
            if (calendar.offsetFromUTC(Instant::fromUnixSeconds(at)) != lastOffset) {
                table->highUnix = last;
                break;
            }
        }
    }
    return table;
}

std::shared_ptr<const ZoneClock::Table> tableFor(const Calendar& calendar) {
    // Never destroyed: workers expanding series may still ask while the process exits.
    static QMutex& mutex = *new QMutex;
    static auto& tables = *new QHash<QByteArray, std::shared_ptr<const ZoneClock::Table>>;
    const QByteArray id = calendar.timeZone().id();
    // Held through the build, so two threads asking for the same new zone don't both build it.
    QMutexLocker lock(&mutex);
    auto it = tables.find(id);
    if (it != tables.end()) return it.value();
    auto table = buildTable(calendar);
    tables.insert(id, table);
    return table;
}

}  // namespace

ZoneClock::ZoneClock(const Calendar& calendar) : calendar_(calendar), table_(tableFor(calendar)) {}

int ZoneClock::offsetAtUnix(double unix) const {
    const double whole = std::floor(unix);
    // Written as a negated range so that NaN also goes to the calendar.
    if (!table_ || !(whole >= table_->lowUnix && whole <= table_->highUnix))
        return calendar_.offsetFromUTC(Instant::fromUnixSeconds(unix));
    const auto& changes = table_->changesAt;
    // Finds the first change after the instant; the entry before it is in force. A change exactly
    // at this second therefore already counts.
    const auto it = std::upper_bound(changes.begin(), changes.end(), whole);
    if (it == changes.begin()) return table_->initialOffset;
    return table_->offsetsAfter[static_cast<size_t>(it - changes.begin()) - 1];
}

std::optional<int> ZoneClock::steadyOffset(double fromUnix, double toUnix) const {
    const double from = std::floor(fromUnix), to = std::floor(toUnix);
    if (!table_ || !(from >= table_->lowUnix && to <= table_->highUnix)) return std::nullopt;
    const auto& changes = table_->changesAt;
    const auto it = std::upper_bound(changes.begin(), changes.end(), from);
    // A change exactly at `from` is already in effect and does no harm; one exactly at `to` breaks
    // the stretch.
    if (it != changes.end() && *it <= to) return std::nullopt;
    if (it == changes.begin()) return table_->initialOffset;
    return table_->offsetsAfter[static_cast<size_t>(it - changes.begin()) - 1];
}

int ZoneClock::offset(Instant instant) const {
    return offsetAtUnix(instant.unixSeconds());
}

LocalDate ZoneClock::day(Instant instant) const {
    const double local = std::floor(instant.unixSeconds() + offset(instant));
    // Below this bound a double still holds each whole second and the cast to int64_t fits; NaN
    // fails the test as well.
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
    // The division must round down for times before 1970: local second -1 belongs to day -1 and
    // leaves 86399, which is 23:59:59.
    const int64_t ofDay = seconds - floorDiv(seconds, 86400) * 86400;
    hour = ofDay / 3600;
    minute = ofDay % 3600 / 60;
    second = ofDay % 60;
}

double ZoneClock::resolve(double local, SkippedTime skipped, RepeatedTime repeated) const {
    // `local` is read as if it were UTC. Real offsets are under a day, so these two samples lie on
    // either side of the true instant.
    const int before = offsetAtUnix(local - 86400);
    const int after = offsetAtUnix(local + 86400);
    const bool beforeFits = offsetAtUnix(local - before) == before;
    const bool afterFits = offsetAtUnix(local - after) == after;
    // Both fit when the clock is set back. With +2 h becoming +1 h at unix 3600, local 9000
    // (02:30) is both 1800 and 5400.
    if (beforeFits && afterFits && before != after) {
        const double first = std::min(local - before, local - after), second = std::max(local - before, local - after);
        return repeated == RepeatedTime::Earlier ? first : second;
    }
    if (beforeFits) return local - before;
    if (afterFits) return local - after;
    // Neither fits, so the time is skipped. With +1 h becoming +2 h at unix 3600, local 9000
    // narrows the search from 1800..5400 to 3600, the first second with the new offset. ShiftByGap
    // gives 5400 instead, which shows as 03:30.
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
    // Noon is resolved first and its date read back, because a zone can skip a whole date. Going
    // from -10 h to +14 h, noon of the skipped date lands on noon of the following one, whose
    // midnight is then used.
    const double noon = resolve(noonLocal, SkippedTime::ShiftByGap, RepeatedTime::Earlier);
    const double local = std::floor(noon + offsetAtUnix(noon));
    const double midnightLocal = static_cast<double>(floorDiv(static_cast<int64_t>(local), 86400)) * 86400.0;
    return Instant::fromUnixSeconds(resolve(midnightLocal, SkippedTime::NextTime, RepeatedTime::Earlier));
}

LocalDate ZoneClock::nextDay(const LocalDate& day) const {
    // With one offset for days around it, the next day's noon is a day after this day's noon.
    if (day.year > -100000 && day.year < 100000) {
        const double noonLocal = static_cast<double>(day.dayNumber()) * 86400.0 + 12 * 3600.0;
        if (const auto steady = steadyOffset(noonLocal - 3 * 86400.0, noonLocal + 3 * 86400.0);
            steady && std::abs(*steady) < 86400)
            return day.plus(1);
    }
    // Near a change or outside the table, the calendar decides.
    return day.adding(1, calendar_);
}

Instant ZoneClock::wallTime(int64_t hour, int64_t minute, int64_t second, const LocalDate& day,
                            bool preferLater) const {
    // Such years give the 1970 epoch, without asking the calendar.
    if (!(day.year > -100000 && day.year < 100000)) return Instant::fromUnixSeconds(0);
    const double floating =
        static_cast<double>(day.dayNumber()) * 86400.0 + static_cast<double>(hour * 3600 + minute * 60 + second);
    // Far from any change (most days) the wall time has one reading, whatever the preference.
    if (const auto steady = steadyOffset(floating - 86400, floating + 86400); steady && std::abs(*steady) < 86400)
        return Instant::fromUnixSeconds(floating - *steady);
    const int before = offsetAtUnix(floating - 86400);
    const int after = offsetAtUnix(floating + 86400);
    bool found = false;
    double best = 0;
    for (int o : {before, after}) {
        // With equal offsets the second pass would only repeat the first.
        if (o == after && before == after && found) break;
        const double candidate = floating - o;
        if (offsetAtUnix(candidate) != o) continue;
        if (!found || (preferLater ? candidate > best : candidate < best)) best = candidate;
        found = true;
    }
    // No candidate fits a skipped time, so the offset before the change moves it forward by the
    // gap, as ShiftByGap does in resolve.
    return Instant::fromUnixSeconds(found ? best : floating - before);
}

}  // namespace tavlin
