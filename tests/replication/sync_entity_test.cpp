/*
 * Checks how ledger tables are described for replication and how merged register states become
 * table rows. Each test looks up an entity by name, then asks it for its key column, its widened
 * field sets, its rows in replication form, or to materialize a state into its table. Tests that
 * touch rows open a fresh Ledger and compare through RecordRows or SQL, so a wrong write shows up
 * as well as a wrong answer. The last test calls WireCoding directly, the coding whose values also
 * serve as input and expectation for the entity tests.
 */
#include "replication/sync_entity.h"

#include <gtest/gtest.h>

#include "ledger_fixture.h"
#include "replication/wire_coding.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

// Returns a set, so order and repeats in the list do not matter to the comparisons. The texts are
// read as Latin-1, which is enough for the ASCII column names used here.
QSet<QString> names(std::initializer_list<const char*> list) {
    QSet<QString> result;
    for (const char* name : list) result.insert(QString::fromLatin1(name));
    return result;
}

TEST(SyncEntities, CatalogueInItsFixedOrder) {
    QStringList order;
    // The loop variable has to be a reference: named() must return the address of the very element
    // in all(), and a copy would have another address.
    for (const auto& entity : SyncEntities::all()) {
        order.append(entity.name);
        EXPECT_EQ(entity.tableName, entity.name);
        EXPECT_EQ(SyncEntities::named(entity.name), &entity);
        // Settings are keyed by their "key" column and the other entities by "id", so code that
        // builds SQL has to take the column from the entity.
        EXPECT_EQ(entity.keyColumn,
                  entity.name == QLatin1String("setting") ? QStringLiteral("key") : QStringLiteral("id"));
    }
    EXPECT_EQ(
        order.join(QLatin1Char(' ')),
        QStringLiteral("list item subtask reminder day_note day_off setting occurrence attachment alert_ack habit "
                       "habit_log habit_stage habit_task trigger_reminder"));
    // Together with the lookups in the loop, the count shows that the index holds the listed names
    // and no extra ones.
    EXPECT_EQ(SyncEntities::byName().size(), 15u);
    // An unknown name gives a null pointer instead of an error, so callers have to test the result
    // unless they know the name is listed.
    EXPECT_EQ(SyncEntities::named(QStringLiteral("alert_status")), nullptr);
}

