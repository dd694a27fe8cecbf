/*
 * Checks what applying a batch of reschedules does to items, their reminders, their exceptions and
 * the days off. Each test fills a store, passes applyReschedules the new timings with an optional
 * day off and a calendar, and reads the rows back. An entry without an occurrence moves the item
 * itself; one that names an occurrence writes an exception and leaves the series as it was.
 * Several tests also compare the outbox with its size before the call, which has to be taken after
 * the setup, since the setup writes there too.
 */
#include <gtest/gtest.h>

#include "store/occurrence_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// Sets only the id, the item and the trigger; the other fields keep their defaults.
Reminder reminder(int n, int item, const ReminderTrigger& trigger) {
    Reminder r;
    r.id = id(n);
    r.itemId = id(item);
    r.trigger = trigger;
    return r;
}

class RescheduleApplyTest : public StoreFeatureTest {
protected:
    // Counts the snooze table apart from the reminder table: removing a snooze drops its row here,
    // while the reminder row stays and is marked deleted.
    int64_t snoozeRows() const {
        return store.read([](Database& db) {
            return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM snooze_reminder"))->integer().value();
        });
    }
    // Passes the same day as both ends of the range, so it depends on daysOff including them.
    bool isOff(const LocalDate& day) const { return !store.daysOff(day, day).empty(); }
};

TEST_F(RescheduleApplyTest, AWholeItemMovesWithItsAbsoluteRemindersAndLosesItsSnoozeReminders) {
    store.createItem(makeItem(1, berlinTiming(2026, 3, 10, 10)),
                     {reminder(11, 1, ReminderTrigger::at(berlinAt(2026, 3, 10, 9, 30))),
                      reminder(12, 1, ReminderTrigger::offset(-15))},
                     {});
    const Reminder snooze = store.replaceSnoozeReminder(id(1), berlinAt(2026, 3, 10, 10, 10));
    const size_t before = outbox().size();

    // The start moves from 10:00 to 14:00, so the absolute reminder goes from 9:30 to 13:30. The
    // offset of -15 is relative to the start and needs no change.
    store.applyReschedules({Reschedule{id(1), std::nullopt, berlinTiming(2026, 3, 10, 14), 90}}, LocalDate{2026, 3, 11},
                           berlin());

    const Item moved = *store.item(id(1));
    EXPECT_EQ(moved.timing, berlinTiming(2026, 3, 10, 14));
    EXPECT_EQ(moved.durationMin, 90);
    EXPECT_EQ(row<Reminder>(id(11))->trigger, ReminderTrigger::at(berlinAt(2026, 3, 10, 13, 30)));
    EXPECT_EQ(row<Reminder>(id(12))->trigger, ReminderTrigger::offset(-15));
    EXPECT_TRUE(row<Reminder>(snooze.id)->deleted);
    EXPECT_EQ(snoozeRows(), 0);
    EXPECT_TRUE(isOff({2026, 3, 11}));
    const std::vector<std::string> changes = outboxSince(before);
    // One change each for the item, the absolute reminder, the snooze and the day off. Reminder 12
    // must not add a fifth.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(changes.begin(), changes.begin() + 3),
              (std::vector<std::string>{change("update", "item", id(1)), change("update", "reminder", id(11)),
                                        change("delete", "reminder", snooze.id)}));
    EXPECT_TRUE(changes[3].starts_with("create day_off "));
}

