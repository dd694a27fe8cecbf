/*
 * Checks how an attachment record is written to JSON and read back, which inputs the reader
 * refuses, and which hash texts may name a file. The tests start from one valid photo and alter a
 * field of the record or a key of its JSON. Reading and hash checking are separate steps: a record
 * with an unusable hash still reads without error, and isValidSha256Hex is what rejects it.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "json_expectations.h"
#include "records/attachment.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Exactly 64 lower-case hex digits, letters among them, so that the upper-case variant below
// really differs.
const QString kHash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

// Returns a fresh copy on each call, so a test may change its own freely. Duration and transcript
// are left empty.
Attachment photo() {
    return Attachment{.id = *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000f1"),
                      .itemId = *EntityID::fromString(u"0190a000-0000-7000-8000-000000000002"),
                      .kind = AttachmentKind::photo,
                      .sha256 = kHash,
                      .mime = QStringLiteral("image/jpeg"),
                      .size = 123456,
                      .durationS = std::nullopt,
                      .transcript = std::nullopt,
                      .filename = QStringLiteral("IMG_0001.jpg"),
                      .updatedAt = utcInstant(2025, 3, 1, 10),
                      .deleted = false};
}

TEST(Attachment, WritesExplicitNullsAndReadsBack) {
    EXPECT_EQ(
        TavlinJSON::encode(photo()),
        QByteArray(R"({"deleted":false,"duration_s":null,"filename":"IMG_0001.jpg",)"
                   R"("id":"0190a000-0000-7000-8000-0000000000f1","item_id":"0190a000-0000-7000-8000-000000000002",)"
                   R"("kind":"photo","mime":"image/jpeg",)"
                   R"("sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",)"
                   R"("size":123456,"transcript":null,"updated_at":"2025-03-01T10:00:00.000Z"})"));
    EXPECT_EQ(TavlinJSON::decode<Attachment>(TavlinJSON::encode(photo())), photo());

    // The voice variant fills both optional fields, with a transcript outside ASCII, to show that
    // they survive the trip through JSON.
    Attachment voice = photo();
    voice.kind = AttachmentKind::audio;
    voice.durationS = 12.5;
    voice.transcript = QStringLiteral("Позвонить маме");
    const QJsonObject json = voice.toJSON();
    EXPECT_EQ(json.value(QStringLiteral("duration_s")), QJsonValue(12.5));
    EXPECT_EQ(Attachment::fromJSON(json), voice);
    QJsonObject withoutDuration = json;
    // A missing duration key reads the same as an explicit null: no duration.
    withoutDuration.remove(QStringLiteral("duration_s"));
    EXPECT_EQ(Attachment::fromJSON(withoutDuration).durationS, std::nullopt);
}

TEST(Attachment, ReadingFailures) {
    // Removes one key from a valid record and expects exactly the missing-key error, not just some
    // failure.
    const auto failsWithout = [](const char* key) {
        QJsonObject json = photo().toJSON();
        json.remove(QString::fromLatin1(key));
        return failsWith([&] { Attachment::fromJSON(json); }, DecodingError::Kind::keyNotFound);
    };
    EXPECT_TRUE(failsWithout("filename"));
    EXPECT_TRUE(failsWithout("sha256"));
    QJsonObject json = photo().toJSON();
    // An empty file name is a legal value; only the absence of the key is an error.
    json.insert(QStringLiteral("filename"), QString());
    EXPECT_EQ(Attachment::fromJSON(json).filename, QString());
    json.insert(QStringLiteral("kind"), QStringLiteral("video"));
    EXPECT_TRUE(failsWith([&] { Attachment::fromJSON(json); }, DecodingError::Kind::dataCorrupted));
    // Take a fresh object, since the unknown kind left in the old one fails with the same error
    // and would mask the check on the size.
    json = photo().toJSON();
    json.insert(QStringLiteral("size"), 1.5);
    EXPECT_TRUE(failsWith([&] { Attachment::fromJSON(json); }, DecodingError::Kind::dataCorrupted));
    // Text is not converted to a number, even when it holds digits. It is a wrong type, while 1.5
    // above is the right type with a value that is not whole.
    json.insert(QStringLiteral("size"), QStringLiteral("12"));
    EXPECT_TRUE(failsWith([&] { Attachment::fromJSON(json); }, DecodingError::Kind::typeMismatch));
}

TEST(Attachment, AbsentTranscriptDiffersFromEmptyAndInfiniteDurationCannotBeWritten) {
    Attachment empty = photo();
    // An optional holding an empty text is not the same as an empty optional.
    empty.transcript = QString();
    EXPECT_NE(empty, photo());
    Attachment infinite = photo();
    // JSON has no way to write infinity, so encoding has to throw.
    infinite.durationS = std::numeric_limits<double>::infinity();
    EXPECT_THROW(TavlinJSON::encode(infinite), EncodingError);
}

TEST(Attachment, OnlySixtyFourLowercaseHexDigitsNameAFile) {
    EXPECT_TRUE(isValidSha256Hex(kHash));
    // Beyond wrong lengths and letter case, two of these are exactly 64 characters long, ending in
    // "/x" and in "g". They fail only if each character is checked, not just the length.
    for (const QString& bad :
         {kHash.toUpper(), kHash.left(63), kHash + QLatin1Char('0'), QStringLiteral("../../etc/passwd"),
          kHash.left(62) + QStringLiteral("/x"), QString(), kHash.left(63) + QLatin1Char('g')})
        EXPECT_FALSE(isValidSha256Hex(bad)) << bad.toStdString();
    // The record itself carries any text as data.
    Attachment odd = photo();
    // Reading does not vet the hash, so a record that was read successfully may still hold text
    // unfit for a file name.
    odd.sha256 = QStringLiteral("../x");
    EXPECT_EQ(Attachment::fromJSON(odd.toJSON()).sha256, "../x");
}

}  // namespace
