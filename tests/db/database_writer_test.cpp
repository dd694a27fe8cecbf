/*
 * Exercises the two DatabaseWriter implementations, a file-backed DatabasePool and an in-memory
 * DatabaseQueue, and the Migrator that is run on a queue. Behaviour common to both writers is
 * tested once for each through the base handle, while snapshots, concurrent reads, cache release
 * and most closing rules are tested on the pool. Threads are steered with promises and futures: a
 * body signals that it is inside, the test acts, and then lets the body go on. A promise must
 * therefore be fulfilled before the test waits for, or leaves, the thread that depends on it.
 */
#include "db/database_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <numeric>
#include <thread>

#include "db/migrator.h"

namespace tavlin {
namespace {

using namespace std::chrono_literals;

// The table name is pasted into the SQL text because SQLite cannot bind an identifier, so pass
// fixed names only. count(*) yields one integer row even for an empty table, which is why both
// results are dereferenced unchecked.
qint64 count(Database& db, const char* table) {
    return *db.fetchValue(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))->integer();
}

// Each test runs on a file pool and on an in-memory queue where the behaviour is shared.
class WriterTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (GetParam()) {
            writer = DatabasePool::open(dir.filePath(QStringLiteral("test.sqlite")));
        } else {
            writer = DatabaseQueue::inMemory();
        }
        // NOT NULL gives the tests a statement that is sure to fail: inserting NULL.
        writer->write([](Database& db) { db.execute(QStringLiteral("CREATE TABLE log (n INTEGER NOT NULL)")); });
    }
    // Declared before the writer: members are destroyed in reverse order, so the fixture drops its
    // handle before the directory is deleted.
    QTemporaryDir dir;
    std::shared_ptr<DatabaseWriter> writer;
};

// Polls for five seconds at most. ASSERT_LT returns from this function only, so after a timeout
// the calling test is marked as failed but runs on.
void waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "condition not reached";
        std::this_thread::yield();
    }
}

TEST_P(WriterTest, WritesFromManyThreadsRunOneAtATimeInSubmissionOrder) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // fetch_add returns the former value, so anything but 0 means another body is between its own
    // fetch_add and fetch_sub at that moment.
    auto guarded = [&](Database& db, int n) {
        if (inside.fetch_add(1) != 0) overlaps++;
        db.execute(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {n});
        inside.fetch_sub(1);
    };
    std::promise<void> holding;
    std::thread blocker([&] {
        writer->write([&](Database& db) {
            guarded(db, 0);
            // Signalled from inside the body, so the threads started later are sure to find the
            // writer taken.
            holding.set_value();
            released.wait();
        });
    });
    holding.get_future().wait();
    constexpr int kThreads = 12;
    std::vector<std::thread> threads;
    for (int i = 1; i <= kThreads; ++i) {
        // The next thread is started only once this one waits for its turn, fixing the submission order.
        const int before = writer->waitingWrites();
        // i is captured by value because the loop has moved on by the time this write gets its
        // turn.
        threads.emplace_back([&, i] { writer->write([&](Database& db) { guarded(db, i); }); });
        // Write 0 holds the writer throughout, so no waiting write can leave the count: it climbs
        // from 0 to 1, then 2, up to 12.
        waitUntil([&] { return writer->waitingWrites() == before + 1; });
    }
    release.set_value();
    blocker.join();
    for (auto& thread : threads) thread.join();
    const auto order = writer->read([](Database& db) {
        // No row is deleted, so each insert gets a higher rowid than the last and this order is
        // the order in which the bodies ran.
        return db.fetchAll(QStringLiteral("SELECT n FROM log ORDER BY rowid"), {},
                           [](const Row& row) { return int(*row.value(0).integer()); });
    });
    // Thirteen values: 0 from the blocker, then 1 to 12 from the threads.
    std::vector<int> expected(kThreads + 1);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(overlaps, 0);
}

