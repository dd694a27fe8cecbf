/*
 * Checks how alert statuses are stored, replaced, read back and observed. replaceAlertStatuses
 * takes the full new set and writes just the rows whose content differs, comparing with the table
 * or with the AlertStatusDigests passed in; given digests, it returns new ones that can go into
 * the next call. updateAlertStatuses takes changed rows and gone keys directly. A row's key is its
 * reminder and occurrence, and its write time does not count as content. The tests measure writes
 * as differences of totalChanges().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "db/database_error.h"
#include "db/value_queue.h"
#include "replication/row_coding.h"
#include "store/alert_statuses.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// Ids follow from the numbers: status(2, 1) is reminder 2 of item 1 with signal id(502). The
// default write time is 1 March, 9:00, which tests use to tell an untouched row from one written
// later.
ReminderAlertStatus status(int reminderN, int itemN, std::optional<OccurrenceStart> occurrence = std::nullopt,
                           AlertState state = AlertState::armed, Instant updatedAt = utcInstant(2026, 3, 1, 9)) {
    ReminderAlertStatus s;
    s.reminderId = id(reminderN);
    s.itemId = id(itemN);
    s.occurrence = occurrence;
    s.deviceId = QStringLiteral("mac-1");
    s.channel = QStringLiteral("notification");
    s.fireAt = utcInstant(2026, 3, 2, 8, 30);
    s.signalId = id(500 + reminderN);
    s.state = state;
    s.reason = QStringLiteral("");
    s.updatedAt = updatedAt;
    return s;
}

// Works on its own copy, so the caller's rows keep their times; the result has the same content
// under a different write time.
std::vector<ReminderAlertStatus> restamped(std::vector<ReminderAlertStatus> statuses, Instant at) {
    for (auto& s : statuses) s.updatedAt = at;
    return statuses;
}

class AlertStatusesTest : public StoreFeatureTest {
protected:
    // Every row written by this connection so far: an unchanged replacement adds none.
    qint64 totalChanges() const {
        // SQLite's total_changes() counts rows inserted, updated or deleted on the connection
        // since it was opened, so only the difference between two calls means something. A row
        // replaced by a delete and an insert adds 2.
        return store.read([](Database& database) {
            return *database.fetchValue(QStringLiteral("SELECT total_changes()"))->integer();
        });
    }
    // Declared before planned, whose initializer uses it: members are initialized in the order of
    // declaration.
    const OccurrenceStart day12 = OccurrenceStart::date({2026, 3, 12});
    // Not in key order: sorted by reminder, then occurrence, the rows would be indexes 2, 1, 0, 3.
    // Expected lists in the tests below follow that sorted order.
    const std::vector<ReminderAlertStatus> planned{status(2, 1), status(1, 1, day12), status(1, 1),
                                                   status(3, 2, std::nullopt, AlertState::dayOff)};
};

TEST_F(AlertStatusesTest, RowsReadBackInKeyOrderWithEveryField) {
    store.replaceAlertStatuses(planned);
    const std::vector<ReminderAlertStatus> expected{status(1, 1), status(1, 1, day12), status(2, 1),
                                                    status(3, 2, std::nullopt, AlertState::dayOff)};
    EXPECT_EQ(store.alertStatuses(), expected);
    // The number 2 is also the reminder of a row of item 1, so a filter on the wrong column would
    // return status(2, 1) here.
    EXPECT_EQ(store.read([&](Database& db) { return AlertQueries::statuses(db, id(2)); }),
              std::vector<ReminderAlertStatus>{expected[3]});
}

// Rows in the form the store writes are read straight from their columns, other rows through their JSON form;
// either way the rows read as their JSON forms read, and what one row's texts were never reaches the next row.
TEST_F(AlertStatusesTest, EveryStoredRowReadsAsItsJSONFormReads) {
    const QString key12 = day12.key();
    const QString instantKey = OccurrenceStart::instant(utcInstant(2026, 3, 12, 7, 30)).key();
    const QString r1 = id(1).string(), r2 = id(2).string(), r3 = id(3).string(), r4 = id(4).string();
    const QString item = id(10).string(), signal = id(500).string();
    // The row strings list values in the table's column order, as the insert names no columns:
    // reminder, occurrence key, item, device, channel, fire time, signal, state, reason, write
    // time. A change to the table's columns has to be followed in the strings.
    struct Case {
        const char* what;
        QStringList rows;  // the values of each row
        bool reads;        // the JSON forms read (otherwise the whole read fails)
        size_t count;      // the rows read
    };
    const auto row = [](const QString& reminder, const QString& rest) {
        return QStringLiteral("'%1', %2").arg(reminder, rest);
    };
    // The cases cover three outcomes. Rows are still read with a malformed signal id, with
    // instants in other notations or with a device given as a number. A row whose occurrence is no
    // key is dropped alone, so two rows give a count of 1. An unknown state fails the whole read
    // instead of dropping its row.
    const Case cases[] = {
        {"as the store writes them, the texts changing from row to row",
         {row(r1, QStringLiteral("'', '%1', 'mac-1', 'notification', '2026-03-02 08:30:00.000', '%2', 'armed', '', "
                                 "'2026-03-01 09:00:00.000'")
                      .arg(item, signal)),
          row(r2, QStringLiteral("'%1', '%2', 'mac-1', 'alarm', NULL, NULL, 'fired', 'late', '2026-03-01 09:00:00.250'")
                      .arg(key12, item)),
          row(r3, QStringLiteral("'%1', '%2', 'мак-2', 'notification', '2026-03-02 08:30:00.000', 'not-a-uuid', "
                                 "'deferred', '', '2026-03-01 09:00:00.000'")
                      .arg(instantKey, item)),
          row(r4, QStringLiteral("'', '%1', 'mac-1', 'notification', NULL, '%2', 'failed', 'late', "
                                 "'2026-03-01 09:00:00.000'")
                      .arg(item, signal))},
         true,
         4},
        {"instants in other texts",
         {row(r1, QStringLiteral("'', '%1', 'mac-1', 'notification', '2026-03-02 08:30', NULL, 'armed', '', "
                                 "'2026-03-01T09:00:00Z'")
                      .arg(item))},
         true,
         1},
        {"an occurrence that is no key",
         {row(r1, QStringLiteral("'someday', '%1', 'mac-1', 'notification', NULL, NULL, 'armed', '', "
                                 "'2026-03-01 09:00:00.000'")
                      .arg(item)),
          row(r2, QStringLiteral("'', '%1', 'mac-1', 'notification', NULL, NULL, 'armed', '', "
                                 "'2026-03-01 09:00:00.000'")
                      .arg(item))},
         true,
         1},
        {"a status of no known kind",
         {row(r1, QStringLiteral("'', '%1', 'mac-1', 'notification', NULL, NULL, 'loud', '', "
                                 "'2026-03-01 09:00:00.000'")
                      .arg(item))},
         false,
         0},
        {"a device stored as a number",
         {row(r1, QStringLiteral("'', '%1', 7, 'notification', NULL, NULL, 'armed', '', '2026-03-01 09:00:00.000'")
                      .arg(item))},
         true,
         1},
    };
    const auto throughJSON = [](Database& database) {
        const auto columns = RowCoding::columns(database, QStringLiteral("alert_status"));
        std::vector<ReminderAlertStatus> statuses;
        database.forEachRow(QStringLiteral("SELECT * FROM alert_status ORDER BY reminder_id, occurrence_start"), {},
                            [&](const Row& row) {
                                // A row that gives no record is skipped, while an exception passes
                                // through and ends the read; that is the difference between a
                                // lower count and a failed case.
                                if (auto status = ReminderAlertStatus::fromStoredRow(RowCoding::read(row, columns)))
                                    statuses.push_back(std::move(*status));
                            });
        return statuses;
    };
    // Turns any exception into an empty optional, so two failing reads compare equal whatever they
    // threw.
    const auto attempt = [](const std::function<std::vector<ReminderAlertStatus>()>& read)
        -> std::optional<std::vector<ReminderAlertStatus>> {
        try {
            return read();
        } catch (...) {
            return std::nullopt;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.write([&](Database& database) {
            database.execute(QStringLiteral("DELETE FROM alert_status"));
            for (const QString& values : c.rows)
                database.execute(QStringLiteral("INSERT INTO alert_status VALUES (%1)").arg(values));
        });
        const auto expected = attempt([&] { return store.read(throughJSON); });
        // Pins the outcome of the JSON path first. Without this and the count, two readers that
        // both failed or both dropped rows would agree and pass.
        ASSERT_EQ(expected.has_value(), c.reads);
        if (expected) {
            EXPECT_EQ(expected->size(), c.count);
        }
        EXPECT_EQ(attempt([&] { return store.alertStatuses(); }), expected);
    }
}

TEST_F(AlertStatusesTest, AbsentOccurrenceSignalAndFireTimeAreStoredAsEmptyAndNull) {
    ReminderAlertStatus bare = status(1, 1);
    bare.signalId.reset();
    bare.fireAt.reset();
    store.replaceAlertStatuses({bare});
    const auto stored = store.read([](Database& database) {
        // Reads the raw columns, since the record form would show an absent value either way and
        // hide how it is stored.
        return database.fetchOne(
            QStringLiteral("SELECT occurrence_start, signal_id IS NULL, fire_at IS NULL FROM alert_status"), {},
            [](const Row& row) {
                return std::tuple{*row.value(0).text(), *row.value(1).integer(), *row.value(2).integer()};
            });
    });
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, std::tuple(QString(), qint64(1), qint64(1)));
    EXPECT_EQ(store.alertStatuses(), std::vector<ReminderAlertStatus>{bare});
}

TEST_F(AlertStatusesTest, TheSameContentIsNotWrittenAgain) {
    store.replaceAlertStatuses(planned);
    const qint64 written = totalChanges();

    // Three things differ from the stored set without being content: the write time, the order and
    // a row given twice. An exact repeat is tolerated; two rows with one key but different content
    // are not, as a later test shows.
    std::vector<ReminderAlertStatus> reordered = restamped(planned, utcInstant(2026, 3, 1, 11));
    std::reverse(reordered.begin(), reordered.end());
    reordered.push_back(reordered.front());  // repeats play no part either
    store.replaceAlertStatuses(reordered);

    EXPECT_EQ(totalChanges(), written);
    for (const ReminderAlertStatus& s : store.alertStatuses()) EXPECT_EQ(s.updatedAt, utcInstant(2026, 3, 1, 9));
}

// A changed row, a new one and a gone one are written; the unchanged rows keep theirs and their write time. Given
// the stored rows, the replacement reads nothing and writes the same, whether the new rows come in key order (as
// planning makes them) or not.
TEST_F(AlertStatusesTest, OnlyTheRowsThatDifferAreWritten) {
    std::vector<ReminderAlertStatus> next = restamped(planned, utcInstant(2026, 3, 1, 12));
    next[0].state = AlertState::fired;  // status(2, 1)
    next.pop_back();                    // status(3, 2) goes
    next.push_back(status(4, 2));       // and (4, 2) comes
    // The two rows of reminder 1 keep 9:00 because planned supplies them, although next carries
    // them at 12:00. The fired row comes with 12:00, and status(4, 2), added after the restamping,
    // with the default 9:00.
    const std::vector<ReminderAlertStatus> expected{planned[2], planned[1], next[0], next[3]};
    std::vector<ReminderAlertStatus> nextInKeyOrder{next[2], next[1], next[0], next[3]};
    enum class Given { nothing, storedRows, storedRowsAndNewInKeyOrder };
    for (const Given given : {Given::nothing, Given::storedRows, Given::storedRowsAndNewInKeyOrder}) {
        SCOPED_TRACE(int(given));
        // Emptying first has the rows of planned written afresh, so the three turns start from the
        // same table and the same write times.
        store.replaceAlertStatuses({});
        store.replaceAlertStatuses(planned);
        const qint64 before = totalChanges();
        // Built from the rows as read back, so the digests describe the table at this moment. The
        // replacement relies on them instead of reading, so no write may come in between.
        const AlertStatusDigests stored = AlertStatusDigests::of(store.alertStatuses());
        if (given == Given::storedRows)
            store.replaceAlertStatuses(stored, next);
        else if (given == Given::storedRowsAndNewInKeyOrder)
            store.replaceAlertStatuses(stored, nextInKeyOrder);
        else
            store.replaceAlertStatuses(next);
        EXPECT_EQ(totalChanges() - before, 4)
            << "a delete and an insert for the changed row, one of each for the others";
        EXPECT_EQ(store.alertStatuses(), expected);
    }
}

// Changes given as such touch only their rows: a changed row is written again, a gone key deleted, a new row
// added, every other row left with its write time; no change opens no write.
TEST_F(AlertStatusesTest, GivenChangesTouchOnlyTheirRows) {
    store.replaceAlertStatuses(planned);
    const qint64 before = totalChanges();
    store.updateAlertStatuses({}, {});
    EXPECT_EQ(totalChanges(), before);
    ReminderAlertStatus changed = status(2, 1, std::nullopt, AlertState::failed, utcInstant(2026, 3, 1, 12));
    const ReminderAlertStatus added = status(4, 2, std::nullopt, AlertState::armed, utcInstant(2026, 3, 1, 12));
    // Gone keys are pairs of reminder and occurrence, and both parts must match: deleting reminder
    // 1 on 12 March leaves the row of reminder 1 without an occurrence in place, still at 9:00.
    store.updateAlertStatuses({changed, added}, {{id(1), day12}, {id(3), std::nullopt}});
    EXPECT_EQ(store.alertStatuses(), (std::vector<ReminderAlertStatus>{status(1, 1), changed, added}));
}

TEST_F(AlertStatusesTest, GivenRowsEqualToTheNewOnesOpenNoWrite) {
    store.replaceAlertStatuses(planned);
    const std::vector<ReminderAlertStatus> stored = store.alertStatuses();
    ValueQueue<std::vector<ReminderAlertStatus>> ofItem1;
    const Observation observation =
        store.observeAlertStatuses(id(1), immediateExecutor(), ofItem1.onValue(), ofItem1.onError());
    // Takes the delivery that starts the observation, so that anything pending afterwards would
    // come from the replacement.
    ASSERT_TRUE(ofItem1.next());
    store.replaceAlertStatuses(AlertStatusDigests::of(stored), restamped(stored, utcInstant(2026, 3, 1, 13)));
    EXPECT_EQ(ofItem1.pending(), 0u);
    EXPECT_EQ(store.alertStatuses(), stored);
}

// Given what the table holds as keys and hashes, a row that differs from its stored one in any field but the write
// time is written, in whichever order the new rows come; the others keep theirs.
TEST_F(AlertStatusesTest, ARowDifferingInAnyFieldFromWhatTheDigestsDescribeIsWritten) {
    // The fields that status() sets outside the key all have an edit here, except the write time,
    // and clearing an optional field is tried apart from changing it. A field added to the record
    // needs an entry too, or a digest that overlooks it would go unnoticed.
    const std::vector<std::pair<const char*, std::function<void(ReminderAlertStatus&)>>> edits{
        {"item", [this](ReminderAlertStatus& s) { s.itemId = id(9); }},
        {"device", [](ReminderAlertStatus& s) { s.deviceId = QStringLiteral("mac-2"); }},
        {"channel", [](ReminderAlertStatus& s) { s.channel = QStringLiteral("alarm"); }},
        {"fire instant", [](ReminderAlertStatus& s) { s.fireAt = utcInstant(2026, 3, 2, 8, 31); }},
        {"no fire instant", [](ReminderAlertStatus& s) { s.fireAt.reset(); }},
        {"signal", [this](ReminderAlertStatus& s) { s.signalId = id(600); }},
        {"no signal", [](ReminderAlertStatus& s) { s.signalId.reset(); }},
        {"state", [](ReminderAlertStatus& s) { s.state = AlertState::failed; }},
        {"reason", [](ReminderAlertStatus& s) { s.reason = QStringLiteral("Ошибка"); }},
    };
    for (const bool inKeyOrder : {true, false}) {
        for (const auto& [what, edit] : edits) {
            SCOPED_TRACE(testing::Message() << what << (inKeyOrder ? " in key order" : " in another order"));
            store.replaceAlertStatuses({});
            store.replaceAlertStatuses(planned);
            const std::vector<ReminderAlertStatus> stored = store.alertStatuses();  // in key order
            std::vector<ReminderAlertStatus> next = restamped(stored, utcInstant(2026, 3, 1, 14));
            edit(next[1]);
            if (!inKeyOrder) std::reverse(next.begin(), next.end());
            const qint64 before = totalChanges();
            const AlertStatusDigests written = store.replaceAlertStatuses(AlertStatusDigests::of(stored), next);
            EXPECT_EQ(totalChanges() - before, 2) << "the changed row deleted and inserted, nothing else";
            std::vector<ReminderAlertStatus> expected = stored;
            // The edited row is index 1 in key order. Reversing four rows moves it to index 2,
            // which is next.size() - 2.
            expected[1] = inKeyOrder ? next[1] : next[next.size() - 2];
            EXPECT_EQ(store.alertStatuses(), expected);
            // What the replacement gives describes the table: the same rows again write nothing, the old ones
            // their row back.
            const AlertStatusDigests again = store.replaceAlertStatuses(written, next);
            EXPECT_EQ(totalChanges() - before, 2);
            // Going back to the old rows changes one row again, 2 more for a total of 4, and
            // brings back its 9:00 write time, which the comparison with stored includes.
            store.replaceAlertStatuses(again, stored);
            EXPECT_EQ(totalChanges() - before, 4);
            EXPECT_EQ(store.alertStatuses(), stored);
        }
    }
}

TEST_F(AlertStatusesTest, AnEmptyResultEmptiesTheTableOnce) {
    // Taken as a base because opening the store may already have counted changes; emptying an
    // empty table must add none, here and at the end.
    const qint64 opened = totalChanges();
    store.replaceAlertStatuses({});
    EXPECT_EQ(totalChanges(), opened);
    store.replaceAlertStatuses(planned);
    store.replaceAlertStatuses({});
    EXPECT_TRUE(store.alertStatuses().empty());
    const qint64 written = totalChanges();
    store.replaceAlertStatuses({});
    EXPECT_EQ(totalChanges(), written);
}

TEST_F(AlertStatusesTest, TwoRecordsWithOneKeyLeaveTheTableAsItWas) {
    store.replaceAlertStatuses(planned);
    // Both records have reminder 9 and no occurrence and differ in reason alone, so neither can be
    // dropped as a repeat.
    ReminderAlertStatus twin = status(9, 3);
    twin.reason = QStringLiteral("second");
    EXPECT_THROW(store.replaceAlertStatuses({status(9, 3), twin}), DatabaseError);
    // The failed call would also have removed the four planned rows, as they were not in its set;
    // finding four rows shows that its deletions were not kept.
    EXPECT_EQ(store.alertStatuses().size(), planned.size());
}

TEST_F(AlertStatusesTest, NoStatusIsEverAChange) {
    store.replaceAlertStatuses(planned);
    EXPECT_TRUE(outbox().empty());
}

TEST_F(AlertStatusesTest, ObserversSeeOnlyDifferingResults) {
    ValueQueue<std::vector<ReminderAlertStatus>> ofItem1;
    ValueQueue<std::vector<ReminderAlertStatus>> ofItem2;
    ValueQueue<std::vector<ReminderAlertStatus>> ofItem7;
    const Observation a = store.observeAlertStatuses(id(1), immediateExecutor(), ofItem1.onValue(), ofItem1.onError());
    const Observation b = store.observeAlertStatuses(id(2), immediateExecutor(), ofItem2.onValue(), ofItem2.onError());
    const Observation c = store.observeAlertStatuses(id(7), immediateExecutor(), ofItem7.onValue(), ofItem7.onError());
    // The three observations each deliver once at the start, an empty list here, and these have to
    // be taken before later results can be told apart.
    EXPECT_EQ(ofItem1.next(), std::vector<ReminderAlertStatus>{});
    EXPECT_EQ(ofItem2.next(), std::vector<ReminderAlertStatus>{});
    EXPECT_EQ(ofItem7.next(), std::vector<ReminderAlertStatus>{});

    store.replaceAlertStatuses(planned);
    const auto first = ofItem1.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 3u);
    EXPECT_EQ(ofItem2.next(), (std::vector<ReminderAlertStatus>{status(3, 2, std::nullopt, AlertState::dayOff)}));

    // If this replacement were delivered, the next value for item 1 would have 3 rows rather than
    // 2.
    store.replaceAlertStatuses(restamped(planned, utcInstant(2026, 3, 1, 13)));  // same content
    std::vector<ReminderAlertStatus> changed = planned;
    changed.erase(changed.begin());  // status(2, 1) goes
    store.replaceAlertStatuses(changed);
    const auto second = ofItem1.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 2u) << "the unchanged replacement was not delivered";
    EXPECT_EQ(ofItem1.pending(), 0u);
    // Item 2 was not touched by the last change and item 7 never had a row, so a write to the
    // table they share with item 1 must not reach them.
    EXPECT_EQ(ofItem2.pending(), 0u);
    EXPECT_EQ(ofItem7.pending(), 0u);
}

// The banner's observation reads the rows in a problem state only: a planning run that moves reminders between
// armed and deferred (every add into a full budget) reads none of those rows and delivers nothing.
TEST_F(AlertStatusesTest, TheProblemObservationReadsAndDeliversOnlyProblemRows) {
    std::vector<ReminderAlertStatus> statuses;
    int n = 0;
    // Reminders are numbered 1 to 7 in this order, so the problem rows sit at indexes 3 to 5:
    // noPermission, limit and failed. dayOff is not counted among them.
    for (const AlertState state : {AlertState::armed, AlertState::deferred, AlertState::dayOff,
                                   AlertState::noPermission, AlertState::limit, AlertState::failed, AlertState::fired})
        statuses.push_back(status(++n, 1, std::nullopt, state));
    store.replaceAlertStatuses(statuses);
    ValueQueue<std::vector<ReminderAlertStatus>> problems;
    const Observation observation =
        store.observeAlertProblems(immediateExecutor(), problems.onValue(), problems.onError());
    EXPECT_EQ(problems.next(), (std::vector<ReminderAlertStatus>{statuses[3], statuses[4], statuses[5]}));

    // armed and deferred change places, a fired row comes: the problem rows stay as they were.
    std::vector<ReminderAlertStatus> replanned = statuses;
    // Only the states are swapped, so two stored rows differ and are written; the fired row of
    // reminder 8 is one more write that the observer must not show.
    std::swap(replanned[0].state, replanned[1].state);
    replanned.push_back(status(++n, 2, std::nullopt, AlertState::fired));
    store.replaceAlertStatuses(replanned);
    EXPECT_EQ(problems.pending(), 0u);

    // Reminder 2, armed since the swap, now fails and comes first, because results are in key
    // order and the other problem rows belong to reminders 4 to 6.
    replanned[1].state = AlertState::failed;
    store.replaceAlertStatuses(replanned);
    EXPECT_EQ(problems.next(), (std::vector<ReminderAlertStatus>{replanned[1], statuses[3], statuses[4], statuses[5]}));
}

}  // namespace
}  // namespace tavlin
