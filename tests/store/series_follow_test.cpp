/*
 * Checks what becomes of the per-occurrence exceptions of a repeating item (done, skipped, moved)
 * when the item's start, rule or kind of timing is edited. The tests create a daily item, put
 * exceptions on some of its starts, edit it through setTiming, updateItem or shiftSeries, and then
 * compare the live exceptions and often the outbox entries the edit added. A new start alone
 * carries exceptions along to new keys; a changed rule keeps those whose start the new series
 * still has; an edit that leaves no readable series drops them.
 */
#include <gtest/gtest.h>

#include "store/occurrence_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// Renders exceptions as short text lines, so that one comparison covers the key, the move, the
// duration and both flags, and a failure shows the whole state at once.
class SeriesFollowTest : public StoreFeatureTest {
protected:
    // The row id is made from the item and the original start, so an exception whose start changes
    // cannot keep its row: the old row is deleted and another one written.
    QString rowOf(const OccurrenceStart& original, int item = 1) const {
        return OccurrenceException::makeID(id(item), original).string();
    }
    // The live exceptions as "key: moved|duration|done|skipped" lines, by key.
    std::vector<std::string> live(int item = 1) const {
        std::vector<OccurrenceException> rows = store.occurrenceExceptions(id(item));
        // Sorted here so that the expected lists do not depend on the order in which the store
        // returns the rows.
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.original < b.original; });
        std::vector<std::string> lines;
        for (const OccurrenceException& e : rows) {
            // A moved occurrence holds either a whole day or an instant, and at most one of the
            // two lookups replaces the dash. A dash therefore means the occurrence is still at its
            // original start.
            QString moved = QStringLiteral("-");
            if (const auto* day = e.moved.asAllDay()) moved = day->date.toString();
            if (const auto* at = e.moved.asAt()) moved = OccurrenceStart::instant(at->instant).key();
            lines.push_back(QStringLiteral("%1: %2|%3|%4|%5")
                                .arg(e.original.key(), moved,
                                     e.durationMin ? QString::number(*e.durationMin) : QStringLiteral("-"),
                                     e.done ? QStringLiteral("done") : QStringLiteral("open"),
                                     e.skipped ? QStringLiteral("skipped") : QStringLiteral("shown"))
                                .toStdString());
        }
        return lines;
    }
    // Dereferences the lookup without a check, so the item must already have been created.
    Item stored(int n = 1) const { return *store.item(id(n)); }
};

// The start goes from 1 to 2 March, so each key moves on by one day: the 3rd becomes the 4th and
// the 4th becomes the 5th. The place an occurrence was moved to, 20 March, was chosen by hand and
// does not shift.
TEST_F(SeriesFollowTest, MovingADailySeriesOneDayLaterReKeysItsExceptions) {
    store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily()));
    setClock(utcInstant(2026, 3, 2, 8));
    store.setOccurrenceDone(id(1), dayStart(2026, 3, 3), true);
    store.moveOccurrence(id(1), dayStart(2026, 3, 4), dayTiming(2026, 3, 20), 15);
    store.skipOccurrence(id(1), dayStart(2026, 3, 4));
    // Taken after the setup, so that the entries of the three exception writes are not counted as
    // part of the edit.
    const size_t before = outbox().size();

    store.setTiming(id(1), dayTiming(2026, 3, 2), std::nullopt);

    EXPECT_EQ(live(),
              (std::vector<std::string>{"2026-03-04: -|-|done|shown", "2026-03-05: 2026-03-20|15|open|skipped"}));
    // The row of the 3rd remains in the table, marked as deleted, because no exception lands on
    // that day.
    EXPECT_EQ(row<OccurrenceException>(rowOf(dayStart(2026, 3, 3)))->deleted, true);
    // The completion time travels with the state: it is still the clock of the setup.
    EXPECT_EQ(row<OccurrenceException>(rowOf(dayStart(2026, 3, 4)))->doneAt, utcInstant(2026, 3, 2, 8));
    // The row of the 4th is deleted first and then revived with the 3rd's state.
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("update", "item", id(1)),
                                        change("delete", "occurrence", rowOf(dayStart(2026, 3, 3))),
                                        change("delete", "occurrence", rowOf(dayStart(2026, 3, 4))),
                                        change("update", "occurrence", rowOf(dayStart(2026, 3, 4))),
                                        change("create", "occurrence", rowOf(dayStart(2026, 3, 5)))}));
}