TEST_P(WriterTest, ExceptionRollsTheWriteBackAndNestedWriteUsesASavepoint) {
    // The first insert succeeds and the second breaks NOT NULL. Row 1 must vanish with it, or the
    // final list would not be just 2.
    EXPECT_THROW(writer->write([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO log (n) VALUES (1)"));
        db.execute(QStringLiteral("INSERT INTO log (n) VALUES (NULL)"));
    }),
                 DatabaseError);
    writer->write([&](Database& db) {
        db.execute(QStringLiteral("INSERT INTO log (n) VALUES (2)"));
        // The nested write runs on the thread that already holds the writer, so it must join the
        // open write and not wait for a turn. Its exception undoes row 3 alone; since it is caught
        // inside the outer body, row 2 is still committed.
        EXPECT_THROW(writer->write([](Database& inner) {
            inner.execute(QStringLiteral("INSERT INTO log (n) VALUES (3)"));
            throw std::runtime_error("inner fails");
        }),
                     std::runtime_error);
    });
    EXPECT_EQ(writer->read([](Database& db) {
        return db.fetchAll(QStringLiteral("SELECT n FROM log"), {}, [](const Row& r) { return *r.value(0).integer(); });
    }),
              std::vector<qint64>{2});
}

TEST_P(WriterTest, WriteReturnsTheBodysResult) {
    const qint64 id = writer->write([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO log (n) VALUES (5)"));
        return db.lastInsertRowId();
    });
    // The first row of a fresh table gets rowid 1.
    EXPECT_EQ(id, 1);
}

// The lambda supplies the suffix of each test's name, so a failure shows which implementation it
// came from.
INSTANTIATE_TEST_SUITE_P(PoolAndQueue, WriterTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pool" : "Queue"; });

// Every test here starts with one row in log, which the expected counts below include.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        pool = DatabasePool::open(dir.filePath(QStringLiteral("pool.sqlite")));
        pool->write([](Database& db) {
            db.execute(QStringLiteral("CREATE TABLE log (n INTEGER NOT NULL)"));
            db.execute(QStringLiteral("INSERT INTO log (n) VALUES (1)"));
        });
    }
    QTemporaryDir dir;
    std::shared_ptr<DatabasePool> pool;
};

TEST_F(PoolTest, ReadDuringAnOpenWriteSeesTheStateBeforeIt) {
    std::promise<void> inserted;
    std::promise<void> finish;
    std::thread writerThread([&] {
        pool->write([&](Database& db) {
            db.execute(QStringLiteral("INSERT INTO log (n) VALUES (2)"));
            inserted.set_value();
            finish.get_future().wait();
        });
    });
    inserted.get_future().wait();
    // The write stays open until finish is set on the next line, so a read that waited for the
    // writer would hang here. Row 2 is not committed yet, hence 1.
    EXPECT_EQ(pool->read([](Database& db) { return count(db, "log"); }), 1);
    finish.set_value();
    // Joining first ensures that write() has returned, and so committed, before the second count.
    writerThread.join();
    EXPECT_EQ(pool->read([](Database& db) { return count(db, "log"); }), 2);
}

TEST_F(PoolTest, ReadsRunConcurrentlyAndEachSeesOneSnapshot) {
    // Three reads meet inside their bodies: impossible if reads were serialised.
    constexpr int kReaders = 3;
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
    const qint64 initial = pool->read([](Database& db) { return count(db, "log"); });
    std::vector<std::future<bool>> results;
    for (int i = 0; i < kReaders; ++i) {
        // i by value: the loop moves on while the reads run.
        results.push_back(std::async(std::launch::async, [&, i] {
            return pool->read([&](Database& db) {
                // Counting before the meeting fixes this reader's snapshot. The row that reader 0
                // inserts afterwards must then be missing from the second count in all three
                // bodies, its own included.
                const qint64 before = count(db, "log");
                std::unique_lock lock(mutex);
                ++arrived;
                met.notify_all();
                // wait_for returns the predicate's value, so if the reads were serialised the
                // first would give up after five seconds with false and not block forever.
                const bool allMet = met.wait_for(lock, 5s, [&] { return arrived == kReaders; });
                // Released before the write, so the other readers can wake from their wait, which
                // needs the mutex, while it runs.
                lock.unlock();
                if (i == 0)
                    pool->write([](Database& w) { w.execute(QStringLiteral("INSERT INTO log (n) VALUES (9)")); });
                return allMet && count(db, "log") == before;
            });
        }));
    }
    // get() also rethrows what a body threw, so a failed read or write surfaces here.
    for (auto& result : results) EXPECT_TRUE(result.get());
    // The first reader's write went in while the others held their snapshots.
    EXPECT_EQ(pool->read([](Database& db) { return count(db, "log"); }), initial + 1);
}