TEST_F(RescheduleApplyTest, RemindersShiftByTheElapsedTimeOfTheStart) {
    const struct {
        const char* what;
        ItemTiming from;
        ItemTiming to;
        // The expected shift in hours; empty when either side has no timing, so there is nothing
        // to measure.
        std::optional<double> hours;
    } cases[] = {
        {"two whole days across the clock change", dayTiming(2026, 3, 28), dayTiming(2026, 3, 30), 47},
        {"a timed start four hours later", berlinTiming(2026, 3, 10, 10), berlinTiming(2026, 3, 10, 14), 4},
        {"from a whole day to a time", dayTiming(2026, 3, 10), berlinTiming(2026, 3, 9, 22), -2},
        {"to its own timing", berlinTiming(2026, 3, 10, 10), berlinTiming(2026, 3, 10, 10), 0},
        {"from no timing", ItemTiming::none(), dayTiming(2026, 3, 10), std::nullopt},
        {"to no timing", dayTiming(2026, 3, 10), ItemTiming::none(), std::nullopt},
    };
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> shift = TavlinStore::startShift(c.from, c.to, berlin());
        EXPECT_EQ(shift, c.hours ? std::optional<double>(*c.hours * 3600) : std::nullopt);

        // The reminder's time has no tie to the starts in the table, so the result shows the shift
        // alone. Items are n and reminders 100 + n, because all cases share one store.
        const Instant at = utcInstant(2026, 3, 5, 12);
        store.createItem(makeItem(n, c.from), {reminder(100 + n, n, ReminderTrigger::at(at))}, {});
        store.applyReschedules({Reschedule{id(n), std::nullopt, c.to, std::nullopt}}, std::nullopt, berlin());
        // Without a shift the reminder keeps its time, even though the item's timing changes.
        EXPECT_EQ(row<Reminder>(id(100 + n))->trigger, ReminderTrigger::at(at + shift.value_or(0)));
        EXPECT_EQ(store.item(id(n))->timing, c.to);
        ++n;
    }
}

TEST_F(RescheduleApplyTest, TheInboxFlagFollowsTheNewTiming) {
    Item inbox = makeItem(1, ItemTiming::none(), std::nullopt, ItemKind::reminder);
    store.createItem(inbox);
    ASSERT_TRUE(store.item(id(1))->inInbox);
    store.applyReschedules({Reschedule{id(1), std::nullopt, dayTiming(2026, 3, 10), 30}}, std::nullopt, berlin());
    const Item scheduled = *store.item(id(1));
    EXPECT_FALSE(scheduled.inInbox);
    EXPECT_EQ(scheduled.durationMin, std::nullopt);  // only tasks keep a duration

    store.applyReschedules({Reschedule{id(1), std::nullopt, ItemTiming::none(), std::nullopt}}, std::nullopt, berlin());
    EXPECT_TRUE(store.item(id(1))->inInbox);
}

TEST_F(RescheduleApplyTest, AnOccurrenceTakesAMovedExceptionAndLeavesTheSeriesAndRemindersAlone) {
    // The series begins on 1 March, so 5 and 7 March at 9:00 are occurrences of it.
    store.createItem(makeItem(1, berlinTiming(2026, 3, 1, 9), daily()),
                     {reminder(11, 1, ReminderTrigger::at(berlinAt(2026, 3, 1, 8)))}, {});
    const Reminder snooze = store.replaceSnoozeReminder(id(1), berlinAt(2026, 3, 5, 9, 10));
    // These three calls load one exception with a move, a duration, a done mark and a skip. The
    // reschedule must replace the move, clear the skip and keep the other two.
    store.moveOccurrence(id(1), berlinStart(2026, 3, 5, 9), berlinTiming(2026, 3, 5, 11), 40);
    store.setOccurrenceDone(id(1), berlinStart(2026, 3, 5, 9), true);
    store.skipOccurrence(id(1), berlinStart(2026, 3, 5, 9));
    // Taken after the setup, so the comparison below covers the whole item and not only its
    // timing.
    const Item series = *store.item(id(1));

    store.applyReschedules({Reschedule{id(1), berlinStart(2026, 3, 5, 9), berlinTiming(2026, 3, 6, 16), std::nullopt},
                            Reschedule{id(1), berlinStart(2026, 3, 7, 9), dayTiming(2026, 3, 8), 25}},
                           std::nullopt, berlin());
    // The id is made from the item and the original start, so the row is found under 5 March 9:00
    // wherever the occurrence has been moved.
    const OccurrenceException fifth =
        *row<OccurrenceException>(OccurrenceException::makeID(id(1), berlinStart(2026, 3, 5, 9)));
    EXPECT_EQ(fifth.moved, berlinTiming(2026, 3, 6, 16));
    EXPECT_EQ(fifth.durationMin, 40);  // no duration given: the stored one stays
    EXPECT_TRUE(fifth.done);
    EXPECT_FALSE(fifth.skipped);
    // No exception existed for this day, so the reschedule has to create one.
    const OccurrenceException seventh =
        *row<OccurrenceException>(OccurrenceException::makeID(id(1), berlinStart(2026, 3, 7, 9)));
    EXPECT_EQ(seventh.moved, dayTiming(2026, 3, 8));
    EXPECT_EQ(seventh.durationMin, 25);
    EXPECT_EQ(*store.item(id(1)), series);
    EXPECT_EQ(row<Reminder>(id(11))->trigger, ReminderTrigger::at(berlinAt(2026, 3, 1, 8)));
    EXPECT_FALSE(row<Reminder>(snooze.id)->deleted);
    EXPECT_EQ(snoozeRows(), 1);
}