// Keys follow the local time of day, not a fixed number of hours. Berlin changes its clocks on 29
// March 2026, so 10:00 is 09:00Z on the 28th but 08:00Z on the 30th.
TEST_F(SeriesFollowTest, TimedSeriesAndKindChangesReKeyToTheNewStart) {
    store.createItem(makeItem(1, berlinTiming(2026, 3, 27, 9), daily()));
    store.setOccurrenceDone(id(1), berlinStart(2026, 3, 28, 9), true);
    store.skipOccurrence(id(1), berlinStart(2026, 3, 30, 9));  // after the clock change

    store.setTiming(id(1), berlinTiming(2026, 3, 27, 10), std::nullopt);
    EXPECT_EQ(live(), (std::vector<std::string>{"2026-03-28T09:00:00Z: -|-|done|shown",
                                                "2026-03-30T08:00:00Z: -|-|open|skipped"}));

    // Days are counted between the old and the new start: 27 to 29 March is two, so the 28th
    // becomes the 30th and the 30th becomes 1 April. The time of day falls away from the keys.
    store.setTiming(id(1), dayTiming(2026, 3, 29), std::nullopt);  // two days later, whole days
    EXPECT_EQ(live(), (std::vector<std::string>{"2026-03-30: -|-|done|shown", "2026-04-01: -|-|open|skipped"}));
}

// Every second day from 1 March gives the 1st, 3rd, 5th and 7th, so the skips of the 3rd and 5th
// still name an occurrence, while those of the 2nd and 6th do not.
TEST_F(SeriesFollowTest, ARuleChangeKeepsOnlyExceptionsOfTheNewSeriesWithoutReKeying) {
    store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily()));
    for (int day : {2, 3, 5, 6}) store.skipOccurrence(id(1), dayStart(2026, 3, day));
    Item everyOther = stored();
    everyOther.rrule = QStringLiteral("FREQ=DAILY;INTERVAL=2");
    const size_t before = outbox().size();
    store.updateItem(everyOther);
    EXPECT_EQ(live(), (std::vector<std::string>{"2026-03-03: -|-|open|skipped", "2026-03-05: -|-|open|skipped"}));
    // The two deletes are expected in the order of their row ids, which need not be the order of
    // the dates; hence min and max.
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{
                  change("update", "item", id(1)),
                  change("delete", "occurrence", std::min(rowOf(dayStart(2026, 3, 2)), rowOf(dayStart(2026, 3, 6)))),
                  change("delete", "occurrence", std::max(rowOf(dayStart(2026, 3, 2)), rowOf(dayStart(2026, 3, 6)))),
              }));

    // Rule and start together: only what the new series on its new start has stays.
    Item both = stored();
    // The new series begins on the 4th, so the skip of the 3rd goes and that of the 5th stays.
    // Following the start by three days would have given the 6th and 8th instead, which must not
    // happen once the rule changes too.
    both.rrule = daily();
    both.timing = dayTiming(2026, 3, 4);
    store.updateItem(both);
    EXPECT_EQ(live(), (std::vector<std::string>{"2026-03-05: -|-|open|skipped"}));
}

TEST_F(SeriesFollowTest, DroppingTheRuleTheTimingOrAReadableRuleDropsEveryException) {
    const struct {
        const char* what;
        std::function<void(Item&)> edit;
    } cases[] = {
        {"rule removed", [](Item& i) { i.rrule = std::nullopt; }},
        {"timing removed", [](Item& i) { i.timing = ItemTiming::none(); }},
        {"rule unreadable", [](Item& i) { i.rrule = QStringLiteral("FREQ=NEVER"); }},
    };
    // Each case works on an item of its own, so no exception left by one case can show up in the
    // next.
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store.createItem(makeItem(n, dayTiming(2026, 3, 1), daily()));
        store.skipOccurrence(id(n), dayStart(2026, 3, 2));
        store.setOccurrenceDone(id(n), dayStart(2026, 3, 3), true);
        const size_t before = outbox().size();
        Item edited = stored(n);
        c.edit(edited);
        store.updateItem(edited);
        EXPECT_TRUE(live(n).empty());
        const std::vector<std::string> changes = outboxSince(before);
        // Counted by prefix, because the order of the two rows does not matter here. Exactly two
        // means that both exceptions, the skipped and the completed one, are recorded as deleted.
        EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                                [](const std::string& line) { return line.starts_with("delete occurrence"); }),
                  2);
        ++n;
    }
}

TEST_F(SeriesFollowTest, EditsThatKeepTheSeriesWriteNoException) {
    store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily()));
    store.skipOccurrence(id(1), dayStart(2026, 3, 2));
    const size_t before = outbox().size();
    Item edited = stored();
    edited.title = QStringLiteral("renamed");
    edited.durationMin = 30;
    // An interval of 1 is the default of a recurrence rule, so the text differs while the series
    // does not. Comparing the rules as strings would take this for a rule change.
    edited.rrule = QStringLiteral("FREQ=DAILY;INTERVAL=1");  // the same rule in other words
    store.updateItem(edited);
    EXPECT_EQ(outboxSince(before), (std::vector<std::string>{change("update", "item", id(1))}));
    EXPECT_EQ(live(), (std::vector<std::string>{"2026-03-02: -|-|open|skipped"}));

    // An item that did not repeat before the write has no exceptions to follow.
    store.createItem(makeItem(2, dayTiming(2026, 3, 1)));
    // The 2nd lies before the start the item gets below, so treating this edit as a change of
    // series would drop the row.
    store.skipOccurrence(id(2), dayStart(2026, 3, 2));
    Item repeating = stored(2);
    repeating.rrule = daily();
    repeating.timing = dayTiming(2026, 3, 5);
    store.updateItem(repeating);
    EXPECT_EQ(live(2), (std::vector<std::string>{"2026-03-02: -|-|open|skipped"}));
}

