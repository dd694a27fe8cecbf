/*
 * Checks the JSON exchanged with the server, byte for byte where it is written and strictly where
 * it is read. An outbox row becomes a PendingChange whose text must equal what WireChange encodes
 * for the same identity and change. In the other direction, RemoteRecord decodes single records
 * and arrays, keeping "seq" as an exact 64-bit number that a double could not hold. The
 * expectations come from literal bytes, from a second way of building the same tree, and from
 * round trips. Malformed input has to end in DecodingError, while a cursor text that does not
 * parse gives no value.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include <limits>

#include "records/decoding_error.h"
#include "records/json.h"
#include "replication/raw_json.h"
#include "replication/sync_wire.h"

namespace tavlin {
namespace {

// Two stamps one second apart, from different nodes and with different counters, so a register
// that picks up its neighbour's stamp fails the comparison.
const QString stampA = QStringLiteral("2025-03-01T10:00:00.000Z|0000|0190a1b2-0000-7000-8000-000000000001");
const QString stampB = QStringLiteral("2025-03-01T10:00:01.000Z|0003|0190a1b2-0000-7000-8000-000000000002");
const QString changeId = QStringLiteral("0190a1b2-c3d4-7000-8000-00000000abcd");
const QString itemId = QStringLiteral("0190a1b2-c3d4-7000-8000-000000000001");

// Fixes the encoding as literal bytes: keys in sorted order at each level, no spaces, and "fields"
// or "deleted" left out when the change has none. A change with neither still carries its three
// identity members.
TEST(WireChangeTest, WritesTheExactBytesWithOnlyTheMembersItCarries) {
    struct Case {
        const char* name;
        RecordChange change;
        QByteArray expected;
    };
    // The slash in "Milk/bread" must be written bare, since escaping it would be valid JSON but
    // other bytes. In the third case the fields are given as sort, done_at, important and come out
    // sorted, and the null "done_at" is written because a register holding null differs from an
    // absent one.
    const Case cases[] = {
        {"one field, no deletion", RecordChange({{QStringLiteral("title"), Register{JSONValue("Milk/bread"), stampA}}}),
         "{\"change_id\":\"0190a1b2-c3d4-7000-8000-00000000abcd\",\"entity\":\"item\",\"fields\":{\"title\":{\"hlc\":\"" +
             stampA.toUtf8() + "\",\"value\":\"Milk/bread\"}},\"id\":\"" + itemId.toUtf8() + "\"}"},
        {"deletion only", RecordChange({}, DeletedRegister{true, stampB}),
         "{\"change_id\":\"0190a1b2-c3d4-7000-8000-00000000abcd\",\"deleted\":{\"hlc\":\"" + stampB.toUtf8() +
             "\",\"value\":true},\"entity\":\"item\",\"id\":\"" + itemId.toUtf8() + "\"}"},
        {"fields and deletion, values of every kind",
         RecordChange({{QStringLiteral("sort"), Register{JSONValue(3), stampA}},
                       {QStringLiteral("done_at"), Register{JSONValue(), stampA}},
                       {QStringLiteral("important"), Register{JSONValue(false), stampA}}},
                      DeletedRegister{false, stampA}),
         "{\"change_id\":\"0190a1b2-c3d4-7000-8000-00000000abcd\",\"deleted\":{\"hlc\":\"" + stampA.toUtf8() +
             "\",\"value\":false},\"entity\":\"item\",\"fields\":{\"done_at\":{\"hlc\":\"" + stampA.toUtf8() +
             "\",\"value\":null},\"important\":{\"hlc\":\"" + stampA.toUtf8() +
             "\",\"value\":false},\"sort\":{\"hlc\":\"" + stampA.toUtf8() + "\",\"value\":3}},\"id\":\"" +
             itemId.toUtf8() + "\"}"},
        {"nothing at all", RecordChange(),
         "{\"change_id\":\"0190a1b2-c3d4-7000-8000-00000000abcd\",\"entity\":\"item\",\"id\":\"" + itemId.toUtf8() +
             "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WireChange({changeId, QStringLiteral("item"), itemId, c.change}).encode(), c.expected);
    }
}

// The bytes the shared coder writes for the same change as one JSON tree: the form the server has
// always received.
QByteArray writtenAsOneTree(const WireChange& wire) {
    // Starts from the change's own members and adds the identity to the same object. The order of
    // the inserts does not matter, because QJsonObject keeps its keys sorted.
    QJsonObject object = wire.change.toJSON().toObject();
    object.insert(QStringLiteral("change_id"), wire.changeId);
    object.insert(QStringLiteral("entity"), wire.entity);
    object.insert(QStringLiteral("id"), wire.id);
    return TavlinJSON::write(QJsonValue(object));
}

// Compares encode() with the whole-tree form on input where two writers could easily differ:
// escaping, key order, number format and nesting.
TEST(WireChangeTest, WritesWhatTheCoderWritesForTheWholeTree) {
    // The text holds a closing bracket, a brace and a quote, which must stay inside the string.
    // The keys are added with "z" before "A" and have to come out sorted at this inner level too.
    JSONValue::Object nested;
    nested.emplace(QStringLiteral("z"), JSONValue(JSONValue::Array{JSONValue(1.5), JSONValue(), JSONValue("]}\"")}));
    nested.emplace(QStringLiteral("A"), JSONValue(-0.001));
    struct Case {
        const char* name;
        QString entity;
        QString id;
        RecordChange change;
    };
    // The keys U+1D11E and U+FF01 separate two sort orders: by UTF-16 units the first one leads,
    // as its surrogate D834 is below FF01, while by code point or UTF-8 bytes it comes last. The
    // numbers cover an exponent form (1e21), a fraction with no exact binary value (0.1) and a
    // literal that already rounds to 9007199254740992 as a double. The last case puts characters
    // that need escaping into the entity and the stamp, which are not record values.
    const Case cases[] = {
        {"escapes, slashes and control characters in values and keys", QStringLiteral("item"), itemId,
         RecordChange({{QStringLiteral("title"), Register{JSONValue(QStringLiteral("a\"b\\c/d\n\t\u0001")), stampA}},
                       {QStringLiteral("we\"ird key"), Register{JSONValue(QStringLiteral("")), stampB}}})},
        {"keys outside ASCII sort as the coder sorts them", QStringLiteral("setting"), QStringLiteral("ключ/настройки"),
         RecordChange({{QStringLiteral("é"), Register{JSONValue(1), stampA}},
                       {QStringLiteral("z"), Register{JSONValue(2), stampA}},
                       {QStringLiteral("Z"), Register{JSONValue(3), stampA}},
                       {QStringLiteral("\U0001D11E"), Register{JSONValue(4), stampA}},
                       {QStringLiteral("\uFF01"), Register{JSONValue(5), stampA}}})},
        {"numbers, nested values and a deletion", QStringLiteral("habit"), itemId,
         RecordChange({{QStringLiteral("sort"), Register{JSONValue(1e21), stampA}},
                       {QStringLiteral("ratio"), Register{JSONValue(0.1), stampB}},
                       {QStringLiteral("big"), Register{JSONValue(9007199254740993.0), stampA}},
                       {QStringLiteral("negative"), Register{JSONValue(-42), stampA}},
                       {QStringLiteral("rule"), Register{JSONValue(nested), stampA}}},
                      DeletedRegister{true, stampB})},
        {"a deletion with an empty stamp", QStringLiteral("list"), itemId,
         RecordChange({}, DeletedRegister{false, QString()})},
        {"texts in the identity that need escaping", QStringLiteral("it\"em"), QStringLiteral("id\\with\u2028"),
         RecordChange({{QStringLiteral("title"), Register{JSONValue("x"), QStringLiteral("stamp\"quoted")}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same object goes to both writers, so a difference can only come from the encoding.
        const WireChange wire{changeId, c.entity, c.id, c.change};
        EXPECT_EQ(wire.encode(), writtenAsOneTree(wire));
    }
}

// The outbox row supplies the identity in its columns and the change in its payload, and
// fromOutbox() joins them into the final text. It also picks out the attachment hash, which is an
// extra result: a bad hash leaves it empty, but the change itself still converts.
TEST(PendingChangeTest, BuildsFromAnOutboxRowAndNamesOnlyAWellFormedAttachmentHash) {
    // A well-formed hash is 64 lower-case hexadecimal digits.
    const QString hash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    struct Case {
        const char* name;
        QString entity;
        std::optional<JSONValue> sha256;  // the register's value, absent: no register
        std::optional<QString> expected;
    };
    // The hash counts only for the "attachment" entity and only as a text of the exact form. Upper
    // case, 63 digits and a path are each refused, so a text that is not a plain hash does not
    // reach whoever uses the field.
    const Case cases[] = {
        {"attachment with a hash", QStringLiteral("attachment"), JSONValue(hash), hash},
        {"attachment with null", QStringLiteral("attachment"), JSONValue(), std::nullopt},
        {"attachment with a number", QStringLiteral("attachment"), JSONValue(42), std::nullopt},
        {"attachment without the register", QStringLiteral("attachment"), std::nullopt, std::nullopt},
        {"item with a hash register", QStringLiteral("item"), JSONValue(hash), std::nullopt},
        {"upper-case hash", QStringLiteral("attachment"), JSONValue(hash.toUpper()), std::nullopt},
        {"path in the hash", QStringLiteral("attachment"), JSONValue(QStringLiteral("../../etc/passwd")), std::nullopt},
        {"63 digits", QStringLiteral("attachment"), JSONValue(hash.left(63)), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This register is present in each case, so the payload has fields even when the "sha256"
        // register is left out.
        RecordChange change({{QStringLiteral("kind"), Register{JSONValue("photo"), stampA}}});
        if (c.sha256) change.fields[QStringLiteral("sha256")] = Register{*c.sha256, stampA};
        OutboxEntry entry;
        entry.id = 17;
        entry.entity = c.entity;
        entry.entityId = itemId;
        entry.op = OutboxOp::Create;
        // The payload holds the change alone. The change id, entity and record id come from the
        // row's columns and are joined in during conversion.
        entry.payload = TavlinJSON::encode(change);
        entry.changeId = changeId;
        const PendingChange pending = PendingChange::fromOutbox(entry);
        EXPECT_EQ(pending.rowId, 17);
        EXPECT_EQ(pending.changeId, changeId);
        EXPECT_EQ(pending.entity, c.entity);
        EXPECT_EQ(pending.entityId, itemId);
        // Holds in each case, including those with a refused hash: the register is sent as it is,
        // whatever the sha256 member says.
        EXPECT_EQ(pending.json, WireChange({changeId, c.entity, itemId, change}).encode());
        EXPECT_EQ(pending.sha256, c.expected);
    }
}

// A stored payload must be exactly one JSON object of the right shape. Here "fields" is an array
// where a map of registers is needed, so the text parses but is still refused.
TEST(PendingChangeTest, APayloadThatIsNoChangeFails) {
    OutboxEntry entry;
    entry.id = 1;
    entry.entity = QStringLiteral("item");
    entry.payload = "{\"fields\":[1,2]}";
    EXPECT_THROW(PendingChange::fromOutbox(entry), DecodingError);
    // Payloads that are no object at all, or more than one value.
    for (const char* payload : {"[]", "\"text\"", "7", "null", "", "{\"fields\":{}", "{},{}", "{} x"}) {
        SCOPED_TRACE(payload);
        // Some of these begin with a complete object, such as "{},{}" and "{} x". A reader that
        // stops after the first value would accept them, so the rest of the text has to be checked
        // too.
        entry.payload = payload;
        EXPECT_THROW(PendingChange::fromOutbox(entry), DecodingError);
    }
    // An object with spaces around it reads as the same change.
    entry.payload = QStringLiteral("  {\"deleted\": {\"value\": true, \"hlc\": \"%1\"}}\n").arg(stampB).toUtf8();
    // The payload has "value" before "hlc" and extra spaces, yet the result has the sorted,
    // compact form: the text is rewritten, not copied. The change id and entity id were not set on
    // the entry, so the expectation leaves them empty as well.
    EXPECT_EQ(PendingChange::fromOutbox(entry).json, WireChange({QString(), QStringLiteral("item"), QString(),
                                                                 RecordChange({}, DeletedRegister{true, stampB})})
                                                         .encode());
}

// Uses the largest signed 64-bit value for "seq", since rounding it to a double would give 2^63,
// which no longer fits the type.
TEST(RemoteRecordTest, EncodesTheFiveKeysAndReadsThemBackWithSeqExact) {
    RemoteRecord record{QStringLiteral("item"), itemId, std::numeric_limits<std::int64_t>::max(),
                        RegisterMap{{QStringLiteral("title"), Register{JSONValue("A"), stampA}}},
                        DeletedRegister{false, stampB}};
    // The five keys stand in sorted order, and "seq" is a bare number, not a quoted one.
    const QByteArray expected = "{\"deleted\":{\"hlc\":\"" + stampB.toUtf8() +
                                "\",\"value\":false},\"entity\":\"item\",\"fields\":{\"title\":{\"hlc\":\"" +
                                stampA.toUtf8() + "\",\"value\":\"A\"}},\"id\":\"" + itemId.toUtf8() +
                                "\",\"seq\":9223372036854775807}";
    EXPECT_EQ(record.encode(), expected);
    EXPECT_EQ(RemoteRecord::decode(expected), record);

    // Neighbours of 2^53 that a double would merge, and the lowest value.
    for (std::int64_t seq : {std::int64_t(9007199254740993), std::int64_t(9007199254740992),
                             std::numeric_limits<std::int64_t>::min(), std::int64_t(0)}) {
        // A double has 53 bits of precision, so 9007199254740993 would become 9007199254740992.
        // Both are tried, and each must come back as itself.
        record.seq = seq;
        EXPECT_EQ(RemoteRecord::decode(record.encode()).seq, seq);
    }
}

TEST(RemoteRecordTest, DecodesServerTextWithSpacesOtherKeysAndEmptyFields) {
    // The "extra" member comes first and is built to mislead a text scan for "seq": it has a "seq"
    // of its own, a brace inside a string and an escaped quote. The keys are out of order, with
    // spaces around the colons and commas.
    const QByteArray text =
        "  { \"extra\" : {\"seq\": 1, \"x\": [\"}\", \"\\\"\"]},\n \"seq\" : 12345678901234567 ,"
        " \"id\":\"" +
        itemId.toUtf8() +
        "\", \"entity\":\"item\", \"fields\": {},"
        " \"deleted\": {\"value\": true, \"hlc\": \"" +
        stampA.toUtf8() + "\"} } ";
    const RemoteRecord record = RemoteRecord::decode(text);
    // The value is odd and above 2^53, so no double equals it. A match shows that it was read from
    // the digits.
    EXPECT_EQ(record.seq, 12345678901234567);
    EXPECT_EQ(record.entity, QStringLiteral("item"));
    EXPECT_EQ(record.id, itemId);
    // An empty "fields" object is valid and gives a record without registers, whereas a missing
    // one is an error.
    EXPECT_TRUE(record.state().fields.empty());
    EXPECT_EQ(record.state().deleted, (DeletedRegister{true, stampA}));

    // Mixes the loosely spaced text with the compact form of the same record, so both spellings
    // must yield equal records within one page.
    const auto page = RemoteRecord::decodeArray("[" + text + "," + record.encode() + "]");
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0], record);
    EXPECT_EQ(page[1], record);
}

// Each case is built from valid members with one dropped or replaced, so the named defect is the
// sole reason for the failure.
TEST(RemoteRecordTest, RejectsMissingNullAndMistypedKeys) {
    const QByteArray deleted = "\"deleted\":{\"hlc\":\"" + stampA.toUtf8() + "\",\"value\":false}";
    const QByteArray fields = "\"fields\":{\"title\":{\"hlc\":\"" + stampA.toUtf8() + "\",\"value\":\"A\"}}";
    const QByteArray entity = "\"entity\":\"item\"", id = "\"id\":\"" + itemId.toUtf8() + "\"";
    // Joins ready-made "key":value texts into an object without checking them, which allows
    // members that no encoder would write.
    auto object = [](std::initializer_list<QByteArray> members) {
        QByteArrayList list(members);
        return "{" + list.join(',') + "}";
    };
    struct Case {
        const char* name;
        QByteArray text;
    };
    // "seq" must be written as a plain integer: 1e3 is refused although it equals 1000, and
    // 9223372036854775808 is one more than the type can hold. A null counts as wrong for "seq",
    // "deleted" and "fields", and a register needs both its "hlc" and its "value". The deletion
    // value must be a real boolean, so 1 does not stand for true.
    const Case cases[] = {
        {"no seq", object({deleted, entity, fields, id})},
        {"seq null", object({deleted, entity, fields, id, "\"seq\":null"})},
        {"seq a string", object({deleted, entity, fields, id, "\"seq\":\"5\""})},
        {"seq a fraction", object({deleted, entity, fields, id, "\"seq\":5.5"})},
        {"seq with an exponent", object({deleted, entity, fields, id, "\"seq\":1e3"})},
        {"seq beyond 64 bits", object({deleted, entity, fields, id, "\"seq\":9223372036854775808"})},
        {"deleted null", object({"\"deleted\":null", entity, fields, id, "\"seq\":1"})},
        {"deleted without hlc", object({"\"deleted\":{\"value\":true}", entity, fields, id, "\"seq\":1"})},
        {"deleted value not a boolean",
         object({"\"deleted\":{\"value\":1,\"hlc\":\"x\"}", entity, fields, id, "\"seq\":1"})},
        {"no fields", object({deleted, entity, id, "\"seq\":1"})},
        {"fields null", object({deleted, entity, "\"fields\":null", id, "\"seq\":1"})},
        {"register without hlc", object({deleted, entity, "\"fields\":{\"title\":{\"value\":1}}", id, "\"seq\":1"})},
        {"register without value",
         object({deleted, entity, "\"fields\":{\"title\":{\"hlc\":\"x\"}}", id, "\"seq\":1"})},
        {"entity a number", object({deleted, "\"entity\":3", fields, id, "\"seq\":1"})},
        {"no id", object({deleted, entity, fields, "\"seq\":1"})},
        {"not an object", "[1]"},
        {"not JSON", "{\"seq\":1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(RemoteRecord::decode(c.text), DecodingError) << c.text.constData();
    }
    // The counter-check: the same members with a proper "seq" decode without error, and negative
    // numbers are allowed.
    EXPECT_NO_THROW(RemoteRecord::decode(object({deleted, entity, fields, id, "\"seq\":-4"})));
}

// The exact "seq" and the other members must agree on which occurrence of a key counts. If one
// reading took the first and another the last, a record could combine values that do not belong
// together.
TEST(RemoteRecordTest, ARepeatedKeyCountsOnceWithItsLastValueAndEscapedNamesAreNames) {
    const QByteArray deleted = "\"deleted\":{\"hlc\":\"" + stampA.toUtf8() + "\",\"value\":false}";
    const QByteArray fields = "\"fields\":{}";
    const QByteArray id = "\"id\":\"" + itemId.toUtf8() + "\"";
    struct Case {
        const char* name;
        QByteArray text;
        QString entity;
        std::int64_t seq;
    };
    const Case cases[] = {
        {"seq twice",
         "{\"seq\":1," + deleted + ",\"entity\":\"item\"," + fields + "," + id + ",\"seq\":9007199254740993}",
         QStringLiteral("item"), 9007199254740993},
        {"entity twice",
         "{\"entity\":\"list\"," + deleted + ",\"entity\":\"item\"," + fields + "," + id + ",\"seq\":2}",
         QStringLiteral("item"), 2},
        {"seq spelt with an escape", "{" + deleted + ",\"entity\":\"item\"," + fields + "," + id + ",\"\\u0073eq\":3}",
         QStringLiteral("item"), 3},
        {"a look-alike key and a nested seq",
         "{\"seq \":5,\"x\":{\"seq\":6}," + deleted + ",\"entity\":\"item\"," + fields + "," + id + ",\"seq\":4}",
         QStringLiteral("item"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RemoteRecord record = RemoteRecord::decode(c.text);
        EXPECT_EQ(record.entity, c.entity);
        EXPECT_EQ(record.seq, c.seq);
        // The same text twice in an array: the repeated keys of the first element must not shift
        // the "seq" of the second.
        const auto inArray = RemoteRecord::decodeArray("[" + c.text + " , " + c.text + "]");
        ASSERT_EQ(inArray.size(), 2u);
        EXPECT_EQ(inArray[0], record);
        EXPECT_EQ(inArray[1], record);
    }
    // "seq" only inside another member is no "seq".
    EXPECT_THROW(
        RemoteRecord::decode("{\"x\":{\"seq\":6}," + deleted + ",\"entity\":\"item\"," + fields + "," + id + "}"),
        DecodingError);
}

TEST(RemoteRecordTest, AnArrayKeepsEachRecordWithItsOwnSeqWhateverItsTextsHold) {
    // Texts holding brackets, quotes and commas must not shift one record's bytes onto another's.
    std::vector<RemoteRecord> records;
    QByteArray text = "[";
    for (int n = 0; n < 40; ++n) {
        // The title imitates the end of a record followed by a false "seq". It also ends in a
        // backslash, which is written as two, so the quote after it does close the string. The
        // real numbers are consecutive from 9007199254740993, so a "seq" assigned to a
        // neighbouring record or rounded to a double shows up as a difference.
        RemoteRecord record{n % 3 ? QStringLiteral("item") : QStringLiteral("day_note"), itemId, 9007199254740993 + n,
                            RegisterMap{{QStringLiteral("title"),
                                         Register{JSONValue(QStringLiteral("]},\"seq\":%1,{[\\").arg(n)), stampA}},
                                        {QStringLiteral("sort"), Register{JSONValue(n), stampB}}},
                            DeletedRegister{n % 2 == 0, stampB}};
        // Alternates between a bare comma and a comma with a line break and a space, so spacing
        // between elements cannot matter.
        if (n > 0) text += n % 2 ? ",\n " : ",";
        text += record.encode();
        records.push_back(record);
    }
    text += "]";
    EXPECT_EQ(RemoteRecord::decodeArray(text), records);
    // This overload takes the parsed array together with the text it was parsed from. The two have
    // to describe the same array, as the results are matched record by record.
    EXPECT_EQ(RemoteRecord::decodeArray(TavlinJSON::read(text), text), records);
    EXPECT_TRUE(RemoteRecord::decodeArray("[ ]").empty());

    // One bad record fails the array; something other than an array fails.
    QByteArray bad = text;
    // Targets the record with n = 7, as 9007199254740993 + 7 is 9007199254741000, and turns its
    // number into a string. The false "seq" in the titles cannot match, because its quotes are
    // escaped in the text.
    bad.replace("\"seq\":9007199254741000", "\"seq\":\"9007199254741000\"");
    // Replacing a text that is not found changes nothing, so without this check a wrong search
    // text would leave the array valid.
    ASSERT_NE(bad, text);
    EXPECT_THROW(RemoteRecord::decodeArray(bad), DecodingError);
    // The records have to be the top-level array: an object that wraps one is not unpacked. The
    // line after it shows that an unclosed array fails as well.
    EXPECT_THROW(RemoteRecord::decodeArray(QByteArray("{\"records\":[]}")), DecodingError);
    EXPECT_THROW(RemoteRecord::decodeArray(QByteArray("[{]")), DecodingError);
}

// The whole text must be one number in range, otherwise there is no value. Nothing is trimmed, cut
// short or clamped, so a damaged cursor cannot turn into a different valid position.
TEST(SyncWireTest, DecimalCursorTextsReadOnlyWhenTheyAreWholeSigned64BitNumbers) {
    struct Case {
        QString text;
        std::optional<std::int64_t> expected;
    };
    // A sign of either kind and leading zeros are accepted, so "007" reads as 7. Both ends of the
    // range fit, and one above the maximum does not. A leading space, a decimal point and a
    // trailing letter are refused, as is the Arabic-Indic digit four, which Unicode counts as a
    // digit but which is not ASCII.
    const Case cases[] = {
        {QStringLiteral("42"), 42},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("+8"), 8},
        {QStringLiteral("007"), 7},
        {QStringLiteral("0"), 0},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
        {QStringLiteral("9007199254740993"), 9007199254740993},
        {QStringLiteral("9223372036854775808"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("4a"), std::nullopt},
        {QStringLiteral(" 4"), std::nullopt},
        {QStringLiteral("4.0"), std::nullopt},
        {QStringLiteral("٤"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDecimalInt64(c.text), c.expected) << c.text.toStdString();
}

}  // namespace
}  // namespace tavlin
