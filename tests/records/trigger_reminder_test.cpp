/*
 * Checks reminders tied to an event rather than a time: arriving or leaving, or CarPlay connecting
 * or disconnecting. The event texts are tested on their own first, then the record's JSON, where a
 * car trigger has empty place fields and a place trigger fills them. Reading checks the kind of a
 * value but not whether a radius makes sense.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "json_expectations.h"
#include "records/trigger_reminder.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The record the JSON tests start from. Its place name is empty text, not null, unlike the
// optional numbers beside it.
TriggerReminder carTrigger() {
    return TriggerReminder{.id = *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000c1"),
                           .itemId = *EntityID::fromString(u"0190a000-0000-7000-8000-000000000002"),
                           .event = TriggerEvent::carplayConnect,
                           .placeName = QString(),
                           .latitude = std::nullopt,
                           .longitude = std::nullopt,
                           .radius = std::nullopt,
                           .updatedAt = utcInstant(2025, 3, 1, 10, 0, 0.125),
                           .deleted = false};
}

TEST(TriggerEvent, TextsAndPlaceEvents) {
    struct Case {
        const char* text;
        std::optional<TriggerEvent> event;
        bool place;
    } cases[] = {
        {"arrive", TriggerEvent::arrive, true},
        {"leave", TriggerEvent::leave, true},
        {"carplay_connect", TriggerEvent::carplayConnect, false},
        {"carplay_disconnect", TriggerEvent::carplayDisconnect, false},
        {"Arrive", std::nullopt, false},
        {"carplay", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fromText<TriggerEvent>(QString::fromLatin1(c.text)), c.event);
        // A text that gives no event has nothing to write back, and dereferencing the empty
        // optional would be undefined; the place column of such a case is unused.
        if (c.event) {
            EXPECT_EQ(isPlace(*c.event), c.place);
            EXPECT_EQ(toText(*c.event), QString::fromLatin1(c.text));
        }
    }
}

TEST(TriggerReminder, CarTriggerWritesNullPlaceFields) {
    EXPECT_EQ(TavlinJSON::encode(carTrigger()),
              QByteArray(R"({"deleted":false,"event":"carplay_connect","id":"0190a000-0000-7000-8000-0000000000c1",)"
                         R"("item_id":"0190a000-0000-7000-8000-000000000002","lat":null,"lon":null,"place_name":"",)"
                         R"("radius_m":null,"updated_at":"2025-03-01T10:00:00.125Z"})"));
    EXPECT_EQ(TavlinJSON::decode<TriggerReminder>(TavlinJSON::encode(carTrigger())), carTrigger());
}

TEST(TriggerReminder, PlaceFieldsReadWhenMissingAndRoundTrip) {
    QJsonObject json = carTrigger().toJSON();
    for (const char* key : {"lat", "lon", "radius_m"}) json.remove(QString::fromLatin1(key));
    // Missing place numbers read as unset, just like null ones, and writing brings the keys back
    // as null.
    const TriggerReminder read = TriggerReminder::fromJSON(json);
    EXPECT_EQ(read, carTrigger());
    EXPECT_TRUE(read.toJSON().value(QStringLiteral("lat")).isNull());

    TriggerReminder place = carTrigger();
    place.event = TriggerEvent::arrive;
    place.placeName = QStringLiteral("Офис");
    place.latitude = 55.7558;
    place.longitude = 37.6173;
    place.radius = 150;
    EXPECT_EQ(TriggerReminder::fromJSON(place.toJSON()), place);
    TriggerReminder wider = place;
    wider.radius = 200;
    EXPECT_NE(wider, place);
    // No checks beyond the kinds: a negative radius reads.
    place.radius = -5;
    EXPECT_EQ(TriggerReminder::fromJSON(place.toJSON()).radius, -5);
    // json still lacks the place numbers, which is allowed, so the capital letter is the cause of
    // the failure.
    json.insert(QStringLiteral("event"), QStringLiteral("Arrive"));
    EXPECT_TRUE(failsWith([&] { TriggerReminder::fromJSON(json); }, DecodingError::Kind::dataCorrupted));
    // Starts from fresh JSON to get rid of the bad event. A number given as text is a mismatch of
    // type and is not converted.
    json = carTrigger().toJSON();
    json.insert(QStringLiteral("lat"), QStringLiteral("55.7"));
    EXPECT_TRUE(failsWith([&] { TriggerReminder::fromJSON(json); }, DecodingError::Kind::typeMismatch));
}

}  // namespace
