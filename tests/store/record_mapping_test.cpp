// Every record type through its row in the store's own schema, with the column forms of the tables.
#include <gtest/gtest.h>

#include "db/database_error.h"
#include "records/records.h"
#include "replication/record_rows.h"
#include "store/column_codecs.h"
#include "store/tavlin_store.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::utcInstant;

// Pads n with zeros to twelve decimal digits in the last group, so 10 ends in 000000000010 and not
// in hex. The parsed result is dereferenced unchecked, so n must be non-negative and fit in twelve
// digits. The prefix is written in uppercase, while the stored text expected below is lowercase.
EntityID mappingId(int n) {
    return *EntityID::fromString(QStringLiteral("0194B7A0-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}
// Pads each part to the YYYY-MM-DD form, so year 812 becomes 0812. The optional is dereferenced
// unchecked, so pass only dates that exist.
LocalDate day(int y, int m, int d) {
    return *LocalDate::fromString(QStringLiteral("%1-%2-%3")
                                      .arg(y, 4, 10, QLatin1Char('0'))
                                      .arg(m, 2, 10, QLatin1Char('0'))
                                      .arg(d, 2, 10, QLatin1Char('0')));
}

// 2025-01-31 08:05:09.250 UTC
const Instant kStamp = utcInstant(2025, 1, 31, 8, 5, 9.25);

// Gives each test its own in-memory store whose clock stands still at kStamp. Nothing carries over
// between tests, so ids may repeat from one test to the next.
class RecordMappingTest : public ::testing::Test {
protected:
    TavlinStore store = TavlinStore::inMemory([] { return kStamp; });

    // Inserts each record, reads it back by key and compares; returns the stored rows as text.
    template <class R>
    void roundTrip(const std::vector<R>& records) {
        // The insert and the read share one write call, so the fetch sees the row just inserted. A
        // failed ASSERT inside the lambda returns from the lambda only, and the calling test goes
        // on to its next statement.
        store.write([&](Database& db) {
            for (const R& record : records) {
                RecordRows<R>::insert(db, record);
                const auto back = RecordRows<R>::fetch(db, RecordRows<R>::keyText(record));
                ASSERT_TRUE(back.has_value()) << RecordRows<R>::table().toStdString();
                EXPECT_TRUE(*back == record)
                    << RecordRows<R>::table().toStdString() << " " << RecordRows<R>::keyText(record).toStdString();
            }
        });
    }
    // The stored values of some columns of the row with this key, as SQL literals.
    QStringList stored(const QString& table, const QString& columns, const QString& key,
                       const QString& keyColumn = "id") {
        // Table and column names are pasted into the SQL, as names can't be bound; only the key is
        // a bound value. The row must exist, because the result of fetchOne is dereferenced.
        // Values come back in the order the columns were asked for.
        return store.read([&](Database& db) {
            return *db.fetchOne(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns, table, keyColumn), {key},
                                [](const Row& row) {
                                    QStringList values;
                                    for (int i = 0; i < row.columnCount(); ++i) values << row.value(i).description();
                                    return values;
                                });
        });
    }
};

TEST_F(RecordMappingTest, ListsItemsSubtasksAndRemindersRoundTripWithTheirColumnForms) {
    // The second list holds empty strings and a stamp one millisecond later (.251), so the
    // comparison fails if empty text comes back changed or if milliseconds are lost.
    roundTrip<TavlinList>({{mappingId(1), "Дом", "list.bullet", "#ff0000", -3, kStamp, false},
                           {mappingId(2), "", "", "", 0, kStamp + 0.001, true}});
    // Pins the text itself, which the round trip alone can't do: the id in lowercase, the stamp
    // with three decimals and the flag as 0.
    EXPECT_EQ(stored("list", "id, sort, updated_at, deleted", mappingId(1).string()),
              (QStringList{"'0194b7a0-0000-7000-8000-000000000001'", "-3", "'2025-01-31 08:05:09.250'", "0"}));

    // Three items follow, one for each form of timing: a whole day, an instant with a time zone,
    // and none. Each later one is copied from the one before, so a field set here also reaches the
    // others unless it is reset.
    Item allDay;
    allDay.id = mappingId(10);
    allDay.listId = mappingId(1);
    allDay.kind = ItemKind::task;
    allDay.title = "Отчёт";
    allDay.body = "line\nline";
    allDay.status = ItemStatus::done;
    allDay.doneAt = kStamp;
    allDay.inInbox = true;
    allDay.timing = ItemTiming::allDay(day(2025, 2, 1));
    allDay.durationMin = 45;
    allDay.rrule = "FREQ=WEEKLY;BYDAY=MO";
    allDay.important = true;
    allDay.sort = 7;
    allDay.createdAt = kStamp - 86400;
    allDay.updatedAt = kStamp;
    // Resetting the four optional fields makes this the item that checks NULL in list_id, done_at,
    // duration_min and rrule.
    Item timed = allDay;
    timed.id = mappingId(11);
    timed.listId.reset();
    timed.doneAt.reset();
    timed.durationMin.reset();
    timed.rrule.reset();
    // One hour after kStamp, so start_at holds 09:05:09.250. The text stays in UTC, and the zone
    // goes by name into tz without shifting it.
    timed.timing = ItemTiming::at(kStamp + 3600, "Europe/Berlin");
    Item untimed = timed;
    untimed.id = mappingId(12);
    untimed.timing = ItemTiming::none();
    untimed.deleted = true;
    roundTrip<Item>({allDay, timed, untimed});
    const QString timingColumns = "date, start_at, tz, list_id, done_at, in_inbox, duration_min, rrule";
    // The order of these columns is the order of the expected lists below. A whole day fills date
    // alone and leaves start_at and tz NULL.
    EXPECT_EQ(stored("item", timingColumns, mappingId(10).string()),
              (QStringList{"'2025-02-01'", "NULL", "NULL", "'0194b7a0-0000-7000-8000-000000000001'",
                           "'2025-01-31 08:05:09.250'", "1", "45", "'FREQ=WEEKLY;BYDAY=MO'"}));
    // An instant is the reverse of a whole day: date is NULL while start_at and tz are filled.
    EXPECT_EQ(
        stored("item", timingColumns, mappingId(11).string()),
        (QStringList{"NULL", "'2025-01-31 09:05:09.250'", "'Europe/Berlin'", "NULL", "NULL", "1", "NULL", "NULL"}));
    // Without a timing all three columns are NULL, and the deleted item still has its row, marked
    // with 1.
    EXPECT_EQ(stored("item", "date, start_at, tz, deleted", mappingId(12).string()),
              (QStringList{"NULL", "NULL", "NULL", "1"}));

    roundTrip<Subtask>({{mappingId(20), mappingId(10), "шаг", true, 2, kStamp, false}});
    // The two kinds of trigger use separate columns: an offset fills offset_min and leaves at
    // NULL, an instant does the opposite. Adding 60 seconds to kStamp gives the 08:06:09.250
    // expected below.
    Reminder offset{mappingId(30), mappingId(10), ReminderTrigger::offset(-15), ReminderLevel::alarm, kStamp, false};
    Reminder at{mappingId(31), mappingId(10), ReminderTrigger::at(kStamp + 60), ReminderLevel::notify, kStamp, true};
    roundTrip<Reminder>({offset, at});
    EXPECT_EQ(stored("reminder", "offset_min, at, level", mappingId(30).string()),
              (QStringList{"-15", "NULL", "'alarm'"}));
    EXPECT_EQ(stored("reminder", "offset_min, at, level", mappingId(31).string()),
              (QStringList{"NULL", "'2025-01-31 08:06:09.250'", "'notify'"}));
}

TEST_F(RecordMappingTest, DaysSettingsAndExceptionsRoundTrip) {
    roundTrip<DayNote>({{mappingId(40), day(2025, 3, 9), "заметка", kStamp, false}});
    roundTrip<DayOff>({{mappingId(41), day(2025, 3, 9), kStamp, true}});
    EXPECT_EQ(stored("day_off", "date, deleted", mappingId(41).string()), (QStringList{"'2025-03-09'", "1"}));

    // Pairs each value with its stored form. The outer single quotes come from the SQL literal,
    // the rest is the JSON text: the slash is not escaped, object keys are sorted (b, a is stored
    // as a, b), and a JSON null is the text null, not an SQL NULL.
    const std::vector<std::pair<JSONValue, QString>> values = {
        {JSONValue("text/with slash"), "'\"text/with slash\"'"},
        {JSONValue(12.5), "'12.5'"},
        {JSONValue(true), "'true'"},
        {JSONValue::null(), "'null'"},
        {JSONValue::fromJSON(TavlinJSON::read(R"({"b":[1,2],"a":"x"})")), R"('{"a":"x","b":[1,2]}')"},
    };
    std::vector<Setting> settings;
    for (size_t i = 0; i < values.size(); ++i) {
        // The index goes into the key, key.0 to key.4, so the loop below can match each stored row
        // with its expected text.
        settings.push_back({QStringLiteral("key.%1").arg(i), values[i].first, kStamp, false});
    }
    roundTrip<Setting>(settings);
    for (size_t i = 0; i < values.size(); ++i) {
        // Settings are looked up by their key column, so the default of id is replaced here.
        EXPECT_EQ(stored("setting", "value", settings[i].key, "key"), QStringList{values[i].second});
    }

    OccurrenceException movedToDay;
    movedToDay.id = mappingId(50);
    movedToDay.itemId = mappingId(10);
    // An occurrence that starts on a whole day is identified by its bare date, here 2025-03-10.
    movedToDay.original = OccurrenceStart::date(day(2025, 3, 10));
    movedToDay.moved = ItemTiming::allDay(day(2025, 3, 11));
    movedToDay.updatedAt = kStamp;
    OccurrenceException movedToTime = movedToDay;
    movedToTime.id = mappingId(51);
    // The original start is stored as 2025-03-10T09:30:00Z, without a fraction, while new_start
    // uses the form with a space and milliseconds. The two forms can't be compared as text.
    movedToTime.original = OccurrenceStart::instant(utcInstant(2025, 3, 10, 9, 30));
    movedToTime.moved = ItemTiming::at(utcInstant(2025, 3, 10, 11), "Europe/Moscow");
    movedToTime.durationMin = 30;
    movedToTime.done = true;
    movedToTime.doneAt = kStamp;
    movedToTime.skipped = true;
    roundTrip<OccurrenceException>({movedToDay, movedToTime});
    EXPECT_EQ(stored("occurrence", "original_start, new_date, new_start, new_tz", mappingId(50).string()),
              (QStringList{"'2025-03-10'", "'2025-03-11'", "NULL", "NULL"}));
    EXPECT_EQ(stored("occurrence", "original_start, new_date, new_start, new_tz", mappingId(51).string()),
              (QStringList{"'2025-03-10T09:30:00Z'", "NULL", "'2025-03-10 11:00:00.000'", "'Europe/Moscow'"}));
}

TEST_F(RecordMappingTest, AttachmentsAcknowledgementsHabitsAndTriggersRoundTrip) {
    // The first attachment fills both optional values and the second leaves them empty, with a
    // size of 0 and an empty name. Item 10 is not in this test's store, so these inserts rely on
    // the table accepting a reference with no row behind it.
    roundTrip<Attachment>({{mappingId(60), mappingId(10), AttachmentKind::audio, QString(64, 'a'), "audio/m4a", 1234,
                            2.5, "привет", "voice.m4a", kStamp, false},
                           {mappingId(61), mappingId(10), AttachmentKind::photo, QString(64, 'b'), "image/png", 0,
                            std::nullopt, std::nullopt, "", kStamp, true}});
    EXPECT_EQ(stored("attachment", "duration_s, transcript", mappingId(60).string()), (QStringList{"2.5", "'привет'"}));

    AlertAck ack;
    ack.id = mappingId(70);
    ack.device = "node";
    ack.itemId = mappingId(10);
    ack.reminderId = mappingId(30);
    ack.occurrence = OccurrenceStart::date(day(2025, 3, 10));
    ack.fireAt = kStamp;
    ack.status = AlertAckStatus::noPermission;
    ack.reason = "denied";
    ack.at = kStamp + 1;
    ack.updatedAt = kStamp;
    // The copy without an occurrence and a firing time checks that both optional fields come back
    // empty.
    AlertAck bare = ack;
    bare.id = mappingId(71);
    bare.occurrence.reset();
    bare.fireAt.reset();
    roundTrip<AlertAck>({ack, bare});
    // The status is stored as no_permission, not in the spelling of the enumerator.
    EXPECT_EQ(stored("alert_ack", "occurrence_start, status", mappingId(70).string()),
              (QStringList{"'2025-03-10'", "'no_permission'"}));

    Habit habit;
    habit.id = mappingId(80);
    habit.title = "Бег";
    habit.kind = HabitKind::program;
    habit.rrule = "FREQ=DAILY";
    habit.timesPerDay = 2;
    habit.minutes = 20;
    habit.remindAt = "08:00,20:00";
    habit.startDate = day(2025, 1, 1);
    habit.lengthDays = 30;
    habit.note = "n";
    habit.archived = true;
    habit.createdAt = kStamp - 10;
    habit.updatedAt = kStamp;
    // Covers the habit whose rule, minutes and length are all absent.
    Habit plain = habit;
    plain.id = mappingId(81);
    plain.rrule.reset();
    plain.minutes.reset();
    plain.lengthDays.reset();
    roundTrip<Habit>({habit, plain});
    HabitLog log;
    log.id = mappingId(82);
    log.habitId = mappingId(80);
    log.date = day(2025, 1, 2);
    log.count = 3;
    log.relapse = true;
    // This field is plain text that holds the id of task 84. That task is inserted only further
    // down, which works because the log is compared by its text alone.
    log.tasksDone = mappingId(84).string();
    log.note = "ok";
    log.updatedAt = kStamp;
    roundTrip<HabitLog>({log});
    roundTrip<HabitStage>({{mappingId(83), mappingId(80), "Этап", 10, "", 1, kStamp, false},
                           {mappingId(85), mappingId(80), "Без конца", std::nullopt, "", 2, kStamp, false}});
    // The second task has no stage and neither of the optional values that the first one fills, so
    // both forms of each nullable column are read back.
    roundTrip<HabitTask>(
        {{mappingId(84), mappingId(80), mappingId(83), "Задача", 15, day(2025, 1, 3), 0, kStamp, false},
         {mappingId(86), mappingId(80), std::nullopt, "Всегда", std::nullopt, std::nullopt, 1, kStamp, false}});

    // The leave trigger carries a place with coordinates and a radius; the other has an empty
    // label and none of the three numbers, which must come back empty and not as 0.
    roundTrip<TriggerReminder>(
        {{mappingId(90), mappingId(10), TriggerEvent::leave, "Дом", 55.75, 37.62, 150, kStamp, false},
         {mappingId(91), mappingId(10), TriggerEvent::carplayConnect, "", std::nullopt, std::nullopt, std::nullopt,
          kStamp, false}});
    EXPECT_EQ(stored("trigger_reminder", "event, lat, lon, radius_m", mappingId(90).string()),
              (QStringList{"'leave'", "55.75", "37.62", "150"}));
}

// A row written by another writer with NULL (or an unreadable value) in a column the record requires fails
// the read with an error that names the column. The table is rebuilt without NOT NULL to hold such rows.
TEST_F(RecordMappingTest, UnreadableRequiredColumnFailsNamingTheColumn) {
    // The value is a piece of SQL pasted into the UPDATE as it stands. Text therefore brings its
    // own quotes, and NULL or a blob such as X'FF' is written bare.
    struct Case {
        const char* table;
        const char* column;
        const char* value;
    };
    // Besides NULL, the cases hold values of a readable type that don't parse: a word for a stamp,
    // an unknown kind, a broken id, the 30th of February, and a blob that is not UTF-8.
    const std::vector<Case> cases = {
        {"list", "title", "NULL"},      {"list", "updated_at", "NULL"},  {"list", "updated_at", "'soon'"},
        {"item", "kind", "NULL"},       {"item", "created_at", "NULL"},  {"item", "kind", "'event'"},
        {"subtask", "item_id", "NULL"}, {"subtask", "item_id", "'x'"},   {"day_note", "date", "'2025-02-30'"},
        {"setting", "value", "X'FF'"},  {"habit", "start_date", "NULL"}, {"reminder", "level", "NULL"},
    };
    TavlinList list{mappingId(1), "L", "", "", 0, kStamp, false};
    Item item;
    item.id = mappingId(2);
    item.title = "T";
    item.createdAt = item.updatedAt = kStamp;
    Subtask subtask{mappingId(3), mappingId(2), "S", false, 0, kStamp, false};
    DayNote note{mappingId(4), day(2025, 2, 1), "N", kStamp, false};
    Setting setting{"k", JSONValue(1.0), kStamp, false};
    Habit habit;
    habit.id = mappingId(5);
    habit.title = "H";
    habit.startDate = day(2025, 1, 1);
    habit.createdAt = habit.updatedAt = kStamp;
    Reminder reminder{mappingId(6), mappingId(2), ReminderTrigger::offset(0), ReminderLevel::notify, kStamp, false};

    for (const auto& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        SCOPED_TRACE(QStringLiteral("%1.%2 = %3").arg(table, column, c.value).toStdString());
        store.write([&](Database& db) {
            // The schema text must be read before the drop, since its row in sqlite_master goes
            // with the table. When a table comes up again, its text has already lost NOT NULL and
            // the replacement changes nothing.
            const QString sql = db.fetchValue("SELECT sql FROM sqlite_master WHERE name = ?", {table})
                                    ->text()
                                    ->replace(" NOT NULL", "");
            // Dropping the table also removes the spoiled row of an earlier case, so list and item
            // can insert the same id again. Indexes and triggers go with it and are not rebuilt.
            db.execute("DROP TABLE " + table);
            db.execute(sql);
            // In each branch the comma operator inserts the record and then yields its key, and
            // only the chosen branch runs. The last branch takes every table not named above, so a
            // case for a new table needs its own branch here and among the fetches below.
            const QString key = table == "list"       ? (RecordRows<TavlinList>::insert(db, list), list.id.string())
                                : table == "item"     ? (RecordRows<Item>::insert(db, item), item.id.string())
                                : table == "subtask"  ? (RecordRows<Subtask>::insert(db, subtask), subtask.id.string())
                                : table == "day_note" ? (RecordRows<DayNote>::insert(db, note), note.id.string())
                                : table == "setting"  ? (RecordRows<Setting>::insert(db, setting), setting.key)
                                : table == "habit"    ? (RecordRows<Habit>::insert(db, habit), habit.id.string())
                                                   : (RecordRows<Reminder>::insert(db, reminder), reminder.id.string());
            // The row goes in valid and then has a single column spoiled, so the error can come
            // from that column alone. The key column is left as it was, and the fetch still finds
            // the row.
            db.execute(QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, column, QLatin1String(c.value)));
            try {
                if (table == "list") RecordRows<TavlinList>::fetch(db, key);
                if (table == "item") RecordRows<Item>::fetch(db, key);
                if (table == "subtask") RecordRows<Subtask>::fetch(db, key);
                if (table == "day_note") RecordRows<DayNote>::fetch(db, key);
                if (table == "setting") RecordRows<Setting>::fetch(db, key);
                if (table == "habit") RecordRows<Habit>::fetch(db, key);
                if (table == "reminder") RecordRows<Reminder>::fetch(db, key);
                // Reached when no fetch threw, which includes a table that has no fetch line
                // above.
                ADD_FAILURE() << "the row was read";
            } catch (const std::exception& error) {
                // The error is caught inside the write callback, so it never leaves it. Any
                // standard exception will do as long as its message contains the column name.
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains(column)) << error.what();
            }
        });
    }
}

