// Item rows written and item values taken straight from the item's fields, and the ledger's JSON
// bytes written without Qt's JSON tree, against the generic paths they stand in for: the same stored
// values, register values, ledger bytes and errors, over items and values out of the ordinary.

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>

#include "ledger_fixture.h"
#include "replication/row_coding.h"
#include "replication/wire_coding.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

// What an operation gave: its bytes, or the type and text of what it threw (a std::string, which
// failures print readably).
template <class F>
std::string outcome(F&& body) {
    // Failure is turned into a value here, so two paths can be compared with one EXPECT_EQ even
    // when both throw. The differing prefixes keep returned bytes from ever equalling an
    // exception, and the row test looks for the leading "ok" to learn whether anything was stored.
    try {
        return "ok: " + QByteArray(body()).toStdString();
    } catch (const std::exception& error) {
        // typeid on a reference to a polymorphic class gives the dynamic type, so two exceptions
        // with the same text but different classes still compare unequal.
        return std::string("threw ") + typeid(error).name() + ": " + error.what();
    }
}

struct ItemCase {
    const char* what;
    Item item;
    bool ordinary;  // taken from the fields, without the round trip or the re-read row
};

Instant at(double unixSeconds) {
    return Instant::fromUnixSeconds(unixSeconds);
}

// Builds the whole list anew on every call, so a test may change or consume its cases without
// touching another's. The ordinary flag is the expected answer of WireCoding::itemValues, not a
// property computed here, so it must be set by hand for a new case.
std::vector<ItemCase> awkwardItems() {
    std::vector<ItemCase> cases;
    auto add = [&](const char* what, bool ordinary, auto&& change) {
        // The size is read before the push_back, so the first case gets number 1 and later ones
        // count up from there. The change runs after makeItem and overrides whatever that filled
        // in.
        Item item = makeItem(int(cases.size()) + 1, QStringLiteral("Title"));
        change(item);
        cases.push_back({what, item, ordinary});
    };
    add("every field set, sub-millisecond instants", true, [](Item& i) {
        i.listId = idNumber(900);
        i.body = QStringLiteral("body");
        i.status = ItemStatus::done;
        // .2504 is 250.4 ms and .0005 below is half a millisecond, so both have a part that a
        // millisecond text cannot carry. Doubles of this size lie about 0.24 microseconds apart,
        // so the fraction really is present in the field.
        i.doneAt = at(1738310709.2504);
        i.inInbox = true;
        i.timing = ItemTiming::at(at(1738310709.0005), QStringLiteral("Europe/Berlin"));
        i.durationMin = 45;
        i.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");
        i.important = true;
        i.sort = -7;
        i.deleted = true;
    });
    add("Cyrillic, an emoji, escapes, controls and NUL", true, [](Item& i) {
        i.title = QStringLiteral("Позвонить 😀 \"маме\" \\ a/b");
        // fromUtf16 without a length stops at the first NUL, so the NUL is appended as a separate
        // QChar. Written inside the literal, it would cut the text off and the case would test
        // nothing.
        i.body = QString::fromUtf16(u"line\nnext\ttab\r\b\f\u0001\u001f end") + QChar(0) + QStringLiteral("after");
        i.timing = ItemTiming::at(at(1738310709), QString());
    });
    add("decomposed accent kept as written", true, [](Item& i) {
        // An e followed by a combining acute makes five code units. A path that normalised the
        // text would store the four-unit form with a single accented letter, which looks the same
        // but has other bytes.
        i.title = QString::fromUtf16(u"cafe\u0301");
        i.rrule = QString();
    });
    // Half a surrogate pair is not valid UTF-16 and has no UTF-8 encoding, so a trip through UTF-8
    // cannot bring the same code units back. That is why this case and the next ones are not
    // ordinary.
    add("lone high surrogate in the title", false, [](Item& i) { i.title = QString::fromUtf16(u"a\xd800z"); });
    add("lone low surrogate in the body", false, [](Item& i) { i.body = QString::fromUtf16(u"\xdc00"); });
    // Both halves are present but low comes first, so neither pairs with the other. A check that
    // merely counted high and low units would accept this.
    add("reversed pair in the zone", false,
        [](Item& i) { i.timing = ItemTiming::at(at(1738310709), QString::fromUtf16(u"\xdc00\xd800")); });
    // The high surrogate is the last unit, so a scan that looks ahead for its partner has to
    // notice the end of the text.
    add("surrogate at the end of the rule", false, [](Item& i) { i.rrule = QString::fromUtf16(u"FREQ=DAILY\xd83d"); });
    add("leap day", true, [](Item& i) { i.timing = ItemTiming::allDay(LocalDate{2024, 2, 29}); });
    add("date that does not exist", false, [](Item& i) { i.timing = ItemTiming::allDay(LocalDate{2025, 2, 30}); });
    // Together with the year 0 case this fixes the limits: year 0 still fits four digits and is
    // expected to be taken from the fields, year 10000 needs five and is not.
    add("date in the year 10000", false, [](Item& i) { i.timing = ItemTiming::allDay(LocalDate{10000, 1, 1}); });
    add("date in the year 0", true, [](Item& i) { i.timing = ItemTiming::allDay(LocalDate{0, 1, 1}); });
    add("instants before 2001 and at the ends of the range", true, [](Item& i) {
        i.createdAt = at(-62167219200);   // 0000-01-01T00:00:00Z
        i.doneAt = at(253402300799.999);  // 9999-12-31T23:59:59.999Z
        i.timing = ItemTiming::at(at(12.3456), QStringLiteral("UTC"));
    });
    // 253402300800 is one millisecond after the done time of the case above, the first instant
    // that falls outside four-digit years.
    add("start in the year 10000", false,
        [](Item& i) { i.timing = ItemTiming::at(at(253402300800), QStringLiteral("UTC")); });
    // NaN compares false with everything, so a range test written as "below the minimum or above
    // the maximum" would let it through. This case catches that.
    add("done time not a number", false, [](Item& i) { i.doneAt = Instant{std::nan("")}; });
    add("creation time infinite and update time out of range", false, [](Item& i) {
        i.createdAt = Instant{std::numeric_limits<double>::infinity()};
        i.updatedAt = at(1e15);
    });
    add("whole numbers at the edge of a double", true, [](Item& i) {
        // Up to 2^53 = 9007199254740992 in magnitude every integer has an exact double, so both
        // signs of the limit itself still count as ordinary.
        i.sort = int64_t(1) << 53;
        i.durationMin = -(int64_t(1) << 53);
    });
    // 2^53 + 1 has no double of its own and rounds to 2^53, so through a double it would become
    // the value of the case above.
    add("sort one past what a double holds", false, [](Item& i) { i.sort = (int64_t(1) << 53) + 1; });
    // 2^63 - 1 rounds up to 2^63 as a double, which no longer fits int64_t, so converting it back
    // without a range check would be undefined.
    add("largest sort", false, [](Item& i) { i.sort = std::numeric_limits<int64_t>::max(); });
    // -2^63 is a power of two and exact as a double, yet it is expected to be declined: the limit
    // is on magnitude, not on whether this one value happens to survive.
    add("smallest duration", false, [](Item& i) { i.durationMin = std::numeric_limits<int64_t>::min(); });
    add("nil list id", true, [](Item& i) { i.listId = EntityID(); });
    return cases;
}

