/*
 * Answers questions about a whole series: its first and next occurrence, a bound for its last day,
 * and how its keys and timing change when it is moved. Searches go through the expansion functions
 * in windows of days, while moves are worked out as a difference of day numbers, with the wall
 * time put back on afterwards. A timed item's day is taken in its own time zone by dayOf. Instants
 * and years are checked for range before day arithmetic, and values outside it mostly end in an
 * empty result.
 */
#include <algorithm>
#include <cmath>

#include "scheduling/recurrence.h"
#include "scheduling/zone_clock.h"

namespace tavlin {
namespace {

// Day arithmetic on counts that callers or synced records hand in is kept in this range.
constexpr int64_t kMaxSeriesDays = 100'000'000;

int64_t clampDays(int64_t days) {
    return std::clamp<int64_t>(days, -kMaxSeriesDays, kMaxSeriesDays);
}

// Holds for about 317,000 years either side of 1970. A NaN or infinite time fails the comparison
// and is turned away as well.
bool saneSeriesInstant(Instant t) {
    return std::fabs(t.unixSeconds()) < 1.0e13;
}

// The instant a timed series puts on a day, exactly as expansion does: its own start on its start
// day, otherwise its wall time, preferring the later of two equal wall times only when the start
// itself is the later one.
Instant seriesInstantOn(const ZoneClock& zone, Instant start, const LocalDate& day) {
    // Fractions of a second are dropped, because wall times are rebuilt from whole hours, minutes
    // and seconds and could not equal the start otherwise.
    const Instant t0 = Instant::fromUnixSeconds(std::floor(start.unixSeconds()));
    const LocalDate startDay = zone.day(start);
    if (day == startDay) return t0;
    int64_t h, m, s;
    zone.clock(start, h, m, s);
    // Where the start's wall time occurs once, both lookups give the same instant and this stays
    // false. It is true only when the clock went back on the start day and the start is the second
    // of the two.
    const bool preferLater =
        zone.wallTime(h, m, s, startDay, false) != t0 && zone.wallTime(h, m, s, startDay, true) == t0;
    return zone.wallTime(h, m, s, day, preferLater);
}

}  // namespace

std::optional<LocalDate> Recurrence::dayOf(const ItemTiming& timing) {
    if (const auto* day = timing.asAllDay()) return day->date;
    if (const auto* at = timing.asAt()) {
        if (!saneSeriesInstant(at->instant)) return std::nullopt;
        return ZoneClock(zoneCalendar(at->timeZone)).day(at->instant);
    }
    return std::nullopt;
}

// Looks no further than 2930 days, a little over eight years, past the timing's own day; a rule
// with no match by then gives nullopt, as does a timing without a day.
std::optional<ItemTiming> Recurrence::firstOccurrence(const RRule& rule, const ItemTiming& timing,
                                                      const Calendar& calendar) {
    const auto day = dayOf(timing);
    if (!day) return std::nullopt;
    // A transient series; its identifier and other fields take no part in the answer.
    Item series;
    series.timing = timing;
    series.rrule = rule.string();
    const auto first = originals(series, rule, *day, day->plus(2930), seriesCalendar(series, calendar), 1);
    if (first.empty()) return std::nullopt;
    return first.front().timing;
}

std::optional<Occurrence> Recurrence::next(const Item& item, const std::vector<OccurrenceException>& exceptions,
                                           LocalDate onOrAfter, const Calendar& calendar, int64_t horizonDays,
                                           LastDay lastDay, const std::function<bool(const Occurrence&)>& where) {
    if (!(onOrAfter.year > -1'000'000 && onOrAfter.year < 1'000'000)) return std::nullopt;
    // A negative horizon puts the end before the first cursor, so the loop below does not run and
    // the answer is nullopt.
    LocalDate end = onOrAfter.plus(clampDays(horizonDays));
    std::optional<LocalDate> last;
    if (lastDay.kind == LastDay::Kind::computed) last = Recurrence::lastDay(item, exceptions, calendar);
    if (lastDay.kind == LastDay::Kind::day) last = lastDay.date;
    // The last day can only shorten the search. Without one, as for an endless rule, the horizon
    // alone bounds it.
    if (last && *last < end) end = *last;
    const std::vector<Item> items{item};
    for (LocalDate cursor = onOrAfter; !(end < cursor);) {
        // Both ends are included, so a chunk is 120 days: a horizon of 300 is searched as days 0
        // to 119, 120 to 239 and 240 to 300. A match in an early chunk saves expanding the rest.
        const LocalDate chunkEnd = std::min(end, cursor.plus(119));
        for (const auto& occurrence : expand(items, exceptions, cursor, chunkEnd, calendar))
            if (!where || where(occurrence)) return occurrence;
        cursor = chunkEnd.plus(1);
    }
    return std::nullopt;
}

// Gives a day for searches to stop at, which may be later than the real last occurrence; nullopt
// means that no bound is known.
std::optional<LocalDate> Recurrence::lastDay(const Item& item, const std::vector<OccurrenceException>& exceptions,
                                             const Calendar& calendar) {
    const auto rule = Recurrence::rule(item);
    if (!rule || rule->end.kind == RRule::End::Kind::never) return std::nullopt;
    const auto start = dayOf(item.timing);
    if (!start || !(start->year > -1'000'000 && start->year < 1'000'000)) return std::nullopt;
    LocalDate candidate;
    switch (rule->end.kind) {
        case RRule::End::Kind::count: {
            const auto days = dates(*rule, *start, *start, start->plus(146400), rule->end.n);
            if (days.empty()) return start;
            // These dates are days in the series' own zone, and the same instant can fall on the
            // next day in another zone. The added day leaves room for that.
            candidate = days.back().plus(1);
            break;
        }
        case RRule::End::Kind::until:
            if (rule->end.last.isDate()) {
                if (!(rule->end.last.day.year > -1'000'000 && rule->end.last.day.year < 1'000'000)) return std::nullopt;
                candidate = rule->end.last.day.plus(1);
            } else {
                if (!saneSeriesInstant(rule->end.last.moment)) return std::nullopt;
                candidate = LocalDate::fromInstant(rule->end.last.moment, calendar).plus(1);
            }
            break;
        case RRule::End::Kind::never:
            return std::nullopt;
    }
    // An occurrence moved past the rule's end pushes the bound out, or a search would stop before
    // reaching it. Deleted exceptions and moves to an earlier day leave it alone.
    for (const auto& ex : exceptions) {
        if (ex.itemId != item.id || ex.deleted) continue;
        std::optional<LocalDate> day;
        if (const auto* d = ex.moved.asAllDay()) day = d->date;
        if (const auto* at = ex.moved.asAt(); at && saneSeriesInstant(at->instant))
            day = LocalDate::fromInstant(at->instant, calendar);
        if (day && candidate < *day) candidate = *day;
    }
    return candidate;
}

ItemTiming Recurrence::originalTiming(const OccurrenceStart& start, const ItemTiming& series) {
    if (const auto* day = start.asDate()) return ItemTiming::allDay(*day);
    const auto* at = series.asAt();
    return ItemTiming::at(*start.asInstant(), at ? at->timeZone : QStringLiteral("UTC"));
}

// Gives an occurrence the key it has after its series moves from one timing to another, by
// shifting its day as far as the series' start day moved. With a start going from day 100 to 103,
// an occurrence on day 114 gets 117. A key whose kind differs from the old timing's gives nullopt.
std::optional<OccurrenceStart> Recurrence::rekey(const OccurrenceStart& start, const ItemTiming& from,
                                                 const ItemTiming& to) {
    LocalDate base, day;
    if (const auto* old = from.asAllDay(); old && start.asDate()) {
        base = old->date;
        day = *start.asDate();
    } else if (const auto* oldAt = from.asAt(); oldAt && start.asInstant()) {
        if (!saneSeriesInstant(oldAt->instant)) return std::nullopt;
        const ZoneClock zone(zoneCalendar(oldAt->timeZone));
        base = zone.day(oldAt->instant);
        day = zone.day(*start.asInstant());
    } else {
        return std::nullopt;
    }
    if (!(day.year > -1'000'000 && day.year < 1'000'000)) return std::nullopt;
    if (const auto* newDay = to.asAllDay()) {
        if (!(newDay->date.year > -1'000'000 && newDay->date.year < 1'000'000)) return std::nullopt;
        return OccurrenceStart::date(day.plus(newDay->date.dayNumber() - base.dayNumber()));
    }
    if (const auto* newAt = to.asAt()) {
        if (!saneSeriesInstant(newAt->instant)) return std::nullopt;
        const ZoneClock zone(zoneCalendar(newAt->timeZone));
        const LocalDate target = day.plus(zone.day(newAt->instant).dayNumber() - base.dayNumber());
        // The key has to equal the instant that expansion gives for this day, so the time of day
        // comes from the new series and not from the old key.
        return OccurrenceStart::instant(seriesInstantOn(zone, newAt->instant, target));
    }
    return std::nullopt;
}

// Finds the timing for the whole series when one of its occurrences is dragged to a new place. The
// start moves by as many days as the occurrence did: start 100, occurrence 114 and target 116 give
// 102. Time of day, zone and kind come from the target.
ItemTiming Recurrence::shiftSeries(const ItemTiming& series, const ItemTiming& occurrence, const ItemTiming& to,
                                   const Calendar& calendar) {
    (void)calendar;  // every zone here is the timing's own (UTC when it names none)
    const auto seriesDay = dayOf(series);
    if (!seriesDay) return to;
    const auto occurrenceDay = dayOf(occurrence);
    if (!occurrenceDay) return to;
    const auto newDay = dayOf(to);
    if (!newDay) return ItemTiming::none();
    for (const LocalDate& d : {*seriesDay, *occurrenceDay, *newDay})
        if (!(d.year > -1'000'000 && d.year < 1'000'000)) return to;
    const LocalDate resultDay = seriesDay->plus(newDay->dayNumber() - occurrenceDay->dayNumber());
    if (to.asAllDay()) return ItemTiming::allDay(resultDay);
    // Cannot be null here: dayOf found a day for this timing, and the all-day case has already
    // returned.
    const auto* at = to.asAt();
    const ZoneClock zone(zoneCalendar(at->timeZone));
    int64_t h, m, s;
    zone.clock(at->instant, h, m, s);
    return ItemTiming::at(zone.wallTime(h, m, s, resultDay, false), at->timeZone);
}

}  // namespace tavlin
