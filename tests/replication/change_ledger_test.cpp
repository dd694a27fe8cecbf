/*
 * Checks that a local write keeps three things in step: the record's row, a stored state with a
 * stamped register per field, and an outbox entry with just what changed. ChangeLedger compares
 * the stored row with the state, takes one stamp per recording and widens changed fields to their
 * groups; a write without a difference takes no stamp. The tests move the fixture's time by hand,
 * so the expected stamps can be computed. They also check that a refused write leaves no trace in
 * what is stored.
 */
#include "replication/change_ledger.h"

#include <gtest/gtest.h>

#include "ledger_fixture.h"
#include "records/decoding_error.h"
#include "replication/hlc.h"
#include "replication/merge.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

// Rebuilds the stamp the ledger should give: the counter starts at 0 and rises only when another
// stamp is taken without time having moved on.
QString stampAt(Instant now, int counter) {
    return HLC{HLC::physicalMillis(now), counter, kNode}.description();
}

// Puts one stamp in place of each $H, so a payload passes only if its fields share that stamp.
QByteArray golden(const char* text, const QString& stamp) {
    return QByteArray(text).replace("$H", stamp.toUtf8());
}

TEST(ChangeLedger, FirstWriteRecordsEveryFieldUnderOneStamp) {
    Ledger ledger;
    ledger.write(makeList(1, QString::fromUtf8("Дом / работа")), OutboxOp::Create);

    const QString h = stampAt(ledger.now, 0);
    const auto outbox = ledger.outbox();
    ASSERT_EQ(outbox.size(), 1u);
    const OutboxEntry& row = outbox[0];
    EXPECT_EQ(row.entity, QStringLiteral("list"));
    EXPECT_EQ(row.entityId, idNumber(1).string());
    EXPECT_EQ(row.op, OutboxOp::Create);
    // Fields are sorted by name. updated_at is not among them, and the payload says nothing about
    // deletion, though the stored state below gets a deletion register of false.
    EXPECT_EQ(row.payload,
              golden(R"({"fields":{"color":{"hlc":"$H","value":""},"icon":{"hlc":"$H","value":"list.bullet"},)"
                     R"("sort":{"hlc":"$H","value":3},"title":{"hlc":"$H","value":"Дом / работа"}}})",
                     h));
    EXPECT_EQ(row.createdAt, ledger.now);
    EXPECT_FALSE(row.failed.has_value());
    // Parsing and printing the change identifier must give the same text, so it is stored in
    // canonical form.
    const auto changeId = EntityID::fromString(row.changeId);
    ASSERT_TRUE(changeId.has_value());
    EXPECT_EQ(changeId->version(), 7);
    EXPECT_EQ(row.changeId, changeId->string());
    EXPECT_EQ(ledger.db().fetchValue(QStringLiteral("SELECT created_at FROM outbox"))->text(),
              QStringLiteral("2025-01-31 08:05:09.250"));

    EXPECT_EQ(ledger.fieldsText(QStringLiteral("list"), idNumber(1).string()).toUtf8(),
              golden(R"({"color":{"hlc":"$H","value":""},"icon":{"hlc":"$H","value":"list.bullet"},)"
                     R"("sort":{"hlc":"$H","value":3},"title":{"hlc":"$H","value":"Дом / работа"}})",
                     h));
    const auto state = SyncState::load(ledger.db(), QStringLiteral("list"), idNumber(1).string());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->deleted, (DeletedRegister{false, h}));
    EXPECT_EQ(ledger.last(), h);
}

TEST(ChangeLedger, UnchangedWriteRecordsNothing) {
    Ledger ledger;
    TavlinList list = makeList(1, QString::fromUtf8("Café"));  // precomposed é
    ledger.write(list, OutboxOp::Create);
    const QString fields = ledger.fieldsText(QStringLiteral("list"), list.id.string());
    const QString last = ledger.last();

    // A minute passes, so a stamp taken by mistake would differ from last.
    ledger.now = ledger.now + 60;
    struct Case {
        const char* what;
        TavlinList record;
        OutboxOp op;
    };
    TavlinList laterStamp = list;
    laterStamp.updatedAt = ledger.now;
    // Different code units but the same text to a reader: a plain QString comparison would call
    // this an edit.
    TavlinList decomposed = list;
    decomposed.title = QString::fromUtf8("Cafe\u0301");  // e + combining acute
    const Case cases[] = {
        {"same values", list, OutboxOp::Update},
        {"only updated_at", laterStamp, OutboxOp::Update},
        {"canonically equivalent text", decomposed, OutboxOp::Update},
        {"create over an equal state", list, OutboxOp::Create},
    };
    // The cases share one ledger, so a case that records something would also fail those after it.
    for (const auto& c : cases) {
        ledger.write(c.record, c.op);
        EXPECT_EQ(ledger.count(QStringLiteral("outbox")), 1) << c.what;
        EXPECT_EQ(ledger.fieldsText(QStringLiteral("list"), list.id.string()), fields) << c.what;
        EXPECT_EQ(ledger.last(), last) << c.what;
    }
}

