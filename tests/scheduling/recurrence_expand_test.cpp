/*
 * Checks how items and their exceptions become the occurrences of a window of days, both ends
 * included, as seen in a caller's calendar. The central value is an occurrence's original start:
 * its id is written from it, exceptions find their occurrence by it, and isOccurrence tests it
 * against the rule. A move changes the timing but not the original, so the tests look at the two
 * separately. Fixed cases cover identity, state, window edges, time zones and clock changes; the
 * last three tests use seeded random data to check order, uniqueness and agreement with
 * occurrences built one by one.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "scheduling/items.h"
#include "scheduling/random_rules.h"
#include "scheduling/recurrence.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

LocalDate expandDay(int64_t y, int64_t m, int64_t day) {
    return LocalDate{y, m, day};
}

std::vector<QString> expandIds(const std::vector<Occurrence>& list) {
    std::vector<QString> out;
    for (const auto& o : list) out.push_back(o.id());
    return out;
}

std::vector<Instant> starts(const std::vector<Occurrence>& list) {
    std::vector<Instant> out;
    // An occurrence without an instant becomes -1, so the list keeps its length and a whole-day
    // entry shows up as a mismatch where a timed one was expected.
    for (const auto& o : list) out.push_back(o.timing.asAt() ? o.timing.asAt()->instant : Instant{-1});
    return out;
}

TEST(Occurrence, IdentifierAndEquality) {
    const Item item = makeItem(1, allDay(2025, 3, 14));
    // Without an original start the occurrence stands for the item itself: its id is the bare item
    // id and it does not count as recurring.
    const Occurrence single(item);
    EXPECT_EQ(single.id(), item.id.string());
    EXPECT_FALSE(single.isRecurring());
    const Occurrence dated(item, OccurrenceStart::date(expandDay(2025, 3, 14)));
    EXPECT_EQ(dated.id(), item.id.string() + "|2025-03-14");
    // The id is written to whole seconds, so 07:00:00.75 becomes 07:00:00Z.
    const Occurrence timed(item, OccurrenceStart::instant(utcInstant(2025, 3, 30, 7, 0, 0.75)));
    EXPECT_EQ(timed.id(), item.id.string() + "|2025-03-30T07:00:00Z");
    EXPECT_TRUE(timed.isRecurring());
    EXPECT_NE(single, dated);
    // Equal occurrences built separately must hash alike, or lookups in Qt's hashed containers
    // would miss them.
    EXPECT_EQ(qHash(dated), qHash(Occurrence(item, OccurrenceStart::date(expandDay(2025, 3, 14)))));
}

// Occurrences share their item; each keeps its own state, and the list outlives what it was
// expanded from.
TEST(Occurrence, SharesItsItemAndKeepsItsOwnState) {
    // Declared outside the block below, so that the item and exception vectors are gone by the
    // time the results are read. An occurrence that pointed into those vectors would be left
    // dangling.
    std::vector<Occurrence> out;
    Item series = makeItem(1, allDay(2025, 3, 10));
    {
        // Stored done and with a done time, as no series is written: its occurrences are still open.
        Item stored = series;
        stored.rrule = QStringLiteral("FREQ=DAILY;COUNT=4");
        stored.kind = ItemKind::task;
        stored.durationMin = 30;
        stored.status = ItemStatus::done;
        stored.doneAt = utcInstant(2025, 3, 1, 8);
        series = stored;
        const std::vector<Item> items{stored};
        // The first exception finishes 03-11 and sets 45 minutes without moving it. The second
        // moves 03-12 to a timed start and gives no duration, so the series' 30 minutes must
        // remain.
        const std::vector<OccurrenceException> exceptions{
            OccurrenceException(stored.id, OccurrenceStart::date(expandDay(2025, 3, 11)), ItemTiming::none(), 45, true,
                                utcInstant(2025, 3, 11, 9), false, utcInstant(2025, 3, 11, 9), false),
            OccurrenceException(stored.id, OccurrenceStart::date(expandDay(2025, 3, 12)),
                                ItemTiming::at(utcInstant(2025, 3, 12, 15), QStringLiteral("Europe/Moscow")),
                                std::nullopt, false, std::nullopt, false, utcInstant(2025, 3, 11, 9), false)};
        out = Recurrence::expand(items, exceptions, expandDay(2025, 3, 10), expandDay(2025, 3, 13), Calendar::utc());
    }
    ASSERT_EQ(out.size(), 4u);
    struct Expected {
        ItemTiming timing;
        ItemStatus status;
        std::optional<Instant> doneAt;
        std::optional<int64_t> durationMin;
    };
    // COUNT=4 from 03-10 gives 03-10 to 03-13. Only 03-11 is done, through its exception, although
    // the stored series is done as well.
    const Expected expected[] = {
        {allDay(2025, 3, 10), ItemStatus::open, std::nullopt, 30},
        {allDay(2025, 3, 11), ItemStatus::done, utcInstant(2025, 3, 11, 9), 45},
        {ItemTiming::at(utcInstant(2025, 3, 12, 15), QStringLiteral("Europe/Moscow")), ItemStatus::open, std::nullopt,
         30},
        {allDay(2025, 3, 13), ItemStatus::open, std::nullopt, 30},
    };
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(&out[i].stored(), &out[0].stored());  // one item for the whole list
        EXPECT_EQ(out[i].timing, expected[i].timing);
        EXPECT_EQ(out[i].status(), expected[i].status);
        EXPECT_EQ(out[i].doneAt(), expected[i].doneAt);
        EXPECT_EQ(out[i].durationMin(), expected[i].durationMin);
        // The expected item is the stored series with just these four fields replaced, so the
        // comparison also proves that everything else, the rule included, comes through item()
        // unchanged.
        Item whole = series;
        whole.timing = expected[i].timing;
        whole.status = expected[i].status;
        whole.doneAt = expected[i].doneAt;
        whole.durationMin = expected[i].durationMin;
        EXPECT_EQ(out[i].item(), whole);
        // Built again from the whole item, it is the same occurrence; a copy keeps its state.
        EXPECT_EQ(Occurrence(whole, out[i].original), out[i]);
        Occurrence copy = out[i];
        copy.original = out[i].original;
        EXPECT_EQ(copy.item(), whole);
    }
    // These two are alike in status, done time and duration; their dates alone must make them
    // unequal.
    EXPECT_NE(out[0], out[3]);
}

TEST(RecurrenceExpand, NonRepeatingItemsAtTheWindowEdges) {
    const Calendar cal = berlin();
    // The window used below is 03-10 to 03-12, so for timed items it runs from midnight of 03-10
    // up to, but not including, midnight of 03-13, both in Berlin time.
    const Instant fromStart = expandDay(2025, 3, 10).startOfDay(cal), afterEnd = expandDay(2025, 3, 13).startOfDay(cal);
    struct Case {
        const char* what;
        Item item;
        bool inWindow;
    };
    Item deleted = makeItem(6, allDay(2025, 3, 11));
    deleted.deleted = true;
    // A rule that does not parse leaves the item as a one-off at its own timing, while an item
    // without timing appears nowhere, whether it repeats or not.
    const Case cases[] = {
        {"at the start of from", makeItem(1, ItemTiming::at(fromStart, "Europe/Berlin")), true},
        {"a second before from", makeItem(2, ItemTiming::at(fromStart - 1, "Europe/Berlin")), false},
        {"at the start of the day after through", makeItem(3, ItemTiming::at(afterEnd, "Europe/Berlin")), false},
        {"all-day on from", makeItem(4, allDay(2025, 3, 10)), true},
        {"all-day on through", makeItem(5, allDay(2025, 3, 12)), true},
        {"deleted", deleted, false},
        {"no timing", makeItem(7, ItemTiming::none()), false},
        {"unparsable rule: once, at its timing", makeItem(8, allDay(2025, 3, 11), QString("FREQ=SOMETIMES")), true},
        {"repeating without timing", makeItem(9, ItemTiming::none(), QString("FREQ=DAILY")), false},
    };
    for (const auto& c : cases) {
        const auto out = Recurrence::expand({c.item}, {}, expandDay(2025, 3, 10), expandDay(2025, 3, 12), cal);
        ASSERT_EQ(out.size(), c.inWindow ? 1u : 0u) << c.what;
        if (c.inWindow) {
            // Comparing with an occurrence built from the item alone also requires that no
            // original start was set, even in the row whose rule does not parse.
            EXPECT_EQ(out[0], Occurrence(c.item)) << c.what;
        }
    }
}

// A daily all-day series from 2025-03-01 with exceptions, seen through the window 03-10 .. 03-12.
class SeriesExceptions : public ::testing::Test {
protected:
    Calendar cal = berlin();
    // GoogleTest builds a new fixture for each test, so a test may change the series freely.
    // Changes must come before the call to window, which passes on the series as it stands at that
    // moment.
    Item series = makeItem(1, allDay(2025, 3, 1), QString("FREQ=DAILY"));
    OccurrenceException on(int64_t day) { return exceptionFor(series, OccurrenceStart::date(expandDay(2025, 3, day))); }
    std::vector<Occurrence> window(const std::vector<OccurrenceException>& exceptions, LocalDate from = {2025, 3, 10},
                                   LocalDate through = {2025, 3, 12}) {
        return Recurrence::expand({series}, exceptions, from, through, cal);
    }
    // Takes the day of the original start, not the day on which the occurrence is shown. The day
    // is padded to two digits: idOf(2) ends in |2025-03-02.
    QString idOf(int64_t day) { return series.id.string() + QStringLiteral("|2025-03-%1").arg(day, 2, 10, QChar('0')); }
};

TEST_F(SeriesExceptions, SkipDoneDurationAndMoves) {
    series.status = ItemStatus::done;  // the series' own state does not reach its occurrences
    series.doneAt = utcInstant(2025, 3, 1);
    series.durationMin = 30;

    // Of the window's own days, 03-10 is skipped, 03-11 is done and 03-12 leaves for 03-20. In its
    // place 03-02, whose original lies before the window, is moved onto 03-12.
    auto skipped = on(10);
    skipped.skipped = true;
    auto done = on(11);
    done.done = true;
    done.doneAt = utcInstant(2025, 3, 11, 9);
    done.durationMin = 45;
    auto movedOut = on(12);
    movedOut.moved = allDay(2025, 3, 20);
    auto movedIn = on(2);
    movedIn.moved = allDay(2025, 3, 12);
    movedIn.durationMin = 15;

    const auto out = window({skipped, done, movedOut, movedIn});
    // The order follows the shown timing: 03-11 comes before the occurrence of 03-02, which now
    // sits on 03-12.
    ASSERT_EQ(expandIds(out), (std::vector<QString>{idOf(11), idOf(2)}));
    EXPECT_EQ(out[0].status(), ItemStatus::done);
    EXPECT_EQ(out[0].doneAt(), utcInstant(2025, 3, 11, 9));
    EXPECT_EQ(out[0].durationMin(), 45);
    EXPECT_EQ(out[0].timing, allDay(2025, 3, 11));
    EXPECT_EQ(out[1].timing, allDay(2025, 3, 12));
    // Its exception sets a move and a duration but not done, so it is open although the series
    // itself is stored as done.
    EXPECT_EQ(out[1].status(), ItemStatus::open);
    EXPECT_FALSE(out[1].doneAt());
    EXPECT_EQ(out[1].durationMin(), 15);
    EXPECT_EQ(out[1].original, OccurrenceStart::date(expandDay(2025, 3, 2)));

    // The occurrence moved out shows in the window of its new day, with its original identity.
    const auto later = window({skipped, done, movedOut, movedIn}, expandDay(2025, 3, 20), expandDay(2025, 3, 20));
    // The moved occurrence and the series' own 03-20 start together, so the id text decides, and
    // |2025-03-12 sorts before |2025-03-20.
    ASSERT_EQ(expandIds(later), (std::vector<QString>{idOf(12), idOf(20)}));
    EXPECT_EQ(later[0].timing, allDay(2025, 3, 20));
}

TEST_F(SeriesExceptions, SkippedAndMovedIsNowhere) {
    // Skipping outweighs moving: 03-11 vanishes from its own day and does not turn up on 03-12
    // either, where only the series' own occurrence is found.
    auto ex = on(11);
    ex.skipped = true;
    ex.moved = allDay(2025, 3, 12);
    EXPECT_EQ(expandIds(window({ex})), (std::vector<QString>{idOf(10), idOf(12)}));
}

TEST_F(SeriesExceptions, DuplicatesDeletedOrphansAndStrangers) {
    // Two exceptions claim 03-10. The one listed first holds, so the day stays in the list as done
    // and is not skipped.
    auto first = on(10);
    first.done = true;
    auto second = on(10);
    second.skipped = true;
    // A deleted exception has no effect, so its skip does not remove 03-11.
    auto deleted = on(11);
    deleted.skipped = true;
    deleted.deleted = true;
    // Moved into the window, but its original is not a day of the series (COUNT ends it on 03-20).
    series.rrule = QString("FREQ=DAILY;COUNT=20");
    auto orphan = on(25);
    orphan.moved = allDay(2025, 3, 12);
    // This exception belongs to another item, so its skip must not touch 03-12 of this series,
    // although the dates agree.
    auto stranger = exceptionFor(makeItem(2, allDay(2025, 3, 1)), OccurrenceStart::date(expandDay(2025, 3, 12)));
    stranger.skipped = true;
    const auto out = window({first, second, deleted, orphan, stranger});
    ASSERT_EQ(expandIds(out), (std::vector<QString>{idOf(10), idOf(11), idOf(12)}));
    EXPECT_EQ(out[0].status(), ItemStatus::done);
}

TEST_F(SeriesExceptions, ExceptionsOfAnUnparsableRuleAreIgnored) {
    // An ordinal weekday is not accepted in a daily rule, so the text does not parse and the item
    // counts as a one-off on 03-01.
    series.rrule = QString("FREQ=DAILY;BYDAY=1MO");
    auto ex = on(1);
    ex.skipped = true;
    EXPECT_TRUE(window({ex}).empty());  // the item sits on 03-01, outside the window
    // The exception would skip 03-01 if it applied. The item still appears, under its bare id
    // without a date part.
    EXPECT_EQ(expandIds(window({ex}, expandDay(2025, 3, 1), expandDay(2025, 3, 1))),
              (std::vector<QString>{series.id.string()}));
}

TEST(RecurrenceExpand, TimedSeriesKeepsItsOwnZone) {
    // 08:00 in Moscow, seen from Berlin: 06:00 Berlin in winter.
    const Item series = makeItem(1, at(wall("Europe/Moscow", 2025, 1, 6, 8), "Europe/Moscow"), QString("FREQ=DAILY"));
    // Moscow is three hours ahead of UTC, so 08:00 there is 05:00Z. The window's days are Berlin
    // days, but the hour stays fixed in the series' own zone.
    const auto out = Recurrence::expand({series}, {}, expandDay(2025, 1, 7), expandDay(2025, 1, 8), berlin());
    EXPECT_EQ(starts(out), (std::vector<Instant>{utcInstant(2025, 1, 7, 5), utcInstant(2025, 1, 8, 5)}));
    for (const auto& o : out) EXPECT_EQ(o.timing.asAt()->timeZone, "Europe/Moscow");

    // 00:30 in Moscow is 22:30 of the previous day in Berlin: the occurrence belongs to Berlin's day.
    const Item late = makeItem(2, at(wall("Europe/Moscow", 2025, 1, 6, 0, 30), "Europe/Moscow"), QString("FREQ=DAILY"));
    // The occurrence found is the one of 8 January in Moscow: 00:30 there is 21:30Z on the 7th.
    // Searching the series only on the window's own dates would miss it, since the two zones
    // disagree about the day.
    const auto seen = Recurrence::expand({late}, {}, expandDay(2025, 1, 7), expandDay(2025, 1, 7), berlin());
    EXPECT_EQ(starts(seen), (std::vector<Instant>{utcInstant(2025, 1, 7, 21, 30)}));
}

TEST(RecurrenceExpand, DaylightSavingRules) {
    const Calendar cal = berlin();
    struct Case {
        const char* what;
        Instant seriesStart;
        LocalDate day;
        Instant expected;
    };
    // In Berlin 02:00 jumps to 03:00 on 2025-03-30, so 02:30 does not exist; read with the winter
    // offset it is 01:30Z, which clocks show as 03:30. On 2025-10-26 the hour from 02:00 comes
    // twice: the first 02:30 is 00:30Z and the second 01:30Z. A start of 2024-10-27T01:30Z is
    // itself a second 02:30, and the series keeps that choice when the hour repeats again.
    const Case cases[] = {
        {"02:30 skipped on 2025-03-30 lands at 03:30 summer time", wall("Europe/Berlin", 2025, 3, 20, 2, 30),
         expandDay(2025, 3, 30), utcInstant(2025, 3, 30, 1, 30)},
        {"02:30 repeated on 2025-10-26: the first one", wall("Europe/Berlin", 2025, 10, 20, 2, 30),
         expandDay(2025, 10, 26), utcInstant(2025, 10, 26, 0, 30)},
        {"a series started at the second 02:30 keeps the second one", utcInstant(2024, 10, 27, 1, 30),
         expandDay(2025, 10, 26), utcInstant(2025, 10, 26, 1, 30)},
        {"and the ordinary 02:30 on other days", utcInstant(2024, 10, 27, 1, 30), expandDay(2025, 10, 27),
         utcInstant(2025, 10, 27, 1, 30)},
        {"the start itself is the second 02:30", utcInstant(2024, 10, 27, 1, 30), expandDay(2024, 10, 27),
         utcInstant(2024, 10, 27, 1, 30)},
    };
    for (const auto& c : cases) {
        const Item series = makeItem(1, at(c.seriesStart, "Europe/Berlin"), QString("FREQ=DAILY"));
        const auto out = Recurrence::expand({series}, {}, c.day, c.day, cal);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].timing.asAt()->instant, c.expected) << c.what;
        // The original start carries the instant after the clock change has been resolved.
        // Exceptions are matched on this value, so a different reading of the same wall time would
        // lose them.
        EXPECT_EQ(out[0].original, OccurrenceStart::instant(c.expected)) << c.what;
    }
}

TEST(RecurrenceExpand, FractionalStartIsFlooredAndUntilBoundsAreInclusive) {
    const Calendar cal = berlin();
    const Item fractional = makeItem(1, at(utcInstant(2025, 5, 1, 7, 0, 0.75), "Europe/Berlin"), QString("FREQ=DAILY"));
    // The start's 0.75 seconds are dropped from the first occurrence as well as from the later
    // ones, so the first begins slightly before the stored start.
    const auto out = Recurrence::expand({fractional}, {}, expandDay(2025, 5, 1), expandDay(2025, 5, 2), cal);
    EXPECT_EQ(starts(out), (std::vector<Instant>{utcInstant(2025, 5, 1, 7), utcInstant(2025, 5, 2, 7)}));

    // UNTIL at exactly the third occurrence's instant includes it.
    const Item timed =
        makeItem(2, at(utcInstant(2025, 5, 1, 7), "Europe/Berlin"), QString("FREQ=DAILY;UNTIL=20250503T070000Z"));
    // The window runs on to 05-10, so it is UNTIL that ends the series, after 05-01, 05-02 and
    // 05-03.
    EXPECT_EQ(Recurrence::expand({timed}, {}, expandDay(2025, 5, 1), expandDay(2025, 5, 10), cal).size(), 3u);

    // An all-day series with an until instant ends on that instant's day in the caller's calendar:
    // 2025-05-03T23:30Z is 05-04 in Berlin and still 05-03 in UTC.
    const Item allDaySeries = makeItem(3, allDay(2025, 5, 1), QString("FREQ=DAILY;UNTIL=20250503T233000Z"));
    // Berlin is at UTC+2 in May, so the end instant reads 01:30 on 05-04 and that day still
    // counts, which makes four.
    EXPECT_EQ(Recurrence::expand({allDaySeries}, {}, expandDay(2025, 5, 1), expandDay(2025, 5, 10), cal).size(), 4u);
    EXPECT_EQ(
        Recurrence::expand({allDaySeries}, {}, expandDay(2025, 5, 1), expandDay(2025, 5, 10), Calendar::utc()).size(),
        3u);
}

TEST(RecurrenceExpand, OrderBreaksTiesOnTheOccurrenceId) {
    const Calendar cal = berlin();
    const Instant midnight = expandDay(2025, 3, 10).startOfDay(cal);
    // Identifiers chosen so that the timed item's id sorts first.
    const Item timed = makeItem(1, ItemTiming::at(midnight, "Europe/Berlin"));
    // A whole-day item is ordered by the start of its day in the caller's calendar, here the same
    // instant as the timed item's midnight, so the two tie.
    const Item allDayItem = makeItem(2, allDay(2025, 3, 10));
    const Item untimed = makeItem(3, ItemTiming::none());
    // It has the lowest number but starts a minute after the others, so it must come last: the
    // start is compared before the id.
    const Item later = makeItem(0, ItemTiming::at(midnight + 60, "Europe/Berlin"));
    const auto out = Recurrence::expand({untimed, later, allDayItem, timed}, {}, expandDay(2025, 3, 10),
                                        expandDay(2025, 3, 10), cal);
    EXPECT_EQ(expandIds(out), (std::vector<QString>{timed.id.string(), allDayItem.id.string(), later.id.string()}));

    // An occurrence moved onto another one's time: the identifiers decide.
    const Item series = makeItem(4, ItemTiming::at(utcInstant(2025, 3, 10, 8), "Europe/Berlin"), QString("FREQ=DAILY"));
    // Moves the occurrence of 03-11 onto the instant of the one on 03-10. The ids keep the
    // original starts, so |2025-03-10 still comes first.
    auto ex = exceptionFor(series, OccurrenceStart::instant(utcInstant(2025, 3, 11, 8)));
    ex.moved = ItemTiming::at(utcInstant(2025, 3, 10, 8), "Europe/Berlin");
    const auto both = Recurrence::expand({series}, {ex}, expandDay(2025, 3, 10), expandDay(2025, 3, 11), cal);
    EXPECT_EQ(expandIds(both), (std::vector<QString>{series.id.string() + "|2025-03-10T08:00:00Z",
                                                     series.id.string() + "|2025-03-11T08:00:00Z"}));
}

TEST(RecurrenceIsOccurrence, KindsAndCount) {
    const Calendar cal = berlin();
    const Item timed = makeItem(1, at(utcInstant(2025, 3, 10, 8), "Europe/Berlin"), QString("FREQ=DAILY;COUNT=3"));
    // The same parsed rule serves both the timed and the whole-day item, whose rule texts are
    // equal. Whether an instant or a date is accepted depends on the item's timing, not on the
    // rule.
    const RRule rule = *Recurrence::rule(timed);
    EXPECT_TRUE(Recurrence::isOccurrence(OccurrenceStart::instant(utcInstant(2025, 3, 12, 8)), timed, rule, cal));
    // COUNT=3 covers 03-10, 03-11 and 03-12, so the 13th would be a fourth occurrence.
    EXPECT_FALSE(Recurrence::isOccurrence(OccurrenceStart::instant(utcInstant(2025, 3, 13, 8)), timed, rule, cal));
    EXPECT_FALSE(Recurrence::isOccurrence(OccurrenceStart::instant(utcInstant(2025, 3, 12, 9)), timed, rule, cal));
    // The day is right, but a timed series has no date keys. The whole-day item below refuses an
    // instant in the same way.
    EXPECT_FALSE(Recurrence::isOccurrence(OccurrenceStart::date(expandDay(2025, 3, 12)), timed, rule, cal));
    EXPECT_TRUE(Recurrence::isOccurrence(OccurrenceStart::instant(utcInstant(2025, 3, 12, 8)), timed, rule));

    const Item dated = makeItem(2, allDay(2025, 3, 10), QString("FREQ=DAILY;COUNT=3"));
    EXPECT_TRUE(Recurrence::isOccurrence(OccurrenceStart::date(expandDay(2025, 3, 12)), dated, rule, cal));
    EXPECT_FALSE(Recurrence::isOccurrence(OccurrenceStart::date(expandDay(2025, 3, 13)), dated, rule, cal));
    EXPECT_FALSE(Recurrence::isOccurrence(OccurrenceStart::instant(utcInstant(2025, 3, 12)), dated, rule, cal));
    // An item without timing has no start to count from, so no date is an occurrence of it.
    EXPECT_FALSE(Recurrence::isOccurrence(OccurrenceStart::date(expandDay(2025, 3, 12)),
                                          makeItem(3, ItemTiming::none()), rule, cal));
}

// A zone identifier that names no zone is read as UTC everywhere: the keys of a series do not
// depend on the device's calendar, and exceptions stay on their occurrences.
TEST(RecurrenceExpand, UnknownZoneIsReadAsUtcWhateverTheCaller) {
    const Item series = makeItem(1, at(utcInstant(2025, 3, 10, 9), "Mars/Olympus_Mons"), QString("FREQ=DAILY"));
    // The exception's key is 09:00Z, the series' time read as UTC. If the unknown zone were read
    // in the caller's calendar, the key could differ between callers and the move would be lost.
    auto ex = exceptionFor(series, OccurrenceStart::instant(utcInstant(2025, 3, 12, 9)));
    ex.moved = ItemTiming::at(utcInstant(2025, 3, 13, 15), "Europe/Berlin");
    for (const Calendar& cal : {berlin(), moscow(), calendarIn("America/New_York"), Calendar::utc()}) {
        const auto out = Recurrence::expand({series}, {ex}, expandDay(2025, 3, 11), expandDay(2025, 3, 13), cal);
        std::set<QString> got;
        for (const auto& o : out) got.insert(o.id());
        // Ids keep the original day, so the occurrence moved to 03-13 is looked up under 03-12.
        // Its new time falls on 03-13 in all four calendars, inside the window.
        const QString prefix = series.id.string() + "|2025-03-1";
        EXPECT_TRUE(got.count(prefix + "1T09:00:00Z")) << cal.timeZoneIdentifier().toStdString();
        EXPECT_TRUE(got.count(prefix + "2T09:00:00Z")) << cal.timeZoneIdentifier().toStdString();  // moved, kept
        EXPECT_TRUE(got.count(prefix + "3T09:00:00Z")) << cal.timeZoneIdentifier().toStdString();
    }
}

// Many series at the same instants and days: the order is start, then the occurrence id as text.
TEST(RecurrenceExpand, TiesFollowTheIdentifierText) {
    std::mt19937_64 random(17);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    std::vector<Item> items;
    std::vector<OccurrenceException> exceptions;
    for (int i = 0; i < 60; ++i) {
        // Random bytes give ids whose order has nothing to do with the order in which the items
        // are added.
        EntityID::Bytes bytes{};
        for (auto& b : bytes) b = static_cast<uint8_t>(pick(0, 255));
        // Starts fall on four days, as whole days or at 00:00 or 23:00 UTC, so a whole day often
        // ties with a midnight start. C++ leaves open the order in which arguments are evaluated,
        // so the same seed may produce other items with another compiler.
        Item item = makeItem(0,
                             pick(0, 1) ? ItemTiming::allDay(LocalDate{2025, 3, 1}.plus(pick(0, 3)))
                                        : ItemTiming::at(utcInstant(2025, 3, 1 + pick(0, 3), pick(0, 1) * 23), "UTC"),
                             pick(0, 4) ? std::optional<QString>("FREQ=DAILY") : std::nullopt);
        item.id = EntityID(bytes);
        items.push_back(item);
        if (item.rrule && pick(0, 1)) {
            // Move one occurrence onto the start of another day of the window.
            const auto first = Recurrence::expand({item}, {}, {2025, 3, 5}, {2025, 3, 5}, Calendar::utc());
            // The daily series starts on 03-04 at the latest, so 03-05 has an occurrence. The
            // exception is made after the item received its random id and therefore refers to the
            // final one.
            auto ex = exceptionFor(item, *first.at(0).original);
            ex.moved = ItemTiming::at(utcInstant(2025, 3, 6), "UTC");
            exceptions.push_back(ex);
        }
    }
    const auto out = Recurrence::expand(items, exceptions, {2025, 3, 4}, {2025, 3, 8}, Calendar::utc());
    ASSERT_GT(out.size(), 200u);
    // Whole days are turned into instants with the same calendar that is passed to expand; another
    // one would shift them against the timed occurrences.
    const auto key = [](const Occurrence& o) {
        if (const auto* a = o.timing.asAllDay()) return a->date.startOfDay(Calendar::utc()).seconds;
        return o.timing.asAt()->instant.seconds;
    };
    for (size_t k = 1; k < out.size(); ++k) {
        ASSERT_LE(key(out[k - 1]), key(out[k]));
        if (key(out[k - 1]) == key(out[k])) {
            // The comparison is strict, so two neighbours with the same start and the same id fail
            // too.
            EXPECT_LT(out[k - 1].id(), out[k].id());
        }
    }
}

// Every original start that expansion yields is one that isOccurrence accepts, the output is
// ordered, and no occurrence appears twice.
TEST(RecurrenceExpand, EveryYieldedOriginalIsAnOccurrence) {
    std::mt19937_64 random(99);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    // Santiago and Havana change their clocks around midnight, Lord Howe shifts by only half an
    // hour, and Chatham's offset includes 45 minutes. The last name is no zone and is read as UTC.
    const char* zones[] = {"Europe/Berlin",       "Europe/Moscow",   "America/Santiago", "America/Havana",
                           "Australia/Lord_Howe", "Pacific/Chatham", "Nowhere/Special"};
    const Calendar callers[] = {berlin(), moscow(), calendarIn("Asia/Kolkata"), calendarIn("America/Havana")};
    int yielded = 0;
    for (int i = 0; i < 1500; ++i) {
        RRule rule = randomRule(random);
        if (rule.interval > 5) rule.interval = pick(1, 5);
        const LocalDate startDay = LocalDate{2023, 1, 1}.plus(pick(0, 900));
        const char* zone = zones[pick(0, 6)];
        Item item;
        if (pick(0, 3) == 0) {
            // The item holds the rule as text, while isOccurrence below gets the rule object, so
            // writing and parsing the rule are checked along the way.
            item = makeItem(i, ItemTiming::allDay(startDay), rule.string());
        } else {
            // Wall times near the usual clock changes, with fractions now and then.
            const int64_t minuteOfDay = pick(0, 3) == 0 ? pick(0, 1439) : pick(0, 4) * 30;
            const Instant start = Recurrence::wallTime(minuteOfDay / 60, minuteOfDay % 60, pick(0, 59), startDay,
                                                       Recurrence::zoneCalendar(zone), pick(0, 1) == 1) +
                                  (pick(0, 4) == 0 ? 0.5 : 0.0);
            item = makeItem(i, ItemTiming::at(start, zone), rule.string());
        }
        const Calendar& caller = callers[pick(0, 3)];
        const LocalDate from = startDay.plus(pick(-30, 700));
        const LocalDate through = from.plus(pick(0, 60));
        const auto out = Recurrence::expand({item}, {}, from, through, caller);
        std::set<QString> seen;
        for (size_t k = 0; k < out.size(); ++k) {
            // Must stop the test on failure, because the next check dereferences the original.
            ASSERT_TRUE(out[k].original.has_value());
            EXPECT_TRUE(Recurrence::isOccurrence(*out[k].original, item, rule, caller))
                << rule.string().toStdString() << " " << out[k].id().toStdString() << " zone " << zone;
            // insert reports false for an id that is already in the set, which is how a repeated
            // occurrence is noticed.
            EXPECT_TRUE(seen.insert(out[k].id()).second) << out[k].id().toStdString();
            if (k > 0 && out[k - 1].timing.asAt() && out[k].timing.asAt()) {
                EXPECT_LE(out[k - 1].timing.asAt()->instant, out[k].timing.asAt()->instant);
            }
            ++yielded;
        }
    }
    EXPECT_GT(yielded, 1000);  // the property was exercised, not vacuous
}

}  // namespace

// The ordered list equals the unordered occurrences built one by one and put in list order by their
// texts: series in several zones, whole-day ones, one-off items, deleted items, and exceptions that
// skip, move (into and out of the window), finish and lengthen occurrences.
TEST(RecurrenceExpand, OrderedListIsTheFoundOccurrencesBuiltAndOrdered) {
    std::mt19937_64 random(4242);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    const char* zones[] = {"Europe/Berlin", "Europe/Moscow", "America/Santiago", "Nowhere/Special"};
    const char* rules[] = {"FREQ=DAILY", "FREQ=DAILY;INTERVAL=3", "FREQ=WEEKLY;BYDAY=MO,TH", "FREQ=MONTHLY;BYDAY=-1FR",
                           "FREQ=DAILY;COUNT=40"};
    const Calendar caller = berlin();
    size_t compared = 0;
    for (int round = 0; round < 20; ++round) {
        std::vector<Item> items;
        std::vector<OccurrenceException> exceptions;
        const LocalDate from = LocalDate{2025, 1, 1}.plus(pick(0, 300)), through = from.plus(pick(0, 90));
        for (int i = 0; i < 40; ++i) {
            const LocalDate day = from.plus(pick(-60, 60));
            const char* zone = zones[pick(0, 3)];
            Item item =
                makeItem(round * 100 + i,
                         pick(0, 2) == 0 ? ItemTiming::allDay(day)
                                         : ItemTiming::at(Recurrence::wallTime(pick(0, 23), pick(0, 3) * 15, 0, day,
                                                                               Recurrence::zoneCalendar(zone), false),
                                                          zone),
                         pick(0, 4) ? std::optional<QString>(rules[pick(0, 4)]) : std::nullopt);
            // Replaces the id from makeItem. This has to happen before the exceptions are built
            // below, since they must refer to the final id.
            item.id = EntityID::generate(utcInstant(2025, 1, 1) + double(pick(0, 1000)));
            item.deleted = pick(0, 19) == 0;
            items.push_back(item);
            if (!item.rrule) continue;
            // Expanded without exceptions, over ten days more on each side than the window
            // compared later, so that occurrences outside it can also receive exceptions and be
            // moved in.
            const auto some = Recurrence::expand({item}, {}, from.plus(-10), through.plus(10), caller);
            for (const auto& o : some) {
                if (pick(0, 5) != 0) continue;
                auto ex = exceptionFor(item, *o.original);
                switch (pick(0, 3)) {
                    case 0:
                        ex.skipped = true;
                        break;
                    case 1:
                        // The target is 01:00 UTC on one of 401 days from 2025-01-01, so it may
                        // lie inside the window or far from it.
                        ex.moved = ItemTiming::at(utcInstant(2025, 1, 1) + double(pick(0, 400) * 86400 + 3600), "UTC");
                        break;
                    case 2:
                        ex.done = true;
                        ex.doneAt = utcInstant(2025, 2, 1);
                        break;
                    default:
                        ex.durationMin = pick(1, 90);
                        break;
                }
                exceptions.push_back(ex);
            }
        }
        // Slots come in no promised order, and each names its item by position in `items`, so that
        // vector must not be reordered before the loop below.
        const auto found = Recurrence::occurrenceSlots(items, exceptions, from, through, caller);
        std::vector<Occurrence> built;
        // Each slot gets its own copy of the item, whereas expand shares one within a series. The
        // final comparison must therefore depend on contents and not on which item object is held.
        for (const auto& slot : found)
            Recurrence::appendOccurrence(built, std::make_shared<const Item>(items[slot.item]), slot);
        const auto startOf = [&](const Occurrence& o) {
            if (const auto* a = o.timing.asAllDay()) return a->date.startOfDay(caller).seconds;
            return o.timing.asAt()->instant.seconds;
        };
        // States the list order in its plainest form: first the start, with whole days beginning
        // at the caller's midnight, then the full id text.
        std::stable_sort(built.begin(), built.end(), [&](const Occurrence& a, const Occurrence& b) {
            if (startOf(a) != startOf(b)) return startOf(a) < startOf(b);
            return a.id() < b.id();
        });
        // Whole occurrences are compared, so a wrong status, duration or done time fails here just
        // as a wrong order does.
        ASSERT_EQ(Recurrence::expand(items, exceptions, from, through, caller), built) << "round " << round;
        compared += built.size();
    }
    EXPECT_GT(compared, 1000u);  // the rounds had occurrences to compare
}