// The bytes the process's allocator has handed out and not had back (SQLite's own count is off in this build).
qint64 heapInUse() {
    // uordblks counts the bytes in use inside malloc's arenas and hblkhd those in blocks mapped
    // separately with mmap. Large allocations can take the second path, so both are added.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

TEST_F(PoolTest, ReadersOpenedForConcurrentReadsGiveTheirCachedPagesBackOnceNoReadRuns) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps its own counts";
#endif
    // About 4 MiB of rows: each reader that scans them holds them all in its page cache.
    pool->write([](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE blob (data BLOB NOT NULL)"));
        // 2000 rows of 2000 random bytes make 4,000,000 bytes, about 3.8 MiB.
        db.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO blob (data) SELECT randomblob(2000) FROM n"));
    });
    // The table has no index, so counting its rows has to walk the table's own pages, which is
    // what fills the cache.
    const auto scan = [](Database& db) { return count(db, "blob"); };
    ASSERT_EQ(pool->read(scan), 2000);
    // The baseline is taken after one read, so it already includes one reader's copy of the rows.
    // The limits below measure only what further readers add.
    const qint64 oneWarmReader = heapInUse();

    // Four reads meet inside their bodies, so four readers are open and each has read every page.
    constexpr int kReaders = 4;
    std::mutex mutex;
    std::condition_variable met;
    int arrived = 0;
    qint64 duringTheBurst = 0;
    std::vector<std::future<bool>> results;
    for (int i = 0; i < kReaders; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            return pool->read([&](Database& db) {
                // Scanned before the meeting, so all four caches are full by the time the heap is
                // measured.
                const bool scanned = scan(db) == 2000;
                std::unique_lock lock(mutex);
                ++arrived;
                met.notify_all();
                const bool allMet = met.wait_for(lock, 5s, [&] { return arrived == kReaders; });
                // wait_for returns with the mutex held again, so the updates of the maximum cannot
                // race. The readers are still inside their bodies, so their pages are in use.
                duringTheBurst = std::max(duringTheBurst, heapInUse());
                return scanned && allMet;
            });
        }));
    }
    for (auto& result : results) EXPECT_TRUE(result.get());
    constexpr qint64 kMiB = 1024 * 1024;
    // Three more copies of about 3.8 MiB are some 11 MiB; 8 leaves room for other changes in the
    // heap.
    EXPECT_GT(duringTheBurst, oneWarmReader + 8 * kMiB);  // the three more readers did cache the rows
    // Afterwards the store holds about what one warm reader holds, not four copies of its pages.
    EXPECT_LT(heapInUse(), oneWarmReader + 2 * kMiB);
    // And the readers still read.
    EXPECT_EQ(pool->read(scan), 2000);
}

TEST_F(PoolTest, IdleConnectionsGiveEveryCachedPageBackWhenAskedAndABusyWriterKeepsItsOwn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps its own counts";
#endif
    constexpr qint64 kMiB = 1024 * 1024;
    // About 4 MiB of rows, written by the writer connection and scanned by a reader: both cache them.
    const auto fill = [](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE blob (data BLOB NOT NULL)"));
        db.execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO blob (data) SELECT randomblob(2000) FROM n"));
    };
    const auto scan = [](Database& db) { return count(db, "blob"); };
    pool->write(fill);
    ASSERT_EQ(pool->read(scan), 2000);
    const qint64 warm = heapInUse();
    // No read or write is running, so the reader and the writer connection both count as idle and
    // both must give their pages back.
    pool->releaseIdleCaches();
    const qint64 released = heapInUse();
    EXPECT_LT(released, warm - 5 * kMiB);  // the reader's copy (4 MiB) and what the writer keeps (2 MiB)

    // Warm again, with a write open on another thread: the readers give theirs back, the call does not wait
    // for the write, and the writer keeps its pages.
    pool->write([](Database& db) { db.execute(QStringLiteral("UPDATE blob SET data = data")); });
    ASSERT_EQ(pool->read(scan), 2000);
    std::promise<void> holding;
    std::promise<void> finish;
    std::thread writerThread([&] {
        pool->write([&](Database&) {
            // The body runs no statement: holding the writer is enough to make it busy.
            holding.set_value();
            finish.get_future().wait();
        });
    });
    holding.get_future().wait();
    const qint64 warmAgain = heapInUse();
    // Called on another thread, so a release that waits for the writer shows up as a timeout and
    // does not hang the test.
    auto asked = std::async(std::launch::async, [&] { pool->releaseIdleCaches(); });
    const bool returned = asked.wait_for(5s) == std::future_status::ready;
    // Finished and joined before the assertion: ASSERT_TRUE leaves the test, and destroying a
    // std::thread that is still joinable terminates the process.
    finish.set_value();
    writerThread.join();
    ASSERT_TRUE(returned) << "releasing waited for the open write";
    const qint64 readersReleased = heapInUse();
    // The reader's copy is about 3.8 MiB, so a drop of more than 3 MiB means that it went.
    EXPECT_LT(readersReleased, warmAgain - 3 * kMiB);
    // Compared with the earlier level, where the writer had been emptied as well: more than 1 MiB
    // above it must still be cached.
    EXPECT_GT(readersReleased, released + kMiB);  // the writer's pages stayed

    // Every connection still works, and writes still go one at a time after the gate was passed by.
    pool->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO log (n) VALUES (2)")); });
    EXPECT_EQ(pool->read(scan), 2000);
    // The fixture's row and the one just inserted; the body that held the writer added none.
    EXPECT_EQ(pool->read([](Database& db) { return count(db, "log"); }), 2);
}