TEST(ChangeLedger, RealEditRecordsChangedFieldsWidenedToTheirGroups) {
    Ledger ledger;
    Item item = makeItem(1, QStringLiteral("Report"));
    item.timing = ItemTiming::at(Instant::fromUnixSeconds(1738400000), QStringLiteral("Europe/Berlin"));
    ledger.write(item, OutboxOp::Create);

    struct Case {
        const char* what;
        std::function<void(Item&)> edit;
        QStringList recorded;
    };
    // Edits pile up on one item, so their order matters: the last case clears the done time set by
    // the second. In the time zone case only the zone changes, from Berlin to Moscow, yet date and
    // start_at are recorded too, so that the timing travels as a whole.
    const Case cases[] = {
        {"title alone", [](Item& i) { i.title = QStringLiteral("Final report"); }, {"title"}},
        {"status brings done_at",
         [](Item& i) {
             i.status = ItemStatus::done;
             i.doneAt = fixedNow();
         },
         {"done_at", "status"}},
        {"time zone brings the whole timing",
         [](Item& i) { i.timing = ItemTiming::at(i.timing.asAt()->instant, QStringLiteral("Europe/Moscow")); },
         {"date", "start_at", "tz"}},
        {"cleared field as null",
         [](Item& i) {
             i.doneAt.reset();
             i.status = ItemStatus::open;
         },
         {"done_at", "status"}},
    };
    int expectedRows = 1;
    for (const auto& c : cases) {
        ledger.now = ledger.now + 1;
        c.edit(item);
        item.updatedAt = ledger.now;
        ledger.write(item, OutboxOp::Update);
        const auto outbox = ledger.outbox();
        ASSERT_EQ(outbox.size(), size_t(++expectedRows)) << c.what;
        const RecordChange change = outbox.back().change();
        // The expected lists are alphabetical and compared in order, so the iteration has to run
        // by name.
        QStringList names;
        for (const auto& [name, reg] : change.fields) {
            names.append(name);
            EXPECT_EQ(reg.hlc, ledger.last()) << c.what << " " << name.toStdString();
        }
        EXPECT_EQ(names, c.recorded) << c.what;
        EXPECT_FALSE(change.deleted.has_value()) << c.what;
        EXPECT_EQ(outbox.back().op, OutboxOp::Update);
    }
    // at throws if the key is absent, so a cleared field must be present with a null; leaving it
    // out would mean unchanged.
    const RecordChange cleared = ledger.outbox().back().change();
    EXPECT_TRUE(cleared.fields.at(QStringLiteral("done_at")).value.isNull());
}

TEST(ChangeLedger, TwoRecordingsInOneTransactionTakeTwoStamps) {
    Ledger ledger;
    TavlinList list = makeList(1, QStringLiteral("A"));
    // The row is saved before each recording, because the ledger reads the row in preference to
    // the argument. Time stands still in between, so the second stamp differs by its counter
    // alone, 0 and then 1.
    ledger.db().inTransaction([&](Database& db) {
        RecordRows<TavlinList>::save(db, list);
        ChangeLedger::recordLocalChange(db, ledger.clock, list, OutboxOp::Create);
        list.title = QStringLiteral("B");
        RecordRows<TavlinList>::save(db, list);
        ChangeLedger::recordLocalChange(db, ledger.clock, list, OutboxOp::Update);
    });
    const auto outbox = ledger.outbox();
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_LT(*outbox[0].id, *outbox[1].id);
    EXPECT_EQ(outbox[0].change().fields.at(QStringLiteral("title")).hlc, stampAt(ledger.now, 0));
    EXPECT_EQ(outbox[1].change().fields.at(QStringLiteral("title")).hlc, stampAt(ledger.now, 1));
}

