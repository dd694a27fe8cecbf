/*
 * Checks how a database that has rows but no replication state is brought into the ledger. Seeding
 * picks a node id, writes one stamped state per existing row and sets the starting clock, while
 * the outbox stays empty. Rows are put in directly, then seed runs, and only afterwards can the
 * expected stamps be built, because they contain the node id that seeding chose. The last test
 * covers the rule that picks the time for a row's stamp.
 */
#include "replication/ledger_seeding.h"

#include <gtest/gtest.h>

#include "ledger_fixture.h"
#include "replication/hlc.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

// A database as "v4" left it: record tables, no ledger rows yet.
struct Legacy : Ledger {
    // No node is set beforehand, so the one read by node() must come from seeding.
    Legacy() : Ledger(false) {}
    template <class R>
    void put(const R& record) {
        // Inserts the row alone. Using write here would also record a change and leave ledger rows
        // that seeding is supposed to create.
        RecordRows<R>::insert(db(), record);
    }
    QString node() { return SyncMeta::get(db(), QStringLiteral("hlc_node")).value_or(QString()); }
};

Instant iso(const char* text) {
    return TavlinJSON::decodeInstant(QJsonValue(QString::fromLatin1(text)));
}

TEST(LedgerSeeding, NewDatabaseGetsNodeAndStartingClockOnly) {
    Legacy db;
    LedgerSeeding::seed(db.db(), fixedNow());
    const QString node = db.node();
    // The id is random, so only its form can be checked. The test stops here if it is invalid, as
    // the next checks build on it.
    ASSERT_TRUE(EntityID::fromString(node).has_value());
    // Stamps with an upper-case node id do not parse, so the stored id must be lower case already.
    EXPECT_EQ(node, node.toLower());
    EXPECT_EQ(db.last(), (HLC{1738310709250, 0, node}.description()));
    EXPECT_EQ(db.count(QStringLiteral("sync_record")), 0);
    EXPECT_EQ(db.count(QStringLiteral("outbox")), 0);
}

TEST(LedgerSeeding, OneStampedStatePerExistingRow) {
    Legacy db;
    TavlinList list = makeList(1, QStringLiteral("Home"));
    list.updatedAt = iso("2024-05-01T10:00:00.123Z");
    db.put(list);
    TavlinList gone = makeList(2, QStringLiteral("Old"));
    gone.deleted = true;
    gone.updatedAt = iso("2024-04-01T00:00:00.000Z");
    db.put(gone);
    Item item = makeItem(3, QStringLiteral("Ancient"));
    // The update time lies before 2000 and is not trusted as a stamp, so the creation time in 2010
    // is expected in its place.
    item.updatedAt = iso("1999-12-31T00:00:00.000Z");
    item.createdAt = iso("2010-06-01T12:00:00.500Z");
    db.put(item);
    // A setting is identified by its key, not by an entity id, and that mixed-case key must reach
    // sync_record unchanged. It has no creation time to fall back on, so its stamp is 2000-01-01.
    db.put(Setting{QStringLiteral("Inbox_Review"), JSONValue(true), iso("2000-01-01T00:00:00.000Z"), false});

    LedgerSeeding::seed(db.db(), fixedNow());
    const QString node = db.node();

    const QString listStamp = QStringLiteral("2024-05-01T10:00:00.123Z|0000|") + node;
    // The text is compared exactly, which pins the sorted keys and the absence of spaces. The same
    // stamp fills each %1, and updated_at and deleted do not appear among the fields.
    EXPECT_EQ(db.fieldsText(QStringLiteral("list"), list.id.string()),
              QStringLiteral(R"({"color":{"hlc":"%1","value":""},"icon":{"hlc":"%1","value":"list.bullet"},)"
                             R"("sort":{"hlc":"%1","value":3},"title":{"hlc":"%1","value":"Home"}})")
                  .arg(listStamp));
    struct Expected {
        const char* entity;
        QString key;
        bool deleted;
        QString stamp;
    };
    // The deleted list keeps its deletion, stamped with its own update time, so seeding does not
    // bring it back to life.
    const Expected rows[] = {
        {"list", list.id.string(), false, listStamp},
        {"list", gone.id.string(), true, QStringLiteral("2024-04-01T00:00:00.000Z|0000|") + node},
        {"item", item.id.string(), false, QStringLiteral("2010-06-01T12:00:00.500Z|0000|") + node},
        {"setting", QStringLiteral("Inbox_Review"), false, QStringLiteral("2000-01-01T00:00:00.000Z|0000|") + node},
    };
    for (const auto& row : rows) {
        // deleted_hlc is checked for live rows too: the deleted register holds the row's stamp
        // whether its value is true or false.
        const auto stored = db.db().fetchOne(
            QStringLiteral("SELECT deleted, deleted_hlc, pinned FROM sync_record WHERE entity = ? AND entity_id = ?"),
            {QString::fromLatin1(row.entity), row.key}, [](const Row& r) {
                return std::tuple{*r.value(0).integer(), *r.value(1).text(), *r.value(2).integer()};
            });
        ASSERT_TRUE(stored) << row.entity;
        EXPECT_EQ(*stored, (std::tuple{qint64(row.deleted), row.stamp, qint64(0)})) << row.entity;
        // The columns above cover only the deleted register, so the state is loaded again to check
        // the stamp on each field.
        const RecordState state = *SyncState::load(db.db(), QString::fromLatin1(row.entity), row.key);
        for (const auto& [name, reg] : state.fields)
            EXPECT_EQ(reg.hlc, row.stamp) << row.entity << " " << name.toStdString();
    }
    // Two lists, one item and one setting.
    EXPECT_EQ(db.count(QStringLiteral("sync_record")), 4);
    EXPECT_EQ(db.count(QStringLiteral("outbox")), 0);
    // Every record is older than now: the clock starts at now.
    EXPECT_EQ(db.last(), (HLC{1738310709250, 0, node}.description()));
}

