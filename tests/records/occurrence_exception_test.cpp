/*
 * Checks the record that changes a single occurrence of an item: how its identifier is computed,
 * how it is written to JSON and what reading accepts. The tests build records through sample,
 * which fixes all values but the moved timing, and edit the JSON it writes to reach the reading
 * rules. The identifier is derived when a record is constructed but taken from the text when one
 * is read, so the two paths are tested apart.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "json_expectations.h"
#include "records/namespaces.h"
#include "records/occurrence_exception.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

const EntityID kExceptionItemId = *EntityID::fromString(u"0190a000-0000-7000-8000-000000000002");

// The constructor takes no identifier, so the record gets the derived one. The quarter second in
// the done time shows up as .250 in the text, apart from the whole-second update time.
OccurrenceException sample(const ItemTiming& moved) {
    return OccurrenceException(kExceptionItemId, OccurrenceStart::date(LocalDate{2025, 3, 14}), moved, 45, true,
                               utcInstant(2025, 3, 14, 18, 0, 0.25), false, utcInstant(2025, 3, 14, 18), false);
}

TEST(OccurrenceException, IdentifierIsNameBasedOnItemAndOriginalStart) {
    const auto date = OccurrenceStart::date(LocalDate{2025, 3, 14});
    // Midnight UTC of the same day: its key carries a time, so its name and its identifier differ
    // from those of the plain date.
    const auto midnight = OccurrenceStart::instant(utcInstant(2025, 3, 14));
    EXPECT_EQ(OccurrenceException::makeID(kExceptionItemId, date),
              EntityID::nameBased(IdentifierNamespace::occurrenceException,
                                  QStringLiteral("0190a000-0000-7000-8000-000000000002|2025-03-14")));
    EXPECT_EQ(OccurrenceException::makeID(kExceptionItemId, midnight),
              EntityID::nameBased(IdentifierNamespace::occurrenceException,
                                  QStringLiteral("0190a000-0000-7000-8000-000000000002|2025-03-14T00:00:00Z")));
    EXPECT_NE(OccurrenceException::makeID(kExceptionItemId, date),
              OccurrenceException::makeID(kExceptionItemId, midnight));
    // Golden value: every device must compute exactly this.
    EXPECT_EQ(OccurrenceException::makeID(kExceptionItemId, date).string(), "5b11186c-18c5-5932-abef-45c47771572f");
    const OccurrenceException exception = sample(ItemTiming::none());
    EXPECT_EQ(exception.id, OccurrenceException::makeID(kExceptionItemId, date));
}

TEST(OccurrenceException, WritesTheMovedTimingAsThreeKeys) {
    // Moved to the 16th, the record keeps the identifier hashed from the 14th, the golden value
    // above; a move must not give the occurrence a second identity.
    EXPECT_EQ(
        TavlinJSON::encode(sample(ItemTiming::allDay(LocalDate{2025, 3, 16}))),
        QByteArray(R"({"deleted":false,"done":true,"done_at":"2025-03-14T18:00:00.250Z","duration_min":45,)"
                   R"("id":"5b11186c-18c5-5932-abef-45c47771572f","item_id":"0190a000-0000-7000-8000-000000000002",)"
                   R"("new_date":"2025-03-16","new_start":null,"new_tz":null,"original_start":"2025-03-14",)"
                   R"("skipped":false,"updated_at":"2025-03-14T18:00:00.000Z"})"));
    const QJsonObject timed =
        sample(ItemTiming::at(utcInstant(2025, 3, 16, 9), QStringLiteral("Europe/Berlin"))).toJSON();
    EXPECT_EQ(timed.value(QStringLiteral("new_start")), QJsonValue(QStringLiteral("2025-03-16T09:00:00.000Z")));
    EXPECT_EQ(timed.value(QStringLiteral("new_tz")), QJsonValue(QStringLiteral("Europe/Berlin")));
    EXPECT_TRUE(timed.value(QStringLiteral("new_date")).isNull());
    // For a missing key value() gives Undefined, for which isNull is false, so this proves the
    // keys are written as null.
    const QJsonObject unmoved = sample(ItemTiming::none()).toJSON();
    for (const char* key : {"new_start", "new_tz", "new_date"})
        EXPECT_TRUE(unmoved.value(QString::fromLatin1(key)).isNull()) << key;
    for (const auto& moved : {ItemTiming::none(), ItemTiming::allDay(LocalDate{2025, 3, 16}),
                              ItemTiming::at(utcInstant(2025, 3, 16, 9), QStringLiteral("Europe/Berlin"))}) {
        const OccurrenceException exception = sample(moved);
        EXPECT_EQ(TavlinJSON::decode<OccurrenceException>(TavlinJSON::encode(exception)), exception);
    }
}

TEST(OccurrenceException, SettlesTheMovedTiming) {
    // Lays the given keys over the JSON of an unmoved record, whose timing keys are null, so a
    // case states only what departs from no move.
    const auto read = [](std::initializer_list<std::pair<const char*, QJsonValue>> keys) {
        QJsonObject json = sample(ItemTiming::none()).toJSON();
        for (const auto& [key, value] : keys) json.insert(QString::fromLatin1(key), value);
        return OccurrenceException::fromJSON(json);
    };
    const QJsonValue date(QStringLiteral("2025-03-16"));
    const QJsonValue start(QStringLiteral("2025-03-16T09:00:00Z"));
    const QJsonValue tz(QStringLiteral("Europe/Berlin"));
    // A zone beside a date has no use and is dropped; a zone with nothing beside it counts as no
    // move.
    EXPECT_EQ(read({{"new_date", date}, {"new_tz", tz}}).moved, ItemTiming::allDay(LocalDate{2025, 3, 16}));
    EXPECT_EQ(read({{"new_tz", tz}}).moved, ItemTiming::none());
    const QString failure = QStringLiteral("Occurrence new timing must be new_date, or new_start with new_tz");
    // A date and a start together are ambiguous, and a start without its zone is incomplete; both
    // fail with the same text.
    EXPECT_TRUE(failsWith(
        [&] {
            read({{"new_date", date}, {"new_start", start}, {"new_tz", tz}});
        },
        DecodingError::Kind::dataCorrupted, failure));
    EXPECT_TRUE(failsWith([&] { read({{"new_start", start}}); }, DecodingError::Kind::dataCorrupted, failure));
    EXPECT_TRUE(failsWith(
        [&] {
            read({{"original_start", QStringLiteral("tomorrow")}});
        },
        DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid occurrence start: tomorrow")));
}

TEST(OccurrenceException, ReadingKeepsTheWrittenIdentifier) {
    QJsonObject json = sample(ItemTiming::none()).toJSON();
    // An identifier that makeID does not give for this item and start. Reading must not replace it
    // with a computed one.
    const EntityID other = *EntityID::fromString(u"00000000-0000-5000-8000-000000000000");
    json.insert(QStringLiteral("id"), other.string());
    EXPECT_EQ(OccurrenceException::fromJSON(json).id, other);
}

}  // namespace