TEST(ChangeLedger, ComparesTheRowAsStoredAndKeepsFieldsOfNewerPeers) {
    Ledger ledger;
    TavlinList list = makeList(1, QStringLiteral("Stored"));
    const QString key = list.id.string();
    ledger.write(list, OutboxOp::Create);
    // A field known only to a newer peer joins the state.
    const QString old = HLC{1, 0, kNode}.description();
    auto state = *SyncState::load(ledger.db(), QStringLiteral("list"), key);
    state.fields[QStringLiteral("future_field")] = Register{JSONValue(7), old};
    SyncState::save(ledger.db(), QStringLiteral("list"), key, state);

    ledger.db().inTransaction([&](Database& db) {
        list.icon = QStringLiteral("gift");
        RecordRows<TavlinList>::save(db, list);
        // The row has the new icon and the old title, while the argument has another title. One
        // recorded field, icon, proves that the row was compared.
        TavlinList inHand = list;
        inHand.title = QStringLiteral("Not what the row holds");
        ChangeLedger::recordLocalChange(db, ledger.clock, inHand, OutboxOp::Update);
    });
    const RecordChange change = ledger.outbox().back().change();
    EXPECT_EQ(change.fields.size(), 1u);
    EXPECT_EQ(change.fields.at(QStringLiteral("icon")).value, JSONValue("gift"));
    // The field from the newer peer keeps its value and its old stamp, and does not go into the
    // outbox.
    state = *SyncState::load(ledger.db(), QStringLiteral("list"), key);
    EXPECT_EQ(state.fields.at(QStringLiteral("future_field")), (Register{JSONValue(7), old}));
    EXPECT_EQ(state.fields.at(QStringLiteral("title")).value, JSONValue("Stored"));

    // No row at all: the record in hand is what gets recorded.
    const TavlinList unsaved = makeList(2, QStringLiteral("In hand"));
    ledger.db().inTransaction(
        [&](Database& db) { ChangeLedger::recordLocalChange(db, ledger.clock, unsaved, OutboxOp::Create); });
    EXPECT_EQ(ledger.outbox().back().change().fields.at(QStringLiteral("title")).value, JSONValue("In hand"));
}

TEST(ChangeLedger, StateWithOnlyADeletionRecordsEveryField) {
    Ledger ledger;
    const TavlinList list = makeList(1, QStringLiteral("Back"));
    const QString deletedAt = HLC{1, 0, kNode}.description();
    // Deleted and without field registers, so there is nothing to compare the row with and all
    // four fields count as changed: color, icon, sort and title.
    SyncState::save(ledger.db(), QStringLiteral("list"), list.id.string(),
                    RecordState{{}, DeletedRegister{true, deletedAt}});
    ledger.write(list, OutboxOp::Update);
    const RecordChange change = ledger.outbox().at(0).change();
    EXPECT_EQ(change.fields.size(), 4u);
    // Writing a live row over a deletion also sends deleted as false, under a new stamp; without
    // it peers would have no newer register to lift the deletion.
    EXPECT_EQ(change.deleted, (DeletedRegister{false, stampAt(ledger.now, 0)}));
    EXPECT_FALSE(SyncState::load(ledger.db(), QStringLiteral("list"), list.id.string())->deleted.value);
}

TEST(ChangeLedger, UndecodableStoredStateRefusesTheWriteAndRollsBack) {
    Ledger ledger;
    Item item = makeItem(1, QStringLiteral("Stored"));
    ledger.write(item, OutboxOp::Create);
    // A peer's state that no Item can be built from (its kind is unknown to this version).
    auto state = *SyncState::load(ledger.db(), QStringLiteral("item"), item.id.string());
    // The register keeps its stamp; only its value becomes one that cannot be read.
    state.fields[QStringLiteral("kind")].value = JSONValue("checklist");
    SyncState::save(ledger.db(), QStringLiteral("item"), item.id.string(), state);
    const QString fields = ledger.fieldsText(QStringLiteral("item"), item.id.string());
    const QString last = ledger.last();

    item.title = QStringLiteral("Edited");
    // Written out instead of using EXPECT_THROW so that the error can be compared, including the
    // record it names.
    try {
        ledger.write(item, OutboxOp::Update);
        FAIL() << "the write went through";
    } catch (const StoreError& error) {
        EXPECT_EQ(error, StoreError::unsupportedRecord(QStringLiteral("item"), item.id.string()));
    }
    // The edit must not stay in the row when its recording is refused, or the row would hold a
    // change that no outbox entry sends.
    EXPECT_EQ(RecordRows<Item>::fetch(ledger.db(), item.id.string())->title, QStringLiteral("Stored"));
    EXPECT_EQ(ledger.count(QStringLiteral("outbox")), 1);
    EXPECT_EQ(ledger.fieldsText(QStringLiteral("item"), item.id.string()), fields);
    EXPECT_EQ(ledger.last(), last);
}

TEST(ChangeLedger, MissingNodeFailsTheWrite) {
    // The fixture is told to leave out the node, which is part of a stamp. The list row must not
    // survive the failure either.
    Ledger ledger(false);
    EXPECT_THROW(ledger.write(makeList(1, QStringLiteral("A")), OutboxOp::Create), StoreError);
    EXPECT_EQ(ledger.count(QStringLiteral("list")), 0);
    EXPECT_EQ(ledger.count(QStringLiteral("sync_record")), 0);
    EXPECT_EQ(ledger.count(QStringLiteral("outbox")), 0);
}

