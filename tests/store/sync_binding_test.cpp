/*
 * Covers how a store is tied to an account: binding, the cursor kept for that account, and the
 * initial upload of what the device already holds. Binding a new account clears the outbox and
 * queues the live records in a separate table. finishInitialUpload later turns that queue into
 * create changes. The tests reach into sync_meta and sync_record with SQL to set up states and to
 * see what was stored.
 */
#include <gtest/gtest.h>

#include "records/decoding_error.h"
#include "sync_store_fixture.h"

namespace tavlin {
namespace {

using testsupport::SyncStoreTest;

class SyncBindingTest : public SyncStoreTest {};

TEST_F(SyncBindingTest, BindingAnotherAccountResetsTheReplicaAndKeepsEachAccountsCursor) {
    createItem(1);
    createItem(2);
    createItem(3);
    store.deleteItem(id(3));  // its delete change is still in the outbox
    ASSERT_FALSE(outbox().empty());
    EXPECT_EQ(store.syncCursor(), 0);  // unbound

    ASSERT_TRUE(store.bindAccount(QStringLiteral("A")));
    EXPECT_EQ(meta(QStringLiteral("account_user_id")), QStringLiteral("A"));
    EXPECT_EQ(meta(QStringLiteral("cursor.A")), QStringLiteral("0"));
    EXPECT_TRUE(store.initialUploadPending());
    EXPECT_TRUE(outbox().empty());  // the deleted item never reaches the account
    // Sorted because this test cares about which records are queued and not about their order.
    QStringList queued = queue();
    queued.sort();
    EXPECT_EQ(queued,
              (QStringList{QStringLiteral("item ") + id(1).string(), QStringLiteral("item ") + id(2).string()}));

    // The same account again: nothing is touched.
    createItem(4);
    // Taken after item 4 is created, so the comparison isolates what the second bind does.
    const QStringList before = snapshot();
    const QStringList queueBefore = queue();
    EXPECT_FALSE(store.bindAccount(QStringLiteral("A")));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(queue(), queueBefore);

    // Marking the same hash twice must leave a single row.
    const QString hash(64, u'a');
    store.markFileUploaded(hash);
    store.markFileUploaded(hash);
    EXPECT_TRUE(store.isFileUploaded(hash));
    EXPECT_EQ(store.read([](Database& db) {
        return db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM uploaded_file"))->integer();
    }),
              1);
    // This is 2^53 + 1, the first whole number a double cannot hold, so a cursor that passed
    // through one would come back changed. An empty page applies 0 records but still moves the
    // cursor.
    EXPECT_EQ(store.applyPulled({}, 9007199254740993, QStringLiteral("A")), 0);
    EXPECT_EQ(store.syncCursor(), 9007199254740993);

    // Another account starts afresh: the outbox is emptied, the uploaded-file marks are forgotten
    // and the cursor reads 0. The cursor text of A stays stored for now.
    ASSERT_TRUE(store.bindAccount(QStringLiteral("B")));
    EXPECT_TRUE(outbox().empty());
    EXPECT_FALSE(store.isFileUploaded(hash));
    EXPECT_EQ(meta(QStringLiteral("cursor.A")), QStringLiteral("9007199254740993"));
    EXPECT_EQ(store.syncCursor(), 0);
    // Items 1, 2 and 4; item 3 was deleted before the first bind.
    EXPECT_EQ(queue().size(), 3);

    // Coming back to A sets its cursor to 0 again, so its records will be pulled from the start.
    ASSERT_TRUE(store.bindAccount(QStringLiteral("A")));
    EXPECT_EQ(meta(QStringLiteral("cursor.A")), QStringLiteral("0"));
    EXPECT_EQ(meta(QStringLiteral("cursor.B")), QStringLiteral("0"));
    EXPECT_EQ(store.syncCursor(), 0);
}

TEST_F(SyncBindingTest, TheInitialUploadQueuesLiveStatesInQueueOrderWithTheirOwnStamps) {
    for (int n = 1; n <= 6; ++n) createItem(n);
    store.setSetting(QStringLiteral("snooze_default_min"), JSONValue(10));
    ASSERT_TRUE(store.bindAccount(QStringLiteral("A")));
    const QStringList queued = queue();
    // Six items and one setting.
    ASSERT_EQ(queued.size(), 7);

    // Meanwhile: one state deleted (with a local change), one pinned, one emptied, one removed.
    store.deleteItem(id(2));
    // Changed behind the store's back, so these cases add nothing to the outbox.
    execute(QStringLiteral("UPDATE sync_record SET pinned = 1 WHERE entity_id = ?"), {id(3).string()});
    execute(QStringLiteral("UPDATE sync_record SET fields = '{}' WHERE entity_id = ?"), {id(4).string()});
    execute(QStringLiteral("DELETE FROM sync_record WHERE entity_id = ?"), {id(5).string()});
    const QStringList localChanges = outboxSummary();
    ASSERT_EQ(localChanges, (QStringList{QStringLiteral("delete item ") + id(2).string()}));

    // The local delete was queued first and stays first. The creates follow it in queue order.
    QStringList expected = localChanges;
    std::vector<RecordState> states;
    for (const QString& entry : queued) {
        const QString entity = entry.section(u' ', 0, 0), key = entry.section(u' ', 1);
        // Items 2 to 5 no longer qualify, which leaves items 1 and 6 and the setting: three
        // creates.
        if (key == id(2).string() || key == id(3).string() || key == id(4).string() || key == id(5).string()) continue;
        expected << QStringLiteral("create ") + entry;
        // Read before the upload finishes, so the changes are compared with the stamps the states
        // already had and not with new ones.
        states.push_back(*store.syncState(entity, key));
    }
    store.finishInitialUpload();

    EXPECT_EQ(outboxSummary(), expected);
    const auto rows = outbox();
    QSet<QString> changeIds;
    // Row 0 is the local delete, so row i belongs to states[i - 1].
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].change(), RecordChange(states[i - 1].fields)) << "no deleted member, the stored stamps";
        EXPECT_FALSE(rows[i].payload.contains("\"deleted\""));
        changeIds.insert(rows[i].changeId);
    }
    // A repeated change id would shrink the set below the number of creates.
    EXPECT_EQ(changeIds.size(), qsizetype(rows.size() - 1));
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_FALSE(store.initialUploadPending());
    EXPECT_EQ(meta(QStringLiteral("initial_upload_pending")), std::nullopt);

    // Nothing owed: a stray queue row is left alone and nothing is queued.
    execute(QStringLiteral("INSERT INTO initial_upload (entity, entity_id) VALUES ('item', ?)"), {id(1).string()});
    const QStringList before = snapshot();
    store.finishInitialUpload();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(queue().size(), 1);
}

