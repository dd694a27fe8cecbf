/*
 * Checks how a recurrence rule plus a series start becomes concrete days, and how stored
 * exceptions stay attached when that start moves. The table tests feed fixed rows to one
 * Recurrence function at a time and print a row's label on failure. The last two tests chain the
 * functions: expansion yields occurrences with their original starts, rekey translates those
 * starts to the moved series, and a second expansion has to produce the same keys. Calendars play
 * two roles, as a series' own zone gives its wall times while the caller's calendar decides which
 * day an instant falls on.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "scheduling/items.h"
#include "scheduling/recurrence.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

LocalDate seriesDay(int64_t y, int64_t m, int64_t day) {
    return LocalDate{y, m, day};
}
// The text has to parse, because the result is dereferenced unchecked. The row "unparsable" below,
// with COUNT=0, therefore hands its text to makeItem instead of going through here.
RRule seriesRule(const char* text) {
    return *RRule::fromString(QString::fromUtf8(text));
}

TEST(RecurrenceFirstOccurrence, Cases) {
    const Calendar cal = berlin();
    // Weekly on Mondays from Wednesday 2025-01-01: the first date is Monday 2025-01-06.
    EXPECT_EQ(Recurrence::firstOccurrence(seriesRule("FREQ=WEEKLY;BYDAY=MO"), allDay(2025, 1, 1), cal),
              allDay(2025, 1, 6));
    // A timed series keeps its wall time and zone.
    EXPECT_EQ(Recurrence::firstOccurrence(seriesRule("FREQ=WEEKLY;BYDAY=MO"),
                                          at(wall("Europe/Moscow", 2025, 1, 1, 9), "Europe/Moscow"), cal),
              at(wall("Europe/Moscow", 2025, 1, 6, 9), "Europe/Moscow"));
    // Without a timing there is no day to count from, so even an endless daily rule yields
    // nothing.
    EXPECT_FALSE(Recurrence::firstOccurrence(seriesRule("FREQ=DAILY"), ItemTiming::none(), cal));
    // 29 February on a Monday comes first in 2044, more than 2930 days after 2025.
    EXPECT_FALSE(Recurrence::firstOccurrence(seriesRule("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO"),
                                             allDay(2025, 1, 1), cal));
    // Counterpart to the Monday case: 2028-02-29 is a Tuesday and lies 1154 days after the start,
    // well inside the search limit.
    EXPECT_EQ(Recurrence::firstOccurrence(seriesRule("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=TU"),
                                          allDay(2025, 1, 1), cal),
              allDay(2028, 2, 29));
}

TEST(RecurrenceLastDay, Cases) {
    const Calendar cal = berlin();
    // Covers 01-01, 01-02 and 01-03. The expected last day without exceptions is 01-04, one day
    // past the final date.
    Item counted = makeItem(1, allDay(2025, 1, 1), QString("FREQ=DAILY;COUNT=3"));
    auto movedLater = exceptionFor(counted, OccurrenceStart::date(seriesDay(2025, 1, 2)));
    movedLater.moved = allDay(2025, 2, 1);
    auto deletedMove = movedLater;
    deletedMove.deleted = true;
    // Belongs to item 2 although its key is a date that item 1 also has, so the item has to be
    // compared as well as the date.
    auto otherItem = exceptionFor(makeItem(2, allDay(2025, 1, 1)), OccurrenceStart::date(seriesDay(2025, 1, 2)));
    otherItem.moved = allDay(2025, 3, 1);
    auto timedMove = exceptionFor(counted, OccurrenceStart::date(seriesDay(2025, 1, 3)));
    // The move is stored in UTC, but the day that counts is the one in the calendar passed in:
    // 23:30 UTC is 00:30 the next day in Berlin.
    timedMove.moved = ItemTiming::at(utcInstant(2025, 2, 10, 23, 30), "UTC");  // 02-11 in Berlin

    struct Case {
        const char* what;
        Item item;
        std::vector<OccurrenceException> exceptions;
        std::optional<LocalDate> expected;
    };
    // UNTIL gets the same extra day as COUNT: until 01-10 gives 01-11, and until 01-10 23:30 UTC,
    // already 01-11 in Berlin, gives 01-12. A moved occurrence counts with its own day and no
    // extra one, so the result is the later of 01-04 and 02-01. In the last row the exception does
    // belong to item 1, which shows that it is ignored because the rule has no date, not because
    // of a differing item.
    const Case cases[] = {
        {"no rule", makeItem(3, allDay(2025, 1, 1)), {}, std::nullopt},
        {"no timing", makeItem(3, ItemTiming::none(), QString("FREQ=DAILY;COUNT=3")), {}, std::nullopt},
        {"unparsable", makeItem(3, allDay(2025, 1, 1), QString("FREQ=DAILY;COUNT=0")), {}, std::nullopt},
        {"endless", makeItem(3, allDay(2025, 1, 1), QString("FREQ=DAILY")), {}, std::nullopt},
        {"count 3", counted, {}, seriesDay(2025, 1, 4)},
        {"until date",
         makeItem(3, allDay(2025, 1, 1), QString("FREQ=DAILY;UNTIL=20250110")),
         {},
         seriesDay(2025, 1, 11)},
        {"until instant, day in the caller's calendar",
         makeItem(3, allDay(2025, 1, 1), QString("FREQ=DAILY;UNTIL=20250110T233000Z")),
         {},
         seriesDay(2025, 1, 12)},
        {"moved later", counted, {movedLater}, seriesDay(2025, 2, 1)},
        {"deleted move", counted, {deletedMove}, seriesDay(2025, 1, 4)},
        {"another item's exception", counted, {otherItem}, seriesDay(2025, 1, 4)},
        {"moved onto a time", counted, {timedMove}, seriesDay(2025, 2, 11)},
        {"no date at all: the start, exceptions not consulted",
         makeItem(1, allDay(2025, 1, 1), QString("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30;COUNT=2")),
         {movedLater},
         seriesDay(2025, 1, 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(Recurrence::lastDay(c.item, c.exceptions, cal), c.expected) << c.what;
}

TEST(RecurrenceNext, WindowsHorizonAndLastDay) {
    const Calendar cal = berlin();
    const Item daily = makeItem(1, allDay(2025, 1, 1), QString("FREQ=DAILY"));
    // Matches all-day occurrences alone, as a timed one has no all-day value to compare. The day
    // is captured by value, so the predicate does not depend on the argument's lifetime.
    const auto onDay = [](LocalDate day) {
        return [day](const Occurrence& o) { return o.timing.asAllDay() && o.timing.asAllDay()->date == day; };
    };
    using LD = Recurrence::LastDay;
    // Found on day 200, in the second window of 120 days.
    auto found = Recurrence::next(daily, {}, seriesDay(2025, 1, 1), cal, 365, LD::computed(),
                                  onDay(seriesDay(2025, 1, 1).plus(200)));
    // Has to be an ASSERT: the next line dereferences the result.
    ASSERT_TRUE(found);
    // An unmoved occurrence is keyed by the day on which it takes place.
    EXPECT_EQ(found->original, OccurrenceStart::date(seriesDay(2025, 1, 1).plus(200)));
    // A horizon of 0 looks at the first day only.
    EXPECT_TRUE(
        Recurrence::next(daily, {}, seriesDay(2025, 1, 1), cal, 0, LD::computed(), onDay(seriesDay(2025, 1, 1))));
    // The predicate would match 01-02, so it is the horizon that hides it.
    EXPECT_FALSE(
        Recurrence::next(daily, {}, seriesDay(2025, 1, 1), cal, 0, LD::computed(), onDay(seriesDay(2025, 1, 2))));
    // A last day before the first day: nothing.
    EXPECT_FALSE(Recurrence::next(daily, {}, seriesDay(2025, 1, 5), cal, 10, LD::on(seriesDay(2025, 1, 4)), nullptr));
    // The computed last day of a counted series bounds the search; without bound it would be found.
    const Item counted = makeItem(2, allDay(2025, 1, 1), QString("FREQ=DAILY;COUNT=3"));
    // The second of three dates moves from 01-02 to 01-20, far behind the rule's own end. The
    // computed last day has to take such moves in, otherwise a search from 01-05 would stop before
    // it began.
    auto ex = exceptionFor(counted, OccurrenceStart::date(seriesDay(2025, 1, 2)));
    ex.moved = allDay(2025, 1, 20);
    EXPECT_TRUE(Recurrence::next(counted, {ex}, seriesDay(2025, 1, 5), cal, 100, LD::computed(),
                                 onDay(seriesDay(2025, 1, 20))));
    // An explicit last day is used as given: 01-10 cuts the search off before 01-20, although the
    // horizon of 100 days would reach it.
    EXPECT_FALSE(Recurrence::next(counted, {ex}, seriesDay(2025, 1, 5), cal, 100, LD::on(seriesDay(2025, 1, 10)),
                                  onDay(seriesDay(2025, 1, 20))));
    EXPECT_TRUE(Recurrence::next(counted, {ex}, seriesDay(2025, 1, 5), cal, 100, LD::unbounded(),
                                 onDay(seriesDay(2025, 1, 20))));
    // Absurd horizons do not overflow.
    EXPECT_TRUE(Recurrence::next(daily, {}, seriesDay(2025, 1, 1), cal, std::numeric_limits<int64_t>::max(),
                                 LD::computed(), nullptr));
    // A negative horizon leaves no day to look at, not even the first. The null predicate accepts
    // any occurrence, so the empty result comes from the horizon.
    EXPECT_FALSE(Recurrence::next(daily, {}, seriesDay(2025, 1, 1), cal, std::numeric_limits<int64_t>::min(),
                                  LD::computed(), nullptr));
}

TEST(RecurrenceOriginalTiming, Cases) {
    // The key alone decides the day and time. The series contributes its zone and nothing of its
    // start, which is why the series starts below are unrelated dates.
    const Instant t = utcInstant(2025, 3, 10, 6);
    EXPECT_EQ(Recurrence::originalTiming(OccurrenceStart::instant(t), at(utcInstant(2025, 1, 1), "Europe/Moscow")),
              at(t, "Europe/Moscow"));
    // An all-day series has no zone to lend, so an instant key falls back to UTC.
    EXPECT_EQ(Recurrence::originalTiming(OccurrenceStart::instant(t), allDay(2025, 1, 1)), at(t, "UTC"));
    EXPECT_EQ(Recurrence::originalTiming(OccurrenceStart::date(seriesDay(2025, 3, 10)), allDay(2025, 1, 1)),
              allDay(2025, 3, 10));
}

TEST(RecurrenceRekey, Cases) {
    struct Case {
        const char* what;
        OccurrenceStart start;
        ItemTiming from, to;
        std::optional<OccurrenceStart> expected;
    };
    // The key keeps its distance in days from the series start and takes time and zone from the
    // new start. In the first row 01-08 is 7 days after 01-01, so the new key is 01-03 plus 7, or
    // 01-10. In the gap row 03-28 is 8 days after 03-20, and 03-22 plus 8 is 03-30, where 02:30 is
    // skipped; the result is 01:30 UTC, or 03:30 in Berlin. A key whose kind differs from that of
    // the old series has no such distance and gives nothing, as does a missing timing on either
    // side.
    const Case cases[] = {
        {"all-day to all-day", OccurrenceStart::date(seriesDay(2025, 1, 8)), allDay(2025, 1, 1), allDay(2025, 1, 3),
         OccurrenceStart::date(seriesDay(2025, 1, 10))},
        {"all-day to a time", OccurrenceStart::date(seriesDay(2025, 1, 8)), allDay(2025, 1, 1),
         at(wall("Europe/Berlin", 2025, 1, 3, 9), "Europe/Berlin"),
         OccurrenceStart::instant(wall("Europe/Berlin", 2025, 1, 10, 9))},
        {"timed to all-day", OccurrenceStart::instant(wall("Europe/Berlin", 2025, 1, 8, 9)),
         at(wall("Europe/Berlin", 2025, 1, 1, 9), "Europe/Berlin"), allDay(2025, 1, 2),
         OccurrenceStart::date(seriesDay(2025, 1, 9))},
        {"timed across the spring change into the gap", OccurrenceStart::instant(wall("Europe/Berlin", 2025, 3, 28, 9)),
         at(wall("Europe/Berlin", 2025, 3, 20, 9), "Europe/Berlin"),
         at(wall("Europe/Berlin", 2025, 3, 22, 2, 30), "Europe/Berlin"),
         OccurrenceStart::instant(utcInstant(2025, 3, 30, 1, 30))},
        {"an instant start on an all-day series", OccurrenceStart::instant(utcInstant(2025, 1, 8)), allDay(2025, 1, 1),
         allDay(2025, 1, 3), std::nullopt},
        {"a date start on a timed series", OccurrenceStart::date(seriesDay(2025, 1, 8)),
         at(utcInstant(2025, 1, 1, 9), "UTC"), allDay(2025, 1, 3), std::nullopt},
        {"to no timing", OccurrenceStart::date(seriesDay(2025, 1, 8)), allDay(2025, 1, 1), ItemTiming::none(),
         std::nullopt},
        {"from no timing", OccurrenceStart::date(seriesDay(2025, 1, 8)), ItemTiming::none(), allDay(2025, 1, 1),
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Recurrence::rekey(c.start, c.from, c.to), c.expected) << c.what;
}

TEST(RecurrenceShiftSeries, Cases) {
    const Instant nineOnFirst = wall("Europe/Berlin", 2025, 1, 1, 9);
    struct Case {
        const char* what;
        ItemTiming series, occurrence, to, expected;
    };
    // The occurrence and its target give the shift in days, and the target gives the time and
    // zone. From 01-08 to 01-10 is two days, so a series from 01-01 starts on 01-03. If the series
    // or the occurrence has no timing, no shift can be measured and the target itself becomes the
    // start. In the last row the target is 02:30 on 10-27, six days after 10-21, so the start
    // lands on 10-26, where 02:30 occurs at 00:30 and again at 01:30 UTC.
    const Case cases[] = {
        {"all-day moved by two days", allDay(2025, 1, 1), allDay(2025, 1, 8), allDay(2025, 1, 10), allDay(2025, 1, 3)},
        {"all-day moved onto a time", allDay(2025, 1, 1), allDay(2025, 1, 8),
         at(wall("Europe/Moscow", 2025, 1, 10, 14), "Europe/Moscow"),
         at(wall("Europe/Moscow", 2025, 1, 3, 14), "Europe/Moscow")},
        {"same day, new time", at(nineOnFirst, "Europe/Berlin"),
         at(wall("Europe/Berlin", 2025, 1, 8, 9), "Europe/Berlin"),
         at(wall("Europe/Berlin", 2025, 1, 8, 11), "Europe/Berlin"),
         at(wall("Europe/Berlin", 2025, 1, 1, 11), "Europe/Berlin")},
        {"same day, all-day", at(nineOnFirst, "Europe/Berlin"),
         at(wall("Europe/Berlin", 2025, 1, 8, 9), "Europe/Berlin"), allDay(2025, 1, 8), allDay(2025, 1, 1)},
        {"no series timing", ItemTiming::none(), allDay(2025, 1, 8), allDay(2025, 1, 10), allDay(2025, 1, 10)},
        {"no occurrence timing", allDay(2025, 1, 1), ItemTiming::none(), allDay(2025, 1, 10), allDay(2025, 1, 10)},
        {"no target", allDay(2025, 1, 1), allDay(2025, 1, 8), ItemTiming::none(), ItemTiming::none()},
        {"onto a repeated time: the earlier one", allDay(2025, 10, 20), allDay(2025, 10, 21),
         at(utcInstant(2025, 10, 27, 1, 30), "Europe/Berlin"), at(utcInstant(2025, 10, 26, 0, 30), "Europe/Berlin")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Recurrence::shiftSeries(c.series, c.occurrence, c.to, berlin()), c.expected) << c.what;
    // Into the spring gap: the series day 03-23 moves by 7 days onto 03-30, where 02:30 does not exist;
    // the instant lies as far after the gap as the wall time lies after its start.
    EXPECT_EQ(Recurrence::shiftSeries(allDay(2025, 3, 23), allDay(2025, 3, 25),
                                      at(wall("Europe/Berlin", 2025, 4, 1, 2, 30), "Europe/Berlin"), berlin()),
              at(utcInstant(2025, 3, 30, 1, 30), "Europe/Berlin"));
}

// The days of 2024 and 2025 on which a zone's offset changes.
const std::vector<LocalDate>& changeDays(const Calendar& zone) {
    // Kept across calls because the scan below visits 731 days and the random test asks for a zone
    // in each of its 400 rounds. Returning a reference into the map is sound, since inserting into
    // a std::map does not move existing elements.
    static std::map<QString, std::vector<LocalDate>> known;
    auto [it, added] = known.try_emplace(zone.timeZoneIdentifier());
    std::vector<LocalDate>& days = it->second;
    // Whether the entry is new decides, not whether the list is empty: a zone without clock
    // changes has an empty list as its valid result.
    if (!added) return days;
    for (LocalDate day{2024, 1, 1}; day < LocalDate{2026, 1, 1}; day = day.plus(1)) {
        const Instant start = day.startOfDay(zone);
        // Compares the first instant of the day with its last second. The end is taken from the
        // next day's start, as a day with a change does not last 24 hours.
        if (zone.offsetFromUTC(start) != zone.offsetFromUTC(day.plus(1).startOfDay(zone) - 1)) days.push_back(day);
    }
    return days;
}

// After a series moves with an equivalent rule, across a clock change and onto wall times that a
// change skips or repeats, every re-keyed exception is keyed exactly as expansion keys that day.
TEST(RecurrenceRekey, RekeyedKeysAreProducedByExpansion) {
    // The fixed seed makes a failing case come back on the next run. Adding or reordering a pick
    // changes the cases drawn after it.
    std::mt19937_64 random(5);
    // Both bounds are inclusive, so the calls that index an array use its size minus one and have
    // to follow when an array grows.
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    // Mixes zones with changes at different hours, one that shifts by half an hour, one without
    // changes in these years and one identifier that names no zone.
    const char* zones[] = {"Europe/Berlin",       "America/Santiago", "America/Havana",
                           "Australia/Lord_Howe", "Not/A_Zone",       "Europe/Moscow"};
    // None of these rules names a weekday or month day, so their dates depend on the start alone
    // and moving the start shifts them all equally. A BYDAY part would break that, and the
    // re-keyed days would no longer belong to the series.
    const char* rules[] = {"FREQ=DAILY", "FREQ=DAILY;INTERVAL=3", "FREQ=WEEKLY", "FREQ=WEEKLY;INTERVAL=2;WKST=SU"};
    const Calendar callers[] = {berlin(), moscow(), calendarIn("America/Havana")};
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        const char* zone = zones[pick(0, 5)];
        // One round in four draws the new zone afresh, which may give the same one again.
        const char* newZone = pick(0, 3) == 0 ? zones[pick(0, 5)] : zone;
        const RRule rule = seriesRule(rules[pick(0, 3)]);
        const Calendar zoneCal = Recurrence::zoneCalendar(zone), newZoneCal = Recurrence::zoneCalendar(newZone);
        const auto timingOn = [&](const char* z, const Calendar& c, LocalDate day) -> ItemTiming {
            if (pick(0, 5) == 0) return ItemTiming::allDay(day);
            // Often at the half hours around midnight and the small hours, where clocks change.
            const int64_t minute = pick(0, 2) == 0 ? pick(0, 1439) : pick(0, 8) * 30 + (pick(0, 1) ? 0 : 22 * 60);
            // One timed start in four carries a fraction of a second, so keys also have to match
            // below whole seconds.
            return ItemTiming::at(Recurrence::wallTime(minute / 60 % 24, minute % 60, 0, day, c, pick(0, 1) == 1) +
                                      (pick(0, 3) ? 0 : 0.4),
                                  QString::fromUtf8(z));
        };
        const ItemTiming oldTiming = timingOn(zone, zoneCal, LocalDate{2024, 1, 1}.plus(pick(0, 700)));
        const Item oldSeries = makeItem(1, oldTiming, rule.string());
        const Calendar& caller = callers[pick(0, 2)];
        // From here to the end of the loop body this variable hides the helper function of the
        // same name. The dereference holds because timingOn gives each timing a day.
        const LocalDate seriesDay = *Recurrence::dayOf(oldTiming);
        const auto before = Recurrence::expand({oldSeries}, {}, seriesDay, seriesDay.plus(120), caller);
        ASSERT_FALSE(before.empty());

        // Half the time the new series starts on a day on which its zone's clocks change.
        const auto& changes = changeDays(newZoneCal);
        // The test for an empty list comes first, so the pick among the change days cannot get an
        // upper bound of -1.
        const LocalDate newStartDay =
            changes.empty() || pick(0, 1)
                ? seriesDay.plus(pick(-60, 60))
                : changes[static_cast<size_t>(pick(0, static_cast<int64_t>(changes.size()) - 1))];
        const ItemTiming newTiming = timingOn(newZone, newZoneCal, newStartDay);
        Item newSeries = oldSeries;
        newSeries.timing = newTiming;
        const LocalDate newDay = *Recurrence::dayOf(newTiming);
        // Starts with the first occurrence and then steps 1 to 7 ahead, which samples the window
        // without expanding the new series for each entry.
        for (size_t k = 0; k < before.size(); k += 1 + static_cast<size_t>(pick(0, 6))) {
            const auto key = Recurrence::rekey(*before[k].original, oldTiming, newTiming);
            ASSERT_TRUE(key.has_value());
            // Asks the membership test, while the lines below search the expansion. Both have to
            // accept the key, or an exception could be kept by one and missed by the other.
            EXPECT_TRUE(Recurrence::isOccurrence(*key, newSeries, rule, caller)) << key->key().toStdString();
            // The old window spans 120 days. The margins of 2 days before and 5 after allow for a
            // caller's calendar that puts an occurrence on a neighbouring day.
            const auto after = Recurrence::expand({newSeries}, {}, newDay.plus(-2), newDay.plus(125), caller);
            EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const Occurrence& o) { return o.original == key; }))
                << key->key().toStdString() << " zone " << zone << " -> " << newZone;
            ++checked;
        }
    }
    // Each round checks at least one key, which alone makes 400. The higher floor shows that later
    // occurrences were covered too.
    EXPECT_GT(checked, 1000);
}

// A series move as the store does it: original timing, shifted series, re-keyed exceptions; the
// exceptions stay attached, also for a zone identifier that names no zone.
TEST(RecurrenceShiftSeries, MovedSeriesKeepsItsExceptions) {
    for (const char* zone : {"Europe/Berlin", "Atlantis/Capital"}) {
        // The caller's zone differs from both series zones on purpose, so a mix-up of the two
        // calendars can show.
        const Calendar cal = moscow();
        const Calendar zoneCal = Recurrence::zoneCalendar(zone);
        const Item series =
            makeItem(1, ItemTiming::at(Recurrence::wallTime(9, 0, 0, seriesDay(2025, 3, 20), zoneCal, false), zone),
                     QString("FREQ=DAILY"));
        // First and last day are both included, so naming 03-25 twice yields exactly one
        // occurrence.
        const auto window = Recurrence::expand({series}, {}, seriesDay(2025, 3, 25), seriesDay(2025, 3, 25), cal);
        ASSERT_EQ(window.size(), 1u) << zone;
        auto done = exceptionFor(series, *window[0].original);
        done.done = true;
        // Move the 03-25 occurrence to 02:30 on 03-28 with every repeat (so the series day 03-30 falls in the gap).
        const ItemTiming occTiming = Recurrence::originalTiming(*window[0].original, series.timing);
        const ItemTiming target =
            ItemTiming::at(Recurrence::wallTime(2, 30, 0, seriesDay(2025, 3, 28), zoneCal, false), zone);
        Item moved = series;
        // The occurrence goes from 03-25 to 03-28, so the series start goes from 03-20 to 03-23.
        // This has to precede the re-keying, which needs the old and the new start.
        moved.timing = Recurrence::shiftSeries(series.timing, occTiming, target, cal);
        auto rekeyed = done;
        rekeyed.original = *Recurrence::rekey(done.original, series.timing, moved.timing);
        const auto after = Recurrence::expand({moved}, {rekeyed}, seriesDay(2025, 3, 20), seriesDay(2025, 4, 5), cal);
        const auto doneOnes = std::count_if(after.begin(), after.end(),
                                            [](const Occurrence& o) { return o.status() == ItemStatus::done; });
        // Zero would mean that the exception lost its occurrence, as its key no longer matched a
        // start of the moved series.
        EXPECT_EQ(doneOnes, 1) << zone;
    }
}

}  // namespace
