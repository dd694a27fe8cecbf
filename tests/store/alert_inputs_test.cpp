/*
 * Checks the inputs for alerts that the store reads for a given day and calendar: live reminders
 * with their items, exceptions, days off and settings. alertInputChanges gives either a whole
 * read, marked complete, or what came after a given journal position, and AlertQueries::apply
 * brings a kept snapshot forward with it. The position returned has to be passed to the following
 * call. A fresh whole read is the yardstick for the snapshots kept current by changes, the
 * follower's included.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "db/value_queue.h"
#include "records/day_off.h"
#include "records/occurrence_exception.h"
#include "records/setting.h"
#include "records/tavlin_list.h"
#include "store/alert_inputs.h"
#include "store/alert_inputs_follower.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

const LocalDate kToday{2026, 3, 10};

Item item(int n, bool repeats = false, bool deleted = false) {
    Item i;
    i.id = id(n);
    i.kind = ItemKind::reminder;
    i.title = QStringLiteral("item %1").arg(n);
    i.status = n % 2 ? ItemStatus::open : ItemStatus::done;  // status plays no part
    if (repeats) i.rrule = QStringLiteral("FREQ=DAILY");
    i.createdAt = utcInstant(2026, 1, 1);
    i.deleted = deleted;
    return i;
}

Reminder reminder(int n, int itemN, bool deleted = false) {
    Reminder r;
    r.id = id(n);
    r.itemId = id(itemN);
    r.trigger = ReminderTrigger::offset(-n);
    r.deleted = deleted;
    return r;
}

// No id is passed: a test below builds the same exception a second time and compares it with the
// row read back, which works only if the id follows from the arguments.
OccurrenceException exception(int itemN, const LocalDate& original, bool deleted = false) {
    return OccurrenceException(id(itemN), OccurrenceStart::date(original), ItemTiming::none(), std::nullopt, false,
                               std::nullopt, true, utcInstant(2026, 1, 1), deleted);
}

DayOff dayOff(int n, const LocalDate& date, bool deleted = false) {
    return DayOff{id(n), date, utcInstant(2026, 1, 1), deleted};
}

// Everything the inputs hold of one item.
std::tuple<std::vector<Item>, std::vector<Reminder>, std::vector<OccurrenceException>> rowsOf(const AlertInputs& inputs,
                                                                                              const EntityID& itemId) {
    // The rows keep the order they have in the inputs, so comparing two results also compares
    // order. An item absent from the inputs gives three empty vectors.
    std::tuple<std::vector<Item>, std::vector<Reminder>, std::vector<OccurrenceException>> rows;
    for (const Item& i : inputs.items)
        if (i.id == itemId) std::get<0>(rows).push_back(i);
    for (const Reminder& r : inputs.reminders)
        if (r.itemId == itemId) std::get<1>(rows).push_back(r);
    for (const OccurrenceException& e : inputs.exceptions)
        if (e.itemId == itemId) std::get<2>(rows).push_back(e);
    return rows;
}

class AlertInputsTest : public StoreFeatureTest {
protected:
    // Rows written as they are, without the ledger: these tests are about what the query reads.
    template <StoreRecord... R>
    void put(const R&... records) {
        // One write covers the whole pack. The comma fold inserts from left to right and picks
        // RecordRows by each argument's type, so one call can mix items, reminders and exceptions.
        store.write([&](Database& database) { (RecordRows<R>::insert(database, records), ...); });
    }
};

// Only items 1 and 5 pass, because both the reminder and its item must be live. Reminder 41 points
// to an item that was never inserted and must not bring an empty item along.
TEST_F(AlertInputsTest, TheSnapshotHoldsLiveRemindersWithTheirLiveItems) {
    put(item(1), reminder(12, 1), reminder(11, 1),  // one item, two reminders
        item(2), reminder(21, 2, true),             // only a deleted reminder
        item(3, false, true), reminder(31, 3),      // a deleted item with a live reminder
        reminder(41, 4),                            // no item row at all
        item(5), reminder(51, 5));
    const AlertInputs inputs = store.alertInputs(kToday, berlin());

    ASSERT_EQ(inputs.items.size(), 2u);
    EXPECT_EQ(inputs.items[0].id, id(1));
    EXPECT_EQ(inputs.items[1].id, id(5));
    std::vector<EntityID> reminderIds;
    for (const Reminder& r : inputs.reminders) reminderIds.push_back(r.id);
    // Reminder 12 was inserted before 11, so this order comes from the read and not from
    // insertion.
    EXPECT_EQ(reminderIds, (std::vector<EntityID>{id(11), id(12), id(51)}));
}

// The snapshot is kept as long as the application runs: its texts, read whole or as changes, keep no room beyond
// their characters.
TEST_F(AlertInputsTest, TheSnapshotsTextsKeepNoRoomBeyondTheirCharacters) {
    Item titled = item(1, true);
    titled.title = QStringLiteral("Позвонить маме насчёт дачи");
    titled.body = QStringLiteral("Спросить про рассаду");
    put(titled, reminder(11, 1));
    // ASSERT_EQ needs a function returning void and leaves only this lambda, which is enough to
    // keep items[0] from being read on an empty vector.
    const auto tight = [](const std::vector<Item>& items) {
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].title.capacity(), items[0].title.size());
        EXPECT_EQ(items[0].body.capacity(), items[0].body.size());
        EXPECT_EQ(items[0].rrule->capacity(), items[0].rrule->size());
    };
    AlertInputChanges whole = store.alertInputChanges(std::nullopt, kToday, berlin());
    ASSERT_TRUE(whole.complete);
    tight(whole.inputs.items);
    tight(store.alertInputs(kToday, berlin()).items);

    // The edit comes after whole was read, so whole's position lies behind the journal and the
    // next read takes the path of changes; complete being false proves that this path was the one
    // measured.
    Item renamed = *store.item(id(1));
    renamed.title = QStringLiteral("Позвонить маме насчёт рассады");
    store.updateItem(renamed);
    AlertInputChanges changes = store.alertInputChanges(whole.position, kToday, berlin());
    ASSERT_FALSE(changes.complete);
    tight(changes.inputs.items);
}

TEST_F(AlertInputsTest, ExceptionsComeOnlyForLiveRepeatingItemsWithReminders) {
    put(item(1, true), reminder(11, 1), exception(1, {2026, 3, 12}), exception(1, {2026, 3, 11}),
        exception(1, {2026, 3, 13}, true),                             // deleted exception
        item(2, false), reminder(21, 2), exception(2, {2026, 3, 12}),  // no rule: never read
        item(3, true), exception(3, {2026, 3, 12}));                   // repeats, but no reminder
    const AlertInputs inputs = store.alertInputs(kToday, berlin());

    // The read is expected in id order, which need not be date order, so the expected rows are
    // sorted instead of being written out in sequence.
    const std::vector<OccurrenceException> expected = [] {
        std::vector<OccurrenceException> live{exception(1, {2026, 3, 12}), exception(1, {2026, 3, 11})};
        std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return live;
    }();
    EXPECT_EQ(inputs.exceptions, expected);
}

// With today at 10 March the lower bound is the 9th: the 8th falls out, the 9th stays, and 2031 is
// still in. The deleted day on the 20th is missing although its date qualifies.
TEST_F(AlertInputsTest, DaysOffStartTheDayBeforeTodayAndHaveNoUpperBound) {
    put(dayOff(1, {2026, 3, 8}), dayOff(2, {2026, 3, 9}), dayOff(3, {2026, 3, 10}), dayOff(4, {2031, 12, 31}),
        dayOff(5, {2026, 3, 20}, true));
    const AlertInputs inputs = store.alertInputs(kToday, berlin());
    EXPECT_EQ(inputs.daysOff, (QSet<LocalDate>{{2026, 3, 9}, {2026, 3, 10}, {2031, 12, 31}}));
    EXPECT_TRUE(inputs.items.empty());
    EXPECT_TRUE(inputs.reminders.empty());
    EXPECT_TRUE(inputs.exceptions.empty());

    // "Yesterday" is counted in the calendar passed, across a month end too (2026-02-28 here).
    EXPECT_EQ(store.alertInputs({2026, 3, 1}, moscow()).daysOff,
              (QSet<LocalDate>{{2026, 3, 8}, {2026, 3, 9}, {2026, 3, 10}, {2031, 12, 31}}));
    EXPECT_EQ(store.alertInputs({2026, 3, 11}, moscow()).daysOff, (QSet<LocalDate>{{2026, 3, 10}, {2031, 12, 31}}));
}

// A live key whose value is JSON null stays in the map as a null entry. The deleted key is left
// out even though it has a value.
TEST_F(AlertInputsTest, SettingsHoldEveryLiveKeyNullIncluded) {
    put(Setting{QStringLiteral("snooze_default_min"), JSONValue(10), utcInstant(2026, 1, 1), false},
        Setting{QStringLiteral("inbox_review"), JSONValue(), utcInstant(2026, 1, 1), false},
        Setting{QStringLiteral("all_day_time"), JSONValue("09:00"), utcInstant(2026, 1, 1), true});
    EXPECT_EQ(store.alertInputs(kToday, berlin()).settings,
              (SettingsMap{{QStringLiteral("snooze_default_min"), JSONValue(10)},
                           {QStringLiteral("inbox_review"), JSONValue()}}));
}

TEST_F(AlertInputsTest, TheJournalPositionMovesOncePerRelevantChangeOnly) {
    store.createItem(item(1), {reminder(11, 1)}, {});
    store.createItem(item(2), {}, {});
    ValueQueue<int64_t> queue;
    const Observation observation =
        store.observeAlertInputChanges(immediateExecutor(), queue.onValue(), queue.onError());
    std::optional<int64_t> position = queue.next();
    ASSERT_TRUE(position);

    // Each step: writes that change nothing the snapshot could hold, then one that does; only the latter shows.
    const std::vector<std::function<void()>> relevant = {
        [&] {
            // The reminder's deletion has to be the last step: the moved trigger and the new
            // timing concern item 1, whose edits count only while it has a live reminder.
            Reminder moved = reminder(11, 1);
            moved.trigger = ReminderTrigger::offset(-30);
            store.updateReminder(moved);
        },
        [&] {
            store.setTiming(id(1), ItemTiming::allDay({2026, 3, 12}), std::nullopt);
        },
        [&] { store.setSetting(QStringLiteral("snooze_default_min"), JSONValue(5)); },
        [&] { store.setDayOff(kToday, true); },
        [&] { store.deleteReminder(id(11)); },
    };
    int step = 0;
    for (const auto& change : relevant) {
        SCOPED_TRACE(step);
        store.createList(TavlinList{id(100 + step), QStringLiteral("list"), {}, {}, 0, {}, false});
        Item untouched = *store.item(id(2));  // an item without reminders
        untouched.title = QStringLiteral("renamed %1").arg(step);
        store.updateItem(untouched);
        change();
        // Were one of the irrelevant writes delivered, next() would return its position here and
        // the value of the relevant change would be left over for the final pending() check.
        const std::optional<int64_t> next = queue.next();
        ASSERT_TRUE(next);
        EXPECT_GT(*next, *position);
        position = next;
        ++step;
    }
    EXPECT_EQ(queue.pending(), 0u);
}

// Edits of every kind, a few at a time, with a fixed seed: the snapshot brought up to date with the changes after
// its position is, after each batch, the snapshot a whole read gives, and it was read from the changed items alone.
TEST_F(AlertInputsTest, ChangesBringASnapshotUpToTheWholeRead) {
    std::mt19937 random(7);
    // Gives 0 to below - 1 and needs below to be at least 1, hence the care to keep items from
    // running empty.
    const auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    AlertInputChanges first = store.alertInputChanges(std::nullopt, kToday, berlin());
    EXPECT_TRUE(first.complete);
    int64_t position = first.position;
    AlertInputs snapshot;
    AlertQueries::apply(snapshot, std::move(first));

    // made numbers the items and, further down, added reminders too. At most 361 edits run (120
    // batches of up to 3, plus the first), each raising it by one at most, so reminder numbers
    // such as 3002 for item 3 stay below the range that starts at 900000.
    int made = 0;
    std::vector<int> items;  // the live ones
    const auto anyItem = [&] { return items[size_t(pick(int(items.size())))]; };
    const auto create = [&] {  // an entry with reminders, one without, a series
        ++made;
        Item created = item(made, pick(3) == 0);
        created.status = ItemStatus::open;
        created.timing = ItemTiming::allDay(kToday.plus(pick(20)));
        std::vector<Reminder> reminders;
        for (int r = pick(3); r > 0; --r) reminders.push_back(reminder(1000 * made + r, made));
        store.createItem(created, reminders, {});
        items.push_back(made);
    };
    // Edits are drawn by index, and create has to stay first, since edits[0] is called below to
    // make the first item. The day-off edit ranges from 8 to 17 March, so it also hits the 8th,
    // which lies outside the snapshot.
    const std::vector<std::function<void()>> edits = {
        create,
        [&] {
            Item renamed = *store.item(id(anyItem()));
            renamed.title += QStringLiteral("!");
            store.updateItem(renamed);
        },
        [&] { store.setTiming(id(anyItem()), ItemTiming::allDay(kToday.plus(pick(30))), std::nullopt); },
        [&] {
            // The number is read through gone before the erase invalidates it, and a list run
            // empty is refilled at once, because anyItem would otherwise call pick(0).
            const auto gone = items.begin() + pick(int(items.size()));
            store.deleteItem(id(*gone));
            items.erase(gone);
            if (items.empty()) create();
        },
        [&] {  // a reminder added to an entry, or one removed
            const int n = anyItem();
            const auto reminders = store.reminders(id(n));
            if (!reminders.empty() && pick(2) == 0)
                store.deleteReminder(reminders.front().id);
            else
                store.updateItem(*store.item(id(n)), {reminder(900000 + made++, n)});
        },
        [&] {  // an occurrence of a series skipped
            // Other items leave this edit without effect, so a batch may write nothing. The date
            // is one of three days from the start and may be drawn twice, which repeats a skip.
            const Item series = *store.item(id(anyItem()));
            if (series.rrule && series.timing.asAllDay())
                store.skipOccurrence(series.id, OccurrenceStart::date(series.timing.asAllDay()->date.plus(pick(3))));
        },
        [&] { store.setDayOff(kToday.plus(pick(10) - 2), pick(2) == 0); },
        [&] { store.setSetting(QStringLiteral("snooze_default_min"), JSONValue(pick(30))); },
    };
    // A follower reads alongside, sometimes twice between two takings of what changed: every item whose rows,
    // reminders or exceptions differ from the inputs at the last taking must be among the ones it names.
    AlertInputsFollower follower;
    follower.catchUp(store, kToday, berlin());
    EXPECT_FALSE(follower.takeChanged()) << "a whole read cannot tell what changed";
    AlertInputs taken = follower.inputs;

    edits[0]();
    for (int batch = 0; batch < 120; ++batch) {
        SCOPED_TRACE(batch);
        for (int n = 1 + pick(3); n > 0; --n) {
            edits[size_t(pick(int(edits.size())))]();
            // About one edit in three is followed by an extra read, so the changed ids have to add
            // up over several catchUp calls until takeChanged collects them.
            if (pick(3) == 0) follower.catchUp(store, kToday, berlin());
        }
        AlertInputChanges changes = store.alertInputChanges(position, kToday, berlin());
        EXPECT_FALSE(changes.complete);
        position = changes.position;
        AlertQueries::apply(snapshot, std::move(changes));
        ASSERT_EQ(snapshot, store.alertInputs(kToday, berlin()));

        follower.catchUp(store, kToday, berlin());
        ASSERT_EQ(follower.inputs, snapshot);
        const std::optional<QSet<EntityID>> changed = follower.takeChanged();
        ASSERT_TRUE(changed);
        // Ids come from both sides, so that items which appeared and those which vanished are
        // candidates too; the ones with equal rows are then struck out.
        QSet<EntityID> differing;
        for (const AlertInputs* inputs : {&taken, &follower.inputs}) {
            for (const Item& i : inputs->items) differing.insert(i.id);
            for (const Reminder& r : inputs->reminders) differing.insert(r.itemId);
            for (const OccurrenceException& e : inputs->exceptions) differing.insert(e.itemId);
        }
        for (const EntityID& itemId : QSet<EntityID>(differing))
            if (rowsOf(taken, itemId) == rowsOf(follower.inputs, itemId)) differing.remove(itemId);
        // Checked one way only: naming an item whose rows ended up the same is allowed, missing a
        // changed one is not.
        for (const EntityID& itemId : differing) EXPECT_TRUE(changed->contains(itemId)) << qPrintable(itemId.string());
        taken = follower.inputs;
    }
}

TEST_F(AlertInputsTest, APositionTheJournalNoLongerHoldsReadsTheWhole) {
    store.createItem(item(1), {reminder(11, 1)}, {});
    const int64_t position = store.alertInputChanges(std::nullopt, kToday, berlin()).position;
    // The entries go straight into the journal table, so the saved position falls out of what is
    // kept while items and reminders stay the same.
    store.write([](Database& database) {  // more changes than the journal keeps
        for (int n = 0; n < 5200; ++n)
            database.execute(QStringLiteral("INSERT INTO alert_input_change (item_id) VALUES ('')"));
    });
    const AlertInputChanges late = store.alertInputChanges(position, kToday, berlin());
    EXPECT_TRUE(late.complete);
    EXPECT_EQ(late.inputs, store.alertInputs(kToday, berlin()));

    // A position beyond the journal's end cannot be continued from either and gives a whole read,
    // whereas the current one gives a change read with no items.
    const AlertInputChanges ahead = store.alertInputChanges(late.position + 1, kToday, berlin());
    EXPECT_TRUE(ahead.complete);
    const AlertInputChanges current = store.alertInputChanges(late.position, kToday, berlin());
    EXPECT_FALSE(current.complete);
    EXPECT_TRUE(current.items.isEmpty());
}

}  // namespace
}  // namespace tavlin