TEST_F(SyncBindingTest, CursorTextsThatAreNotWholeNumbersReadAsZero) {
    ASSERT_TRUE(store.bindAccount(QStringLiteral("A")));
    // The text has to be a whole number from end to end: "4x2" is not read as 4. The twenty nines
    // exceed the 64-bit maximum, 9223372036854775807, and read as 0 instead of being clamped.
    const std::pair<QString, std::int64_t> cases[] = {
        {QStringLiteral("42"), 42},
        {QStringLiteral("-7"), -7},
        {QStringLiteral(""), 0},
        {QStringLiteral("4x2"), 0},
        {QStringLiteral("99999999999999999999"), 0},
        {QStringLiteral("1.5"), 0},
    };
    for (const auto& [text, expected] : cases) {
        setMeta(QStringLiteral("cursor.A"), text);
        EXPECT_EQ(store.syncCursor(), expected) << text.toStdString();
    }
    // A missing row reads as 0 as well.
    execute(QStringLiteral("DELETE FROM sync_meta WHERE key = 'cursor.A'"));
    EXPECT_EQ(store.syncCursor(), 0);
}

// A missing node id is reported as an error; the store does not quietly make a new one.
TEST_F(SyncBindingTest, TheNodeIdIsRequired) {
    const QString node = store.nodeId();
    EXPECT_TRUE(EntityID::fromString(node).has_value());
    execute(QStringLiteral("DELETE FROM sync_meta WHERE key = 'hlc_node'"));
    testsupport::expectNotFound([&] { store.nodeId(); }, QStringLiteral("sync_meta"), QStringLiteral("hlc_node"));
}

}  // namespace
}  // namespace tavlin