// Exceptions that land on one key merge, so no completion, skip or move disappears with the old rows.
TEST_F(SeriesFollowTest, ExceptionsThatLandOnOneKeyLoseNothing) {
    store.createItem(makeItem(1, berlinTiming(2026, 3, 1, 9), daily()));
    setClock(utcInstant(2026, 3, 3, 12));
    store.setOccurrenceDone(id(1), berlinStart(2026, 3, 3, 9), true);
    store.skipOccurrence(id(1), berlinStart(2026, 3, 3, 9, 30));  // a row of an earlier start time
    store.moveOccurrence(id(1), berlinStart(2026, 3, 4, 10), dayTiming(2026, 3, 20), 20);  // stays where it is
    setClock(utcInstant(2026, 3, 4, 12));
    store.setOccurrenceDone(id(1), berlinStart(2026, 3, 4, 9), true);

    store.setTiming(id(1), berlinTiming(2026, 3, 1, 10), std::nullopt);
    EXPECT_EQ(live(), (std::vector<std::string>{"2026-03-03T09:00:00Z: -|-|done|skipped",
                                                "2026-03-04T09:00:00Z: 2026-03-20|20|done|shown"}));
    // The merged row takes its completion time from the 9:00 row, the only one of the two that was
    // done.
    EXPECT_EQ(row<OccurrenceException>(rowOf(berlinStart(2026, 3, 4, 10)))->doneAt, utcInstant(2026, 3, 4, 12));
}

TEST_F(SeriesFollowTest, ShiftingASeriesMovesItsStartAndClearsTheChosenMove) {
    store.createItem(makeItem(1, berlinTiming(2026, 3, 1, 9), daily()));
    store.moveOccurrence(id(1), berlinStart(2026, 3, 5, 9), berlinTiming(2026, 3, 5, 12), 30);
    store.setOccurrenceDone(id(1), berlinStart(2026, 3, 5, 9), true);
    store.skipOccurrence(id(1), berlinStart(2026, 3, 6, 9));

    // The occurrence of the 5th is dropped two days later at 14:30, so the whole series moves by
    // two days and takes that time: its start goes from 1 March 9:00 to 3 March 14:30.
    const Item shifted =
        store.shiftSeries(id(1), berlinStart(2026, 3, 5, 9), berlinTiming(2026, 3, 7, 14, 30), 45, berlin());
    EXPECT_EQ(shifted.timing, berlinTiming(2026, 3, 3, 14, 30));
    EXPECT_EQ(shifted.durationMin, 45);
    EXPECT_EQ(shifted.rrule, daily());
    EXPECT_EQ(stored(), shifted);
    // The chosen occurrence loses its move to 12:00, since it now lies where it was dropped, but
    // stays done. The skip of the 6th follows to the 8th; 14:30 in Berlin is 13:30Z in winter.
    EXPECT_EQ(live(), (std::vector<std::string>{"2026-03-07T13:30:00Z: -|-|done|shown",
                                                "2026-03-08T13:30:00Z: -|-|open|skipped"}));
    // Reads the day back through the schedule, to see that the re-keyed exception is matched with
    // the occurrence the shifted series produces.
    const std::vector<Occurrence> day = store.scheduledOccurrences({2026, 3, 7}, {2026, 3, 7}, berlin());
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].timing, berlinTiming(2026, 3, 7, 14, 30));
    EXPECT_EQ(day[0].status(), ItemStatus::done);

    // Dropping an occurrence on its own place changes nothing but its move.
    store.moveOccurrence(id(1), berlinStart(2026, 3, 9, 14, 30), dayTiming(2026, 3, 20), std::nullopt);
    const size_t before = outbox().size();
    store.shiftSeries(id(1), berlinStart(2026, 3, 9, 14, 30), berlinTiming(2026, 3, 9, 14, 30), 45, berlin());
    // No item entry may appear: start and duration already have the requested values, so only the
    // exception row is written.
    EXPECT_EQ(outboxSince(before),
              (std::vector<std::string>{change("update", "occurrence", rowOf(berlinStart(2026, 3, 9, 14, 30)))}));
    EXPECT_EQ(stored(), shifted);

    // Item 9 was never created, so the call must fail with an error that names it.
    expectFeatureNotFound(
        [&] { store.shiftSeries(id(9), dayStart(2026, 3, 1), dayTiming(2026, 3, 2), std::nullopt, berlin()); },
        QStringLiteral("item"), id(9).string());
}

}  // namespace
}  // namespace tavlin