// The item table's values of one row, by column.
std::vector<DatabaseValue> rowValues(Database& db, const QString& table, const EntityID& id) {
    const auto columns = RowCoding::columns(db, table);
    // The result is dereferenced unchecked, so the row must already be stored. Values are read by
    // position, which relies on SELECT * giving the columns in the order of RowCoding::columns.
    return *db.fetchOne(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table), {id.string()},
                        [&](const Row& row) {
                            std::vector<DatabaseValue> values;
                            for (int i = 0; i < int(columns.size()); ++i) values.push_back(row.value(i));
                            return values;
                        });
}

// The generic mapping: each member of the item's JSON form through RowCoding::write, by column.
void insertGeneric(Database& db, const QString& table, const Item& item) {
    const auto columns = RowCoding::columns(db, table);
    const QJsonObject json = item.toJSON();
    QStringList marks;
    Arguments arguments;
    for (const auto& column : columns) {
        marks.append(QStringLiteral("?"));
        // The INSERT names no columns, so arguments must follow the table's own order, which is
        // why the loop runs over the columns and not over the JSON members. A member missing from
        // the JSON arrives here as an undefined QJsonValue.
        arguments.push_back(RowCoding::write(json.value(column.name), column));
    }
    db.execute(QStringLiteral("INSERT INTO \"%1\" VALUES (%2)").arg(table, marks.join(QStringLiteral(", "))),
               arguments);
}