TEST_F(RescheduleApplyTest, AWholeSeriesMoveReKeysItsExceptionsAndTwoMovesOfOneItemApplyInOrder) {
    store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily()),
                     {reminder(11, 1, ReminderTrigger::at(utcInstant(2026, 3, 1, 6)))}, {});
    store.skipOccurrence(id(1), dayStart(2026, 3, 3));
    // The second move starts from the result of the first: one day, then two. The skip on 3 March
    // goes to 4 and then 6 March; measuring both moves from 1 March would put it on the 7th.
    store.applyReschedules({Reschedule{id(1), std::nullopt, dayTiming(2026, 3, 2), std::nullopt},
                            Reschedule{id(1), std::nullopt, dayTiming(2026, 3, 4), std::nullopt}},
                           std::nullopt, berlin());
    EXPECT_EQ(store.item(id(1))->timing, dayTiming(2026, 3, 4));
    const std::vector<OccurrenceException> live = store.occurrenceExceptions(id(1));
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].original, dayStart(2026, 3, 6));
    EXPECT_TRUE(live[0].skipped);
    EXPECT_EQ(row<Reminder>(id(11))->trigger, ReminderTrigger::at(utcInstant(2026, 3, 4, 6)));
}

TEST_F(RescheduleApplyTest, OneMissingItemRollsTheWholeBatchBack) {
    store.createItem(makeItem(1, berlinTiming(2026, 3, 10, 10)),
                     {reminder(11, 1, ReminderTrigger::at(berlinAt(2026, 3, 10, 9)))}, {});
    store.replaceSnoozeReminder(id(1), berlinAt(2026, 3, 10, 10, 10));
    store.createItem(makeItem(2, dayTiming(2026, 3, 1), daily()));
    store.createItem(makeItem(3, dayTiming(2026, 3, 10)));
    // A deleted item must count as missing, just like id 4, which was never created.
    store.deleteItem(id(3));
    const size_t before = outbox().size();
    const std::vector<OccurrenceException> noExceptions;

    for (int missing : {3, 4}) {
        SCOPED_TRACE(missing);
        expectFeatureNotFound(
            [&] {
                // The missing item comes last, behind a move of an item and a move of an
                // occurrence, so either would show below if the batch were kept in part. The
                // second round also needs the first to have left nothing behind.
                store.applyReschedules({Reschedule{id(1), std::nullopt, berlinTiming(2026, 3, 11, 10), std::nullopt},
                                        Reschedule{id(2), dayStart(2026, 3, 10), dayTiming(2026, 3, 12), std::nullopt},
                                        Reschedule{id(missing), std::nullopt, dayTiming(2026, 3, 11), std::nullopt}},
                                       LocalDate{2026, 3, 10}, berlin());
            },
            QStringLiteral("item"), id(missing).string());
        EXPECT_EQ(store.item(id(1))->timing, berlinTiming(2026, 3, 10, 10));
        EXPECT_EQ(row<Reminder>(id(11))->trigger, ReminderTrigger::at(berlinAt(2026, 3, 10, 9)));
        EXPECT_EQ(snoozeRows(), 1);
        EXPECT_EQ(store.occurrenceExceptions(id(2)), noExceptions);
        EXPECT_FALSE(isOff({2026, 3, 10}));
        EXPECT_EQ(outbox().size(), before);
    }
}

TEST_F(RescheduleApplyTest, AnEmptyBatchWritesOnlyTheDayOff) {
    const size_t before = outbox().size();
    // With neither moves nor a day nothing reaches the outbox; the day alone adds exactly one
    // entry.
    store.applyReschedules({}, std::nullopt, berlin());
    EXPECT_EQ(outbox().size(), before);
    store.applyReschedules({}, LocalDate{2026, 3, 10}, berlin());
    EXPECT_TRUE(isOff({2026, 3, 10}));
    EXPECT_EQ(outbox().size(), before + 1);
}

}  // namespace
}  // namespace tavlin