TEST(ColumnCodecsTest, ValueTypesBindAsTheirStoredText) {
    const EntityID upper = *EntityID::fromString(QStringLiteral("0194B7A0-0000-7000-8000-0000000000AB"));
    EXPECT_EQ(DatabaseValue(upper), DatabaseValue("0194b7a0-0000-7000-8000-0000000000ab"));
    EXPECT_EQ(DatabaseValue(day(812, 1, 2)), DatabaseValue("0812-01-02"));
    // The fraction is cut off and not rounded: 59.9 seconds gives 09:30:59, not 09:31:00.
    EXPECT_EQ(DatabaseValue(OccurrenceStart::instant(utcInstant(2025, 3, 10, 9, 30, 59.9))),
              DatabaseValue("2025-03-10T09:30:59Z"));
    EXPECT_EQ(DatabaseValue(JSONValue("a")), DatabaseValue("\"a\""));
    EXPECT_EQ(DatabaseValue(kStamp), DatabaseValue("2025-01-31 08:05:09.250"));
    // JSON has no way to write infinity, so the value binds as NULL. An empty optional does the
    // same below.
    EXPECT_TRUE(DatabaseValue(JSONValue(std::numeric_limits<double>::infinity())).isNull());
    EXPECT_EQ(DatabaseValue(std::optional<EntityID>()), DatabaseValue());
}

