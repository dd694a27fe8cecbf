/*
 * Fixes the JSON form and the reading rules of Habit, HabitLog, HabitStage and HabitTask, along
 * with the identifier a HabitLog derives and the task list it parses. The tests build a record,
 * compare its encoding with exact text or its single values, and read it back to compare whole
 * records. To test reading, they change one key of a valid object and expect either an equal
 * record or a DecodingError. The identifiers at the top are shared by the tests, and the expected
 * texts contain them literally, so changing one means changing those texts too.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "json_expectations.h"
#include "records/habit.h"
#include "records/habit_log.h"
#include "records/habit_stage.h"
#include "records/habit_task.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The log identifier expected below is a hash over this text, so another value here would need a
// new expected hash.
const EntityID kHabitId = *EntityID::fromString(u"00000000-0000-0000-0000-000000000001");
const EntityID kTaskA = *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000b1");
const EntityID kTaskB = *EntityID::fromString(u"0190a000-0000-7000-8000-0000000000b2");

// Leaves rrule, minutes and lengthDays unset, so that the encoding shows how missing values are
// written. Color and icon keep their defaults, which encode as empty text.
Habit sampleHabit() {
    Habit habit;
    habit.id = kHabitId;
    habit.title = QStringLiteral("Run");
    habit.kind = HabitKind::challenge;
    habit.timesPerDay = 0;
    habit.remindAt = QStringLiteral("07:30,21:00");
    habit.startDate = LocalDate{2025, 1, 1};
    // A null QString still has to be written as "" and not as null, because reading refuses a null
    // note.
    habit.note = QString();
    habit.sort = 1;
    habit.createdAt = utcInstant(2025, 1, 1, 8);
    habit.updatedAt = utcInstant(2025, 1, 2, 8);
    return habit;
}

TEST(Habit, WritesSeventeenKeysWithNullsAndReadsBack) {
    const Habit habit = sampleHabit();
    // Compared byte for byte: the keys come in alphabetical order, times carry three decimals, and
    // unset values appear as null instead of being left out.
    EXPECT_EQ(TavlinJSON::encode(habit),
              QByteArray(R"({"archived":false,"color":"","created_at":"2025-01-01T08:00:00.000Z","deleted":false,)"
                         R"("icon":"","id":"00000000-0000-0000-0000-000000000001","kind":"challenge",)"
                         R"("length_days":null,"minutes":null,"note":"","remind_at":"07:30,21:00","rrule":null,)"
                         R"("sort":1,"start_date":"2025-01-01","times_per_day":0,"title":"Run",)"
                         R"("updated_at":"2025-01-02T08:00:00.000Z"})"));
    EXPECT_EQ(TavlinJSON::decode<Habit>(TavlinJSON::encode(habit)), habit);
    // Sets the three optional fields that the sample leaves empty, so the round trip covers both
    // states.
    Habit full = habit;
    full.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO");
    full.minutes = 20;
    full.lengthDays = 30;
    EXPECT_EQ(Habit::fromJSON(full.toJSON()), full);
}

TEST(Habit, ReadingRules) {
    QJsonObject json = sampleHabit().toJSON();
    // A missing optional key reads like null, and a key the record does not know is ignored, so
    // data with added fields can still be read.
    json.remove(QStringLiteral("rrule"));
    json.insert(QStringLiteral("added_later"), 1);
    EXPECT_EQ(Habit::fromJSON(json), sampleHabit());
    // Each pair breaks one key. Undefined stands for removing the key, since a note may be neither
    // absent nor null. Kinds are matched exactly, so "Habit" fails just as the unknown "streak"
    // does, and 30 February fails because no such day exists.
    for (const auto& [key, value] :
         {std::pair{"note", QJsonValue(QJsonValue::Undefined)}, std::pair{"note", QJsonValue(QJsonValue::Null)},
          std::pair{"kind", QJsonValue(QStringLiteral("Habit"))},
          std::pair{"kind", QJsonValue(QStringLiteral("streak"))},
          std::pair{"start_date", QJsonValue(QStringLiteral("2025-02-30"))}}) {
        SCOPED_TRACE(key);
        // Starts from a fresh valid object each time, so a failure can only come from the one
        // changed key.
        QJsonObject bad = sampleHabit().toJSON();
        if (value.isUndefined())
            bad.remove(QString::fromLatin1(key));
        else
            bad.insert(QString::fromLatin1(key), value);
        EXPECT_THROW(Habit::fromJSON(bad), DecodingError);
    }
    json = sampleHabit().toJSON();
    json.insert(QStringLiteral("kind"), QStringLiteral("program"));
    EXPECT_EQ(Habit::fromJSON(json).kind, HabitKind::program);
    // Pins the order of the kinds as well as their number, so a kind that is added or moved fails
    // here.
    const auto kinds = allCases<HabitKind>();
    EXPECT_EQ(kinds, (std::array{HabitKind::habit, HabitKind::challenge, HabitKind::quit, HabitKind::program}));
}

TEST(HabitLog, IdentifierIsTheSameOnEveryDeviceForAHabitAndDay) {
    EXPECT_EQ(HabitLog::makeID(kHabitId, LocalDate{2025, 1, 31}).string(), "da413a91-e745-52b2-bd32-22e5a257057c");
    // The constructor takes no identifier; it derives one from the habit and the day.
    const HabitLog log(kHabitId, LocalDate{2025, 1, 31}, 2, false, QString(), QString(), utcInstant(2025, 1, 31),
                       false);
    // Count, relapse, finished tasks, note and update time all differ from the first log, yet the
    // identifier must not. Two devices that log the same day separately thus arrive at the same
    // row.
    const HabitLog elsewhere(kHabitId, LocalDate{2025, 1, 31}, 5, true, QStringLiteral("x"), QStringLiteral("n"),
                             utcInstant(2025, 2, 3), false);
    EXPECT_EQ(log.id, elsewhere.id);
    EXPECT_NE(HabitLog::makeID(kHabitId, LocalDate{2025, 2, 1}), log.id);
    // The habit identifier is hashed in lower case: a capitalised text gives another identifier.
    const auto upper = *EntityID::fromString(u"0190A000-0000-7000-8000-0000000000B1");
    EXPECT_EQ(HabitLog::makeID(upper, LocalDate{2025, 1, 31}),
              EntityID::nameBased(QStringLiteral("habit_log|0190a000-0000-7000-8000-0000000000b1|2025-01-31")));
    EXPECT_NE(HabitLog::makeID(upper, LocalDate{2025, 1, 31}),
              EntityID::nameBased(QStringLiteral("habit_log|0190A000-0000-7000-8000-0000000000B1|2025-01-31")));
}

TEST(HabitLog, DoneTaskIdsToleratesStrayText) {
    // Sets nothing but the text, since doneTaskIds works from tasksDone alone.
    const auto ids = [](const QString& text) {
        HabitLog log;
        log.tasksDone = text;
        return log.doneTaskIds();
    };
    EXPECT_TRUE(ids(QString()).isEmpty());
    // Empty pieces between commas are skipped, and a repeated identifier counts once.
    EXPECT_EQ(ids(QStringLiteral(",") + kTaskA.string() + QStringLiteral(",,") + kTaskA.string() + QStringLiteral(",")),
              (QSet<EntityID>{kTaskA}));
    // Pieces are not trimmed: the space after the comma stays in front of the second identifier,
    // which then fails to parse and is dropped.
    EXPECT_EQ(ids(kTaskA.string() + QStringLiteral(", ") + kTaskB.string()), (QSet<EntityID>{kTaskA}));
    // A piece that is no identifier is skipped without losing its neighbours, and capitals are
    // accepted.
    EXPECT_EQ(ids(kTaskB.string().toUpper() + QStringLiteral(",junk,") + kTaskA.string()),
              (QSet<EntityID>{kTaskA, kTaskB}));
}

TEST(HabitLog, JSONKeepsTheWrittenIdentifierAndRequiresEveryKey) {
    const HabitLog log(kHabitId, LocalDate{2025, 1, 31}, 1, false, kTaskA.string(), QStringLiteral("ok"),
                       utcInstant(2025, 1, 31, 20), false);
    EXPECT_EQ(TavlinJSON::encode(log),
              QByteArray(
                  R"({"count":1,"date":"2025-01-31","deleted":false,"habit_id":"00000000-0000-0000-0000-000000000001",)"
                  R"("id":"da413a91-e745-52b2-bd32-22e5a257057c","note":"ok","relapse":false,)"
                  R"("tasks_done":"0190a000-0000-7000-8000-0000000000b1","updated_at":"2025-01-31T20:00:00.000Z"})"));
    EXPECT_EQ(HabitLog::fromJSON(log.toJSON()), log);
    QJsonObject json = log.toJSON();
    // kTaskB is not the identifier that this habit and day would derive, so reading it back proves
    // that the stored one is kept and not computed anew.
    json.insert(QStringLiteral("id"), kTaskB.string());
    EXPECT_EQ(HabitLog::fromJSON(json).id, kTaskB);
    // Empty text is a valid task list, but the key itself must still be present.
    json.remove(QStringLiteral("tasks_done"));
    EXPECT_TRUE(failsWith([&] { HabitLog::fromJSON(json); }, DecodingError::Kind::keyNotFound));
}

TEST(HabitStageAndTask, AbsentFieldsAreWrittenAsNull) {
    const HabitStage stage{.id = kTaskA,
                           .habitId = kHabitId,
                           .title = QStringLiteral("Week 1"),
                           .days = std::nullopt,
                           .note = QString(),
                           .sort = 0,
                           .updatedAt = utcInstant(2025, 1, 1),
                           .deleted = false};
    // Writing always includes the key, as null when there is no value, while reading below also
    // accepts its absence.
    EXPECT_TRUE(stage.toJSON().value(QStringLiteral("days")).isNull());
    EXPECT_EQ(HabitStage::fromJSON(stage.toJSON()), stage);
    QJsonObject stageJSON = stage.toJSON();
    stageJSON.remove(QStringLiteral("days"));
    EXPECT_EQ(HabitStage::fromJSON(stageJSON), stage);

    // Both optional links, the stage and the date, are empty here; the dated copy further down
    // fills them.
    const HabitTask task{.id = kTaskB,
                         .habitId = kHabitId,
                         .stageId = std::nullopt,
                         .title = QStringLiteral("Stretch"),
                         .minutes = 10,
                         .date = std::nullopt,
                         .sort = 2,
                         .updatedAt = utcInstant(2025, 1, 1),
                         .deleted = false};
    EXPECT_EQ(TavlinJSON::encode(task),
              QByteArray(R"({"date":null,"deleted":false,"habit_id":"00000000-0000-0000-0000-000000000001",)"
                         R"("id":"0190a000-0000-7000-8000-0000000000b2","minutes":10,"sort":2,"stage_id":null,)"
                         R"("title":"Stretch","updated_at":"2025-01-01T00:00:00.000Z"})"));
    EXPECT_EQ(TavlinJSON::decode<HabitTask>(TavlinJSON::encode(task)), task);
    HabitTask dated = task;
    dated.stageId = kTaskA;
    dated.date = LocalDate{2025, 1, 5};
    EXPECT_EQ(HabitTask::fromJSON(dated.toJSON()), dated);
    // Unlike the optional fields, a missing title is an error and does not fall back to empty
    // text.
    QJsonObject noTitle = task.toJSON();
    noTitle.remove(QStringLiteral("title"));
    EXPECT_TRUE(failsWith([&] { HabitTask::fromJSON(noTitle); }, DecodingError::Kind::keyNotFound));
}

}  // namespace
