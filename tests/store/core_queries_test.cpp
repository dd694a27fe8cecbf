/*
 * Checks which rows the store's read queries return and in what order, and then how SQLite finds
 * those rows. Items are created under small numbers that become their ids, so an expected result
 * is a list of numbers in order. Days are resolved in the Berlin calendar, which decides where a
 * timed item falls. The last test traces the SQL that each read runs and puts every traced
 * statement through EXPLAIN QUERY PLAN, so a changed query or index can fail there although its
 * rows are still right.
 */
#include <gtest/gtest.h>

#include "core_store_fixture.h"
#include "records/day_note.h"
#include "records/day_off.h"
#include "store/alert_inputs.h"
#include "store/alert_statuses.h"
#include "store/core_queries.h"
#include "store/occurrence_queries.h"
#include "store/write_forms.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::CoreStoreTest;
using testsupport::utcInstant;

class CoreQueriesTest : public CoreStoreTest {
protected:
    // Keeps the order of the items, so comparing the result checks the order as well as the
    // membership.
    std::vector<EntityID> ids(const std::vector<Item>& items) const {
        std::vector<EntityID> result;
        for (const auto& item : items) result.push_back(item.id);
        return result;
    }
    void timed(int n, Instant at, std::function<void(Item&)> edit = {}) {
        createItem(n, ItemKind::task, [&](Item& i) {
            i.timing = ItemTiming::at(at, QStringLiteral("Asia/Tokyo"));  // the stored zone plays no part
            // The edit runs last and so can override the timing set above.
            if (edit) edit(i);
        });
    }
    void allDay(int n, LocalDate date, std::function<void(Item&)> edit = {}) {
        createItem(n, ItemKind::task, [&](Item& i) {
            i.timing = ItemTiming::allDay(date);
            if (edit) edit(i);
        });
    }
    static Instant berlinTime(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi = 0) {
        // Dereferenced unchecked: the wall-clock time has to be one the Berlin calendar can
        // resolve.
        return *berlin().instant(y, mo, d, h, mi, 0);
    }
};

// An edit for the create helpers: the item is written as done from the start, without a call to
// setDone.
const auto done = [](Item& i) { i.status = ItemStatus::done; };

TEST_F(CoreQueriesTest, TheDaysListPutsOverdueFirstAndTimedBeforeAllDayInEachPart) {
    const LocalDate day{2025, 3, 12};
    allDay(1, LocalDate{2025, 3, 12});            // the day, all-day
    // Done items stay in the list of their own day; only the overdue part leaves them out, as with
    // item 5.
    timed(2, berlinTime(2025, 3, 12, 18), done);  // the day, timed, done
    allDay(3, LocalDate{2025, 3, 11});            // overdue all-day
    timed(4, berlinTime(2025, 3, 10, 9));         // overdue timed
    allDay(5, LocalDate{2025, 3, 9}, done);       // done: never overdue
    createItem(6);                                // no timing
    // Midnight is the first instant of the day, so item 7 would be listed if it were live.
    timed(7, berlinTime(2025, 3, 12, 0, 0), [](Item& i) { i.deleted = true; });
    store.setDone(id(7), false);
    store.deleteItem(id(7));            // tombstone
    allDay(8, LocalDate{2025, 3, 13});  // tomorrow

    // Overdue: timed 4, then all-day 3, although both parts hold dates of their own. The day:
    // timed 2, then all-day 1.
    EXPECT_EQ(ids(store.todayItems(day, berlin())), (std::vector{id(4), id(3), id(2), id(1)}));
}

