/*
 * Checks the queue of local changes waiting to be sent: reading pages of pending rows, rejecting,
 * acknowledging, withdrawing unsent records and observing the counts. Tests fill the outbox
 * through createItem, addRow or raw SQL, call the store, then compare the remaining rows by id or
 * as text. Row ids from insertion give the expected order. Where the number of SQL statements
 * matters, StatementCounter hooks the store's connection for the length of a scope.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/value_queue.h"
#include "records/decoding_error.h"
#include "sync_store_fixture.h"

namespace tavlin {
namespace {

using testsupport::SyncStoreTest;
using testsupport::ValueQueue;

class OutboxDrainingTest : public SyncStoreTest {
protected:
    std::vector<std::int64_t> rowIds(const std::vector<PendingChange>& page) {
        std::vector<std::int64_t> ids;
        for (const auto& change : page) ids.push_back(change.rowId);
        return ids;
    }
    // Reads the whole table through outbox(), so rejected rows are included, unlike in a page from
    // pendingChanges().
    std::vector<std::int64_t> outboxIds() {
        std::vector<std::int64_t> ids;
        for (const auto& entry : outbox()) ids.push_back(*entry.id);
        return ids;
    }
    // Adds one outbox row of a record straight to the table.
    std::int64_t addRow(const QString& entity, const QString& key, OutboxOp op, const RecordChange& change = {}) {
        // The insert fills entry.id, which is why it can be dereferenced right after and returned
        // out of the write.
        return store.write([&](Database& db) {
            OutboxEntry entry;
            entry.entity = entity;
            entry.entityId = key;
            entry.op = op;
            entry.payload = TavlinJSON::encode(change);
            entry.createdAt = start();
            entry.changeId = EntityID::generate(start()).string();
            entry.insert(db);
            return *entry.id;
        });
    }
};

// Counts the statements the store's connection runs while alive (the in-memory store has one).
class StatementCounter {
public:
    // The trace is installed inside a write because that is where the connection is at hand.
    // Statements traced before that write returns would be counted too, so the list is cleared
    // afterwards and starts empty for the caller.
    explicit StatementCounter(const TavlinStore& store) : store_(store) {
        store_.write([this](Database& db) {
            sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &StatementCounter::traced, this);
        });
        statements.clear();
    }
    // The connection holds a raw pointer to this object, so tracing must be switched off before
    // the object goes. A zero mask with a null callback does that.
    ~StatementCounter() {
        store_.write([](Database& db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    }
    QStringList statements;

private:
    // For a statement event SQLite passes the prepared statement as the third argument. The
    // expanded text is allocated by SQLite and must be released with sqlite3_free; it can be null,
    // for example when memory runs out, and is then recorded as an empty string.
    static int traced(unsigned, void* self, void* statement, void*) {
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<StatementCounter*>(self)->statements << QString::fromUtf8(sql ? sql : "");
        sqlite3_free(sql);
        return 0;
    }
    // Held by reference and used again in the destructor, so the store must outlive the counter.
    const TavlinStore& store_;
};

TEST_F(OutboxDrainingTest, PendingChangesComeInOrderAroundARejectedOne) {
    EXPECT_TRUE(store.pendingChanges(10).empty());
    EXPECT_EQ(store.outboxSummary(), (OutboxSummary{0, 0}));

    for (int n = 1; n <= 5; ++n) createItem(n);
    const std::vector<std::int64_t> ids = outboxIds();
    ASSERT_EQ(ids.size(), 5u);
    store.rejectChange(ids[2], QStringLiteral("invalid"));
    // A second rejection replaces the reason, and the row still counts once in the summary below.
    store.rejectChange(ids[2], QStringLiteral("rejected"));
    EXPECT_EQ(outbox()[2].failed, QStringLiteral("rejected"));

    // The limit cuts from the oldest end. With ten allowed, the page steps over the rejected third
    // row and goes on with the fourth.
    EXPECT_EQ(rowIds(store.pendingChanges(2)), (std::vector<std::int64_t>{ids[0], ids[1]}));
    const auto page = store.pendingChanges(10);
    EXPECT_EQ(rowIds(page), (std::vector<std::int64_t>{ids[0], ids[1], ids[3], ids[4]}));
    EXPECT_EQ(store.outboxSummary(), (OutboxSummary{4, 1}));
    const OutboxEntry first = outbox()[0];
    // The json of a page entry is the complete encoded wire change, with change id, entity, key
    // and content, not just the stored payload.
    EXPECT_EQ(page[0].json,
              (WireChange{first.changeId, QStringLiteral("item"), id(1).string(), first.change()}.encode()));
    EXPECT_EQ(page[0].entityId, id(1).string());

    // Acknowledged rows go (an unknown id is ignored); the rejected one stays, counted.
    store.completeChanges({ids[0], ids[3], 999});
    EXPECT_EQ(rowIds(store.pendingChanges(10)), (std::vector<std::int64_t>{ids[1], ids[4]}));
    EXPECT_EQ(store.outboxSummary(), (OutboxSummary{2, 1}));
    createItem(6);
    EXPECT_EQ(store.pendingChanges(10).back().entityId, id(6).string());
}

TEST_F(OutboxDrainingTest, ARowWhosePayloadIsNoChangeFailsTheWholePage) {
    createItem(1);
    // This row is valid for the table, but its "fields" is a number, so it cannot be decoded as a
    // change. It is inserted after the good row and therefore comes second.
    execute(
        QStringLiteral("INSERT INTO outbox (entity, entity_id, op, payload, created_at, change_id) "
                       "VALUES ('item', 'x', 'update', '{\"fields\":7}', '2025-01-01 00:00:00.000', 'c')"));
    EXPECT_THROW(store.pendingChanges(10), DecodingError);
    // A page of one ends before the bad row, so that row is not decoded and the call succeeds.
    EXPECT_EQ(store.pendingChanges(1).size(), 1u);
}

TEST_F(OutboxDrainingTest, CompletingALargeListDeletesAtMost500IdsPerStatement) {
    std::vector<std::int64_t> ids;
    store.write([&](Database& db) {
        for (int n = 0; n < 1203; ++n) {
            OutboxEntry entry;
            entry.entity = QStringLiteral("item");
            entry.entityId = id(n).string();
            entry.payload = "{}";
            entry.changeId = QString::number(n);
            entry.insert(db);
            ids.push_back(*entry.id);
        }
    });
    // Both survivors are read before the vector is changed. Index 700 lies inside the second
    // batch, so deleting by a range of ids instead of by the listed ids would lose that row.
    const std::int64_t kept1 = ids[700], kept2 = ids.back();
    ids.erase(ids.begin() + 700);
    ids.pop_back();
    ASSERT_EQ(ids.size(), 1201u);
    {
        StatementCounter counter(store);
        store.completeChanges(ids);
        QList<int> sizes;
        // A list of n ids has n - 1 commas, so 499 commas give 500. This relies on the statement
        // having no commas outside the id list. The 1201 ids split into 500, 500 and 201.
        for (const QString& sql : counter.statements)
            if (sql.startsWith(QStringLiteral("DELETE FROM outbox"))) sizes << int(sql.count(u',') + 1);
        EXPECT_EQ(sizes, (QList<int>{500, 500, 201}));
    }
    EXPECT_EQ(outboxIds(), (std::vector<std::int64_t>{kept1, kept2}));
    {
        StatementCounter counter(store);
        // An empty list must not reach the database at all: even an opened transaction would show
        // up in the trace.
        store.completeChanges({});
        EXPECT_TRUE(counter.statements.isEmpty()) << counter.statements.join(u'\n').toStdString();
    }
}

TEST_F(OutboxDrainingTest, DropIfNeverSentWithdrawsOnlyRecordsTheServerHasNotSeen) {
    struct Case {
        const char* name;
        bool createPending;   // its "create" row is still pending
        bool createRejected;  // its "create" row was rejected
        bool queued;          // it waits in the initial upload
        bool dropped;
    };
    // A record is expected to be dropped when its create is still pending or it waits in the
    // initial upload. A rejected create alone is not enough, but it does not prevent the drop when
    // the record is also queued.
    const Case cases[] = {
        {"created here, not sent", true, false, false, true},
        {"create acknowledged, not queued", false, false, false, false},
        {"create rejected, not queued", false, true, false, false},
        {"create rejected, queued", false, true, true, true},
        {"queued only", false, false, true, true},
    };
    const QString other = id(99).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store, so leftovers of the previous case are removed first.
        execute(QStringLiteral("DELETE FROM outbox"));
        execute(QStringLiteral("DELETE FROM initial_upload"));
        const QString key = id(1).string();
        if (c.createPending || c.createRejected) {
            const auto row = addRow(QStringLiteral("day_note"), key, OutboxOp::Create);
            if (c.createRejected) execute(QStringLiteral("UPDATE outbox SET failed = 'x' WHERE id = ?"), {qint64(row)});
        }
        // Later changes to the same record are present in every case, to show that a drop takes
        // them along with the create. The two rows after them differ in key or in entity and must
        // survive.
        addRow(QStringLiteral("day_note"), key, OutboxOp::Update);
        addRow(QStringLiteral("day_note"), key, OutboxOp::Delete);
        addRow(QStringLiteral("day_note"), other, OutboxOp::Create);
        addRow(QStringLiteral("day_off"), key, OutboxOp::Create);  // another entity, same key
        if (c.queued)
            execute(QStringLiteral("INSERT INTO initial_upload (entity, entity_id) VALUES ('day_note', ?)"), {key});
        // This is the fixture's text form with one line per row, not the pair of counts that
        // store.outboxSummary() returns.
        const QStringList before = outboxSummary();

        store.write([&](Database& db) { TavlinStore::dropIfNeverSent(db, QStringLiteral("day_note"), key); });

        QStringList expected;
        // Cutting off the first word leaves the entity and key, so every line of the record
        // matches whatever its operation. The remaining lines must keep their order.
        for (const QString& line : before)
            if (!c.dropped || line.section(u' ', 1) != QStringLiteral("day_note ") + key) expected << line;
        EXPECT_EQ(outboxSummary(), expected);
        EXPECT_EQ(queue().isEmpty(), c.dropped || !c.queued);
    }
}

// The values are pulled one by one, so a superfluous delivery shows up as a wrong next value.
// After the two writes that leave the counts alone, a repeated {1, 0} would arrive where {0, 1} is
// expected.
TEST_F(OutboxDrainingTest, TheSummaryStreamYieldsOnlyWhenACountChanges) {
    ValueQueue<OutboxSummary> summaries;
    auto observation = store.observeOutboxSummary(immediateExecutor(), summaries.onValue(), summaries.onError());
    EXPECT_EQ(summaries.next(), (OutboxSummary{0, 0}));
    createItem(1);
    EXPECT_EQ(summaries.next(), (OutboxSummary{1, 0}));
    const auto first = outbox()[0];
    store.markFileUploaded(QString(64, u'b'));                                                         // another table
    execute(QStringLiteral("UPDATE outbox SET payload = payload WHERE id = ?"), {qint64(*first.id)});  // same counts
    store.rejectChange(*first.id, QStringLiteral("rejected"));
    EXPECT_EQ(summaries.next(), (OutboxSummary{0, 1}));
}

}  // namespace
}  // namespace tavlin
