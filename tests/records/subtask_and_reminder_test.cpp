/*
 * Checks how reminders and subtasks are written to and read from JSON. The two readers differ in
 * strictness: a reminder takes a missing trigger key as it takes a null one but demands exactly
 * one real value, while a subtask fails on a missing sort or a null done. Bad input is made by
 * writing a valid record and then changing its JSON, so a failure points at that change.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "json_expectations.h"
#include "records/reminder.h"
#include "records/subtask.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

const EntityID kParentItemId = *EntityID::fromString(u"0190a000-0000-7000-8000-000000000002");
const EntityID kSubtaskReminderId = *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000a1");

Reminder sampleReminder(ReminderTrigger trigger) {
    return Reminder{.id = kSubtaskReminderId,
                    .itemId = kParentItemId,
                    .trigger = trigger,
                    .level = ReminderLevel::alarm,
                    .updatedAt = utcInstant(2025, 3, 1, 10),
                    .deleted = false};
}

// The starting JSON has both trigger keys removed; then an Undefined argument leaves its key out
// and Null writes it as null. This lets a test tell a missing key from a null one.
QJsonObject reminderJSON(const QJsonValue& offset, const QJsonValue& at) {
    QJsonObject json = sampleReminder(ReminderTrigger::offset(0)).toJSON();
    json.remove(QStringLiteral("offset_min"));
    json.remove(QStringLiteral("at"));
    if (!offset.isUndefined()) json.insert(QStringLiteral("offset_min"), offset);
    if (!at.isUndefined()) json.insert(QStringLiteral("at"), at);
    return json;
}

// Both trigger keys are written whichever one is set, the other as null.
TEST(Reminder, WritesBothTriggerKeys) {
    EXPECT_EQ(TavlinJSON::encode(sampleReminder(ReminderTrigger::offset(-15))),
              QByteArray(R"({"at":null,"deleted":false,"id":"0190a000-0000-7000-8000-0000000000a1",)"
                         R"("item_id":"0190a000-0000-7000-8000-000000000002","level":"alarm","offset_min":-15,)"
                         R"("updated_at":"2025-03-01T10:00:00.000Z"})"));
    const QJsonObject absolute = sampleReminder(ReminderTrigger::at(utcInstant(2025, 3, 2, 7, 45))).toJSON();
    EXPECT_TRUE(absolute.value(QStringLiteral("offset_min")).isNull());
    EXPECT_EQ(absolute.value(QStringLiteral("at")), QJsonValue(QStringLiteral("2025-03-02T07:45:00.000Z")));
}

TEST(Reminder, RoundTripsEveryTriggerAndAny64BitOffset) {
    // The extremes catch a pass through double, which holds every whole number only up to 2^53:
    // INT64_MAX would turn into 2^63. The fraction .125 survives because times are written with
    // milliseconds.
    for (const ReminderTrigger& trigger :
         {ReminderTrigger::offset(0), ReminderTrigger::offset(-15), ReminderTrigger::offset(INT64_MAX),
          ReminderTrigger::offset(INT64_MIN), ReminderTrigger::at(utcInstant(2025, 3, 2, 7, 45, 0.125))}) {
        const Reminder reminder = sampleReminder(trigger);
        EXPECT_EQ(TavlinJSON::decode<Reminder>(TavlinJSON::encode(reminder)), reminder);
    }
    // The round trips are only as good as the comparison behind them, so a differing level must
    // make two records unequal.
    Reminder notify = sampleReminder(ReminderTrigger::offset(0));
    notify.level = ReminderLevel::notify;
    EXPECT_NE(notify, sampleReminder(ReminderTrigger::offset(0)));
}

TEST(Reminder, NeedsExactlyOneTrigger) {
    const QJsonValue missing(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    const QJsonValue at(QStringLiteral("2025-03-02T07:45:00Z"));
    // Zero is a real offset, not an absent one.
    EXPECT_EQ(Reminder::fromJSON(reminderJSON(0, null)).trigger, ReminderTrigger::offset(0));
    EXPECT_EQ(Reminder::fromJSON(reminderJSON(missing, at)).trigger,
              ReminderTrigger::at(utcInstant(2025, 3, 2, 7, 45)));
    const QString failure = QStringLiteral("Reminder needs exactly one of offset_min or at");
    // Both set, both null and both missing break the same rule and give the same text.
    for (const auto& [offset, instant] :
         {std::pair{QJsonValue(5), at}, std::pair{null, null}, std::pair{missing, missing}}) {
        EXPECT_TRUE(failsWith([&] { Reminder::fromJSON(reminderJSON(offset, instant)); },
                              DecodingError::Kind::dataCorrupted, failure));
    }
    // One trigger is present, so the count is fine and the failure comes from parsing the time.
    EXPECT_TRUE(failsWith([&] { Reminder::fromJSON(reminderJSON(missing, QStringLiteral("soon"))); },
                          DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid ISO 8601 date: soon")));
    // Valid but for the level, whose text is matched with its case.
    QJsonObject capitalLevel = reminderJSON(0, null);
    capitalLevel.insert(QStringLiteral("level"), QStringLiteral("Alarm"));
    EXPECT_TRUE(failsWith([&] { Reminder::fromJSON(capitalLevel); }, DecodingError::Kind::dataCorrupted));
}

TEST(Subtask, AllKeysRequiredAndExtraKeysDropped) {
    const Subtask subtask{.id = kSubtaskReminderId,
                          .itemId = kParentItemId,
                          .title = QStringLiteral("Step"),
                          .done = true,
                          .sort = 2,
                          .updatedAt = utcInstant(2025, 3, 1, 10),
                          .deleted = false};
    EXPECT_EQ(TavlinJSON::encode(subtask),
              QByteArray(R"({"deleted":false,"done":true,"id":"0190a000-0000-7000-8000-0000000000a1",)"
                         R"("item_id":"0190a000-0000-7000-8000-000000000002","sort":2,"title":"Step",)"
                         R"("updated_at":"2025-03-01T10:00:00.000Z"})"));
    QJsonObject json = subtask.toJSON();
    // An unknown key does not stop the reading, but it is not kept, so writing the record again
    // loses it.
    json.insert(QStringLiteral("colour"), QStringLiteral("red"));
    const Subtask read = Subtask::fromJSON(json);
    EXPECT_EQ(read, subtask);
    EXPECT_FALSE(read.toJSON().contains(QStringLiteral("colour")));

    // A missing key and a null value are separate failures: keyNotFound for the first,
    // valueNotFound for the second.
    QJsonObject withoutSort = subtask.toJSON();
    withoutSort.remove(QStringLiteral("sort"));
    EXPECT_TRUE(failsWith([&] { Subtask::fromJSON(withoutSort); }, DecodingError::Kind::keyNotFound));
    QJsonObject nullDone = subtask.toJSON();
    nullDone.insert(QStringLiteral("done"), QJsonValue::Null);
    EXPECT_TRUE(failsWith([&] { Subtask::fromJSON(nullDone); }, DecodingError::Kind::valueNotFound));
}

}  // namespace