TEST_F(CoreQueriesTest, ScheduledAndOverdueOrderByDateStartSortAndId) {
    // The sort values run against the ids, and 2 and 4 share one, so that each ordering key
    // decides at least one pair.
    allDay(1, LocalDate{2025, 3, 12}, [](Item& i) { i.sort = 2; });
    allDay(2, LocalDate{2025, 3, 12}, [](Item& i) { i.sort = 1; });
    allDay(3, LocalDate{2025, 3, 11}, [](Item& i) { i.sort = 9; });
    allDay(4, LocalDate{2025, 3, 12}, [](Item& i) { i.sort = 1; });
    timed(5, berlinTime(2025, 3, 12, 9), [](Item& i) { i.sort = 5; });
    timed(6, berlinTime(2025, 3, 12, 9));
    timed(7, berlinTime(2025, 3, 11, 23));
    timed(8, berlinTime(2025, 3, 12, 9), done);
    // Timed items come first over the whole range, not day by day: 6 on the 12th precedes all-day
    // 3 on the 11th. Items 6, 8 and 5 start together, so sort puts 5 last and the id puts 6 before
    // 8. Among the all-day ones the date beats sort (3 has sort 9 but the earlier date), then 2
    // and 4 tie on sort 1 and go by id, and 1 with sort 2 ends the list.
    EXPECT_EQ(ids(store.scheduledItems(LocalDate{2025, 3, 11}, LocalDate{2025, 3, 12}, berlin())),
              (std::vector{id(7), id(6), id(8), id(5), id(3), id(2), id(4), id(1)}));
    const auto overdue = store.read([](Database& db) {
        return Queries::overdue(db, LocalDate{2025, 3, 13}, berlin());
    });
    // The same order without 8, which is done. Seen from the 13th, all the other items are past.
    EXPECT_EQ(ids(overdue), (std::vector{id(7), id(6), id(5), id(3), id(2), id(4), id(1)}));
    // A range whose end lies before its start is empty, not an error.
    EXPECT_TRUE(store.scheduledItems(LocalDate{2025, 3, 12}, LocalDate{2025, 3, 11}, berlin()).empty());
}

