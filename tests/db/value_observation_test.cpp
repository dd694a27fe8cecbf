/*
 * Checks what an observation delivers: the current result of its fetch at the start, then a new
 * result after commits that change it. A test writes through writer, the observation runs its
 * fetch again, and the value reaches a ValueQueue on which the test blocks. That no fetch ran
 * can't be waited for, so tests make a later write, take its value and then compare the fetch
 * counter. Each queue is declared before its observation and so is destroyed after it, because the
 * handlers hold a bare pointer to the queue.
 */
#include "db/value_observation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/database_writer.h"
#include "db/value_queue.h"

namespace tavlin {
namespace {

using testsupport::ValueQueue;

// Runs on a file pool (true) and on an in-memory queue (false).
class ObservationTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (GetParam()) {
            writer = DatabasePool::open(dir.filePath(QStringLiteral("observed.sqlite")));
        } else {
            writer = DatabaseQueue::inMemory();
        }
        writer->write([](Database& db) {
            db.executeScript(QStringLiteral(
                "CREATE TABLE note (id INTEGER PRIMARY KEY, text TEXT NOT NULL, hidden INTEGER NOT NULL DEFAULT 0);"
                "CREATE TABLE other (x);"));
        });
    }

    // The visible texts of note, counting fetches.
    Observation observeNotes(ValueQueue<QStringList>& queue) {
        return writer->observe<QStringList>(
            [this](Database& db) {
                ++fetches;
                QStringList texts;
                // The text column is NOT NULL, so the optional can be dereferenced. ORDER BY id
                // makes the list comparable with a literal one.
                db.forEachRow(QStringLiteral("SELECT text FROM note WHERE hidden = 0 ORDER BY id"), {},
                              [&](const Row& row) { texts << *row.value(0).text(); });
                return texts;
            },
            immediateExecutor(), queue.onValue(), queue.onError());
    }
    void insert(const QString& text) {
        writer->write([&](Database& db) { db.execute(QStringLiteral("INSERT INTO note (text) VALUES (?)"), {text}); });
    }

    // Declared before writer and so destroyed after it: the database is released before its folder
    // goes.
    QTemporaryDir dir;
    std::shared_ptr<DatabaseWriter> writer;
    // Atomic, so that a test can read it while a fetch runs on another thread.
    std::atomic<int> fetches{0};
};

TEST_P(ObservationTest, FirstValueAtOnceThenOneValuePerChange) {
    ValueQueue<QStringList> queue;
    auto observation = observeNotes(queue);
    EXPECT_EQ(queue.next(), QStringList{});
    // Written only after the first value was taken, so the empty state can't be merged with this
    // change into one value.
    insert("a");
    EXPECT_EQ(queue.next(), QStringList{"a"});
    insert("b");
    EXPECT_EQ(queue.next(), (QStringList{"a", "b"}));
}

TEST_P(ObservationTest, WriteToAnUnrelatedTableRunsNoFetch) {
    ValueQueue<QStringList> queue;
    auto observation = observeNotes(queue);
    ASSERT_EQ(queue.next(), QStringList{});
    writer->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO other VALUES (1)")); });
    // The second write serves as a fence. A fetch caused by the write to other would give an
    // equal, undelivered list, so only the counter can show it: 1 at the start plus 1 for this
    // insert.
    insert("a");
    EXPECT_EQ(queue.next(), QStringList{"a"});
    EXPECT_EQ(fetches, 2);
}

