/*
 * Pins the JSON form of registers, record states and record changes, byte for byte when written
 * and by accepted or rejected input when read. A state needs both its fields and its deleted
 * register, while a change may lack either, and a change built from a state carries both. Decoding
 * failures surface as DecodingError with the path to the faulty key. The last test covers the
 * plain views of the same types: the values without stamps, and the stamps without values.
 */
#include "replication/record_state.h"

#include <gtest/gtest.h>

#include "records/decoding_error.h"
#include "records/json.h"

using namespace tavlin;

namespace {

// A full stamp of time, counter and node. The registers treat a stamp as plain text, so the tests
// also use short ones such as "h2" and the empty stamp of an initial deleted register.
const QString H = QStringLiteral("2025-01-31T08:05:09.250Z|001a|0192a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");

template <class T>
QByteArray encode(const T& value) {
    return TavlinJSON::encode(value);
}

// Puts the stamp in place of each $H, so the expected texts stay short. Texts without $H come back
// unchanged.
QByteArray golden(const char* text) {
    return QByteArray(text).replace("$H", H.toUtf8());
}

TEST(RecordStateJSON, GoldenTexts) {
    // The title is listed before the body, but the expected texts have the body first, because
    // keys are written in sorted order. The body's null value has to be written out, not dropped.
    const RegisterMap twoFields{{QStringLiteral("title"), Register{JSONValue("Купить / молоко"), H}},
                                {QStringLiteral("body"), Register{JSONValue(), H}}};
    struct Case {
        QByteArray actual;
        const char* expected;
    };
    // An empty state still writes both of its keys, while an empty change writes {}. The slash and
    // the Cyrillic letters must appear unescaped, since the comparison is by bytes.
    const Case cases[] = {
        {encode(Register{JSONValue("x"), H}), R"({"hlc":"$H","value":"x"})"},
        {encode(Register{JSONValue(), H}), R"({"hlc":"$H","value":null})"},
        {encode(Register{JSONValue(1.5), H}), R"({"hlc":"$H","value":1.5})"},
        {encode(Register{JSONValue(JSONValue::Object{{"b", 1}, {"a", true}}), H}),
         R"({"hlc":"$H","value":{"a":true,"b":1}})"},
        {encode(DeletedRegister::initial()), R"({"hlc":"","value":false})"},
        {encode(DeletedRegister{true, H}), R"({"hlc":"$H","value":true})"},
        {encode(RecordState{twoFields, DeletedRegister{false, H}}),
         R"({"deleted":{"hlc":"$H","value":false},"fields":{"body":{"hlc":"$H","value":null},)"
         R"("title":{"hlc":"$H","value":"Купить / молоко"}}})"},
        {encode(RecordState{{}, DeletedRegister::initial()}), R"({"deleted":{"hlc":"","value":false},"fields":{}})"},
        {encode(RecordChange{}), R"({})"},
        {encode(RecordChange{twoFields}),
         R"({"fields":{"body":{"hlc":"$H","value":null},"title":{"hlc":"$H","value":"Купить / молоко"}}})"},
        {encode(RecordChange{{}, DeletedRegister{true, H}}), R"({"deleted":{"hlc":"$H","value":true}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, golden(c.expected));
}

TEST(RecordStateJSON, DecodesWhatItEncodes) {
    const RecordState state{{{QStringLiteral("n"), Register{JSONValue(JSONValue::Array{1, "a", nullptr}), H}},
                             {QStringLiteral("done"), Register{JSONValue(false), H}}},
                            DeletedRegister{true, H}};
    EXPECT_EQ(TavlinJSON::decode<RecordState>(encode(state)), state);
    // A change made from a state always has a deleted register, so this covers the form with both
    // keys. The change made from fields alone, below, covers the form without one.
    EXPECT_EQ(TavlinJSON::decode<RecordChange>(encode(RecordChange(state))), RecordChange(state));
    EXPECT_EQ(TavlinJSON::decode<RecordChange>("{}"), RecordChange{});
    const RecordChange onlyFields{state.fields};
    EXPECT_EQ(TavlinJSON::decode<RecordChange>(encode(onlyFields)), onlyFields);
}

TEST(RecordStateJSON, OptionalAndRequiredKeys) {
    // An explicit null counts as an absent key for both parts of a change.
    const RecordChange nulls = TavlinJSON::decode<RecordChange>(R"({"deleted":null,"fields":null})");
    EXPECT_TRUE(nulls.fields.empty());
    EXPECT_FALSE(nulls.deleted.has_value());

    const Register nullValue = TavlinJSON::decode<Register>(golden(R"({"hlc":"$H","value":null})"));
    EXPECT_TRUE(nullValue.value.isNull());
    // A number is a register value but never a deletion flag.
    const QByteArray numberValue = golden(R"({"hlc":"$H","value":1})");
    EXPECT_EQ(TavlinJSON::decode<Register>(numberValue).value, JSONValue(1));

    // The stamp has to be present and a string. The value may be null, as shown above, but its key
    // may not be missing, which is why {"hlc":"x"} fails.
    const QByteArray rejectedRegisters[] = {
        R"({"value":null})", R"({"hlc":null,"value":1})", R"({"hlc":"x"})", R"({"hlc":1,"value":1})", "[]", "null"};
    for (const auto& text : rejectedRegisters)
        EXPECT_THROW(TavlinJSON::decode<Register>(text), DecodingError) << text.data();
    // The number 1 that passed as a register value above fails here, and so does the string
    // "true": a deletion flag has to be a JSON boolean.
    const QByteArray rejectedDeleted[] = {numberValue, golden(R"({"hlc":"$H","value":"true"})"), R"({"value":true})"};
    for (const auto& text : rejectedDeleted)
        EXPECT_THROW(TavlinJSON::decode<DeletedRegister>(text), DecodingError) << text.data();
    // The first two texts each lack one of the two required keys. The third has both, but its
    // field "a" is a bare number instead of a register.
    const QByteArray rejectedStates[] = {R"({"fields":{}})", R"({"deleted":{"hlc":"","value":false}})",
                                         R"({"deleted":{"hlc":"","value":false},"fields":{"a":1}})"};
    for (const auto& text : rejectedStates)
        EXPECT_THROW(TavlinJSON::decode<RecordState>(text), DecodingError) << text.data();
    EXPECT_THROW(TavlinJSON::decode<RecordChange>(R"({"fields":[1]})"), DecodingError);
    EXPECT_THROW(TavlinJSON::decode<RecordChange>(R"({"deleted":{"hlc":"x","value":0}})"), DecodingError);
}

TEST(RecordStateJSON, ABadRegisterAmongGoodOnesFailsWithThePathToIt) {
    // Registers of every value kind around the bad one: the good ones read back unchanged, and the
    // bad one names the path "fields", its field, and the key at fault where there is one (a missing key
    // too).
    const QByteArray good =
        golden(R"("a":{"hlc":"$H","value":[1,{"k":null}]},"m":{"value":"x","hlc":"$H","extra":1},)");
    struct Case {
        const char* name;
        QByteArray bad;
        // The path ends at the key at fault inside the register, or at the field name when the
        // register itself is not an object.
        QStringList path;
    };
    const Case cases[] = {
        {"no stamp", R"("t":{"value":1})", {"fields", "t", "hlc"}},
        {"stamp null", R"("t":{"hlc":null,"value":1})", {"fields", "t", "hlc"}},
        {"stamp a number", R"("t":{"hlc":7,"value":1})", {"fields", "t", "hlc"}},
        {"no value", golden(R"("t":{"hlc":"$H"})"), {"fields", "t", "value"}},
        {"not an object", R"("t":[1])", {"fields", "t"}},
        {"null register", R"("t":null)", {"fields", "t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good part ends with a comma and the tail starts with one, so the bad register lands
        // between valid neighbours and the whole text stays valid JSON. A failure can then only
        // come from the register's shape.
        const QByteArray text = "{\"fields\":{" + good + c.bad + golden(R"(,"z":{"hlc":"$H","value":true}}})");
        // The exception is caught by hand because its path has to be compared. A decode that
        // succeeds reaches ADD_FAILURE, so it cannot pass unnoticed.
        try {
            TavlinJSON::decode<RecordChange>(text);
            ADD_FAILURE() << "decoded " << text.constData();
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.codingPath(), c.path);
        }
    }
    const RecordChange read =
        TavlinJSON::decode<RecordChange>("{\"fields\":{" + good + golden(R"("z":{"hlc":"$H","value":true}}})"));
    // Register "m" had its value before its stamp and an unknown key "extra". It reads the same as
    // a plain one, so key order does not matter and unknown keys are dropped.
    const RecordChange expected{
        {{QStringLiteral("a"),
          Register{JSONValue(JSONValue::Array{1, JSONValue(JSONValue::Object{{"k", nullptr}})}), H}},
         {QStringLiteral("m"), Register{JSONValue("x"), H}},
         {QStringLiteral("z"), Register{JSONValue(true), H}}}};
    EXPECT_EQ(read, expected);
}

TEST(RecordState, ValuesAndStamps) {
    const RecordState state{{{QStringLiteral("title"), Register{JSONValue("Milk"), H}},
                             {QStringLiteral("important"), Register{JSONValue(false), QStringLiteral("h2")}}},
                            DeletedRegister::initial()};
    EXPECT_EQ(state.values(), (JSONValue::Object{{QStringLiteral("title"), JSONValue("Milk")},
                                                 {QStringLiteral("important"), JSONValue(false)}}));

    // Even without fields there is one stamp, the empty one of the initial deleted register.
    // Callers of stamps() therefore have to expect empty texts.
    EXPECT_EQ(RecordChange(RecordState{{}, DeletedRegister::initial()}).stamps(), QStringList{QString()});
    QStringList stamps = RecordChange(state).stamps();
    // Sorting keeps the check independent of the order in which the stamps are gathered.
    stamps.sort();
    EXPECT_EQ(stamps, (QStringList{QString(), H, QStringLiteral("h2")}));
    // Without a deleted register only the two field stamps remain, against three above.
    EXPECT_EQ(RecordChange(state.fields).stamps().size(), 2);
}

}  // namespace
