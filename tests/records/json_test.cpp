/*
 * Checks the JSON layer from bytes up: parsed values, their equality and hashing, the exact bytes
 * written, instants as text, and keyed reading of objects. Most inputs are literals that pass
 * through TavlinJSON::read and then JSONValue::fromJSON, and the results are compared with
 * hand-written values or bytes. Failures are checked by exception type and, for decoding, by kind,
 * with the description or coding path added where callers can see it. The tests share no mutable
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

#include "json_expectations.h"
#include "records/json.h"
#include "records/json_value.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Covers both stages, bytes to Qt JSON and Qt JSON to JSONValue, so a DecodingError seen by a
// caller may come from either one.
JSONValue parse(const char* json) {
    return JSONValue::fromJSON(TavlinJSON::read(QByteArray(json)));
}

TEST(JSONValue, DecodesEachKind) {
    EXPECT_EQ(parse("1").kind(), JSONValue::Kind::number);
    EXPECT_EQ(parse("1").asNumber(), 1.0);
    EXPECT_EQ(parse("1.5").asNumber(), 1.5);
    EXPECT_EQ(parse("true").asBool(), true);
    // Quoted text stays a string even when it spells a boolean or a number; nothing is converted
    // by content.
    EXPECT_EQ(parse("\"true\"").kind(), JSONValue::Kind::string);
    EXPECT_EQ(parse("\"42\"").kind(), JSONValue::Kind::string);
    EXPECT_TRUE(parse("null").isNull());
    const JSONValue array = parse("[1,\"a\",null,[true]]");
    EXPECT_EQ(array, JSONValue(JSONValue::Array{1.0, "a", nullptr, JSONValue(JSONValue::Array{true})}));
    const JSONValue object = parse("{\"k\":null}");
    // Stops the test before the pointer is dereferenced below; asObject gives a pointer that has
    // to be checked.
    ASSERT_NE(object.asObject(), nullptr);
    // A null member must stay in the object as a key with a null value, not be dropped. The count
    // is asserted first because at() throws for a missing key.
    ASSERT_EQ(object.asObject()->count(QStringLiteral("k")), 1u);
    EXPECT_TRUE(object.asObject()->at(QStringLiteral("k")).isNull());
}

TEST(JSONValue, EqualityAndHashing) {
    // Equal values must hash alike, or a hashed container would miss a key that is equal to the
    // one stored.
    const auto equalAndHashAlike = [](const JSONValue& a, const JSONValue& b) {
        EXPECT_EQ(a, b);
        EXPECT_EQ(qHash(a), qHash(b));
    };
    equalAndHashAlike(JSONValue(42.0), parse("42"));
    // The two zeros compare equal but differ in their sign bit, so a hash taken from the raw bits
    // would separate them.
    equalAndHashAlike(JSONValue(0.0), JSONValue(-0.0));
    equalAndHashAlike(parse("{\"a\":1,\"b\":[true,\"x\"]}"), parse("{\"b\":[true,\"x\"],\"a\":1}"));
    // Canonically equivalent texts: a precomposed letter and the letter with a combining mark.
    equalAndHashAlike(JSONValue(QString::fromUtf8("caf\u00e9")), JSONValue(QString::fromUtf8("cafe\u0301")));
    // NaN is unequal to itself, and wrapping it in a JSONValue must not change that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(JSONValue(nan), JSONValue(nan));
    // Values of different kinds are unequal even where C++ would convert one to the other, as true
    // converts to 1.
    EXPECT_NE(JSONValue(1.0), JSONValue(true));
    EXPECT_NE(JSONValue(QStringLiteral("1")), JSONValue(1.0));
    EXPECT_NE(parse("[1,2]"), parse("[2,1]"));
    EXPECT_NE(parse("{\"a\":1}"), parse("{\"a\":1,\"b\":2}"));
}

// Texts are compared and hashed in composed form: texts that compose alike are one text, however they were typed,
// and texts that differ stay apart, whether or not they need composing to tell.
TEST(JSONValue, TextsCompareAndHashInComposedForm) {
    struct Case {
        const char* what;
        std::u16string a;
        std::u16string b;
        bool same;
    };
    // The mark-order case works because the dot below (U+0323) and the acute (U+0301) have
    // different combining classes, so normalization puts them in one fixed order. The last rows
    // guard against the opposite error, folding letters that merely look alike or dropping a mark.
    const Case cases[] = {
        {"Cyrillic short i, composed and with a combining breve", u"\u0439\u043e\u0433\u0430",
         u"\u0438\u0306\u043e\u0433\u0430", true},
        {"Cyrillic yo, composed and with a combining diaeresis", u"\u0451\u043b\u043a\u0430",
         u"\u0435\u0308\u043b\u043a\u0430", true},
        {"the angstrom sign and the letter it decomposes to", u"10 \u212b", u"10 \u00c5", true},
        {"the ohm sign and capital omega", u"\u2126", u"\u03a9", true},
        {"two combining marks in either order", u"a\u0323\u0301", u"a\u0301\u0323", true},
        {"Cyrillic text with a dash, quotes and the numero sign",
         u"\u00ab\u0417\u0430\u0434\u0430\u0447\u0430\u00bb \u2014 \u2116 5",
         u"\u00ab\u0417\u0430\u0434\u0430\u0447\u0430\u00bb \u2014 \u2116 5", true},
        {"short i and i", u"\u0439", u"\u0438", false},
        {"a letter with and without its mark", u"\u0438\u0306", u"\u0438", false},
        {"Latin e acute and Cyrillic ie", u"\u00e9", u"\u0435", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JSONValue a(QString::fromStdU16String(c.a));
        const JSONValue b(QString::fromStdU16String(c.b));
        // Compares the result of == with the flag, so one line serves both the equal and the
        // unequal rows.
        EXPECT_EQ(a == b, c.same);
        // Both sides need the same seed, since hashes made with different seeds are not
        // comparable. Distinct hashes for unequal texts are more than a hash has to give; here
        // they show that the mark or letter really takes part in it.
        if (c.same)
            EXPECT_EQ(qHash(a, 7), qHash(b, 7));
        else
            EXPECT_NE(qHash(a, 7), qHash(b, 7));
    }
}

TEST(TavlinJSON, WritesSortedKeysUnescapedSlashesAndCompactNumbers) {
    // The keys are given out of order on purpose. "Upper" comes first in the output because 'U'
    // (0x55) sorts before 'a' (0x61), so the order is by code and not by alphabet. Whole numbers
    // lose their fraction, as -2.0 becomes -2, while 1e20 keeps an exponent.
    JSONValue::Object object{{QStringLiteral("zeta"), 1.0},
                             {QStringLiteral("alpha"), JSONValue(QStringLiteral("a/b \"q\" \\ \n\t\x01"))},
                             {QStringLiteral("mid"), JSONValue(JSONValue::Array{0.5, -2.0, 1e20, nullptr, false})},
                             {QStringLiteral("Upper"), JSONValue(QString::fromUtf8("Привет"))}};
    EXPECT_EQ(TavlinJSON::write(JSONValue(object)),
              QByteArray("{\"Upper\":\"Привет\",\"alpha\":\"a/b \\\"q\\\" \\\\ \\n\\t\\u0001\","
                         "\"mid\":[0.5,-2,1e+20,null,false],\"zeta\":1}"));
    // Nested objects are sorted too, and 64-bit integers are written in full.
    QJsonObject nested{{QStringLiteral("b"), QJsonObject{{QStringLiteral("y"), 1}, {QStringLiteral("x"), 2}}},
                       {QStringLiteral("a"), static_cast<qint64>(9223372036854775807LL)}};
    // 9223372036854775807 is 2^63 - 1. A double cannot hold it and would round it to
    // 9223372036854775808, so the exact digits show that the integer was not passed through a
    // double.
    EXPECT_EQ(TavlinJSON::write(QJsonValue(nested)), QByteArray("{\"a\":9223372036854775807,\"b\":{\"x\":2,\"y\":1}}"));
}

TEST(TavlinJSON, StringsKeepEveryCodeUnit) {
    // A lone surrogate has no UTF-8 form: it is written as an escape so it reads back unchanged.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    // U+D800 is half of a surrogate pair. A plain UTF-8 conversion would replace it, and the text
    // read back would differ.
    EXPECT_EQ(TavlinJSON::write(JSONValue(lone)), QByteArray("\"\\ud800x\""));
    EXPECT_EQ(*JSONValue::fromJSON(TavlinJSON::read(TavlinJSON::write(JSONValue(lone)))).asString(), lone);
    // This character is a complete surrogate pair in UTF-16, so it is written as its four raw
    // UTF-8 bytes and not as two escapes.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(TavlinJSON::write(JSONValue(emoji)), QByteArray("\"\xF0\x9F\x98\x80\""));
}

TEST(TavlinJSON, NumbersReadBackToTheSameDouble) {
    // The list includes the smallest subnormal, 5e-324, and the largest finite double. The literal
    // 9007199254740993.0 is 2^53 + 1 and is already rounded to 9007199254740992 by the compiler,
    // so that is the value which must come back.
    for (double number : {0.1, 1.0 / 3.0, -123456.789, 1e-300, 5e-324, 1.7976931348623157e308, 9007199254740993.0}) {
        const QByteArray text = TavlinJSON::write(JSONValue(number));
        EXPECT_EQ(parse(text.constData()).asNumber(), number) << text.toStdString();
    }
}

TEST(TavlinJSON, NumbersThatAreNotFiniteCannotBeWritten) {
    for (double number : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // JSON has no form for infinity or NaN. The next check puts the number inside an array, so
        // the refusal must also hold for nested values.
        EXPECT_THROW(TavlinJSON::write(JSONValue(number)), EncodingError);
        EXPECT_THROW(TavlinJSON::write(JSONValue(JSONValue::Array{JSONValue(number)})), EncodingError);
        ObjectWriter writer;
        // The writer refuses the number as it is set, so the failure arises at the field that
        // caused it and not later when the object is written.
        EXPECT_THROW(writer.set(QStringLiteral("lat"), number), EncodingError);
    }
}

TEST(TavlinJSON, BadBytesAndNumbersBeyondADoubleFail) {
    // The texts cover empty input, unclosed and trailing content, a misspelt literal, a trailing
    // comma, and 1e400, which is well-formed JSON but exceeds the largest double of about 1.8e308.
    // Overflow has to fail here instead of turning into infinity.
    for (const char* bad : {"", "{", "[1,2] x", "1,2", "nul", "{\"a\":1,}", "1e400"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(failsWith([&] { JSONValue::fromJSON(TavlinJSON::read(QByteArray(bad))); },
                              DecodingError::Kind::dataCorrupted));
    }
}

TEST(TavlinJSON, InstantsWithMillisecondsInUTC) {
    // A quarter of a second is exact in binary, so this comparison involves no rounding.
    const Instant instant = utcInstant(2025, 1, 31, 8, 5, 9.25);
    EXPECT_EQ(TavlinJSON::formatInstant(instant), "2025-01-31T08:05:09.250Z");
    EXPECT_EQ(TavlinJSON::decodeInstant(QJsonValue(QStringLiteral("2025-01-31T08:05:09.250Z"))), instant);
    EXPECT_EQ(TavlinJSON::decodeInstant(QJsonValue(QStringLiteral("2025-01-31T08:05:09Z"))),
              utcInstant(2025, 1, 31, 8, 5, 9));
    // Half a second before the Unix epoch belongs to the previous second: the time is floored to
    // 23:59:59 and the remaining fraction is +500 ms. Truncating toward zero would give the wrong
    // second.
    EXPECT_EQ(TavlinJSON::formatInstant(Instant::fromUnixSeconds(-0.5)), "1969-12-31T23:59:59.500Z");
    // Instant counts seconds from the start of 2001 in UTC, which is 978307200 seconds after the
    // Unix epoch, so the two scales must not be mixed.
    EXPECT_EQ(TavlinJSON::formatInstant(Instant{0}), "2001-01-01T00:00:00.000Z");
    // A remainder finer than a millisecond goes to the nearest millisecond.
    EXPECT_EQ(TavlinJSON::formatInstant(Instant{0.0004}), "2001-01-01T00:00:00.000Z");
    // Rounding 59.9996 gives 60.000, which has to carry into the minute. Rounding the fraction
    // apart from the seconds could print a second of 60 or a four-digit fraction.
    EXPECT_EQ(TavlinJSON::formatInstant(Instant{59.9996}), "2001-01-01T00:01:00.000Z");
    // Whole milliseconds survive a round trip exactly.
    for (double seconds : {760000000.001, 760000000.123, -12345.999, 0.007}) {
        // Near 760000000 neighbouring doubles are about 1.2e-7 apart, so decoding must land on the
        // very same double for this exact comparison to hold. The negative value checks a time
        // before 2001.
        const Instant original{seconds};
        EXPECT_EQ(TavlinJSON::decodeInstant(TavlinJSON::encodeInstant(original)), original) << seconds;
    }
    EXPECT_THROW(TavlinJSON::formatInstant(Instant{std::numeric_limits<double>::infinity()}), EncodingError);
}

TEST(TavlinJSON, InstantTextsThatDoNotReadNameTheText) {
    // The accepted form is narrow: a capital T and Z, no numeric offset even when it is zero, and
    // at least one digit after a point. The 30th of February and second 60 have the right shape
    // but are refused by value.
    for (const char* bad : {"yesterday", "2025-01-31T08:05:09+00:00", "2025-01-31 08:05:09Z", "2025-01-31T08:05:09.Z",
                            "2025-02-30T08:05:09Z", "2025-01-31T08:05:60Z", "2025-01-31", "2025-01-31T08:05:09.250z"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(failsWith([&] { TavlinJSON::decodeInstant(QJsonValue(QString::fromLatin1(bad))); },
                              DecodingError::Kind::dataCorrupted,
                              QStringLiteral("Invalid ISO 8601 date: ") + QString::fromLatin1(bad)));
    }
    // A JSON number is refused for its type before any text is parsed, so there is no text to
    // name.
    EXPECT_TRUE(failsWith([] { TavlinJSON::decodeInstant(QJsonValue(12.0)); }, DecodingError::Kind::typeMismatch));
}

TEST(ObjectReader, RequiredAndAbsentableKeys) {
    const QJsonValue json = TavlinJSON::read(
        R"({"s":"x","n":null,"i":3,"f":3.0,"big":1e19,"half":2.5,"str3":"3","b0":0,"nested":{"k":"v"}})");
    // The second argument is the path to this object; the reader appends the failing key to it.
    const ObjectReader in(json, {QStringLiteral("root")});
    EXPECT_EQ(in.string(QStringLiteral("s")), "x");
    EXPECT_EQ(in.integer(QStringLiteral("i")), 3);
    // 3.0 is accepted as an integer because it has no fraction; the test is on the value and not
    // on how it was spelled.
    EXPECT_EQ(in.integer(QStringLiteral("f")), 3);
    // For an optional read, an explicit null and an absent key both give nullopt.
    EXPECT_EQ(in.optionalString(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(in.optionalString(QStringLiteral("missing")), std::nullopt);
    // The raw value() read accepts null, though it still requires the key to be present.
    EXPECT_TRUE(in.value(QStringLiteral("n")).isNull());

    // The rows separate an absent key, a null, a wrong type, and a right type with an unusable
    // value. 2.5 has a fraction and 1e19 is above the 64-bit limit of about 9.22e18, so both are
    // corrupt data and not type mismatches. The last row shows that an optional read excuses
    // absence but not bad text.
    struct Case {
        const char* key;
        DecodingError::Kind kind;
        std::function<void(const ObjectReader&, const QString&)> read;
    } cases[] = {
        {"missing", DecodingError::Kind::keyNotFound, [](auto& r, auto& k) { r.string(k); }},
        {"n", DecodingError::Kind::valueNotFound, [](auto& r, auto& k) { r.string(k); }},
        {"i", DecodingError::Kind::typeMismatch, [](auto& r, auto& k) { r.string(k); }},
        {"str3", DecodingError::Kind::typeMismatch, [](auto& r, auto& k) { r.integer(k); }},
        {"b0", DecodingError::Kind::typeMismatch, [](auto& r, auto& k) { r.boolean(k); }},
        {"half", DecodingError::Kind::dataCorrupted, [](auto& r, auto& k) { r.integer(k); }},
        {"big", DecodingError::Kind::dataCorrupted, [](auto& r, auto& k) { r.integer(k); }},
        {"missing", DecodingError::Kind::keyNotFound, [](auto& r, auto& k) { r.value(k); }},
        {"s", DecodingError::Kind::dataCorrupted, [](auto& r, auto& k) { r.optionalEntityID(k); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            c.read(in, QString::fromLatin1(c.key));
            // Without this line a read that succeeds would go through the loop unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            // The full path is compared, parent first, so the error can be traced to its place in
            // a nested document.
            EXPECT_EQ(error.codingPath(), (QStringList{QStringLiteral("root"), QString::fromLatin1(c.key)}));
        }
    }
    // The constructor itself rejects a value that is not an object, before a key is asked for.
    EXPECT_TRUE(failsWith([] { ObjectReader(QJsonValue(QJsonArray{})); }, DecodingError::Kind::typeMismatch));
}

}  // namespace