TEST_P(ObservationTest, RolledBackWriteYieldsNothing) {
    ValueQueue<QStringList> queue;
    auto observation = observeNotes(queue);
    ASSERT_EQ(queue.next(), QStringList{});
    // The exception leaves the block after its INSERT ran, so the row is undone and the exception
    // reaches the caller of write. Had it stayed, the next value would be lost and kept together.
    EXPECT_THROW(writer->write([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO note (text) VALUES ('lost')"));
        throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    insert("kept");
    EXPECT_EQ(queue.next(), QStringList{"kept"});
    EXPECT_EQ(fetches, 2);
}

// Statements SQLite runs without visiting rows one by one still count as changes.
TEST_P(ObservationTest, DeleteWithoutWhereAndUpsertTrigger) {
    insert("x");
    ValueQueue<QStringList> queue;
    auto observation = observeNotes(queue);
    ASSERT_EQ(queue.next(), QStringList{"x"});
    struct Case {
        const char* sql;
        QStringList expected;
    };
    // The order matters, as each statement starts from the state the one before left. DELETE
    // empties the table, the first upsert therefore inserts row 1, the second meets the conflict
    // and updates it, and REPLACE puts a new row in its place. Each expected list differs from the
    // one before; an equal one would not be delivered and next() would time out.
    const std::vector<Case> cases = {
        {"DELETE FROM note", {}},
        {"INSERT INTO note (id, text) VALUES (1, 'u') ON CONFLICT (id) DO UPDATE SET text = excluded.text", {"u"}},
        {"INSERT INTO note (id, text) VALUES (1, 'v') ON CONFLICT (id) DO UPDATE SET text = excluded.text", {"v"}},
        {"REPLACE INTO note (id, text) VALUES (1, 'w')", {"w"}},
    };
    for (const auto& c : cases) {
        writer->write([&](Database& db) { db.execute(QString::fromLatin1(c.sql)); });
        EXPECT_EQ(queue.next(), c.expected) << c.sql;
    }
}

TEST_P(ObservationTest, EqualResultIsNotDeliveredAgain) {
    insert("a");
    writer->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO note (text, hidden) VALUES ('h', 1)")); });
    ValueQueue<QStringList> queue;
    auto observation = observeNotes(queue);
    ASSERT_EQ(queue.next(), QStringList{"a"});
    // Each changes rows of note without changing what the fetch returns.
    writer->write([](Database& db) { db.execute(QStringLiteral("UPDATE note SET text = 'h2' WHERE hidden = 1")); });
    // SQLite counts a row as updated even when the new value equals the old one, so this write
    // touches the region the fetch reads.
    writer->write([](Database& db) { db.execute(QStringLiteral("UPDATE note SET text = 'a' WHERE text = 'a'")); });
    insert("b");
    EXPECT_EQ(queue.next(), (QStringList{"a", "b"}));
    // Only a lower bound: the fetch at the start and at least one for the last insert. How many
    // fetches the writes between them share is left open.
    EXPECT_GE(fetches, 2);
}

// What an observation keeps of a value it delivered is one copy, for comparing with the next result: a value can
// be a thousand rows.
TEST_P(ObservationTest, ADeliveredValueIsKeptOnce) {
    struct Held {
        std::shared_ptr<int> token;  // shared by every copy alive
        QStringList texts;
        // Ignores token, so that only the texts decide whether a result is a repeat.
        bool operator==(const Held& other) const { return texts == other.texts; }
    };
    // The lambdas capture by reference, so the test itself holds exactly one count; the rest of
    // use_count() is the number of Held copies alive.
    const auto token = std::make_shared<int>(0);
    std::atomic<int> delivered{0};
    std::atomic<int> fetched{0};
    auto observation = writer->observe<Held>(
        [&](Database& db) {
            ++fetched;
            Held held{token, {}};
            db.forEachRow(QStringLiteral("SELECT text FROM note ORDER BY id"), {},
                          [&](const Row& row) { held.texts << *row.value(0).text(); });
            return held;
        },
        immediateExecutor(), [&](const Held&) { ++delivered; }, {});
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    // Waits up to 2.5 s (500 pauses of 5 ms) for each condition. A use count of 2 is the test's
    // token plus the one copy kept for comparing.
    const auto settle = [&](int deliveries) {
        for (int n = 0; n < 500 && delivered < deliveries; ++n) pause();
        ASSERT_EQ(delivered, deliveries);
        // The fetch's result is handed over after the delivery's task runs: wait for the count to come down.
        for (int n = 0; n < 500 && token.use_count() > 2; ++n) pause();
        EXPECT_EQ(token.use_count() - 1, 1) << "copies of the value alive";
    };
    settle(1);
    insert("a");
    settle(2);
    // An equal result is not delivered and not kept besides the delivered one.
    writer->write([](Database& db) { db.execute(QStringLiteral("UPDATE note SET hidden = 1")); });
    // The third fetch, after those for the start and the insert, must have run before the delivery
    // count is checked; otherwise an unchanged count would prove nothing.
    for (int n = 0; n < 500 && fetched < 3; ++n) pause();
    ASSERT_EQ(fetched, 3);
    settle(2);
}

TEST_P(ObservationTest, BurstOfCommitsDeliversTheFinalStateInOrderWithoutRepeats) {
    // max(x) over an empty table is NULL, and the fetch dereferences an integer; this row also
    // gives the known first value 0.
    writer->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO other VALUES (0)")); });
    ValueQueue<qint64> queue;
    auto observation = writer->observe<qint64>(
        [](Database& db) { return *db.fetchValue(QStringLiteral("SELECT max(x) FROM other"))->integer(); },
        immediateExecutor(), queue.onValue(), queue.onError());
    ASSERT_EQ(queue.next(), 0);
    constexpr int kWriters = 4;
    constexpr int kEach = 50;
    std::atomic<int> counter{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // The number is taken inside the write block, so numbers follow the order of the
                // writes and max(x) grows with each commit, up to 4 * 50 = 200. Results may skip
                // numbers but must rise strictly.
                writer->write(
                    [&](Database& db) { db.execute(QStringLiteral("INSERT INTO other VALUES (?)"), {++counter}); });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<qint64> seen;
    ASSERT_TRUE(queue.nextUntil([](qint64 v) { return v == kWriters * kEach; }, seen));
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << "out of commit order or repeated";
    EXPECT_EQ(queue.next(std::chrono::milliseconds(50)), std::nullopt);
}

TEST_P(ObservationTest, DroppedObservationStopsFetching) {
    ValueQueue<QStringList> queue;
    auto observation = observeNotes(queue);
    ASSERT_EQ(queue.next(), QStringList{});
    observation.cancel();
    EXPECT_FALSE(observation.isActive());
    for (int i = 0; i < 5; ++i) insert(QString::number(i));
    // A second observation of the same table has seen every write once it delivers the last state.
    ValueQueue<QStringList> witness;
    std::atomic<int> unused{0};
    auto second = writer->observe<int>(
        [&](Database& db) {
            ++unused;
            return int(*db.fetchValue(QStringLiteral("SELECT count(*) FROM note"))->integer());
        },
        immediateExecutor(), [&](const int& n) { witness.onValue()(QStringList{QString::number(n)}); });
    // The five rows were inserted before this observation began, so its first value is already 5.
    // The cancelled one still stands at its single first fetch.
    EXPECT_EQ(witness.next(), QStringList{"5"});
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_P(ObservationTest, FirstErrorEndsTheObservation) {
    ValueQueue<qint64> queue;
    std::atomic<int> calls{0};
    auto observation = writer->observe<qint64>(
        [&](Database& db) {
            ++calls;
            const qint64 n = *db.fetchValue(QStringLiteral("SELECT count(*) FROM note"))->integer();
            // The first fetch counts 0 rows and succeeds; the one after insert("a") counts 1 and
            // throws. A third call after insert("b") would make calls 3.
            if (n == 1) throw std::runtime_error("cannot read this state");
            return n;
        },
        immediateExecutor(), queue.onValue(), queue.onError());
    ASSERT_EQ(queue.next(), 0);
    insert("a");
    std::exception_ptr error = queue.waitForError();
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_FALSE(observation.isActive());
    insert("b");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_P(ObservationTest, ReadRegionFollowsWhatTheLastFetchRead) {
    // Reads table other only while note is empty.
    ValueQueue<int> queue;
    auto observation = writer->observe<int>(
        [&](Database& db) {
            ++fetches;
            const int notes = int(*db.fetchValue(QStringLiteral("SELECT count(*) FROM note"))->integer());
            // Returning here leaves other unread, so this fetch's region is note alone. The values
            // run 0, 1, 1001, 1002: the second row in other causes no fetch, and before + 1
            // accounts for insert("b") only.
            if (notes > 0) return 1000 + notes;
            return int(*db.fetchValue(QStringLiteral("SELECT count(*) FROM other"))->integer());
        },
        immediateExecutor(), queue.onValue(), queue.onError());
    ASSERT_EQ(queue.next(), 0);
    writer->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO other VALUES (1)")); });
    EXPECT_EQ(queue.next(), 1);
    insert("a");
    EXPECT_EQ(queue.next(), 1001);
    const int before = fetches;
    writer->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO other VALUES (2)")); });
    insert("b");
    EXPECT_EQ(queue.next(), 1002);
    EXPECT_EQ(fetches, before + 1);
}

// The name function turns the parameter into the suffix Pool or Queue, so that a failing test
// shows which database it ran on.
INSTANTIATE_TEST_SUITE_P(PoolAndQueue, ObservationTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pool" : "Queue"; });

}  // namespace
}  // namespace tavlin