TEST_F(PoolTest, ReadersCannotWrite) {
    // The insert is valid SQL for an existing table, so the error comes from running it on a
    // reader.
    EXPECT_THROW(pool->read([](Database& db) { db.execute(QStringLiteral("INSERT INTO log (n) VALUES (3)")); }),
                 DatabaseError);
}

// The end of a run closes its database while something may still hold it (a coroutine never resumed keeps a copy
// of the handle): the file alone holds every change, no connection stays open, and a late call fails cleanly.
std::optional<int> failureCode(const std::function<void()>& call) {
    // No value means that the call succeeded. An exception of another type is not caught and fails
    // the calling test.
    try {
        call();
    } catch (const DatabaseError& error) {
        return error.code();
    }
    return std::nullopt;
}

// Only the main file is copied, without its -wal companion, so a change that exists only in the
// log would be missing from the count. A failed copy gives -1, which no row count can equal;
// QFile::copy also fails if the target already exists.
qint64 rowsInACopyOfTheFileAlone(const QString& path, const QString& copy) {
    if (!QFile::copy(path, copy)) return -1;
    Database database(copy, DatabaseOptions{.readOnly = true});
    return count(database, "log");
}

TEST_F(PoolTest, CloseLeavesEveryChangeInTheFileAndNoConnectionOpenWhileAHandleIsStillHeld) {
    const std::shared_ptr<DatabaseWriter> held = pool;  // as a coroutine frame the loop never resumes holds it
    const QString path = dir.filePath(QStringLiteral("pool.sqlite"));
    // 49 separate writes, 2 to 50, which with the fixture's row make 50.
    for (int n = 2; n <= 50; ++n)
        pool->write([n](Database& db) { db.execute(QStringLiteral("INSERT INTO log (n) VALUES (?)"), {n}); });
    ASSERT_EQ(pool->read([](Database& db) { return count(db, "log"); }), 50);
    // Guards the checks after the close: had the log been empty or absent already, its absence
    // later would prove nothing.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0) << "the writes went to no write-ahead log";

    pool->close();
    // The last connection's close removes the log: none is left open.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")))
        << QFileInfo(path + QStringLiteral("-wal")).size() << " bytes of write-ahead log after the close";
    EXPECT_EQ(rowsInACopyOfTheFileAlone(path, dir.filePath(QStringLiteral("copy.sqlite"))), 50);

    // Every later call through the held handle fails with the database's error; a second close changes nothing.
    const std::vector<std::pair<const char*, std::function<void()>>> late = {
        {"write",
         [&] { held->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO log (n) VALUES (0)")); }); }},
        {"write without a transaction", [&] { held->writeWithoutTransaction([](Database& db) { count(db, "log"); }); }},
        {"read", [&] { held->read([](Database& db) { count(db, "log"); }); }},
    };
    // The comparison is between optionals, so a late call that succeeds gives no value and fails
    // the check too.
    for (const auto& [name, call] : late) EXPECT_EQ(failureCode(call), std::optional(SQLITE_MISUSE)) << name;
    EXPECT_NO_THROW(held->close());
    // Must be harmless on a closed pool. The check after it also shows that none of the late calls
    // opened the file anew and left a log behind.
    held->releaseIdleCaches();
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}

// One reader is enough to bring all the cases together: a write inside, a read inside, and a
// second read that cannot start because the first has the only connection.
TEST(DatabasePoolCloseTest, CloseWaitsForTheReadAndWriteInsideAndFailsTheReadWaitingForAReader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("one-reader.sqlite"));
    const auto pool = DatabasePool::open(path, /*maxReaders=*/1);
    pool->write([](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE log (n INTEGER NOT NULL)"));
        db.execute(QStringLiteral("INSERT INTO log (n) VALUES (1)"));
    });
    std::promise<void> finish;
    // Shared, because both the write body and the read body wait on it.
    std::shared_future<void> finished = finish.get_future().share();
    std::promise<void> writing;
    std::promise<void> reading;
    auto write = std::async(std::launch::async, [&] {
        pool->write([&](Database& db) {
            writing.set_value();
            finished.wait();
            // Inserted only after finish is set, so the row is written while the close is already
            // under way and must still reach the file.
            db.execute(QStringLiteral("INSERT INTO log (n) VALUES (2)"));
        });
    });
    auto read = std::async(std::launch::async, [&] {
        return pool->read([&](Database& db) {
            // A read's snapshot begins with its first statement: taken here, before the write inside can commit.
            count(db, "log");
            reading.set_value();
            finished.wait();
            return count(db, "log");
        });
    });
    writing.get_future().wait();
    reading.get_future().wait();
    // The only reader is taken: this read waits for it until the close tells it there will be none.
    auto waitingRead = std::async(
        std::launch::async, [&] { return failureCode([&] { pool->read([](Database& db) { count(db, "log"); }); }); });
    // Whether the second read is already waiting or arrives after the close has begun, it must end
    // with the same error, so the order of these two threads need not be fixed.
    auto closing = std::async(std::launch::async, [&] { pool->close(); });

    // finish is not set yet, so the reader cannot have come free: a result now can only be the
    // refusal.
    const bool refused = waitingRead.wait_for(60s) == std::future_status::ready;
    // A zero timeout only polls. The close must still be pending, since both bodies are held
    // inside.
    const bool closedEarly = closing.wait_for(0s) == std::future_status::ready;
    // Set before any assertion: an ASSERT leaves the test, and the destructors of futures from
    // std::async wait for their tasks, which would be stuck without this.
    finish.set_value();
    ASSERT_TRUE(refused) << "the read waiting for a reader still waits";
    EXPECT_EQ(waitingRead.get(), std::optional(SQLITE_MISUSE));
    EXPECT_FALSE(closedEarly) << "the close did not wait for the read and the write inside";
    ASSERT_EQ(closing.wait_for(60s), std::future_status::ready) << "the close never returned";
    EXPECT_NO_THROW(write.get());
    EXPECT_EQ(read.get(), 1);  // its snapshot, to its end
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    // The row from before and the one committed during the close, both in the main file.
    EXPECT_EQ(rowsInACopyOfTheFileAlone(path, dir.filePath(QStringLiteral("copy.sqlite"))), 2);
    EXPECT_EQ(failureCode([&] { pool->write([](Database& db) { count(db, "log"); }); }), std::optional(SQLITE_MISUSE));
}

TEST(DatabaseQueueTest, ClosedQueueFailsEveryLaterCall) {
    // Held through the base type, so the calls go through the same interface as those on the
    // closed pool above.
    const std::shared_ptr<DatabaseWriter> queue = DatabaseQueue::inMemory();
    queue->write([](Database& db) { db.execute(QStringLiteral("CREATE TABLE log (n INTEGER NOT NULL)")); });
    queue->close();
    EXPECT_EQ(failureCode([&] { queue->write([](Database& db) { count(db, "log"); }); }), std::optional(SQLITE_MISUSE));
    EXPECT_EQ(failureCode([&] { queue->read([](Database& db) { count(db, "log"); }); }), std::optional(SQLITE_MISUSE));
}

// Each inMemory() call must give a database of its own: the table made through a is found through
// a and not through b.
TEST(DatabaseQueueTest, TwoInMemoryDatabasesAreIndependent) {
    auto a = DatabaseQueue::inMemory();
    auto b = DatabaseQueue::inMemory();
    a->write([](Database& db) { db.execute(QStringLiteral("CREATE TABLE only_a (x)")); });
    EXPECT_TRUE(a->read([](Database& db) { return db.tableExists(QStringLiteral("only_a")); }));
    EXPECT_FALSE(b->read([](Database& db) { return db.tableExists(QStringLiteral("only_a")); }));
}

TEST(DatabasePoolOpenTest, FileThatIsNotADatabaseFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("garbage.sqlite"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes without SQLite's file header. SQLite looks at the header on first access and not
    // when the connection is made, so open() itself must touch the file for the error to appear
    // here.
    file.write(QByteArray(4096, 'x'));
    file.close();
    // A plain try block, because EXPECT_THROW would check the exception's type but not its code.
    try {
        DatabasePool::open(path);
        ADD_FAILURE() << "opened a file that is not a database";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
}

// MARK: migrator

class MigratorTest : public ::testing::Test {
protected:
    // Each migration notes its name before doing its work, so ran also lists one that fails. The
    // lambdas keep the pointer, so the vector must outlive the migrator.
    Migrator makeMigrator(std::vector<QString>* ran) {
        Migrator migrator;
        migrator.registerMigration("one", [ran](Database& db) {
            ran->push_back("one");
            db.execute(QStringLiteral("CREATE TABLE a (x)"));
        });
        migrator.registerMigration("two", [ran](Database& db) {
            ran->push_back("two");
            db.execute(QStringLiteral("CREATE TABLE b (x)"));
        });
        // this is captured so that failThree is read when the migration runs, which lets a test
        // change the outcome on a migrator it has already built.
        migrator.registerMigration("three", [ran, this](Database& db) {
            ran->push_back("three");
            db.execute(QStringLiteral("CREATE TABLE c (x)"));
            // Comes after c was created, so the failure leaves something to roll back.
            if (failThree) db.execute(QStringLiteral("CREATE TABLE a (x)"));  // already exists
        });
        return migrator;
    }
    bool failThree = false;
    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::inMemory();
};

TEST_F(MigratorTest, RunsMissingMigrationsOnceInOrder) {
    std::vector<QString> ran;
    const Migrator migrator = makeMigrator(&ran);
    // Stops after the named migration. The next call runs only three, and the one after that finds
    // nothing to do.
    migrator.migrate(*queue, "two");
    EXPECT_EQ(ran, (std::vector<QString>{"one", "two"}));
    migrator.migrate(*queue);
    migrator.migrate(*queue);
    EXPECT_EQ(ran, (std::vector<QString>{"one", "two", "three"}));
    EXPECT_EQ(queue->read([](Database& db) { return Migrator::appliedNames(db); }),
              (QStringList{"one", "two", "three"}));
}

TEST_F(MigratorTest, FailedMigrationLeavesNoTraceAndIsRetried) {
    std::vector<QString> ran;
    const Migrator migrator = makeMigrator(&ran);
    failThree = true;
    EXPECT_THROW(migrator.migrate(*queue), DatabaseError);
    queue->read([](Database& db) {
        // one and two stay applied though they ran in the same migrate call, so a failure undoes
        // only the migration it happens in.
        EXPECT_EQ(Migrator::appliedNames(db), (QStringList{"one", "two"}));
        EXPECT_FALSE(db.tableExists("c"));
    });
    failThree = false;
    // Cleared so that the retry shows only what runs again.
    ran.clear();
    migrator.migrate(*queue);
    EXPECT_EQ(ran, std::vector<QString>{"three"});
}

TEST_F(MigratorTest, ForeignKeyViolationLeftByAMigrationFailsIt) {
    Migrator migrator;
    migrator.registerMigration("fk", [](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE p (id INTEGER PRIMARY KEY)"));
        db.execute(QStringLiteral("CREATE TABLE c (p INTEGER REFERENCES p(id))"));
        db.execute(QStringLiteral("INSERT INTO c VALUES (1)"));  // deferred: allowed until the end
        db.execute(QStringLiteral("INSERT INTO p VALUES (1)"));
    });
    // Leaves the row in c pointing at a parent that is gone. Nothing in the body repairs it,
    // unlike in fk, where the parent follows.
    migrator.registerMigration("bad", [](Database& db) { db.execute(QStringLiteral("DELETE FROM p")); });
    // Run apart and outside the try block, so an error in fk cannot pass for the expected one.
    migrator.migrate(*queue, "fk");
    try {
        migrator.migrate(*queue);
        ADD_FAILURE() << "violation not reported";
    } catch (const DatabaseError& error) {
        // The primary code SQLITE_CONSTRAINT is common to all constraint failures; the extended
        // code tells that it was the foreign key.
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    // The deleted parent row is back, so the failed migration was rolled back.
    EXPECT_EQ(queue->read([](Database& db) { return count(db, "p"); }), 1);
}

}  // namespace
}  // namespace tavlin