TEST(TypedCoding, ItemRowsHoldWhatTheGenericMappingStores) {
    Ledger ledger;
    Database& db = ledger.db();
    const QString itemTable =
        db.fetchValue(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'item'"))->text().value();
    // Reusing the item table's own CREATE statement gives the generic table the same columns,
    // order and affinities, so a difference in stored values can come only from the mapping. The
    // copy is needed because replace edits in place and itemTable is const.
    db.execute(QString(itemTable).replace(QStringLiteral("CREATE TABLE item"), QStringLiteral("CREATE TABLE generic")));
    ASSERT_TRUE(RowCoding::isItemTable(RowCoding::columns(db, QStringLiteral("item"))));

    for (const auto& [what, item, ordinary] : awkwardItems()) {
        const std::string generic = outcome([&] {
            insertGeneric(db, QStringLiteral("generic"), item);
            return QByteArray();
        });
        // Inserted, and written over a plain row of the same key by an update.
        const std::string inserted = outcome([&] {
            RecordRows<Item>::insert(db, item);
            return QByteArray();
        });
        EXPECT_EQ(inserted, generic) << what;
        // When the generic path threw there is no row to compare; the equal error text has already
        // been checked. Otherwise generic rows pile up over the cases, so they are looked up by
        // id.
        if (generic.rfind("ok", 0) != 0) continue;
        const auto expected = rowValues(db, QStringLiteral("generic"), item.id);
        EXPECT_EQ(rowValues(db, QStringLiteral("item"), item.id), expected) << what;

        // The inserted row has to go first, since the plain row is about to take the same id.
        db.execute(QStringLiteral("DELETE FROM item"));
        // Built from another number and title and then given the case's id, so a column that the
        // update failed to write would keep a plain value and show up in the comparison.
        Item plain = makeItem(0, QStringLiteral("plain"));
        plain.id = item.id;
        RecordRows<Item>::insert(db, plain);
        EXPECT_TRUE(RecordRows<Item>::update(db, item)) << what;
        EXPECT_EQ(rowValues(db, QStringLiteral("item"), item.id), expected) << what;
        // One row shows that the update rewrote the plain row and did not add a second.
        EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT count(*) FROM item"))->integer(), 1) << what;
        db.execute(QStringLiteral("DELETE FROM item"));
    }
}

// Exact bytes of a value map (JSONValue equality would let canonically equivalent texts pass).
QByteArray bytesOf(const JSONValue::Object& values) {
    return TavlinJSON::write(JSONValue(values));
}
std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

TEST(TypedCoding, ItemValuesAreTheRoundTripsValues) {
    for (const auto& [what, item, ordinary] : awkwardItems()) {
        const auto typed = WireCoding::itemValues(item);
        // Checked in both directions: declining an ordinary item fails the test, and so does
        // accepting one that needs the round trip.
        EXPECT_EQ(typed.has_value(), ordinary) << what;
        const std::string roundTrip =
            outcome([&] { return bytesOf(WireCoding::valuesOfJSON(TavlinJSON::encode(item))); });
        if (typed) {
            EXPECT_EQ("ok: " + text(bytesOf(*typed)), roundTrip) << what;
        }
        // Compared for declined items too, and as outcomes, so where the round trip throws,
        // values() must throw the same type and text.
        EXPECT_EQ(outcome([&] { return bytesOf(WireCoding::values(item)); }), roundTrip) << what;
    }
}

// Everything the ledger wrote for one change, but the change id (time-ordered, not reproducible).
QByteArray ledgerBytes(Ledger& ledger, const Item& item) {
    const QString key = item.id.string();
    QByteArray out = ledger.fieldsText(QStringLiteral("item"), key).toUtf8();
    // In SQLite a NULL on either side of || makes the whole result NULL; value_or turns that into
    // an empty text, so it still compares.
    out += " | " +
           ledger.db()
               .fetchValue(QStringLiteral("SELECT deleted || ' ' || deleted_hlc FROM sync_record WHERE entity_id = ?"),
                           {key})
               ->text()
               .value_or(QString())
               .toUtf8();
    for (const auto& entry : ledger.outbox())
        if (entry.entityId == key)
            out += " | " + toText(entry.op).toUtf8() + " " + entry.payload + " " +
                   TavlinJSON::formatInstant(entry.createdAt).toUtf8();
    return out + " | " + ledger.last().toUtf8();
}

TEST(TypedCoding, ChangeOfAWrittenItemIsTheChangeOfItsReReadRow) {
    for (const auto& [what, item, ordinary] : awkwardItems()) {
        // Each created, then updated to a plain title, then back: create and update changes both.
        auto run = [&](bool written) {
            Ledger ledger;
            auto write = [&](const Item& record, OutboxOp op) {
                // The row is written before the change is recorded, in one transaction, so a
                // recording path that reads the row back finds the new values.
                ledger.db().inTransaction([&](Database& db) {
                    if (op == OutboxOp::Create) {
                        RecordRows<Item>::insert(db, record);
                    } else {
                        RecordRows<Item>::update(db, record);
                    }
                    if (written) {
                        ChangeLedger::recordWrittenChange(db, ledger.clock, record, op);
                    } else {
                        ChangeLedger::recordLocalChange(db, ledger.clock, record, op);
                    }
                });
                // Moves time on between changes, equally in both runs, so the three changes carry
                // different times while the two runs stay comparable.
                ledger.now = ledger.now + 1.0;
            };
            return outcome([&] {
                write(item, OutboxOp::Create);
                Item plain = item;
                plain.title = QStringLiteral("plain");
                write(plain, OutboxOp::Update);
                // Going back to the original title makes this update a real change again, with the
                // awkward text now replacing a plain one. If any write throws, the checks below
                // are skipped and the error becomes the result.
                write(item, OutboxOp::Update);
                // The ledger's texts are what the tree writer writes for what they hold.
                const auto state = SyncState::load(ledger.db(), QStringLiteral("item"), item.id.string());
                EXPECT_EQ(ledger.fieldsText(QStringLiteral("item"), item.id.string()).toStdString(),
                          text(TavlinJSON::write(registerMapToJSON(state->fields))))
                    << what;
                for (const auto& entry : ledger.outbox())
                    EXPECT_EQ(entry.payload.toStdString(), text(TavlinJSON::encode(entry.change()))) << what;
                return ledgerBytes(ledger, item);
            });
        };
        EXPECT_EQ(run(true), run(false)) << what;
    }
}

// A register map and a change with every kind of value, as the tree writer writes them.
TEST(TypedCoding, LedgerBytesWrittenDirectlyAreTheTreeWritersBytes) {
    const QString stamp = HLC{1738310709250, 3, kNode}.description();
    const JSONValue::Array array{JSONValue(1), JSONValue("x"), JSONValue(), JSONValue(JSONValue::Array{})};
    // The keys are listed out of order and one is not ASCII. QJsonObject keeps its keys sorted, so
    // the bytes agree only if the direct writer uses the same order.
    const JSONValue::Object nested{{QStringLiteral("b"), JSONValue(2.5)},
                                   {QStringLiteral("A"), JSONValue(JSONValue::Object{})},
                                   {QStringLiteral("ё"), JSONValue(false)}};
    // Numbers sit at format limits: 9007199254740993.0 is already rounded to ...992 by the
    // compiler, 9.3e18 is just above 2^63, and 5e-324 is the smallest positive double. The texts
    // cross the UTF-8 lengths: U+007F takes one byte, U+0080 and U+07FF two, U+0800 and U+FFFF
    // three, the emoji four. In the last surrogate group the first unit is alone and the next two
    // form a pair.
    const std::vector<std::pair<const char*, JSONValue>> values = {
        {"null", JSONValue()},
        {"true", JSONValue(true)},
        {"zero and minus zero", JSONValue(JSONValue::Array{JSONValue(0.0), JSONValue(-0.0)})},
        {"whole numbers",
         JSONValue(JSONValue::Array{JSONValue(42), JSONValue(-9007199254740992.0), JSONValue(9007199254740993.0),
                                    JSONValue(1e21), JSONValue(9.3e18), JSONValue(-1e300)})},
        {"fractions",
         JSONValue(JSONValue::Array{JSONValue(0.1), JSONValue(1.0 / 3.0), JSONValue(5e-324), JSONValue(1.5e-7)})},
        {"texts", JSONValue(QString::fromUtf16(u"a/\"\\\b\f\n\r\t\u0001\u007f\u0080\u07ff\u0800\uffff ё 😀"))},
        {"lone surrogates", JSONValue(QString::fromUtf16(u"\xd800 \xdc00 \xdbff\xdbff\xdfff"))},
        {"array", JSONValue(array)},
        {"object", JSONValue(nested)},
    };
    RegisterMap fields;
    for (const auto& [what, value] : values) {
        EXPECT_EQ(text(TavlinJSON::write(value)), text(TavlinJSON::write(value.toJSON()))) << what;
        fields[QString::fromLatin1(what)] = Register{value, stamp};
    }
    // The key itself needs quotes escaped and holds non-ASCII letters, so key writing is tested as
    // well as value writing; the stamp is empty.
    fields[QStringLiteral("Ключ \"с\" кавычками")] = Register{JSONValue(1), QString()};
    EXPECT_EQ(text(encodeRegisterMap(fields)), text(TavlinJSON::write(registerMapToJSON(fields))));
    EXPECT_EQ(text(encodeRegisterMap({})), text(TavlinJSON::write(registerMapToJSON({}))));

    // Covers fields with and without a deletion register, a deletion register without fields, and
    // a change with neither, so the presence and absence of each part is compared.
    for (const RecordChange& change : {RecordChange(fields), RecordChange(fields, DeletedRegister{true, stamp}),
                                       RecordChange({}, DeletedRegister{false, QString()}), RecordChange()})
        EXPECT_EQ(text(change.encoded()), text(TavlinJSON::encode(change)));

    // A number without a JSON form fails as the tree writer fails, wherever it sits.
    for (double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        const JSONValue inArray(JSONValue::Array{JSONValue(1), JSONValue(bad)});
        EXPECT_EQ(outcome([&] { return TavlinJSON::write(inArray); }),
                  outcome([&] { return TavlinJSON::write(inArray.toJSON()); }));
        // A copy keeps the good fields intact for the next bad number. The new key sorts between
        // the others, so the failure comes amid valid entries and not at an edge.
        RegisterMap withBad = fields;
        withBad[QStringLiteral("m")] = Register{JSONValue(bad), stamp};
        EXPECT_EQ(outcome([&] { return encodeRegisterMap(withBad); }),
                  outcome([&] { return TavlinJSON::write(registerMapToJSON(withBad)); }));
        EXPECT_EQ(outcome([&] { return RecordChange(withBad).encoded(); }),
                  outcome([&] { return TavlinJSON::encode(RecordChange(withBad)); }));
    }
}

}  // namespace
