// The ledger seeding as the store's migration "v5" runs it on a database that "v1" to "v4" built.
#include <gtest/gtest.h>

#include "ledger_fixture.h"
#include "replication/hlc.h"
#include "replication/ledger_seeding.h"
#include "store/schema.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

// The text goes through the decoder that reads instants in JSON, so these dates follow its rules,
// milliseconds included. Keep the texts ASCII, because the bytes are taken as Latin-1.
Instant seedingIso(const char* text) {
    return TavlinJSON::decodeInstant(QJsonValue(QString::fromLatin1(text)));
}

TEST(MigrationV5, SeedsNodeStatesAndClockFromExistingRows) {
    // The schema stops at v4 here so that the rows below are already in place when the seeding
    // runs. Inserted after v5, they would not pass through it.
    Database db(QStringLiteral(":memory:"));
    db.inTransaction([](Database& d) {
        Schema::migrateV1(d);
        Schema::migrateV2(d);
        Schema::migrateV3(d);
        Schema::migrateV4(d);
    });
    TavlinList list = makeList(1, QStringLiteral("Home"));
    list.updatedAt = seedingIso("2024-05-01T10:00:00.123Z");
    RecordRows<TavlinList>::insert(db, list);
    Item item = makeItem(2, QStringLiteral("Ancient"));
    // The update time lies before the creation time, and the stamp expected below is the creation
    // time of 2010, not the update time of 1999.
    item.updatedAt = seedingIso("1999-12-31T00:00:00.000Z");
    item.createdAt = seedingIso("2010-06-01T12:00:00.500Z");
    RecordRows<Item>::insert(db, item);
    // The last value makes this a deleted note. The seeding has to cover it as well, with its
    // deleted register true and its two fields still present.
    DayNote note{idNumber(3), *LocalDate::fromString(QStringLiteral("2024-03-08")), QStringLiteral("note"),
                 seedingIso("2024-03-08T09:00:00.000Z"), true};
    RecordRows<DayNote>::insert(db, note);
    // This payload is not JSON, so it could not be read as a change. The outbox has to be empty
    // after the migrations.
    db.execute(
        QStringLiteral("INSERT INTO outbox (entity, entity_id, op, payload, created_at) "
                       "VALUES ('list', 'x', 'update', 'old format', '2024-05-01 10:00:00.123')"));

    const Instant now = fixedNow();
    db.inTransaction([&](Database& d) { Schema::migrateV5(d, now); });
    // The later migrations run before the checks, so what v5 seeded also has to survive them.
    db.inTransaction([](Database& d) {
        Schema::migrateV6(d);
        Schema::migrateV7(d);
        Schema::migrateV8(d);
    });

    const QString node = SyncMeta::get(db, QStringLiteral("hlc_node")).value_or(QString());
    ASSERT_TRUE(EntityID::fromString(node).has_value());
    EXPECT_EQ(node, node.toLower());
    // 1738310709250 ms is 2025-01-31T08:05:09.250Z, later than the three row stamps expected
    // below. The counter starts at 0.
    EXPECT_EQ(SyncMeta::get(db, QStringLiteral("hlc_last")), (HLC{1738310709250, 0, node}.description()));
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM outbox"))->integer(), 0);
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM initial_upload"))->integer(), 0);
    EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_record"))->integer(), 3);

    struct Expected {
        const char* entity;
        QString key;
        bool deleted;
        const char* wall;
        size_t fieldCount;
    };
    const Expected expected[] = {
        {"list", list.id.string(), false, "2024-05-01T10:00:00.123Z", 4},
        {"item", item.id.string(), false, "2010-06-01T12:00:00.500Z", 15},
        {"day_note", note.id.string(), true, "2024-03-08T09:00:00.000Z", 2},
    };
    for (const auto& e : expected) {
        // A seeded stamp joins the row's own time, a zero counter and the new node, so the deleted
        // register and the fields of one record share one text.
        const QString stamp = QString::fromLatin1(e.wall) + QStringLiteral("|0000|") + node;
        const auto state = SyncState::load(db, QString::fromLatin1(e.entity), e.key);
        ASSERT_TRUE(state) << e.entity;
        EXPECT_EQ(state->deleted, (DeletedRegister{e.deleted, stamp})) << e.entity;
        EXPECT_EQ(state->fields.size(), e.fieldCount) << e.entity;
        for (const auto& [name, reg] : state->fields)
            EXPECT_EQ(reg.hlc, stamp) << e.entity << " " << name.toStdString();
        EXPECT_EQ(
            db.fetchValue(QStringLiteral("SELECT pinned FROM sync_record WHERE entity_id = ?"), {e.key})->integer(), 0);
    }

    // The first local change after the migration stamps after the seeded clock, in the new outbox form.
    StoreClock clock = [&] { return now; };
    list.title = QStringLiteral("Home, renamed");
    // The row and its ledger entry are written in one transaction, so neither can be stored
    // without the other.
    db.inTransaction([&](Database& d) {
        RecordRows<TavlinList>::save(d, list);
        ChangeLedger::recordLocalChange(d, clock, list, OutboxOp::Update);
    });
    const auto outbox = OutboxEntry::fetchAll(db);
    ASSERT_EQ(outbox.size(), 1u);
    // The clock still returns the migration's time, so the wall part cannot grow. The counter goes
    // from 0 to 1 instead, which keeps the new stamp after the seeded one.
    EXPECT_EQ(outbox[0].change().fields.at(QStringLiteral("title")).hlc, (HLC{1738310709250, 1, node}.description()));
    EXPECT_TRUE(EntityID::fromString(outbox[0].changeId).has_value());
}

}  // namespace
