/*
 * Pins down the JSON form, identity and reading rules of two alert records, and how alert states
 * map to acknowledgement statuses. Two small builders fill the records from shared constants, so a
 * test names only the fields it varies. Records are encoded and compared with literal bytes, or
 * turned into a QJsonObject, altered in one key and read back to reach a given rule or failure.
 * The literal identifiers and bytes are derived from the constants and builder values, so changing
 * one of those breaks expectations further down.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "json_expectations.h"
#include "records/alert_ack.h"
#include "records/reminder_alert_status.h"
#include "records/signal_channel.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The parse result is dereferenced unchecked while static objects are set up, so the text must
// stay a well-formed identifier.
const EntityID kItemId = *EntityID::fromString(u"0190a000-0000-7000-8000-000000000002");
const EntityID kReminderId = *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000a1");
// A whole-day occurrence without a time; its text form is the "2025-03-14" expected in the
// identity test below.
const OccurrenceStart kDate = OccurrenceStart::date(LocalDate{2025, 3, 14});

// No identifier is passed in: the constructor works it out. The fixed reason, the two equal stamps
// and the final false show up in the golden JSON as "why", "at", "updated_at" and "deleted".
AlertAck ack(const QString& device, std::optional<OccurrenceStart> occurrence, AlertAckStatus status,
             std::optional<Instant> fireAt = std::nullopt) {
    return AlertAck(device, kItemId, kReminderId, occurrence, fireAt, status, QStringLiteral("why"),
                    utcInstant(2025, 3, 1, 10), utcInstant(2025, 3, 1, 10), false);
}

// The signal identifier is a fixed text and does not follow the occurrence passed in, so two
// results differ only by the two arguments.
ReminderAlertStatus status(std::optional<OccurrenceStart> occurrence, AlertState state) {
    return ReminderAlertStatus{.reminderId = kReminderId,
                               .itemId = kItemId,
                               .occurrence = occurrence,
                               .deviceId = QStringLiteral("mac-node"),
                               .channel = toText(SignalChannel::alarm),
                               .fireAt = utcInstant(2025, 3, 14, 9),
                               .signalId = EntityID::fromString(u"18730802-d97e-5574-8209-346be1126c7c"),
                               .state = state,
                               .reason = QString(),
                               .updatedAt = utcInstant(2025, 3, 1, 10)};
}

TEST(AlertAck, IdentifierCoversDeviceReminderAndOccurrenceOnly) {
    // The two records share device, reminder and occurrence and differ in item, fire time, status,
    // reason, stamps and the deleted flag. Equal identifiers therefore show that none of those
    // other fields feeds the computation, and that a later acknowledgement for the same occurrence
    // lands on the same record.
    const AlertAck armed = ack(QStringLiteral("phone-node"), kDate, AlertAckStatus::armed);
    AlertAck other(QStringLiteral("phone-node"), *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000ff"),
                   kReminderId, kDate, utcInstant(2025, 3, 14, 9), AlertAckStatus::limit, QStringLiteral("full"),
                   utcInstant(2025, 3, 2), utcInstant(2025, 3, 2), true);
    EXPECT_EQ(armed.id, other.id);
    // Golden values: every device must compute exactly these.
    EXPECT_EQ(armed.id.string(), "3590dadd-6484-5c82-aaf0-d75fbe795899");
    // Having no occurrence gives an identifier of its own. The same value appears again as "id" in
    // the JSON test below.
    EXPECT_EQ(ack(QStringLiteral("phone-node"), std::nullopt, AlertAckStatus::armed).id.string(),
              "9d5004d7-fb15-5345-8cf1-878b83b3571e");
    // The device name counts exactly as written, including its case.
    EXPECT_NE(ack(QStringLiteral("Phone-node"), kDate, AlertAckStatus::armed).id, armed.id);
    // Midnight UTC on 14 March as an instant is not the same occurrence as the whole day 14 March,
    // so the two kinds must not share an identifier.
    EXPECT_NE(
        ack(QStringLiteral("phone-node"), OccurrenceStart::instant(utcInstant(2025, 3, 14)), AlertAckStatus::armed).id,
        armed.id);
    // Upper-case hex digits in the reminder's text make no difference, because the identifier is
    // computed from the parsed value and not from the spelling it arrived in.
    EXPECT_EQ(AlertAck::makeID(QStringLiteral("phone-node"),
                               *EntityID::fromString(u"0190A000-0000-7000-8000-0000000000A1"), kDate),
              armed.id);
}

TEST(AlertAck, JSONFormAndReadingRules) {
    const AlertAck plain = ack(QStringLiteral("phone-node"), std::nullopt, AlertAckStatus::dayOff);
    // Keys come out in alphabetical order, and both the missing fire time and the missing
    // occurrence are written as null instead of being left out. ReminderAlertStatus differs here:
    // it writes a missing occurrence as an empty text.
    EXPECT_EQ(
        TavlinJSON::encode(plain),
        QByteArray(R"({"at":"2025-03-01T10:00:00.000Z","deleted":false,"device":"phone-node","fire_at":null,)"
                   R"("id":"9d5004d7-fb15-5345-8cf1-878b83b3571e","item_id":"0190a000-0000-7000-8000-000000000002",)"
                   R"("occurrence_start":null,"reason":"why","reminder_id":"0190a000-0000-7000-8000-0000000000a1",)"
                   R"("status":"day_off","updated_at":"2025-03-01T10:00:00.000Z"})"));
    EXPECT_EQ(TavlinJSON::decode<AlertAck>(TavlinJSON::encode(plain)), plain);
    // The plain record covers the empty optionals; this one sets both the occurrence and the fire
    // time, so that a field lost on the way would show as inequality.
    const AlertAck full = ack(QStringLiteral("phone-node"), kDate, AlertAckStatus::failed, utcInstant(2025, 3, 14, 9));
    EXPECT_EQ(AlertAck::fromJSON(full.toJSON()), full);

    QJsonObject json = full.toJSON();
    // Reading keeps the identifier found in the JSON. It is not recomputed from device, reminder
    // and occurrence, which would have given a different value here.
    json.insert(QStringLiteral("id"), QStringLiteral("00000000-0000-5000-8000-000000000000"));
    EXPECT_EQ(AlertAck::fromJSON(json).id.string(), "00000000-0000-5000-8000-000000000000");
    // "fired" is a valid AlertState text but has no counterpart in AlertAckStatus, so it is
    // refused like an unknown word.
    json.insert(QStringLiteral("status"), QStringLiteral("fired"));
    EXPECT_TRUE(failsWith([&] { AlertAck::fromJSON(json); }, DecodingError::Kind::dataCorrupted));
    // Start again from a good record: the bad status still in the object gives the same kind of
    // error and could hide the one under test.
    json = full.toJSON();
    json.insert(QStringLiteral("occurrence_start"), QStringLiteral("someday"));
    EXPECT_TRUE(failsWith([&] { AlertAck::fromJSON(json); }, DecodingError::Kind::dataCorrupted,
                          QStringLiteral("Invalid occurrence start: someday")));
}

TEST(ReminderAlertStatus, IdentityAndJSONForm) {
    const ReminderAlertStatus plain = status(std::nullopt, AlertState::armed);
    // The identity is the reminder's identifier, a bar and the occurrence text. Without an
    // occurrence nothing follows the bar, but the bar stays.
    EXPECT_EQ(plain.id(), "0190a000-0000-7000-8000-0000000000a1|");
    EXPECT_EQ(status(kDate, AlertState::armed).id(), "0190a000-0000-7000-8000-0000000000a1|2025-03-14");
    EXPECT_EQ(TavlinJSON::encode(plain),
              QByteArray(R"({"channel":"alarm","device_id":"mac-node","fire_at":"2025-03-14T09:00:00.000Z",)"
                         R"("item_id":"0190a000-0000-7000-8000-000000000002","occurrence_start":"","reason":"",)"
                         R"("reminder_id":"0190a000-0000-7000-8000-0000000000a1",)"
                         R"("signal_id":"18730802-d97e-5574-8209-346be1126c7c","status":"armed",)"
                         R"("updated_at":"2025-03-01T10:00:00.000Z"})"));
    EXPECT_EQ(TavlinJSON::decode<ReminderAlertStatus>(TavlinJSON::encode(plain)), plain);
    const ReminderAlertStatus fired = status(OccurrenceStart::instant(utcInstant(2025, 3, 30, 7)), AlertState::fired);
    EXPECT_EQ(ReminderAlertStatus::fromJSON(fired.toJSON()), fired);
    // The state is not part of the identity, so a row keeps its identity when it goes from armed
    // to fired. Equality does look at the state, as the next check shows.
    EXPECT_EQ(fired.id(), status(OccurrenceStart::instant(utcInstant(2025, 3, 30, 7)), AlertState::armed).id());
    EXPECT_NE(fired, status(OccurrenceStart::instant(utcInstant(2025, 3, 30, 7)), AlertState::armed));
}

TEST(ReminderAlertStatus, LenientFields) {
    const QJsonObject base = status(kDate, AlertState::armed).toJSON();
    // Every call starts from the same valid row and changes one key, so a failure can only come
    // from that key. An undefined value stands for a missing key.
    const auto readWith = [&](const char* key, const QJsonValue& value) {
        QJsonObject json = base;
        if (value.isUndefined())
            json.remove(QString::fromLatin1(key));
        else
            json.insert(QString::fromLatin1(key), value);
        return ReminderAlertStatus::fromJSON(json);
    };
    // A missing key, a null and an empty text all mean "no occurrence"; the empty text is what the
    // encoder itself writes.
    for (const QJsonValue& none :
         {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(QString())})
        EXPECT_EQ(readWith("occurrence_start", none).occurrence, std::nullopt);
    EXPECT_EQ(readWith("occurrence_start", QStringLiteral("2025-03-30T07:00:00Z")).occurrence,
              OccurrenceStart::instant(utcInstant(2025, 3, 30, 7)));
    // Upper-case input is accepted and comes back in the lower-case form.
    EXPECT_EQ(readWith("signal_id", QStringLiteral("18730802-D97E-5574-8209-346BE1126C7C")).signalId->string(),
              "18730802-d97e-5574-8209-346be1126c7c");
    // An unreadable signal identifier is dropped and the row survives. An unreadable occurrence is
    // treated as an error instead, because it belongs to the row's identity.
    EXPECT_EQ(readWith("signal_id", QStringLiteral("not-a-uuid")).signalId, std::nullopt);
    EXPECT_EQ(readWith("fire_at", QJsonValue::Null).fireAt, std::nullopt);
    // The status has no fallback: a missing key and an unknown text fail with different kinds, and
    // "Armed" is unknown because the match is case-sensitive.
    EXPECT_TRUE(failsWith([&] { readWith("status", QJsonValue::Undefined); }, DecodingError::Kind::keyNotFound));
    EXPECT_TRUE(failsWith([&] { readWith("status", QStringLiteral("Armed")); }, DecodingError::Kind::dataCorrupted));
    EXPECT_EQ(readWith("status", QStringLiteral("fired")).state, AlertState::fired);
}

TEST(ReminderAlertStatus, RowsWithAnUnreadableOccurrenceAreSkippedNotMerged) {
    // Reading such a row as "no occurrence" would give it the identity of the plain row.
    QJsonObject broken = status(kDate, AlertState::failed).toJSON();
    // Month 13 has the shape of a date but is not one, so the reader must check the fields and not
    // only the pattern.
    broken.insert(QStringLiteral("occurrence_start"), QStringLiteral("2025-13-01"));
    EXPECT_TRUE(failsWith([&] { ReminderAlertStatus::fromJSON(broken); }, DecodingError::Kind::dataCorrupted,
                          QStringLiteral("Invalid occurrence start: 2025-13-01")));
    // The same row that makes fromJSON throw comes back empty from fromStoredRow, which lets a
    // caller going through stored rows pass over it.
    EXPECT_EQ(ReminderAlertStatus::fromStoredRow(broken), std::nullopt);

    const ReminderAlertStatus plain = status(std::nullopt, AlertState::armed);
    const ReminderAlertStatus dated = status(kDate, AlertState::deferred);
    EXPECT_EQ(ReminderAlertStatus::fromStoredRow(plain.toJSON()), plain);
    EXPECT_EQ(ReminderAlertStatus::fromStoredRow(dated.toJSON()), dated);
    // Other failures still fail.
    QJsonObject noReminder = plain.toJSON();
    // Only the unreadable occurrence is turned into an empty result; a row without its reminder
    // still throws.
    noReminder.remove(QStringLiteral("reminder_id"));
    EXPECT_TRUE(failsWith([&] { ReminderAlertStatus::fromStoredRow(noReminder); }, DecodingError::Kind::keyNotFound));
}

TEST(AlertState, ProblemsAndAcknowledgementStatuses) {
    // The loop runs over the whole enum, so a newly added state is checked as well. It fails here
    // until it has an acknowledgement status with the same text, and it is expected not to be a
    // problem unless it is added to the list below.
    for (AlertState state : allCases<AlertState>()) {
        SCOPED_TRACE(toText(state).toStdString());
        const bool problem =
            state == AlertState::noPermission || state == AlertState::limit || state == AlertState::failed;
        EXPECT_EQ(isProblem(state), problem);
        const auto ackStatus = toAckStatus(state);
        if (state == AlertState::fired) {
            EXPECT_EQ(ackStatus, std::nullopt);
        } else {
            // ASSERT stops the test before the dereference below if a state has no counterpart.
            ASSERT_TRUE(ackStatus.has_value());
            // The two enums are separate types, so their texts are what can be compared.
            EXPECT_EQ(toText(*ackStatus), toText(state));
        }
    }
    EXPECT_EQ(fromText<AlertAckStatus>(QStringLiteral("day_off")), AlertAckStatus::dayOff);
    EXPECT_EQ(fromText<AlertAckStatus>(QStringLiteral("fired")), std::nullopt);
}

}  // namespace