TEST(Tombstone, DeletesOnceAndRecordsADeleteChange) {
    Ledger ledger;
    Item item = makeItem(1, QStringLiteral("Report"));
    ledger.write(item, OutboxOp::Create);
    // Time moves on, so the tombstone's update time and stamp differ from those of the create.
    ledger.now = ledger.now + 30;

    ledger.db().inTransaction([&](Database& db) { ChangeLedger::tombstoneRecord<Item>(db, ledger.clock, item.id); });
    const Item stored = *RecordRows<Item>::fetch(ledger.db(), item.id.string());
    Item expected = item;
    expected.deleted = true;
    expected.updatedAt = ledger.now;
    EXPECT_EQ(stored, expected);
    const QString h = stampAt(ledger.now, 0);
    const auto outbox = ledger.outbox();
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[1].op, OutboxOp::Delete);
    EXPECT_EQ(outbox[1].payload, golden(R"({"deleted":{"hlc":"$H","value":true}})", h));
    EXPECT_EQ(SyncState::load(ledger.db(), QStringLiteral("item"), item.id.string())->deleted,
              (DeletedRegister{true, h}));

    // A second tombstone finds nothing live and writes nothing.
    ledger.now = ledger.now + 30;
    try {
        ledger.db().inTransaction(
            [&](Database& db) { ChangeLedger::tombstoneRecord<Item>(db, ledger.clock, item.id); });
        FAIL() << "second tombstone went through";
    } catch (const StoreError& error) {
        EXPECT_EQ(error, StoreError::notFound(QStringLiteral("item"), item.id.string()));
    }
    // Time moved another 30 seconds before the second attempt, so an overwritten update time or a
    // new stamp would show here.
    EXPECT_EQ(RecordRows<Item>::fetch(ledger.db(), item.id.string())->updatedAt, expected.updatedAt);
    EXPECT_EQ(ledger.count(QStringLiteral("outbox")), 2);
    EXPECT_EQ(ledger.last(), h);
}

TEST(Tombstone, UnknownKeysFailWithTheKeyText) {
    Ledger ledger;
    // Given in capitals but reported in lower case, since the error carries the text printed from
    // the parsed identifier. A setting's key is plain text and is reported letter for letter.
    const EntityID upper = *EntityID::fromString(QStringLiteral("0194B7A0-0000-7000-8000-0000000000AA"));
    struct Case {
        std::function<void(Database&)> run;
        StoreError expected;
    };
    const Case cases[] = {
        {[&](Database& db) { ChangeLedger::tombstoneRecord<Item>(db, ledger.clock, upper); },
         StoreError::notFound(QStringLiteral("item"), QStringLiteral("0194b7a0-0000-7000-8000-0000000000aa"))},
        {[&](Database& db) { ChangeLedger::tombstoneRecord<Reminder>(db, ledger.clock, upper); },
         StoreError::notFound(QStringLiteral("reminder"), QStringLiteral("0194b7a0-0000-7000-8000-0000000000aa"))},
        {[&](Database& db) {
             ChangeLedger::tombstoneRecord<Setting>(db, ledger.clock, QStringLiteral("Alarm_Device.X"));
         },
         StoreError::notFound(QStringLiteral("setting"), QStringLiteral("Alarm_Device.X"))},
    };
    for (const auto& c : cases) {
        try {
            ledger.db().inTransaction(c.run);
            // ADD_FAILURE lets the loop go on to the other cases, where FAIL would leave the test.
            ADD_FAILURE() << "no error";
        } catch (const StoreError& error) {
            EXPECT_EQ(error, c.expected);
        }
    }
    EXPECT_EQ(ledger.count(QStringLiteral("outbox")), 0);
}

TEST(Tombstone, SettingsAreKeyedByTheirKeyUnchanged) {
    Ledger ledger;
    // Mixed case in the key would expose any folding on the way to the outbox or to the row.
    Setting setting{QStringLiteral("Default_List.Birthdays"), JSONValue("x"), fixedNow(), false};
    ledger.write(setting, OutboxOp::Create);
    ledger.db().inTransaction([&](Database& db) {
        ChangeLedger::tombstoneRecord<Setting>(db, ledger.clock, QStringLiteral("Default_List.Birthdays"));
    });
    const auto outbox = ledger.outbox();
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[1].entityId, QStringLiteral("Default_List.Birthdays"));
    EXPECT_TRUE(RecordRows<Setting>::fetch(ledger.db(), setting.key)->deleted);
    // The value is the one field recorded for a setting; its key stands in the entry's entity id
    // instead.
    EXPECT_EQ(outbox[0].payload, golden(R"({"fields":{"value":{"hlc":"$H","value":"x"}}})", stampAt(fixedNow(), 0)));
}

}  // namespace