// Some columns only make sense together, and changing one must carry its whole group. For an item,
// "tz" alone widens to "start_at", "tz" and "date", while "date" with "status" pulls in both of
// their groups. A field outside the groups, such as "title", stays alone, and an empty set stays
// empty.
TEST(SyncEntities, WideningByFieldGroups) {
    struct Case {
        const char* entity;
        QSet<QString> given;
        QSet<QString> widened;
    };
    const Case cases[] = {
        {"item", names({"tz"}), names({"start_at", "tz", "date"})},
        {"item", names({"title"}), names({"title"})},
        {"item", names({"done_at", "title"}), names({"status", "done_at", "title"})},
        {"item", names({"date", "status"}), names({"start_at", "tz", "date", "status", "done_at"})},
        {"item", {}, {}},
        {"reminder", names({"at"}), names({"offset_min", "at"})},
        {"occurrence", names({"done"}), names({"done", "done_at"})},
        {"occurrence", names({"new_tz"}), names({"new_start", "new_tz", "new_date"})},
        {"trigger_reminder", names({"lon"}), names({"place_name", "lat", "lon", "radius_m"})},
        {"list", names({"title", "sort"}), names({"title", "sort"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncEntities::named(QString::fromLatin1(c.entity))->widen(c.given), c.widened) << c.entity;
}

TEST(SyncEntities, AllRowsInReplicationForm) {
    Ledger ledger;
    const SyncEntity& settings = *SyncEntities::named(QStringLiteral("setting"));
    EXPECT_TRUE(settings.allRows(ledger.db()).empty());

    Item item = makeItem(1, QStringLiteral("Gone"));
    // Deleted rows must still be listed: replication has to see the deletion, which a query for
    // live rows would drop.
    item.deleted = true;
    RecordRows<Item>::insert(ledger.db(), item);
    RecordRows<Setting>::insert(ledger.db(),
                                Setting{QStringLiteral("Snooze_Default_Min"), JSONValue(10), fixedNow(), false});

    const auto settingRows = settings.allRows(ledger.db());
    ASSERT_EQ(settingRows.size(), 1u);
    // A setting has a single replicated field, "value". Its key, deletion flag and update time
    // travel beside the values, and the key keeps its mixed case.
    EXPECT_EQ(
        settingRows[0],
        (SyncEntity::Row{
            QStringLiteral("Snooze_Default_Min"), {{QStringLiteral("value"), JSONValue(10)}}, false, fixedNow()}));
    const auto itemRows = SyncEntities::named(QStringLiteral("item"))->allRows(ledger.db());
    ASSERT_EQ(itemRows.size(), 1u);
    EXPECT_EQ(itemRows[0].key, item.id.string());
    EXPECT_TRUE(itemRows[0].deleted);
    EXPECT_EQ(itemRows[0].values, WireCoding::values(item));
    // These columns are carried outside the values or belong to the row itself. If one leaked in,
    // it would get a register of its own and compete with the key, the deletion or the time.
    for (const char* local : {"id", "key", "updated_at", "deleted"})
        EXPECT_EQ(itemRows[0].values.count(QString::fromLatin1(local)), 0u) << local;
    // Unlike "updated_at", the creation time is replicated, as UTC text with three digits of
    // milliseconds.
    EXPECT_EQ(itemRows[0].values.at(QStringLiteral("created_at")), JSONValue("2025-01-31T05:06:40.500Z"));
}

// Gives each field and the deletion the same stamp. The default "h" is no real clock stamp, which
// suffices because these tests look at values and the deletion flag, not at which register is
// newer.
RecordState stateOf(const JSONValue::Object& values, bool deleted, const QString& h = QStringLiteral("h")) {
    RecordState state;
    for (const auto& [name, value] : values) state.fields[name] = Register{value, h};
    state.deleted = DeletedRegister{deleted, h};
    return state;
}

// Walks one list through insert, hide, return and delete on the same key, so each step depends on
// the row the previous one left. The result of materialize() tells whether the state could be
// represented, not whether a row was written.
TEST(SyncEntities, MaterializeWritesDecodableStatesAndHidesOthers) {
    Ledger ledger;
    const SyncEntity& lists = *SyncEntities::named(QStringLiteral("list"));
    const TavlinList list = makeList(1, QStringLiteral("Pulled"));
    const QString key = list.id.string();
    const Instant at = fixedNow() + 100;

    // A complete live state for a new key inserts the row with the given update time.
    EXPECT_TRUE(lists.materialize(ledger.db(), key, stateOf(WireCoding::values(list), false), at));
    TavlinList expected = list;
    expected.updatedAt = at;
    EXPECT_EQ(RecordRows<TavlinList>::fetch(ledger.db(), key), std::optional<TavlinList>(expected));

    // An incomplete state hides the existing row and keeps its other columns.
    JSONValue::Object partial = WireCoding::values(list);
    partial.erase(QStringLiteral("title"));
    // decodes() gives the same verdict as the materialize() call after it, but without a database.
    EXPECT_FALSE(lists.decodes(key, stateOf(partial, false)));
    EXPECT_FALSE(lists.materialize(ledger.db(), key, stateOf(partial, false), at + 1));
    // Only the deletion flag is changed in the expectation. The update time stays at the first
    // value although at + 1 was passed, so hiding does not touch it.
    expected.deleted = true;
    EXPECT_EQ(RecordRows<TavlinList>::fetch(ledger.db(), key), std::optional<TavlinList>(expected));

    // Completed later, the row comes back live.
    JSONValue::Object complete = WireCoding::values(list);
    complete[QStringLiteral("title")] = JSONValue("Renamed");
    EXPECT_TRUE(lists.materialize(ledger.db(), key, stateOf(complete, false), at + 2));
    const TavlinList back = *RecordRows<TavlinList>::fetch(ledger.db(), key);
    EXPECT_FALSE(back.deleted);
    EXPECT_EQ(back.title, QStringLiteral("Renamed"));

    // A complete deleted state is saved deleted.
    EXPECT_TRUE(lists.decodes(key, stateOf(complete, true)));
    EXPECT_TRUE(lists.materialize(ledger.db(), key, stateOf(complete, true), at + 3));
    EXPECT_TRUE(RecordRows<TavlinList>::fetch(ledger.db(), key)->deleted);

    // A bare deletion answers true and inserts nothing.
    const QString other = idNumber(9).string();
    // There are no fields to build a row from and nothing to hide, so the deletion already holds.
    // Answering false here would report a finished deletion as an undecodable state.
    EXPECT_TRUE(lists.materialize(ledger.db(), other, RecordState{{}, DeletedRegister{true, QStringLiteral("h")}}, at));
    EXPECT_FALSE(RecordRows<TavlinList>::fetch(ledger.db(), other).has_value());
}

TEST(SyncEntities, SettingsHideByKey) {
    Ledger ledger;
    const SyncEntity& settings = *SyncEntities::named(QStringLiteral("setting"));
    RecordRows<Setting>::insert(ledger.db(),
                                Setting{QStringLiteral("Inbox_Review"), JSONValue(true), fixedNow(), false});
    // The state is not deleted but lacks the "value" register, so no setting can be built from it.
    // The existing row is found through the "key" column and hidden.
    EXPECT_FALSE(settings.materialize(ledger.db(), QStringLiteral("Inbox_Review"),
                                      RecordState{{}, DeletedRegister{false, QStringLiteral("h")}}, fixedNow()));
    EXPECT_TRUE(RecordRows<Setting>::fetch(ledger.db(), QStringLiteral("Inbox_Review"))->deleted);
    // A JSON null is a value like any other.
    EXPECT_TRUE(settings.materialize(ledger.db(), QStringLiteral("Inbox_Review"),
                                     stateOf({{QStringLiteral("value"), JSONValue()}}, false), fixedNow()));
    // The column holds JSON text, so the null is stored as the four letters "null" and not as an
    // SQL NULL.
    EXPECT_EQ(ledger.db().fetchValue(QStringLiteral("SELECT value FROM setting"))->text(), QStringLiteral("null"));
}

TEST(WireCoding, RecordTakesKeyDeletionAndTimeOverFieldsOfTheSameName) {
    const TavlinList list = makeList(1, QStringLiteral("A"));
    JSONValue::Object values = WireCoding::values(list);
    // These three entries contradict the arguments given below: another id, not deleted, and a
    // time in 2000. The record must follow the arguments, or a field could rename or revive a row.
    values[QStringLiteral("id")] = JSONValue(idNumber(7).string());
    values[QStringLiteral("deleted")] = JSONValue(false);
    values[QStringLiteral("updated_at")] = JSONValue("2000-01-01T00:00:00.000Z");
    // A field the list type does not know is ignored instead of failing the decoding.
    values[QStringLiteral("unknown_to_lists")] = JSONValue(1);
    // The fourth decimal is there to be lost: 709.2504 seconds must come back as 709.250.
    const Instant at = Instant::fromUnixSeconds(1738310709.2504);
    const TavlinList rebuilt =
        WireCoding::record<TavlinList>(list.id.string(), QStringLiteral("id"), stateOf(values, true), at);
    EXPECT_EQ(rebuilt.id, list.id);
    EXPECT_TRUE(rebuilt.deleted);
    EXPECT_EQ(rebuilt.updatedAt, Instant::fromUnixSeconds(1738310709.25));  // millisecond precision
    EXPECT_EQ(rebuilt.title, QStringLiteral("A"));
}

}  // namespace
