/*
 * Checks how items and their occurrences are sorted into the lists shown for one day.
 * Today::sections takes items or occurrences, a day and a calendar, and yields overdue, timed and
 * all-day lists; Today::attention then splits the timed list of that result at a given moment.
 * Inbox::items is separate and filters and orders items without a day. Expected orders are mostly
 * set against the order of the identifiers or of the input, so a missing sort key shows up as a
 * failure.
 */
#include <gtest/gtest.h>

#include "scheduling/items.h"
#include "scheduling/today.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The day under test in the tests of sections. It lies before Berlin's change to summer time on 30
// March 2025, so the times built around it share the offset +1.
const LocalDate kDay{2025, 3, 12};

// A Berlin wall time in March 2025, given by day of the month, hour and minute.
Instant todayAt(int64_t day, int64_t h, int64_t mi = 0) {
    return wall("Europe/Berlin", 2025, 3, day, h, mi);
}

// Keeps the order of the list, so comparing the result checks the order as well as the membership.
std::vector<QString> todayIds(const std::vector<Occurrence>& list) {
    std::vector<QString> out;
    for (const auto& o : list) out.push_back(o.id());
    return out;
}

// One occurrence per case; where it lands among the sections of kDay.
TEST(TodaySections, Membership) {
    const Calendar cal = berlin();
    enum Where { overdue, timed, allDayList, nowhere };
    // Passes an explicit start, in contrast to the one-argument form that the non-repeating cases
    // use. That start is what makes the 7-day limit apply.
    const auto repeating = [](Item item, const OccurrenceStart& start) { return Occurrence(item, start); };
    Item doneTask = makeItem(1, ItemTiming::at(todayAt(12, 9), "Europe/Berlin"));
    doneTask.status = ItemStatus::done;
    Item doneYesterday = makeItem(1, ItemTiming::at(todayAt(11, 9), "Europe/Berlin"));
    doneYesterday.status = ItemStatus::done;
    Item deleted = makeItem(1, allDay(2025, 3, 12));
    deleted.deleted = true;
    struct Case {
        const char* what;
        Occurrence occurrence;
        Where where;
    };
    // Open repeating occurrences count as overdue for 7 days only: for 12 March, the 5th is in and
    // the 4th is out. A non-repeating reminder stays overdue even after a year. The day runs from
    // its own midnight up to, but not including, the next one, judged in the calendar passed in.
    // An item timed in Moscow therefore belongs to the Berlin day even though it is already the
    // 13th there. Done items remain listed on their day but are never overdue.
    const Case cases[] = {
        {"repeating, open, 7 days back",
         repeating(makeItem(1, allDay(2025, 3, 5)), OccurrenceStart::date({2025, 3, 5})), overdue},
        {"repeating, open, 8 days back",
         repeating(makeItem(1, allDay(2025, 3, 4)), OccurrenceStart::date({2025, 3, 4})), nowhere},
        {"non-repeating reminder a year back", Occurrence(makeItem(1, allDay(2024, 3, 12), {}, ItemKind::reminder)),
         overdue},
        {"done task of the day", Occurrence(doneTask), timed},
        {"done task of yesterday", Occurrence(doneYesterday), nowhere},
        {"deleted", Occurrence(deleted), nowhere},
        {"no timing", Occurrence(makeItem(1, ItemTiming::none())), nowhere},
        {"tomorrow", Occurrence(makeItem(1, allDay(2025, 3, 13))), nowhere},
        {"midnight that begins the day", Occurrence(makeItem(1, ItemTiming::at(todayAt(12, 0), "Europe/Berlin"))),
         timed},
        {"a second before that midnight",
         Occurrence(makeItem(1, ItemTiming::at(todayAt(12, 0) - 1.0, "Europe/Berlin"))), overdue},
        {"midnight that ends the day", Occurrence(makeItem(1, ItemTiming::at(todayAt(13, 0), "Europe/Berlin"))),
         nowhere},
        {"23:30 here, next day in its own zone",
         Occurrence(makeItem(1, ItemTiming::at(todayAt(12, 23, 30), "Europe/Moscow"))), timed},
        {"an open note of yesterday is overdue", Occurrence(makeItem(1, allDay(2025, 3, 11), {}, ItemKind::note)),
         overdue},
        {"all-day today, done", Occurrence([] {
             // The status is set after the item has been made, so a lambda called on the spot
             // builds the item inside the table.
             Item i = makeItem(1, allDay(2025, 3, 12));
             i.status = ItemStatus::done;
             return i;
         }()),
         allDayList},
    };
    for (const auto& c : cases) {
        const auto s = Today::sections(std::vector<Occurrence>{c.occurrence}, kDay, cal);
        // Reports the first list that is not empty, which alone would hide an occurrence placed in
        // two lists. The size check below closes that gap by requiring a total of exactly one, or
        // zero for nowhere.
        const Where got = !s.overdue.empty()  ? overdue
                          : !s.timed.empty()  ? timed
                          : !s.allDay.empty() ? allDayList
                                              : nowhere;
        EXPECT_EQ(got, c.where) << c.what;
        EXPECT_EQ(s.overdue.size() + s.timed.size() + s.allDay.size(), c.where == nowhere ? 0u : 1u) << c.what;
    }
    EXPECT_EQ(Today::sections(std::vector<Occurrence>{}, kDay, cal), TodaySections{});
}