TEST_F(CoreQueriesTest, DayBoundsFollowTheCalendarOnShortAndLongDays) {
    struct Case {
        const char* name;
        LocalDate day;
        Instant start;
        bool included;
    };
    // Berlin moves from UTC+1 to UTC+2 on 30 March 2025, so that day runs from 23:00 UTC on the
    // 29th to 22:00 UTC on the 30th. It moves back on 26 October, a day from 22:00 UTC on the 25th
    // to 23:00 UTC on the 26th. Adding a fixed 24 hours to the start would end the October day at
    // 22:00 UTC and lose the 22:30 case.
    const Case cases[] = {
        {"before a 23-hour day", {2025, 3, 30}, utcInstant(2025, 3, 29, 22, 59, 59), false},
        {"first instant of a 23-hour day", {2025, 3, 30}, utcInstant(2025, 3, 29, 23), true},
        {"last second of a 23-hour day", {2025, 3, 30}, utcInstant(2025, 3, 30, 21, 59, 59), true},
        {"first instant after a 23-hour day", {2025, 3, 30}, utcInstant(2025, 3, 30, 22), false},
        {"first instant of a 25-hour day", {2025, 10, 26}, utcInstant(2025, 10, 25, 22), true},
        {"25th hour of a 25-hour day", {2025, 10, 26}, utcInstant(2025, 10, 26, 22, 30), true},
        {"first instant after a 25-hour day", {2025, 10, 26}, utcInstant(2025, 10, 26, 23), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timed(++n, c.start);
        // The same day as both ends: the range includes its last day.
        const auto items = store.scheduledItems(c.day, c.day, berlin());
        const bool found = std::any_of(items.begin(), items.end(), [&](const Item& i) { return i.id == id(n); });
        EXPECT_EQ(found, c.included);
        // Overdue on the day after exactly when it started before that day's first instant.
        const auto overdue = store.read([&](Database& db) { return Queries::overdue(db, c.day, berlin()); });
        const bool late = std::any_of(overdue.begin(), overdue.end(), [&](const Item& i) { return i.id == id(n); });
        // The bound is exclusive: 22:59:59 UTC on 29 March is overdue for the 30th, while 23:00 is
        // the day's own first instant and is not. No start is both overdue and scheduled for one
        // day.
        EXPECT_EQ(late, c.start < c.day.startOfDay(berlin()));
        // Each case uses a new number, since a deleted item's row stays in the table and keeps its
        // id.
        store.deleteItem(id(n));
    }
}

TEST_F(CoreQueriesTest, InboxAndOpenNotesListTheNewestFirst) {
    const Instant created = utcInstant(2025, 2, 1);
    createItem(1, ItemKind::reminder, [&](Item& i) { i.createdAt = created; });
    createItem(2, ItemKind::reminder, [&](Item& i) { i.createdAt = created; });  // same time: greater id first
    createItem(3, ItemKind::note, [&](Item& i) {
        i.createdAt = created + 60.0;
        i.inInbox = true;
    });
    // Newer than 1, 2 and 3, so it would lead the inbox if being done did not remove it.
    createItem(4, ItemKind::task, [&](Item& i) { i.createdAt = created + 120.0; });
    store.setDone(id(4), true);                                          // done: not in the inbox
    createItem(5, ItemKind::note, [&](Item& i) { i.listId = id(90); });  // a note in a list
    // A date keeps a note out of the inbox, but it is still an open note.
    createItem(6, ItemKind::note, [&](Item& i) { i.timing = ItemTiming::allDay(LocalDate{2025, 1, 1}); });
    createItem(7, ItemKind::note, done);
    // The newest of all, so a tombstone that slipped through would show up at the front.
    createItem(8, ItemKind::reminder, [&](Item& i) { i.createdAt = created + 600.0; });
    store.deleteItem(id(8));

    EXPECT_EQ(ids(store.inboxItems()), (std::vector{id(3), id(2), id(1)}));
    const auto notes = store.read([](Database& db) { return Queries::openNotes(db); });
    // Without an edit the fixture sets createdAt to 1 January plus n seconds, which makes 6 one
    // second newer than 5.
    EXPECT_EQ(ids(notes), (std::vector{id(3), id(6), id(5)}));  // 3 was made in February, 6 and 5 in January
}

TEST_F(CoreQueriesTest, ItemsOfAListAndOpenCounts) {
    // Created before item 1, so a result in insertion order would be wrong.
    createItem(3, ItemKind::task, [&](Item& i) {
        i.listId = id(90);
        i.sort = 1;
    });
    createItem(1, ItemKind::task, [&](Item& i) {
        i.listId = id(90);
        i.sort = 1;
        // Item 3 has the default time, 1 January plus three seconds. With sort equal, the time and
        // the id both put 1 before 3.
        i.createdAt = utcInstant(2025, 1, 1);
    });
    // Done items stay in their list, here in front because of sort 0, but are not counted as open.
    createItem(2, ItemKind::task, [&](Item& i) {
        i.listId = id(90);
        i.sort = 0;
        i.status = ItemStatus::done;
    });
    createItem(4, ItemKind::note, [&](Item& i) { i.listId = id(91); });
    createItem(5, ItemKind::task, [&](Item& i) {
        i.listId = id(91);
        i.status = ItemStatus::done;
    });
    createItem(6, ItemKind::task);  // no list
    createItem(7, ItemKind::task, [&](Item& i) { i.listId = id(90); });
    // Into a list and out again: the counts below must have no entry for 92, nor one for items
    // without a list.
    store.moveItem(id(7), id(92));
    store.moveItem(id(7), std::nullopt);

    EXPECT_EQ(ids(store.items(id(90))), (std::vector{id(2), id(1), id(3)}));
    const auto counts = store.read([](Database& db) { return Queries::openItemCounts(db); });
    // List 90 has 1 and 3 open, 91 only the note 4.
    EXPECT_EQ(counts, (std::map<EntityID, int64_t>{{id(90), 2}, {id(91), 1}}));
}

TEST_F(CoreQueriesTest, ListsSubtasksRemindersAndSingleReads) {
    auto list = [&](int n, int64_t sort, const char* title) {
        TavlinList l;
        l.id = id(n);
        l.sort = sort;
        l.title = QString::fromUtf8(title);
        store.createList(l);
    };
    list(1, 1, "apples");
    list(2, 1, "Zebra");  // byte order: capitals first
    list(3, 0, "zzz");
    list(4, 1, "Zebra");
    list(5, 0, "gone");
    store.deleteList(id(5));
    std::vector<EntityID> listIds;
    for (const auto& l : store.lists()) listIds.push_back(l.id);
    // Sort comes first, so 3 leads. The rest tie on sort 1 and go by title, where "Z" (0x5A) is
    // below "a" (0x61), and the two Zebras go by id.
    EXPECT_EQ(listIds, (std::vector{id(3), id(2), id(4), id(1)}));

    // 12 is created before 11 with the same sort, so the id has to decide between them. 14 shares
    // the lowest sort with 13 and is deleted below.
    for (auto [n, sort] : {std::pair{12, 1}, {11, 1}, {13, 0}, {14, 0}}) {
        Subtask s;
        s.id = id(n);
        // This test creates no item 1, so subtasks and reminders have to be written and read
        // without the row of their item.
        s.itemId = id(1);
        s.sort = sort;
        store.createSubtask(s);
    }
    store.deleteSubtask(id(14));
    std::vector<EntityID> subtaskIds;
    for (const auto& s : store.subtasks(id(1))) subtaskIds.push_back(s.id);
    EXPECT_EQ(subtaskIds, (std::vector{id(13), id(11), id(12)}));

    // Reminders have no sort value here; created out of order, they have to come back by id.
    for (int n : {22, 21, 23}) {
        Reminder r;
        r.id = id(n);
        r.itemId = id(1);
        store.createReminder(r);
    }
    store.deleteReminder(id(23));
    std::vector<EntityID> reminderIds;
    for (const auto& r : store.reminders(id(1))) reminderIds.push_back(r.id);
    EXPECT_EQ(reminderIds, (std::vector{id(21), id(22)}));

    createItem(30);
    EXPECT_TRUE(store.item(id(30)));
    store.deleteItem(id(30));
    EXPECT_FALSE(store.item(id(30)));  // the row is still there
    // The fixture's row reads the table through RecordRows and finds the tombstone that store.item
    // hides.
    EXPECT_TRUE(row<Item>(id(30)));

    store.setSetting(QStringLiteral("a"), JSONValue(true));
    EXPECT_EQ(store.setting(QStringLiteral("a"))->value, JSONValue(true));
    store.deleteSetting(QStringLiteral("a"));
    EXPECT_FALSE(store.setting(QStringLiteral("a")));
}

TEST_F(CoreQueriesTest, DayNotesAndDaysOffByDate) {
    const LocalDate day{2025, 3, 14};
    store.write([&](Database& db) {
        // Three notes for one date, written as records with ids of their own, show which of
        // several notes dayNote picks.
        for (int n : {7, 5, 6}) {
            DayNote note;
            note.id = id(n);
            note.date = day;
            note.text = QString::number(n);
            WriteForms::create(db, store.clock(), note);
        }
        // Without this, 5 would be the smallest id and the answer below.
        ChangeLedger::tombstoneRecord<DayNote>(db, store.clock(), id(5));
        // 42 and 41 share a date and are written in reverse, so the id has to order them. 43 lies
        // on the last day of the range asked for below and belongs to it; 44 is one day past it.
        for (auto [n, date] : {std::pair{42, LocalDate{2025, 3, 2}},
                               {41, LocalDate{2025, 3, 2}},
                               {40, LocalDate{2025, 3, 1}},
                               {43, LocalDate{2025, 3, 31}},
                               {44, LocalDate{2025, 4, 1}}}) {
            DayOff off;
            off.id = id(n);
            off.date = date;
            WriteForms::create(db, store.clock(), off);
        }
    });
    EXPECT_EQ(store.dayNote(day)->id, id(6));  // the smallest live id
    EXPECT_FALSE(store.dayNote(LocalDate{2025, 3, 15}));
    std::vector<EntityID> offIds;
    for (const auto& off : store.daysOff(LocalDate{2025, 3, 1}, LocalDate{2025, 3, 31})) offIds.push_back(off.id);
    EXPECT_EQ(offIds, (std::vector{id(40), id(41), id(42), id(43)}));
}

// The queries `read` runs on the connection, with their values in place.
QStringList statementsRunBy(Database& db, const std::function<void()>& read) {
    QStringList run;
    // SQLite takes a plain function pointer, so the lambda captures nothing and gets the list
    // through the context argument.
    sqlite3_trace_v2(
        db.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            // The expanded text has the bound values written in, so it can be prepared again later
            // without bindings. SQLite allocates it for the caller, who frees it once it is
            // copied.
            char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
            const QString text = QString::fromUtf8(sql);
            sqlite3_free(sql);
            // Statements only: not the pragmas that look up the columns, nor their nested parts.
            if (text.startsWith(QLatin1String("SELECT"))) static_cast<QStringList*>(context)->append(text);
            return 0;
        },
        &run);
    read();
    // The context points to the local list, so the trace has to end before this function returns.
    sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
    return run;
}

