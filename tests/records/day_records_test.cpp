/*
 * Checks the JSON form and reading rules of three small records: a day off, a day note and a
 * setting. Each is compared with literal bytes and read back, and the failing inputs show which
 * keys are required. The common thread is that an empty or null value is data, while a missing key
 * is an error. The last test covers equality and hashing of settings.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "json_expectations.h"
#include "records/day_note.h"
#include "records/day_off.h"
#include "records/setting.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

const EntityID kId = *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000d1");

TEST(DayOff, WritesExactlyFourSortedKeysAndReadsBack) {
    // The date is a plain local date without a zone, so it is written as it stands, while the
    // stamp is an instant in UTC.
    const DayOff dayOff{.id = kId, .date = {2025, 3, 8}, .updatedAt = utcInstant(2025, 3, 1, 10), .deleted = false};
    const QByteArray bytes = TavlinJSON::encode(dayOff);
    EXPECT_EQ(bytes, QByteArray(R"({"date":"2025-03-08","deleted":false,"id":"0190a000-0000-7000-8000-0000000000d1",)"
                                R"("updated_at":"2025-03-01T10:00:00.000Z"})"));
    EXPECT_EQ(TavlinJSON::decode<DayOff>(bytes), dayOff);
}

TEST(DayNote, ReadingRules) {
    const auto read = [](const char* json) { return decodeText<DayNote>(json); };
    // Input may be looser than output: an upper-case identifier, a stamp without milliseconds and
    // an unknown key are all accepted. Encoding the result again gives the strict form, without
    // the unknown key.
    const DayNote empty = read(R"({"id":"0190A000-0000-7000-8000-0000000000D1","date":"2025-03-08","text":"",)"
                               R"("updated_at":"2025-03-01T10:00:00Z","deleted":false,"unknown":[1]})");
    EXPECT_EQ(empty.text, QString());
    EXPECT_EQ(empty.id, kId);
    EXPECT_EQ(empty.updatedAt, utcInstant(2025, 3, 1, 10));
    EXPECT_EQ(TavlinJSON::encode(empty),
              QByteArray(R"({"date":"2025-03-08","deleted":false,"id":"0190a000-0000-7000-8000-0000000000d1",)"
                         R"("text":"","updated_at":"2025-03-01T10:00:00.000Z"})"));
    // This note has no "text" key at all. Empty text was fine above, but absence must not be read
    // as empty.
    EXPECT_TRUE(failsWith(
        [&] {
            read(R"({"id":"0190a000-0000-7000-8000-0000000000d1","date":"2025-03-08",)"
                 R"("updated_at":"2025-03-01T10:00:00Z","deleted":false})");
        },
        DecodingError::Kind::keyNotFound));
    // 30 February has the right shape but does not exist; it must be refused, not rolled over into
    // March.
    EXPECT_TRUE(failsWith(
        [&] {
            read(R"({"id":"0190a000-0000-7000-8000-0000000000d1","date":"2025-02-30","text":"",)"
                 R"("updated_at":"2025-03-01T10:00:00Z","deleted":false})");
        },
        DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid date: 2025-02-30")));
}

TEST(Setting, ValueIsTheJSONValueItselfNullIncluded) {
    // The deleted flag is not set here and comes out as false in the bytes below.
    const Setting nullValue{
        .key = QStringLiteral("inbox_review"), .value = JSONValue(), .updatedAt = utcInstant(2025, 3, 1, 10)};
    const QByteArray bytes = TavlinJSON::encode(nullValue);
    EXPECT_EQ(
        bytes,
        QByteArray(R"({"deleted":false,"key":"inbox_review","updated_at":"2025-03-01T10:00:00.000Z","value":null})"));
    EXPECT_EQ(TavlinJSON::decode<Setting>(bytes), nullValue);
    // A setting has no separate identifier: its key serves as one.
    EXPECT_EQ(nullValue.id(), "inbox_review");

    Setting object = nullValue;
    // The members are given as time, then enabled, and come out in alphabetical order, so sorting
    // reaches into nested objects too.
    object.value = JSONValue(JSONValue::Object{{QStringLiteral("time"), "21:00"}, {QStringLiteral("enabled"), true}});
    EXPECT_EQ(TavlinJSON::encode(object),
              QByteArray(R"({"deleted":false,"key":"inbox_review","updated_at":"2025-03-01T10:00:00.000Z",)"
                         R"("value":{"enabled":true,"time":"21:00"}})"));
    EXPECT_EQ(TavlinJSON::decode<Setting>(TavlinJSON::encode(object)), object);

    // Without a "value" key the record is refused. Reading it as null would make a damaged record
    // look like a setting deliberately set to null.
    EXPECT_TRUE(
        failsWith([] { decodeText<Setting>(R"({"key":"k","updated_at":"2025-03-01T10:00:00Z","deleted":false})"); },
                  DecodingError::Kind::keyNotFound));
    Setting infinite = nullValue;
    // The setting can hold infinity in memory; the failure comes only when it is written, because
    // JSON has no form for it.
    infinite.value = JSONValue(std::numeric_limits<double>::infinity());
    EXPECT_THROW(TavlinJSON::encode(infinite), EncodingError);
}

TEST(Setting, EqualityCoversTheStamp) {
    Setting a{.key = QStringLiteral("snooze_default_min"), .value = 10.0, .updatedAt = utcInstant(2025, 3, 1)};
    Setting b = a;
    // A newer stamp makes the records unequal, while the identity stays with the key.
    b.updatedAt = utcInstant(2025, 3, 2);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    b.updatedAt = a.updatedAt;
    // An integer 10 and a floating 10.0 are the same JSON number. They must compare equal, and the
    // hashes have to agree with that.
    b.value = JSONValue(10);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
}

}  // namespace