TEST(TodaySections, Ordering) {
    const Calendar cal = berlin();
    // The expected order is 7, 8, 5, 1, far from the order of the identifiers. Sort value -1 puts
    // 7 first, the earlier creation time puts 8 before 5, and the timed item comes after the
    // all-day ones of the same day.
    Item allDayOverdue = makeItem(5, allDay(2025, 3, 10));
    Item timedOverdue = makeItem(1, ItemTiming::at(todayAt(10, 8), "Europe/Berlin"));
    Item sameKeyLowSort = makeItem(7, allDay(2025, 3, 10));
    sameKeyLowSort.sort = -1;
    Item sameKeyEarlier = makeItem(8, allDay(2025, 3, 10));
    sameKeyEarlier.createdAt = utcInstant(2024, 1, 1);
    const auto overdue =
        Today::sections(std::vector<Item>{timedOverdue, allDayOverdue, sameKeyLowSort, sameKeyEarlier}, kDay, cal)
            .overdue;
    EXPECT_EQ(todayIds(overdue), (std::vector<QString>{fixedId(7).string(), fixedId(8).string(), fixedId(5).string(),
                                                       fixedId(1).string()}));

    // All-day entries of the day with equal sort and creation: by occurrence identifier text, the
    // series' one carrying its bar and key after the item identifier.
    const Item series = makeItem(3, allDay(2025, 3, 12), QString("FREQ=DAILY"));
    const Occurrence ofSeries(series, OccurrenceStart::date(kDay));
    const Occurrence plain(makeItem(3, allDay(2025, 3, 12)));
    const Occurrence other(makeItem(2, allDay(2025, 3, 12)));
    // Handed over in the reverse of the expected order. Item 2 sorts before item 3, and the plain
    // identifier of item 3 comes before the series' one because that is the same text with more
    // behind it.
    const auto allDay = Today::sections(std::vector<Occurrence>{ofSeries, plain, other}, kDay, cal).allDay;
    EXPECT_EQ(todayIds(allDay), (std::vector<QString>{other.id(), plain.id(), ofSeries.id()}));

    // The earlier item has the greater identifier, so sorting by identifier instead of time would
    // swap the two.
    Item early = makeItem(9, ItemTiming::at(todayAt(12, 8), "Europe/Berlin"));
    Item late = makeItem(1, ItemTiming::at(todayAt(12, 18), "Europe/Berlin"));
    EXPECT_EQ(todayIds(Today::sections(std::vector<Item>{late, early}, kDay, cal).timed),
              (std::vector<QString>{early.id.string(), late.id.string()}));
}

// Only open, actionable entries of the timed list count. The note and the done task at 09:00 are
// past but left out, and neither yesterday's overdue task nor the all-day task is carried over
// from the other lists.
TEST(TodayAttention, SplitsTheTimedListAtNow) {
    const Calendar cal = berlin();
    const Item atNow = makeItem(1, ItemTiming::at(todayAt(12, 10), "Europe/Berlin"), {}, ItemKind::task);
    const Item later = makeItem(2, ItemTiming::at(todayAt(12, 11), "Europe/Berlin"), {}, ItemKind::reminder);
    const Item note = makeItem(3, ItemTiming::at(todayAt(12, 9), "Europe/Berlin"), {}, ItemKind::note);
    Item done = makeItem(4, ItemTiming::at(todayAt(12, 9), "Europe/Berlin"), {}, ItemKind::task);
    done.status = ItemStatus::done;
    const Item yesterday = makeItem(5, ItemTiming::at(todayAt(11, 9), "Europe/Berlin"), {}, ItemKind::task);
    const Item allDayTask = makeItem(6, allDay(2025, 3, 12), {}, ItemKind::task);
    const auto sections =
        Today::sections(std::vector<Item>{atNow, later, note, done, yesterday, allDayTask}, kDay, cal);
    // Now equals the start of the first task, which pins the boundary: an entry starting exactly
    // now is already overdue, and upcoming means strictly later.
    const auto attention = Today::attention(sections, todayAt(12, 10));
    EXPECT_EQ(todayIds(attention.overdue), (std::vector<QString>{atNow.id.string()}));
    EXPECT_EQ(todayIds(attention.upcoming), (std::vector<QString>{later.id.string()}));
    EXPECT_EQ(Today::attention(TodaySections{}, todayAt(12, 10)), TodayAttention{});
}

TEST(Inbox, OpenUndeletedNewestFirst) {
    Item a = makeItem(1, ItemTiming::none());
    a.inInbox = true;
    a.createdAt = utcInstant(2025, 1, 2);
    Item b2 = makeItem(2, ItemTiming::none());
    b2.inInbox = true;
    b2.createdAt = utcInstant(2025, 1, 2);
    Item c = makeItem(3, ItemTiming::none());
    c.inInbox = true;
    c.createdAt = utcInstant(2025, 1, 3);
    // The next three are copies of c with its creation time, the newest here, and each breaks one
    // condition: done, deleted or not in the inbox. If a filter were dropped, its item would
    // change the size of the result.
    Item done = c;
    done.id = fixedId(4);
    done.status = ItemStatus::done;
    Item deleted = c;
    deleted.id = fixedId(5);
    deleted.deleted = true;
    Item outside = c;
    outside.id = fixedId(6);
    outside.inInbox = false;
    const auto out = Inbox::items({a, b2, c, done, deleted, outside});
    // Fatal, because the lines below index the vector and would read past its end if it were
    // shorter.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, fixedId(3));
    EXPECT_EQ(out[1].id, fixedId(2));  // same creation: the greater identifier first
    EXPECT_EQ(out[2].id, fixedId(1));
}

}  // namespace