TEST(ColumnCodecsTest, ReadingAcceptsTextAndUtf8BlobsOnly) {
    Database db(":memory:");
    db.execute("CREATE TABLE t (id TEXT, date TEXT, value, at DATETIME)");  // value keeps any storage class
    // The first row mixes storage classes: the date is a blob of UTF-8 bytes and the value is the
    // integer 12. The stamp stays text, because a DATETIME column converts only text that looks
    // like a number.
    db.execute(
        "INSERT INTO t VALUES ('0194B7A0-0000-7000-8000-0000000000AB', CAST('2025-02-01' AS BLOB), 12, "
        "'2025-01-31 08:05:09.250')");
    // A TEXT column stores blobs unchanged, so the id and the date here reach the decoder as bytes
    // that are not UTF-8.
    db.execute("INSERT INTO t VALUES (X'FFFE', X'FF', '12', NULL)");
    // The decoders return an empty optional for what they can't read, so a bad row fails no query
    // and each cell can be checked by itself. Ordering by rowid keeps the rows in the order they
    // were inserted.
    const auto rows = db.fetchAll("SELECT * FROM t ORDER BY rowid", {}, [](const Row& row) {
        return std::tuple{ColumnCodec<EntityID>::decode(*row.value("id")),
                          ColumnCodec<LocalDate>::decode(*row.value("date")),
                          ColumnCodec<JSONValue>::decode(*row.value("value")), optionalColumn<Instant>(row, "at")};
    });
    EXPECT_EQ(std::get<0>(rows[0])->string(), "0194b7a0-0000-7000-8000-0000000000ab");
    EXPECT_EQ(std::get<1>(rows[0]), day(2025, 2, 1));
    EXPECT_FALSE(std::get<2>(rows[0]).has_value());  // an INTEGER is no JSON text
    EXPECT_EQ(std::get<3>(rows[0]), kStamp);
    EXPECT_FALSE(std::get<0>(rows[1]).has_value());
    EXPECT_FALSE(std::get<1>(rows[1]).has_value());  // not UTF-8
    // The text 12 parses as a JSON number, although the integer 12 in the first row was refused.
    EXPECT_EQ(std::get<2>(rows[1]), JSONValue(12.0));
    EXPECT_FALSE(std::get<3>(rows[1]).has_value());

    // An id stored in uppercase by another writer is not found by a bound (lowercase) id.
    EXPECT_FALSE(db.fetchValue("SELECT 1 FROM t WHERE id = ?", {std::get<0>(rows[0])}).has_value());

    // A single row made without a table is enough here. A try block replaces EXPECT_THROW for the
    // first check because the column carried by the error is examined too.
    db.fetchOne("SELECT NULL AS title, 'x' AS date", {}, [](const Row& row) {
        try {
            requiredColumn<QString>(row, "title");
            ADD_FAILURE() << "NULL read as text";
        } catch (const ValueMismatchError& error) {
            EXPECT_EQ(error.column(), "title");
        }
        EXPECT_THROW(requiredColumn<LocalDate>(row, "date"), ValueMismatchError);
        // A column absent from the result counts as an error when it is required and as no value
        // when it is optional.
        EXPECT_THROW(requiredColumn<QString>(row, "missing"), ValueMismatchError);
        EXPECT_EQ(optionalColumn<QString>(row, "missing"), std::nullopt);
        return 0;
    });
}

}  // namespace
}  // namespace tavlin
