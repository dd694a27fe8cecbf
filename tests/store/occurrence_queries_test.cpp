/*
 * Checks the lists that join one-off items with expanded repeating series and their exceptions:
 * which entries they hold, in what order, and that a list served from kept state equals one worked
 * out afresh. The fixture tests build small or random sets of items through the store and compare
 * entry ids. The tests on a file open a store of their own, since they also write through separate
 * SQLite connections and measure how much is read or expanded again after each write. Several of
 * them run a table of steps on one database, where a step relies on the state the earlier ones
 * left.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include <sqlite3.h>

#include "db/value_queue.h"
#include "replication/change_ledger.h"
#include "scheduling/recurrence.h"
#include "store/core_queries.h"
#include "store/occurrence_fixture.h"
#include "store/occurrence_queries.h"

namespace tavlin {
namespace {

using namespace testsupport;

// Lets Occurrence itself build the id, so expectations do not spell out its format. The timing is
// left empty because the id does not depend on it: a moved entry is still found by its original
// start.
std::string occurrenceId(int n, const std::optional<OccurrenceStart>& original = std::nullopt) {
    return Occurrence(makeItem(n, ItemTiming::none()), original).id().toStdString();
}

// Keeps the list's order, and uses standard strings so that a failed comparison prints readable
// ids.
std::vector<std::string> ids(const std::vector<Occurrence>& occurrences) {
    std::vector<std::string> result;
    for (const Occurrence& occurrence : occurrences) result.push_back(occurrence.id().toStdString());
    return result;
}

class OccurrenceQueriesTest : public StoreFeatureTest {
protected:
    // Marks the row as deleted through the ledger instead of removing it, so the table keeps a
    // dead row that the queries have to pass over.
    void tombstone(const OccurrenceException& row) {
        store.write(
            [&](Database& db) { ChangeLedger::tombstoneRecord<OccurrenceException>(db, store.clock(), row.id); });
    }
};

// Day 2026-03-10: old open one-offs in, done ones out; the series' eight days with their exceptions.
TEST_F(OccurrenceQueriesTest, TodayListHoldsTheOverdueOneOffsTheDayAndTheSeriesOfEightDays) {
    // Item 1 is open and nine months overdue and still listed, as overdue entries have no lower
    // date limit here. Item 2 was done before the day and drops out; item 3, done on the day
    // itself, stays.
    store.createItem(makeItem(1, dayTiming(2025, 6, 1)));
    store.createItem(makeItem(2, dayTiming(2026, 3, 5)));
    store.setDone(id(2), true);
    store.createItem(makeItem(3, dayTiming(2026, 3, 10)));
    store.setDone(id(3), true);
    store.createItem(makeItem(4, berlinTiming(2026, 3, 10, 9)));
    store.createItem(makeItem(5, dayTiming(2026, 3, 10)));
    store.deleteItem(id(5));
    // The eight days of the series are 3 to 10 March. The skipped 4th and the 6th, moved to the
    // 20th, drop out, while the 1st comes in by its move to the 9th: 8 - 2 + 1 leaves seven
    // entries. The done 5th stays, unlike a done one-off of an earlier day.
    store.createItem(makeItem(6, dayTiming(2026, 2, 20), daily()));
    store.skipOccurrence(id(6), dayStart(2026, 3, 4));
    store.setOccurrenceDone(id(6), dayStart(2026, 3, 5), true);
    store.moveOccurrence(id(6), dayStart(2026, 3, 1), dayTiming(2026, 3, 9), std::nullopt);
    store.moveOccurrence(id(6), dayStart(2026, 3, 6), dayTiming(2026, 3, 20), std::nullopt);
    store.createItem(makeItem(7, berlinTiming(2026, 3, 10, 8), QStringLiteral("not a rule")));
    store.createItem(makeItem(8, dayTiming(2026, 3, 1), daily()));
    store.deleteItem(id(8));

    const std::vector<Occurrence> today = store.todayOccurrences({2026, 3, 10}, berlin());
    // Within 10 March the all-day entries stand at the start of the day, so item 3 and the series
    // come before item 7 at 08:00 and item 4 at 09:00.
    EXPECT_EQ(ids(today), (std::vector<std::string>{
                              occurrenceId(1),
                              occurrenceId(6, dayStart(2026, 3, 3)),
                              occurrenceId(6, dayStart(2026, 3, 5)),
                              occurrenceId(6, dayStart(2026, 3, 7)),
                              occurrenceId(6, dayStart(2026, 3, 8)),
                              occurrenceId(6, dayStart(2026, 3, 1)),  // moved onto the 9th
                              occurrenceId(6, dayStart(2026, 3, 9)),
                              occurrenceId(3),
                              occurrenceId(6, dayStart(2026, 3, 10)),
                              occurrenceId(7),  // an unreadable rule: listed once, at its own time
                              occurrenceId(4),
                          }));
    const auto done = std::find_if(today.begin(), today.end(),
                                   [](const Occurrence& o) { return o.original == dayStart(2026, 3, 5); });
    // Stops here if the entry is absent, since the next check dereferences the iterator.
    ASSERT_NE(done, today.end());
    EXPECT_EQ(done->status(), ItemStatus::done);
    // Index 5 is the original start of 1 March, which carries the date it was moved to.
    EXPECT_EQ(today[5].timing, dayTiming(2026, 3, 9));
    // The query run inside a plain read gives the same list as the store's own method.
    EXPECT_EQ(store.read([](Database& db) { return OccurrenceQueries::today(db, {2026, 3, 10}, berlin()); }), today);
}

TEST_F(OccurrenceQueriesTest, ScheduledListKeepsDoneOneOffsAndIgnoresDeletedExceptions) {
    store.createItem(makeItem(1, dayTiming(2026, 3, 9)));
    // Done on the first day of the range: unlike the overdue part of the today list, the scheduled
    // list keeps it.
    store.setDone(id(1), true);
    store.createItem(makeItem(2, berlinTiming(2026, 3, 11, 23, 30)));  // the last half hour of the range
    store.createItem(makeItem(3, berlinTiming(2026, 3, 12, 0, 0)));    // the first instant after it
    store.createItem(makeItem(4, dayTiming(2026, 3, 8)));
    store.createItem(makeItem(5, berlinTiming(2026, 3, 9, 7), daily()));
    // The skip is written and then soft-deleted, so the occurrence of the 10th has to show again
    // at its usual 07:00.
    tombstone(store.skipOccurrence(id(5), berlinStart(2026, 3, 10, 7)));

    EXPECT_EQ(ids(store.scheduledOccurrences({2026, 3, 9}, {2026, 3, 11}, berlin())),
              (std::vector<std::string>{occurrenceId(1), occurrenceId(5, berlinStart(2026, 3, 9, 7)),
                                        occurrenceId(5, berlinStart(2026, 3, 10, 7)),
                                        occurrenceId(5, berlinStart(2026, 3, 11, 7)), occurrenceId(2)}));
}

TEST_F(OccurrenceQueriesTest, ListOrderIsStartThenSortThenIdWithUntimedLastAndMovesAtTheirNewTime) {
    auto occurrence = [](int n, const ItemTiming& timing, int64_t sort, std::optional<OccurrenceStart> original = {}) {
        Item item = makeItem(n, timing);
        item.sort = sort;
        return Occurrence(item, original);
    };
    // Item 4 on the 9th leads in spite of sort 9, as the start outranks sort. Items 12, 10 and 11
    // share the first instant of the 10th, all-day item 10 included: sort 2 goes before 5, and
    // between the two fives the id decides. Item 2 counts at its new 12:00, behind item 3 at
    // 10:00, although it began at 08:00. Untimed item 1 comes last in spite of sort -100.
    const std::vector<Occurrence> given = {
        occurrence(1, ItemTiming::none(), -100),
        occurrence(2, berlinTiming(2026, 3, 10, 12), 0, berlinStart(2026, 3, 10, 8)),  // moved from 08:00
        occurrence(3, berlinTiming(2026, 3, 10, 10), 0),
        occurrence(11, berlinTiming(2026, 3, 10, 0), 5),
        occurrence(10, dayTiming(2026, 3, 10), 5),
        occurrence(12, berlinTiming(2026, 3, 10, 0), 2),
        occurrence(4, dayTiming(2026, 3, 9), 9),
    };
    EXPECT_EQ(
        ids(OccurrenceQueries::sorted(given, berlin())),
        (std::vector<std::string>{occurrenceId(4), occurrenceId(12), occurrenceId(10), occurrenceId(11),
                                  occurrenceId(3), occurrenceId(2, berlinStart(2026, 3, 10, 8)), occurrenceId(1)}));
}

// An exception counts wherever its original start lies: moved into the range from months before it,
// and, of two live rows for one original start, the first by id (here a skip that keeps the other
// row's move out of the list).
TEST_F(OccurrenceQueriesTest, ExceptionsFromFarOutsideTheRangeStillApply) {
    store.createItem(makeItem(1, dayTiming(2025, 6, 1), daily()));
    // The original start is nine months before the range, so a lookup of exceptions limited to
    // starts near the range would miss this move.
    store.moveOccurrence(id(1), dayStart(2025, 6, 2), dayTiming(2026, 3, 10), std::nullopt);
    store.createItem(makeItem(2, berlinTiming(2025, 6, 1, 8), daily()));
    store.moveOccurrence(id(2), berlinStart(2025, 6, 3, 8), berlinTiming(2026, 3, 11, 9), std::nullopt);
    store.createItem(makeItem(3, dayTiming(2025, 6, 1), daily()));
    const OccurrenceException moved =
        store.moveOccurrence(id(3), dayStart(2025, 6, 4), dayTiming(2026, 3, 10), std::nullopt);
    // Edits through the store derive the row id from item and start and so meet in one row; a
    // second row for the same start has to be inserted by SQL.
    store.write([&](Database& db) {
        // A second row for the same original start whose id sorts first: a skip.
        db.execute(QStringLiteral("INSERT INTO occurrence (id, item_id, original_start, skipped, updated_at) "
                                  "VALUES ('00000000-0000-4000-8000-000000000001', ?, '2025-06-04', 1, "
                                  "'2026-01-01 00:00:00.000')"),
                   {id(3).string()});
    });
    // The case depends on this order: if the derived id came first, the move would win and not the
    // skip.
    ASSERT_LT(QStringLiteral("00000000-0000-4000-8000-000000000001"), moved.id.string());

    // The occurrences whose original start lies in 2025.
    auto fromFar = [](const std::vector<Occurrence>& list) {
        // Keys begin with the year, as in 2025-06-02, so a text comparison with 2026 picks the
        // starts before that year. The regular March occurrences of the three series are left out
        // this way.
        std::vector<std::string> result;
        for (const Occurrence& o : list)
            if (o.original && o.original->key() < QStringLiteral("2026")) result.push_back(o.id().toStdString());
        return result;
    };
    EXPECT_EQ(
        fromFar(store.scheduledOccurrences({2026, 3, 10}, {2026, 3, 11}, berlin())),
        (std::vector<std::string>{occurrenceId(1, dayStart(2025, 6, 2)), occurrenceId(2, berlinStart(2025, 6, 3, 8))}));
    // Without the skip, the move shows.
    store.write([](Database& db) {
        db.execute(QStringLiteral("DELETE FROM occurrence WHERE id = '00000000-0000-4000-8000-000000000001'"));
    });
    // Items 1 and 3 both land on the 10th with equal sort and come by id; item 2 follows at 09:00
    // on the 11th.
    EXPECT_EQ(fromFar(store.scheduledOccurrences({2026, 3, 10}, {2026, 3, 11}, berlin())),
              (std::vector<std::string>{occurrenceId(1, dayStart(2025, 6, 2)), occurrenceId(3, dayStart(2025, 6, 4)),
                                        occurrenceId(2, berlinStart(2025, 6, 3, 8))}));
}

// A file store's readers keep the series they read between reads: every write shows in the next list.
TEST(OccurrenceQueriesOnFile, EveryWriteShowsInTheNextList) {
    // Declared before the store, so the store is destroyed first and the folder is removed after
    // it.
    QTemporaryDir folder;
    TavlinStore store(folder.filePath(QStringLiteral("store.sqlite")), [] { return utcInstant(2026, 3, 1); });
    const auto titlesOf = [](const std::vector<Occurrence>& list) {
        std::vector<std::string> result;
        for (const Occurrence& o : list) result.push_back(o.item().title.toStdString());
        return result;
    };
    // Covers two days, so a series that repeats daily gives its title twice.
    auto titles = [&] { return titlesOf(store.scheduledOccurrences({2026, 3, 10}, {2026, 3, 11}, berlin())); };
    store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily()));
    EXPECT_EQ(titles(), (std::vector<std::string>{"item 1", "item 1"}));
    // Held through the writes below to check that a list does not change once it has been handed
    // out.
    const std::vector<Occurrence> before = store.scheduledOccurrences({2026, 3, 10}, {2026, 3, 11}, berlin());
    EXPECT_EQ(titlesOf(before), (std::vector<std::string>{"item 1", "item 1"}));  // from what the reader kept

    Item renamed = makeItem(1, dayTiming(2026, 3, 1), daily());
    renamed.title = QStringLiteral("renamed");
    store.updateItem(renamed);
    EXPECT_EQ(titles(), (std::vector<std::string>{"renamed", "renamed"}));
    // A list read earlier keeps the items it was read with after the reader has let them go.
    EXPECT_EQ(titlesOf(before), (std::vector<std::string>{"item 1", "item 1"}));
    // Starts on the 11th, the second day of the range, so it adds a single entry.
    store.createItem(makeItem(2, dayTiming(2026, 3, 11), daily()));
    EXPECT_EQ(titles(), (std::vector<std::string>{"renamed", "renamed", "item 2"}));
    store.skipOccurrence(id(1), dayStart(2026, 3, 10));
    EXPECT_EQ(titles(), (std::vector<std::string>{"renamed", "item 2"}));
    store.deleteItem(id(2));
    EXPECT_EQ(titles(), (std::vector<std::string>{"renamed"}));
    // Reads from several threads at once, each on a reader of its own.
    std::vector<std::thread> threads;
    // The threads only add up matches, and the check itself waits until all have been joined.
    std::atomic<int> right = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) right += titles() == std::vector<std::string>{"renamed"};
        });
    for (auto& thread : threads) thread.join();
    // Four threads with twenty reads each: one wrong list would leave the sum below 80.
    EXPECT_EQ(right.load(), 80);
}

// A reader keeps its decoded series while no item with a rule is written: a commit of entries without one
// leaves the list sharing the series it had. Every write of another connection (as of another process)
// to an item with a rule before or after shows in the next list.
TEST(OccurrenceQueriesOnFile, SeriesAreReadAgainOnlyAfterAWriteToAnItemWithARule) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("store.sqlite"));
    TavlinStore store(path, [] { return utcInstant(2026, 3, 1); });
    store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily()));
    store.createItem(makeItem(2, dayTiming(2026, 3, 10)));
    auto list = [&] { return store.scheduledOccurrences({2026, 3, 10}, {2026, 3, 10}, berlin()); };
    // Returns the address of the stored item as its identity: two lists that share one decoded
    // series give the same pointer, while a series read again sits in another object.
    auto seriesOf = [](const std::vector<Occurrence>& occurrences) -> const Item* {
        for (const Occurrence& o : occurrences)
            if (o.isRecurring()) return &o.stored();
        return nullptr;
    };
    // Sorted by title, so the expected titles below are in alphabetical order and not in list
    // order.
    auto titles = [&] {
        std::vector<std::string> result;
        for (const Occurrence& o : list()) result.push_back(o.item().title.toStdString());
        std::sort(result.begin(), result.end());
        return result;
    };
    // Stays alive until the pointers are compared, so the address of its series cannot be taken by
    // a newly read one.
    const std::vector<Occurrence> first = list();
    ASSERT_NE(seriesOf(first), nullptr);
    // Both writes touch the item table without touching a row that has a rule: a new item outside
    // the range, and a one-off inside it set to done.
    store.createItem(makeItem(3, dayTiming(2026, 3, 9)));
    store.setDone(id(2), true);
    const std::vector<Occurrence> second = list();
    // The series and item 2, which stays in the list although it is done.
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(seriesOf(second), seriesOf(first));  // the same decoded series, not read again

    // A bare SQLite connection goes past the store's methods, so the store has to learn of these
    // writes from the database file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Waits up to five seconds for a lock held by the store instead of failing at once.
    sqlite3_busy_timeout(other, 5000);
    const auto ref = [](int n) { return QStringLiteral("'%1'").arg(id(n).string()); };
    struct Case {
        const char* what;
        QString sql;
        std::vector<std::string> titles;
    };
    // The cases run on one database and build on each other. Item 3 lies on the 9th and first
    // shows on the 10th when it repeats daily; item 1 drops out when its rule goes, because its
    // own date is 1 March.
    const std::vector<Case> cases{
        {"a series added",
         QStringLiteral("INSERT INTO item (id, kind, title, date, rrule, created_at, updated_at) VALUES (%1, 'task', "
                        "'added', '2026-03-05', 'FREQ=DAILY', '2026-03-01 00:00:00.000', '2026-03-01 00:00:00.000')")
             .arg(ref(4)),
         {"added", "item 1", "item 2"}},
        {"a one-off made repeating",
         QStringLiteral("UPDATE item SET rrule = 'FREQ=DAILY' WHERE id = %1").arg(ref(3)),
         {"added", "item 1", "item 2", "item 3"}},
        {"a series renamed",
         QStringLiteral("UPDATE item SET title = 'renamed' WHERE id = %1").arg(ref(1)),
         {"added", "item 2", "item 3", "renamed"}},
        {"a series no longer repeating",
         QStringLiteral("UPDATE item SET rrule = NULL WHERE id = %1").arg(ref(1)),
         {"added", "item 2", "item 3"}},
        {"a series deleted",
         QStringLiteral("UPDATE item SET deleted = 1 WHERE id = %1").arg(ref(4)),
         {"item 2", "item 3"}},
        {"a series row removed", QStringLiteral("DELETE FROM item WHERE id = %1").arg(ref(3)), {"item 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sqlite3_exec(other, c.sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
        EXPECT_EQ(titles(), c.titles);
    }
    sqlite3_close(other);
}

// A reader keeps the expanded series of its last lists and brings the list of the same days up to date
// by expanding again only the series an edit wrote (the series row or one of its exceptions). Through a
// sequence of the edits a person makes, each list (read twice, on two ranges in turn: one with the
// spring clock change, one with the autumn one) is the list of expanding every series with every live
// exception, merged with the one-off items and put in list order, and the lists after each edit expand
// only the series it changed (each once per range), all of them only at the first read and after more
// changes than the series journal keeps.
TEST(OccurrenceQueriesOnFile, ListsAfterEachWriteAreTheExpansionOfEverySeries) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("store.sqlite"));
    TavlinStore store(path, [] { return utcInstant(2026, 3, 1); });
    // Enough plain series for the expansion to be shared between workers.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(raw, 5000);
        // One transaction around all the inserts, so the 600 rows are committed once.
        QString sql = QStringLiteral("BEGIN;");
        // Numbers 1000 to 1599 stay clear of the items created below. Odd ones begin in March and
        // even ones in September, so the even ones are missing from the spring range. Multiples of
        // three repeat weekly, the others daily: 1000 is a daily series from 2026-09-10 with sort
        // 1.
        for (int n = 1000; n < 1600; ++n)
            sql += QStringLiteral(
                       "INSERT INTO item (id, kind, title, date, rrule, sort, created_at, updated_at) VALUES "
                       "('%1', 'task', 'plain %2', '2026-0%3-1%4', '%5', %6, '2026-03-01 00:00:00.000', "
                       "'2026-03-01 00:00:00.000');")
                       .arg(id(n).string())
                       .arg(n)
                       .arg(n % 2 ? 3 : 9)
                       .arg(n % 10)
                       .arg(n % 3 ? QStringLiteral("FREQ=DAILY") : QStringLiteral("FREQ=WEEKLY"))
                       .arg(n % 3);
        sql += QStringLiteral("COMMIT;");
        ASSERT_EQ(sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    const auto series = [&](int n, const ItemTiming& timing, const QString& rule, int64_t sort = 0) {
        Item item = makeItem(n, timing, rule);
        item.sort = sort;
        store.createItem(item);
    };
    // At 02:30, a time the spring change skips and the autumn change repeats.
    series(1, berlinTiming(2026, 3, 20, 2, 30), daily());
    series(2, berlinTiming(2026, 10, 20, 2, 30), daily(), 1);
    series(3, dayTiming(2026, 3, 16), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,SU"));
    series(4, dayTiming(2026, 3, 20), QStringLiteral("FREQ=DAILY;UNTIL=20260326"));  // ends inside the range
    series(5, berlinTiming(2026, 10, 22, 9), QStringLiteral("FREQ=DAILY;COUNT=5"));  // ends inside the range
    series(6, berlinTiming(2026, 1, 5, 0), QStringLiteral("FREQ=DAILY;INTERVAL=2"), 1);
    series(7, dayTiming(2026, 3, 1), QStringLiteral("FREQ=UNREADABLE"));
    // One-off items are numbered from 100, above the series 1 to 7 and far below the plain series
    // from 1000.
    int next = 100;
    const auto oneOff = [&](const ItemTiming& timing, int64_t sort = 0) {
        Item item = makeItem(next++, timing);
        item.sort = sort;
        store.createItem(item);
    };
    oneOff(dayTiming(2026, 3, 29));
    oneOff(berlinTiming(2026, 3, 29, 3, 30), 1);  // the instant series 1 lands on that day
    oneOff(berlinTiming(2026, 10, 25, 2, 30));
    oneOff(dayTiming(2026, 10, 25), 1);

    const std::pair<LocalDate, LocalDate> ranges[] = {{{2026, 3, 22}, {2026, 4, 4}}, {{2026, 10, 19}, {2026, 11, 1}}};
    // Works out the list without any kept state: it reads the series and exceptions from the
    // database, expands them all, adds the one-off items and sorts the whole. The list of the
    // store has to equal it after each step.
    const auto expected = [&](const LocalDate& from, const LocalDate& through) {
        return store.read([&](Database& db) {
            const std::vector<OccurrenceException> exceptions = RecordRows<OccurrenceException>::fetchAll(db);
            std::vector<Occurrence> list =
                Recurrence::expand(OccurrenceQueries::recurringItems(db), exceptions, from, through, berlin());
            const auto bounds = Queries::DayBounds::of(from, through, berlin());
            // Items with a rule already came in through the expansion; without this test, one
            // returned here too would be listed twice.
            for (const Item& item : Queries::scheduledOneOffs(db, from, through, bounds))
                if (!item.rrule) list.emplace_back(item);
            return OccurrenceQueries::sorted(std::move(list), berlin());
        });
    };
    // Writes to the item table, but in 2031, so neither range gains an entry and no series needs
    // expanding.
    const auto unrelatedWrite = [&] { oneOff(dayTiming(2031, 1, 1)); };
    // Runs the SQL on a connection opened for this step alone and checks how many rows it changed.
    // SQLite counts the last INSERT, UPDATE or DELETE by itself, without the rows its triggers
    // write, so for two statements the number belongs to the second.
    const auto otherConnection = [&](const char* sql, int changes) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        EXPECT_EQ(sqlite3_changes(other), changes);
        sqlite3_close(other);
    };
    // Cannot be a real count. It stands for the number of live series, which is looked up after
    // the step has been written.
    constexpr int64_t kEvery = -1;
    struct Step {
        const char* what;
        std::function<void()> write;
        int64_t expanded;  // series expanded again for each range, or every live series
    };
    // The order matters, as later steps use what earlier ones left. The update by another
    // connection finds the two rows set to done before, one each of series 3 and 2, hence 2.
    // Deleting series 6 costs no expansion, its entries just go. The 606 rows after that are the
    // 600 plain series and the six left of the seven made by hand.
    const std::vector<Step> steps{
        {"nothing written", [] {}, kEvery},
        {"an item without a rule far from the ranges", unrelatedWrite, 0},
        {"an occurrence skipped", [&] { store.skipOccurrence(id(1), berlinStart(2026, 3, 24, 2, 30)); }, 1},
        {"occurrences done",
         [&] {
             // Two edits on two different series, so each range expands two series again.
             store.setOccurrenceDone(id(3), dayStart(2026, 3, 29), true);
             store.setOccurrenceDone(id(2), berlinStart(2026, 10, 25, 2, 30), true);
         },
         2},
        {"an occurrence moved within a range",
         [&] { store.moveOccurrence(id(2), berlinStart(2026, 10, 21, 2, 30), berlinTiming(2026, 10, 25, 2, 30), 45); },
         1},
        {"an occurrence moved from far away into a range",
         [&] { store.moveOccurrence(id(6), berlinStart(2026, 1, 5, 0), dayTiming(2026, 3, 30), std::nullopt); }, 1},
        {"an occurrence moved out of a range",
         [&] { store.moveOccurrence(id(4), dayStart(2026, 3, 23), dayTiming(2026, 5, 1), std::nullopt); }, 1},
        {"an item without a rule far from the ranges, after the exceptions", unrelatedWrite, 0},
        {"a series renamed",
         [&] {
             Item item = *store.item(id(5));
             item.title = QStringLiteral("renamed");
             store.updateItem(item);
         },
         1},
        {"a series moved with all its repeats",
         [&] {
             store.shiftSeries(id(1), berlinStart(2026, 3, 25, 2, 30), berlinTiming(2026, 3, 25, 7, 15), std::nullopt,
                               berlin());
         },
         1},
        {"an exception deleted",
         [&] {
             const auto rows = store.occurrenceExceptions(id(1));
             // Series 1 has had one occurrence edited, the skip of 24 March, and shifting the
             // series has added no further row. The assertion also guards the front() below.
             ASSERT_EQ(rows.size(), 1u);
             store.write([&](Database& db) {
                 ChangeLedger::tombstoneRecord<OccurrenceException>(db, store.clock(), rows.front().id);
             });
         },
         1},
        {"an item without a rule inside a range", [&] { oneOff(dayTiming(2026, 3, 25), 2); }, 0},
        {"an exception written by another connection",
         [&] { otherConnection("UPDATE occurrence SET skipped = 1 WHERE done = 1", 2); }, 2},
        {"a series' rule changed",
         [&] {
             // Starts from the stored item, so that the update changes the rule and leaves the
             // other fields as they are.
             Item item = *store.item(id(3));
             item.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=TU");
             store.updateItem(item);
         },
         1},
        {"a series deleted", [&] { store.deleteItem(id(6)); }, 0},
        {"every series written",
         [&] { otherConnection("UPDATE item SET sort = sort WHERE rrule IS NOT NULL AND deleted = 0", 606); }, kEvery},
        {"a series renamed, then more changes to another one than the journal keeps",
         [&] {
             // The rename of series 5 is followed by 5000 journal rows that all name series 1000.
             // Going by the rows still kept would expand series 1000 and leave series 5 with its
             // old title, so a reader that finds the gap has to expand everything.
             const QString sql =
                 QStringLiteral(
                     "UPDATE item SET title = 'far' WHERE id = '%1'; WITH RECURSIVE n(i) AS (SELECT 1 "
                     "UNION ALL SELECT i + 1 FROM n WHERE i < 5000) INSERT INTO series_journal (item_id) "
                     "SELECT '%2' FROM n")
                     .arg(id(5).string(), id(1000).string());
             otherConnection(sql.toUtf8().constData(), 5000);
         },
         kEvery},
        {"an occurrence skipped after them", [&] { store.skipOccurrence(id(2), berlinStart(2026, 10, 27, 2, 30)); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        // The counter runs on through all steps, so the difference is taken. Expansions made by
        // expected() must not enter it, or the total below would not hold.
        const uint64_t expandedBefore = OccurrenceQueries::expandedSeries();
        // The second round has to be served from kept state: it adds nothing to the counter, yet
        // its lists are compared in full again.
        for (int round = 0; round < 2; ++round)
            for (const auto& [from, through] : ranges) {
                SCOPED_TRACE(from.toString().toStdString());
                const auto list = store.scheduledOccurrences(from, through, berlin());
                const auto plain = expected(from, through);
                // Rules out a comparison of nearly empty lists. In spring alone, 200 plain daily
                // series over fourteen days give 2800 entries.
                ASSERT_GT(list.size(), 1000u);
                // Comparing the ids first gives a readable difference; the next check covers all
                // the other fields as well.
                EXPECT_EQ(ids(list), ids(plain));
                EXPECT_TRUE(list == plain);
            }
        // Looked up after the write, so a series deleted by this step no longer counts.
        const int64_t live =
            store.read([](Database& db) { return int64_t(OccurrenceQueries::recurringItems(db).size()); });
        // The factor two stands for the two ranges. After the step with two done occurrences, for
        // example, 2 * 2 = 4 expansions are expected over all four reads.
        EXPECT_EQ(int64_t(OccurrenceQueries::expandedSeries() - expandedBefore),
                  2 * (step.expanded == kEvery ? live : step.expanded));
    }
}

// An observation of the day's list keeps the one-off items it read: after each write, by this store or by
// another connection, the kept list (and the kept list of the day's scheduled entries) is the list read afresh, and
// only the items written since are read again (the others are the very items of the list before), unless the journal
// names many items or no longer reaches back, or the day changed.
TEST(OccurrenceQueriesOnFile, AKeptDayListIsTheListReadAfreshAfterEveryWrite) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("store.sqlite"));
    TavlinStore store(path, [] { return utcInstant(2026, 3, 1); });
    // Overdue (1-119), the day's (200-209), later ones (300-309) and a series (400).
    for (int n = 1; n < 120; ++n)
        store.createItem(makeItem(n, n % 2 ? dayTiming(2026, 2, 1 + n % 28) : berlinTiming(2026, 3, 9, n % 24)));
    // The hours run from 05:00 for item 200 to 14:00 for item 209.
    for (int n = 200; n < 210; ++n) store.createItem(makeItem(n, berlinTiming(2026, 3, 10, n - 195)));
    for (int n = 300; n < 310; ++n) store.createItem(makeItem(n, dayTiming(2026, 4, n - 299)));
    store.createItem(makeItem(400, dayTiming(2026, 3, 1), daily()));
    const auto otherConnection = [&](const QString& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        EXPECT_EQ(sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
        sqlite3_close(other);
    };
    // Reads the item first, so changes from earlier steps, such as a new timing, survive the
    // update.
    const auto rename = [&](int n, const char* title) {
        Item item = *store.item(id(n));
        item.title = QString::fromUtf8(title);
        store.updateItem(item);
    };
    const auto move = [&](int n, const ItemTiming& timing) {
        Item item = *store.item(id(n));
        item.timing = timing;
        store.updateItem(item);
    };
    // Cannot be a count; it asks that every one-off item in the list be a newly read object.
    constexpr int kWhole = -1;
    struct Step {
        const char* what;
        std::function<void()> write;
        int read;  // one-off items read again: those written, or every one (kWhole)
        LocalDate day = {2026, 3, 10};
    };
    // The numbers count newly read items that are in the list afterwards. An entry that leaves it,
    // by being done while overdue, moved to a later day or deleted, therefore gives 0, and one
    // that enters it or changes within it gives 1.
    const std::vector<Step> steps{
        {"the first read", [] {}, kWhole},
        {"nothing written", [] {}, 0},
        {"an overdue entry renamed", [&] { rename(3, "renamed"); }, 1},
        {"an overdue entry done", [&] { store.setDone(id(5), true); }, 0},
        {"an entry of the day done: it stays", [&] { store.setDone(id(201), true); }, 1},
        {"an entry of the day moved to a later day", [&] { move(202, dayTiming(2026, 3, 20)); }, 0},
        {"a later entry moved into the overdue", [&] { move(300, dayTiming(2026, 3, 2)); }, 1},
        {"a later entry moved into the day", [&] { move(301, berlinTiming(2026, 3, 10, 23, 30)); }, 1},
        {"a timed overdue entry renamed", [&] { rename(4, "timed"); }, 1},
        {"a later entry moved to a time before the day", [&] { move(302, berlinTiming(2026, 3, 9, 12)); }, 1},
        {"a new entry of the day", [&] { store.createItem(makeItem(210, dayTiming(2026, 3, 10))); }, 1},
        {"a new entry of a later day", [&] { store.createItem(makeItem(310, dayTiming(2026, 3, 11))); }, 0},
        {"an overdue entry deleted", [&] { store.deleteItem(id(7)); }, 0},
        {"an overdue entry given a rule",
         [&] {
             // With a rule the item turns into a series, which the count below passes over, so the
             // step expects 0.
             Item item = *store.item(id(9));
             item.rrule = daily();
             store.updateItem(item);
         },
         0},
        {"the series' rule taken away",
         [&] {
             // Without its rule, item 400 is a single open entry dated 1 March. It joins the
             // overdue one-offs as one newly read item.
             Item item = *store.item(id(400));
             item.rrule.reset();
             store.updateItem(item);
         },
         1},
        {"an entry renamed by another connection",
         [&] {
             otherConnection(
                 QStringLiteral("UPDATE item SET title = 'elsewhere' WHERE id = '%1'").arg(id(11).string()));
         },
         1},
        {"an entry removed by another connection",
         [&] { otherConnection(QStringLiteral("DELETE FROM item WHERE id = '%1'").arg(id(13).string())); }, 0},
        {"every entry written", [&] { otherConnection(QStringLiteral("UPDATE item SET sort = sort + 1")); }, kWhole},
        {"an entry renamed, then more rows than the journal keeps",
         [&] {
             // The rename is pushed far back by 5000 journal rows for number 999, which no item
             // here has. A list brought up to date from the remaining rows would still show the
             // old title, so all one-offs are expected to be read again.
             rename(15, "before the gap");
             otherConnection(
                 QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                                "INSERT INTO one_off_journal (item_id) SELECT '%1' FROM n")
                     .arg(id(999).string()));
         },
         kWhole},
        {"an entry renamed after them", [&] { rename(17, "after the gap"); }, 1},
        {"the next day", [] {}, kWhole, {2026, 3, 11}},
        {"an entry renamed on the next day", [&] { rename(19, "next day"); }, 1, {2026, 3, 11}},
    };
    // Lives through the whole loop and is handed to each read, which lets a step reuse the items
    // of the step before.
    const auto kept = OccurrenceQueries::keepOneOffs();
    // The day's scheduled list kept the same way (the day's own items alone) is the one read afresh too.
    const auto keptDay = OccurrenceQueries::keepDayOneOffs();
    std::vector<Occurrence> before;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        const std::vector<Occurrence> list =
            store.read([&](Database& db) { return OccurrenceQueries::today(db, step.day, berlin(), kept.get()); });
        // The same day read without the kept state, as the list to compare with.
        const std::vector<Occurrence> afresh = store.todayOccurrences(step.day, berlin());
        ASSERT_GT(afresh.size(), 100u);
        EXPECT_EQ(ids(list), ids(afresh));
        EXPECT_TRUE(list == afresh);
        const std::vector<Occurrence> dayList =
            store.read([&](Database& db) { return OccurrenceQueries::scheduledOn(db, step.day, berlin(), *keptDay); });
        const std::vector<Occurrence> dayAfresh = store.scheduledOccurrences(step.day, step.day, berlin());
        ASSERT_GE(dayAfresh.size(), 2u);  // the series and at least one one-off entry
        EXPECT_EQ(ids(dayList), ids(dayAfresh));
        EXPECT_TRUE(dayList == dayAfresh);
        // An item counts as read again when no entry of the previous list refers to the same
        // object. In the first step that list is empty, so each one-off counts.
        int oneOffs = 0, read = 0;
        for (const Occurrence& occurrence : list) {
            // Series are kept by other means than the one-offs and would distort the count.
            if (occurrence.stored().rrule) continue;
            ++oneOffs;
            read += std::none_of(before.begin(), before.end(),
                                 [&](const Occurrence& o) { return &o.stored() == &occurrence.stored(); });
        }
        EXPECT_EQ(read, step.read == kWhole ? oneOffs : step.read);
        // Taken over after the count. Holding the list also keeps its items alive, so a newly read
        // item cannot appear at an old address and pass for a kept one.
        before = list;
    }
}

// Lists of many entries over days with a clock change, with shared starts and sort values, come in
// exactly the order the list order gives them.
TEST_F(OccurrenceQueriesTest, LongListsComeInListOrder) {
    // A fixed seed gives the same items on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 1; n <= 120; ++n) {
        const int day = 20 + int(random() % 15);  // 2026-03-20 to 2026-04-03, across the change on the 29th
        const bool allDay = random() % 2 == 0;
        // Days above 31 run on into April: 31 stays 31 March, 32 becomes 1 April and 34 becomes 3
        // April. The timed items fall on 00:00, 04:00 or 08:00, so many share a start with each
        // other or, at midnight, with the all-day items.
        Item item = makeItem(n, allDay ? dayTiming(2026, 3 + day / 32, 1 + (day - 1) % 31)
                                       : berlinTiming(2026, 3 + day / 32, 1 + (day - 1) % 31, random() % 3 * 4));
        // Three values for 120 items make ties on sort common, so the id often has to decide.
        item.sort = random() % 3;
        if (n % 4 == 0) item.rrule = n % 8 == 0 ? daily() : QStringLiteral("FREQ=WEEKLY");
        store.createItem(item);
        if (n % 12 == 0) store.setDone(id(n), true);
    }
    // A range with the clock change inside it, the day of the change alone, and a range that holds
    // all the generated dates.
    for (const auto& [from, through] : {std::pair<LocalDate, LocalDate>{{2026, 3, 22}, {2026, 4, 2}},
                                        {{2026, 3, 29}, {2026, 3, 29}},
                                        {{2026, 3, 1}, {2026, 5, 1}}}) {
        const auto list = store.scheduledOccurrences(from, through, berlin());
        ASSERT_FALSE(list.empty());
        // Sorting the finished list once more must move nothing, however its parts were put
        // together.
        EXPECT_EQ(ids(OccurrenceQueries::sorted(list, berlin())), ids(list)) << from.toString().toStdString();
    }
    const auto today = store.todayOccurrences({2026, 3, 30}, berlin());
    EXPECT_EQ(ids(OccurrenceQueries::sorted(today, berlin())), ids(today));
}

// A store with enough series for a list to share its expansion between workers gives the list of
// expanding every series with every exception.
TEST_F(OccurrenceQueriesTest, ManySeriesGiveTheListOfTheirExpansion) {
    std::vector<Item> series;
    for (int n = 1; n <= 1100; ++n) {
        // February 2026 has 28 days, so 1 + n % 28 is a valid date for each n. Odd numbers are
        // all-day, even ones start at hour n % 24.
        Item item = n % 2 ? makeItem(n, dayTiming(2026, 2, 1 + n % 28))
                          : makeItem(n, berlinTiming(2026, 2, 1 + n % 28, n % 24));
        item.rrule = n % 3 ? daily() : QStringLiteral("FREQ=WEEKLY");
        item.sort = n % 5;
        // Keeps the item as the store returns it, since the lists are compared with all their
        // fields.
        series.push_back(store.createItem(item));
    }
    store.createItem(makeItem(5000, dayTiming(2026, 3, 10)));
    // The starts given must be ones the rules yield. Series 2 repeats daily at 02:00, series 3
    // weekly from 4 February and so reaches 11 March, and series 5 daily from 6 February.
    store.skipOccurrence(id(2), berlinStart(2026, 3, 10, 2));
    store.setOccurrenceDone(id(3), dayStart(2026, 3, 11), true);
    store.moveOccurrence(id(5), dayStart(2026, 3, 9), dayTiming(2026, 3, 11), std::nullopt);

    const std::vector<OccurrenceException> exceptions =
        store.read([](Database& db) { return RecordRows<OccurrenceException>::fetchAll(db); });
    // Computed from the items at hand, with the one-off added and the whole sorted afterwards, so
    // it does not depend on how the store divides the work.
    std::vector<Occurrence> expected = Recurrence::expand(series, exceptions, {2026, 3, 9}, {2026, 3, 12}, berlin());
    expected.emplace_back(*store.item(id(5000)));
    expected = OccurrenceQueries::sorted(expected, berlin());
    const auto list = store.scheduledOccurrences({2026, 3, 9}, {2026, 3, 12}, berlin());
    // The 734 daily series give 2936 entries over the four days, so the list passes 3000 only when
    // the weekly ones are in it too.
    EXPECT_GT(list.size(), 3000u);
    EXPECT_TRUE(list == expected);
}

// The series are expanded while the exceptions are read: an exception row that cannot be read fails
// the list (the workers waiting for the exceptions are let go), and the list reads again once the
// row is mended.
TEST_F(OccurrenceQueriesTest, AnUnreadableExceptionFailsTheListAndTheNextReadWorks) {
    for (int n = 1; n <= 1100; ++n) store.createItem(makeItem(n, dayTiming(2026, 2, 1 + n % 28), daily()));
    store.write([&](Database& db) {
        // The word in updated_at is not an instant, so decoding the row fails. It goes in by SQL,
        // because an edit through the store would write a stamp from the clock.
        db.execute(QStringLiteral("INSERT INTO occurrence (id, item_id, original_start, skipped, updated_at) "
                                  "VALUES ('00000000-0000-4000-8000-000000000001', ?, '2026-03-10', 1, 'never')"),
                   {id(7).string()});
    });
    // Repeated, so that a failed read which left a worker waiting or some state half filled would
    // show in a later attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_ANY_THROW(store.scheduledOccurrences({2026, 3, 9}, {2026, 3, 12}, berlin()));
        EXPECT_ANY_THROW(store.todayOccurrences({2026, 3, 10}, berlin()));
    }
    store.write([](Database& db) {
        // Needs no condition, as the table holds the one row inserted above.
        db.execute(QStringLiteral("UPDATE occurrence SET updated_at = '2026-01-01 00:00:00.000'"));
    });
    const auto list = store.scheduledOccurrences({2026, 3, 9}, {2026, 3, 12}, berlin());
    // 4 * 1100 - 1 = 4399 entries.
    EXPECT_EQ(list.size(), 4u * 1100u - 1u);  // every series daily over four days, one day of one skipped
    // Series 7 keeps three of its four days: the mended row skips 10 March, even though its id is
    // not the derived one.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const Occurrence& o) { return o.stored().id == id(7); }), 3);
}

TEST_F(OccurrenceQueriesTest, ExceptionReadsReturnLiveRowsByIdAndNothingForNoItems) {
    store.createItem(makeItem(1, dayTiming(2026, 3, 1), daily()));
    store.createItem(makeItem(2, dayTiming(2026, 3, 1), daily()));
    const OccurrenceException a = store.skipOccurrence(id(1), dayStart(2026, 3, 2));
    const OccurrenceException b = store.skipOccurrence(id(1), dayStart(2026, 3, 3));
    // A third exception of item 1, soft-deleted at once, which must not appear in the reads below.
    tombstone(store.skipOccurrence(id(1), dayStart(2026, 3, 4)));
    const OccurrenceException c = store.skipOccurrence(id(2), dayStart(2026, 3, 2));

    std::vector<OccurrenceException> expected = {a, b};
    // Row ids are derived from item and start, so their order need not follow the order of
    // creation.
    std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    EXPECT_EQ(store.occurrenceExceptions(id(1)), expected);
    EXPECT_TRUE(store.occurrenceExceptions(id(3)).empty());
    // An empty set of items means no exceptions, not all of them.
    EXPECT_TRUE(store.read([](Database& db) { return OccurrenceQueries::exceptions(db, {}); }).empty());
    expected.push_back(c);
    std::sort(expected.begin(), expected.end(), [](const auto& x, const auto& y) { return x.id < y.id; });
    // The items are passed as 2, 1, yet the rows have to come by their own id across both items.
    EXPECT_EQ(store.read([](Database& db) { return OccurrenceQueries::exceptions(db, {id(2), id(1)}); }), expected);
}

TEST_F(OccurrenceQueriesTest, ObservedListsArriveOnlyWhenTheyDiffer) {
    store.createItem(makeItem(1, dayTiming(2026, 3, 10)));
    store.createItem(makeItem(2, berlinTiming(2026, 3, 1, 9), daily()));
    // The queues are declared before the observations that deliver into them, so they are
    // destroyed after them.
    ValueQueue<std::vector<Occurrence>> scheduled;
    ValueQueue<std::vector<Occurrence>> today;
    const Observation a = store.observeScheduledOccurrences({2026, 3, 9}, {2026, 3, 11}, berlin(), immediateExecutor(),
                                                            scheduled.onValue(), scheduled.onError());
    const Observation b =
        store.observeTodayOccurrences({2026, 3, 10}, berlin(), immediateExecutor(), today.onValue(), today.onError());
    // Each observation first delivers the current list. Taking it out here means that the next
    // value in the loop has to come from a write.
    ASSERT_EQ(scheduled.next(), store.scheduledOccurrences({2026, 3, 9}, {2026, 3, 11}, berlin()));
    ASSERT_EQ(today.next(), store.todayOccurrences({2026, 3, 10}, berlin()));

    // Each change touches 10 March, a day both lists cover, so each observation has to deliver a
    // new list.
    const std::vector<std::function<void()>> relevant = {
        [&] { store.setDone(id(1), true); },
        [&] { store.moveOccurrence(id(2), berlinStart(2026, 3, 10, 9), berlinTiming(2026, 3, 10, 18), std::nullopt); },
        [&] { store.setTiming(id(1), berlinTiming(2026, 3, 10, 6), std::nullopt); },
    };
    int step = 0;
    for (const auto& change : relevant) {
        SCOPED_TRACE(step);
        // Writes to the tables the lists read that leave both lists as they were.
        store.createItem(makeItem(100 + step, dayTiming(2026, 4, 20)));
        // Had this write or the one before it been delivered, the queue would first give a list
        // without the change below, and the comparison would fail. From the second round on the
        // row is already skipped, so this call changes nothing.
        store.skipOccurrence(id(2), berlinStart(2026, 4, 20, 9));
        change();
        EXPECT_EQ(scheduled.next(), store.scheduledOccurrences({2026, 3, 9}, {2026, 3, 11}, berlin()));
        EXPECT_EQ(today.next(), store.todayOccurrences({2026, 3, 10}, berlin()));
        ++step;
    }
}

}  // namespace
}  // namespace tavlin