TEST(LedgerSeeding, ClockStartsAfterRowsStampedInTheFuture) {
    Legacy db;
    TavlinList list = makeList(1, QStringLiteral("Skewed"));
    list.updatedAt = iso("2030-01-01T00:00:00.000Z");
    db.put(list);
    // The row is stamped in 2030 while now is in 2025. The starting clock has to be the later of
    // the two, or the next local edit would get an older stamp than the row and lose to it in a
    // merge.
    LedgerSeeding::seed(db.db(), fixedNow());
    EXPECT_EQ(db.last(), QStringLiteral("2030-01-01T00:00:00.000Z|0000|") + db.node());
    // The first local edit stamps after it.
    list.title = QStringLiteral("Edited");
    // The fixture's clock still reads 2025, so the tick keeps the 2030 wall part and raises the
    // counter from 0000 to 0001.
    db.write(list, OutboxOp::Update);
    EXPECT_EQ(db.last(), QStringLiteral("2030-01-01T00:00:00.000Z|0001|") + db.node());
}

TEST(LedgerSeeding, LegacyStampRule) {
    // Lies before 2000-01-01, so the cases that use it have to fall through to created_at or to
    // the floor.
    const Instant old = iso("1999-01-01T00:00:00.000Z");
    struct Case {
        const char* what;
        SyncEntity::Row row;
        std::int64_t ms;
    };
    // The update time is used when it is later than 2000-01-01, then a created_at later than that,
    // and otherwise 946684800000, which is 2000-01-01 itself. A created_at that is not a text,
    // does not parse or lacks milliseconds is treated as absent, without an error.
    const Case cases[] = {
        {"recent updated_at", {QStringLiteral("k"), {}, false, iso("2024-05-01T10:00:00.123Z")}, 1714557600123},
        {"no values", {QStringLiteral("k"), {}, false, old}, 946684800000},
        {"2000-01-01 itself counts as absent",
         {QStringLiteral("k"), {}, false, iso("2000-01-01T00:00:00.000Z")},
         946684800000},
        {"created_at",
         {QStringLiteral("k"), {{QStringLiteral("created_at"), JSONValue("2010-06-01T12:00:00.500Z")}}, false, old},
         1275393600500},
        {"old created_at",
         {QStringLiteral("k"), {{QStringLiteral("created_at"), JSONValue("1990-06-01T12:00:00.500Z")}}, false, old},
         946684800000},
        {"created_at without fraction",
         {QStringLiteral("k"), {{QStringLiteral("created_at"), JSONValue("2010-06-01T12:00:00Z")}}, false, old},
         946684800000},
        {"created_at not a text",
         {QStringLiteral("k"), {{QStringLiteral("created_at"), JSONValue(5)}}, false, old},
         946684800000},
        {"unparseable created_at",
         {QStringLiteral("k"), {{QStringLiteral("created_at"), JSONValue("yesterday")}}, false, old},
         946684800000},
    };
    for (const auto& c : cases) EXPECT_EQ(LedgerSeeding::legacyStampMs(c.row), c.ms) << c.what;
}

}  // namespace