// Every read a screen runs again after each change (the day's list, the today screen's and the calendar's
// occurrences, the inbox, notes, a list, the counts, an item's parts, the day's note and days off), the
// reminder planning's read of what a change touched, and the read of the alerts that need attention after each
// planning run, finds its item, exception and status rows through index ranges:
// no pass over a whole table, and no range of the open items that is bounded by status alone (with
// `date < ? OR start_at < ?` under an order by date, SQLite used to walk every open item, future ones
// included, for the day's overdue part).
TEST_F(CoreQueriesTest, EveryReadAScreenRepeatsPerChangeFindsItsRowsThroughIndexRanges) {
    const LocalDate day{2025, 3, 12};
    allDay(1, day);
    timed(2, berlinTime(2025, 3, 10, 9));
    createItem(3, ItemKind::task, [&](Item& i) {
        i.timing = ItemTiming::allDay(LocalDate{2025, 3, 1});
        i.rrule = QStringLiteral("FREQ=DAILY");
    });
    Reminder reminder;
    reminder.id = id(21);
    reminder.itemId = id(1);
    store.createReminder(reminder);
    // The planning's statuses: one per planned reminder, a single one of them needing attention.
    std::vector<ReminderAlertStatus> statuses;
    // Forty statuses: 22 is failed, odd numbers such as 21 are armed, the other even ones such as
    // 20 are deferred. The read of problems below has to return 22 alone.
    for (int n = 20; n < 60; ++n) {
        ReminderAlertStatus status;
        status.reminderId = id(n);
        status.itemId = id(1);
        status.deviceId = QStringLiteral("desk");
        status.channel = QStringLiteral("notification");
        status.state = n == 22 ? AlertState::failed : n % 2 ? AlertState::armed : AlertState::deferred;
        status.updatedAt = berlinTime(2025, 3, 10, 9);
        statuses.push_back(status);
    }
    store.replaceAlertStatuses(statuses);
    // Taken after the setup and before the rename, so that the changes since this position touch
    // item 1 and nothing else.
    const int64_t beforeTheChange = store.read([](Database& db) { return AlertQueries::changePosition(db); });
    Item renamed = store.item(id(1)).value();
    renamed.title = QStringLiteral("Renamed");
    store.updateItem(renamed);
    // The name labels a failure. Most reads discard their result, because it is their SQL that is
    // examined.
    struct Read {
        const char* name;
        std::function<void(Database&)> run;
    };
    const Calendar calendar = berlin();
    // day.plus(41) makes a range of 42 days with both ends included, 12 March to 22 April. The
    // lambdas capture day and calendar by reference, so they may run only within this test.
    const std::vector<Read> reads{
        {"the day's items: overdue, then the day",
         [&](Database& db) {
             (void)Queries::overdue(db, day, calendar);
             (void)Queries::scheduled(db, day, day, calendar);
         }},
        {"overdue one-offs", [&](Database& db) { (void)Queries::overdueOneOffs(db, day, day.startOfDay(calendar)); }},
        {"scheduled", [&](Database& db) { (void)Queries::scheduled(db, day, day.plus(41), calendar); }},
        {"today's occurrences", [&](Database& db) { (void)OccurrenceQueries::today(db, day, calendar); }},
        {"calendar occurrences",
         [&](Database& db) { (void)OccurrenceQueries::scheduled(db, day, day.plus(41), calendar); }},
        {"inbox", [&](Database& db) { (void)Queries::inbox(db); }},
        {"open notes", [&](Database& db) { (void)Queries::openNotes(db); }},
        {"a list's items", [&](Database& db) { (void)Queries::items(db, id(9)); }},
        {"open counts", [&](Database& db) { (void)Queries::openItemCounts(db); }},
        {"subtasks", [&](Database& db) { (void)Queries::subtasks(db, id(1)); }},
        {"reminders", [&](Database& db) { (void)Queries::reminders(db, id(1)); }},
        {"day note", [&](Database& db) { (void)Queries::dayNote(db, day); }},
        {"days off", [&](Database& db) { (void)Queries::daysOff(db, day, day.plus(41)); }},
        {"the alert inputs after a change",
         [&](Database& db) {
             const AlertInputChanges changes = AlertQueries::changes(db, beforeTheChange, day, calendar);
             // A failed ASSERT leaves only this lambda; the plans of the statements traced so far
             // are still checked.
             ASSERT_FALSE(changes.complete);
             ASSERT_EQ(changes.inputs.items.size(), 1u);
         }},
        {"the alerts that need attention",
         [&](Database& db) {
             const std::vector<ReminderAlertStatus> problems = AlertQueries::problems(db);
             ASSERT_EQ(problems.size(), 1u);
             EXPECT_EQ(problems[0].reminderId, id(22));
         }},
    };
    // The word boundary keeps other tables whose names merely begin with one of these out of the
    // match, since an underscore counts as part of a word.
    const QRegularExpression walk(
        QStringLiteral("^SCAN (item|occurrence|subtask|reminder|day_note|day_off|alert_status)\\b"));
    // The parenthesis has to close right after the status or deleted term: "(status=? AND
    // deleted=?)" matches, while a search that also bounds the date, as in "(status=? AND
    // deleted=? AND date<?)", does not.
    const QRegularExpression statusOnly(
        QStringLiteral("^SEARCH item USING .*\\((status=\\? AND deleted=\\?|status=\\?)\\)$"));
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        store.read([&](Database& db) {
            // SQLite keeps the CREATE INDEX text in sqlite_master, so a partial index is known by
            // its WHERE. Automatic indexes have a null text there and drop out.
            const auto partials = db.fetchAll(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE '% WHERE %'"), {},
                [](const Row& row) { return *row.value(0).text(); });
            const QStringList all = statementsRunBy(db, [&] { read.run(db); });
            // With nothing traced, the loop below would check nothing and the test would pass for
            // no reason.
            ASSERT_FALSE(all.isEmpty());
            for (const QString& sql : std::as_const(all)) {
                QStringList plan;
                db.forEachRow(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {},
                              [&](const Row& row) { plan << *row.value(3).text(); });
                for (const QString& step : std::as_const(plan)) {
                    // A partial index holds only the rows of its condition: a pass over it is no pass over the table.
                    const bool partial = std::any_of(partials.begin(), partials.end(), [&](const QString& index) {
                        // A pass over an index ends with the index name, with no terms in
                        // parentheses after it. The word INDEX before the name also fits a
                        // covering index and stops a match on the tail of a longer name.
                        return step.endsWith(QStringLiteral(" INDEX ") + index);
                    });
                    EXPECT_FALSE(walk.match(step).hasMatch() && !partial)
                        << step.toStdString() << "\n in " << sql.toStdString();
                    EXPECT_FALSE(statusOnly.match(step).hasMatch())
                        << step.toStdString() << "\n in " << sql.toStdString();
                }
            }
        });
    }
    // The rows are those of one condition, each once, in order (the series counts as overdue here: this
    // list is of items, not occurrences).
    allDay(4, LocalDate{2025, 3, 11});
    // Overdue: 2 is timed and comes first, then 3 and 4 by date (1 and 11 March). Item 1 is the
    // day's own and comes last.
    EXPECT_EQ(ids(store.todayItems(day, calendar)), (std::vector{id(2), id(3), id(4), id(1)}));
}

}  // namespace
}  // namespace tavlin
