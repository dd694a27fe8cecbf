/*
 * Checks that a file-backed store refuses reads and writes between the suspend and resume
 * notifications, while an in-memory store carries on. The suspended state belongs to the process
 * and not to one store, so each test holds a guard that posts the resume when it ends.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/database_error.h"
#include "db/database_suspension.h"
#include "store/tavlin_store.h"

namespace tavlin {
namespace {

const TavlinStore::Clock fixedClock = [] { return Instant{800000000}; };

// COUNT(*) yields one integer row even for an empty table, so both dereferences hold.
int countLists(const TavlinStore& store) {
    return store.read([](Database& db) { return int(*db.fetchValue("SELECT count(*) FROM list")->integer()); });
}

void insertList(const TavlinStore& store, const char* id) {
    store.write([&](Database& db) {
        db.execute("INSERT INTO list (id, title, sort, updated_at) VALUES (?, 'L', 0, '2026-01-01 00:00:00.000')",
                   {QString::fromLatin1(id)});
    });
}

// Leaves the process resumed whatever the test did.
struct ResumeAfter {
    // Runs on an early return from ASSERT or FAIL too, so a suspension cannot leak into the next
    // test.
    ~ResumeAfter() { DatabaseSuspension::post(TavlinStore::resumeNotification); }
};

TEST(StoreSuspension, FileStoreRefusesWorkWhileSuspendedAndResumes) {
    // Declared first and so destroyed last, after the store has closed.
    ResumeAfter resume;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The data directory does not exist yet; opening the store has to create it.
    const TavlinStore store(dir.filePath("data/tavlin.sqlite"), fixedClock);
    insertList(store, "0190a000-0000-7000-8000-000000000001");

    DatabaseSuspension::post(TavlinStore::suspendNotification);
    // Attempt 0 is a read, attempt 1 a write.
    for (auto attempt : {0, 1}) {
        SCOPED_TRACE(attempt);
        try {
            if (attempt == 0)
                countLists(store);
            else
                insertList(store, "0190a000-0000-7000-8000-000000000002");
            FAIL() << "the suspended store ran the operation";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
        }
    }

    DatabaseSuspension::post(TavlinStore::resumeNotification);
    EXPECT_EQ(countLists(store), 1);  // the refused write left nothing
    // Reuses the id of the refused insert, which would clash if that row had been kept.
    insertList(store, "0190a000-0000-7000-8000-000000000002");
    EXPECT_EQ(countLists(store), 2);
}

TEST(StoreSuspension, InMemoryStoreAndOtherNamesIgnoreIt) {
    ResumeAfter resume;
    const TavlinStore memory = TavlinStore::inMemory(fixedClock);
    DatabaseSuspension::post(TavlinStore::suspendNotification);
    insertList(memory, "0190a000-0000-7000-8000-000000000003");
    EXPECT_EQ(countLists(memory), 1);

    // An unknown name changes nothing: the suspension posted above still stands.
    DatabaseSuspension::post(QStringLiteral("tavlin.database.something-else"));
    EXPECT_TRUE(DatabaseSuspension::isSuspended());
    DatabaseSuspension::post(TavlinStore::resumeNotification);
    EXPECT_FALSE(DatabaseSuspension::isSuspended());
}

}  // namespace
}  // namespace tavlin
