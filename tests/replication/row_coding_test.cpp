/*
 * Checks how records are stored in table columns and read back, by the store's own writes and from
 * rows written in other forms. The direct readers take a row through a layout, which maps column
 * names to positions in one statement, and return an empty optional for a row they do not take.
 * RecordRows decode is the JSON path they are measured against: whatever a direct reader returns
 * has to equal its result. In the table-driven tests the table is emptied before a case inserts
 * its row, so no case sees the row of another.
 */
#include "replication/row_coding.h"

#include <gtest/gtest.h>

#include "db/database_error.h"
#include "ledger_fixture.h"

using namespace tavlin;
using namespace tavlin::testing;

namespace {

TEST(RowCoding, StoredColumnForms) {
    Ledger ledger;
    Item item = makeItem(1, QStringLiteral("Report"));
    item.important = true;
    // The fraction .25 is exact in binary, so the stored text has to be 08:05:09.250 with no
    // rounding involved.
    item.doneAt = Instant::fromUnixSeconds(1738310709.25);
    item.durationMin = 45;
    RecordRows<Item>::insert(ledger.db(), item);
    RecordRows<Setting>::insert(ledger.db(), Setting{QStringLiteral("s"), JSONValue("text"), fixedNow(), false});

    // The descriptions show the storage type along with the value: texts come in quotes, numbers
    // and NULL without. An instant stored as a number, or a flag stored as text, would therefore
    // show up.
    const auto row = ledger.db().fetchOne(
        QStringLiteral(
            "SELECT done_at, important, in_inbox, duration_min, list_id, typeof(list_id), created_at FROM item"),
        {}, [](const Row& r) {
            return QStringList{r.value(0).description(), r.value(1).description(), r.value(2).description(),
                               r.value(3).description(), r.value(4).description(), r.value(5).description(),
                               r.value(6).description()};
        });
    // An absent list is a real NULL, which typeof confirms, and not an empty text. Flags are
    // stored as 1 and 0.
    EXPECT_EQ(*row, (QStringList{"'2025-01-31 08:05:09.250'", "1", "0", "45", "NULL", "'null'",
                                 "'2025-01-31 05:06:40.500'"}));
    // The column holds JSON, so the string text is stored with its quotes, six characters in all.
    // Without them it would not read back as JSON.
    EXPECT_EQ(ledger.db().fetchValue(QStringLiteral("SELECT value FROM setting"))->text(), QStringLiteral("\"text\""));
    EXPECT_EQ(RecordRows<Item>::fetch(ledger.db(), item.id.string()), std::optional<Item>(item));

    // An update that makes a field absent clears its column.
    item.doneAt.reset();
    // Both fields had values in the stored row, so an update that wrote only the present fields
    // would leave the old ones behind.
    item.durationMin.reset();
    EXPECT_TRUE(RecordRows<Item>::update(ledger.db(), item));
    EXPECT_EQ(
        ledger.db()
            .fetchValue(QStringLiteral("SELECT count(*) FROM item WHERE done_at IS NULL AND duration_min IS NULL"))
            ->integer(),
        1);
    EXPECT_EQ(RecordRows<Item>::fetch(ledger.db(), item.id.string()), std::optional<Item>(item));
}

TEST(RowCoding, ReadsWhatOtherWritersStored) {
    Ledger ledger;
    // This row differs from the store's own form in two ways: the id is in capitals and the
    // instant has no milliseconds.
    ledger.db().execute(
        QStringLiteral("INSERT INTO list (id, title, icon, color, sort, updated_at, deleted) VALUES "
                       "('0194B7A0-0000-7000-8000-0000000000AA', 'Upper', '', '', 1, '2025-01-31 08:05:09', 1)"));
    const auto lists = RecordRows<TavlinList>::fetchAll(ledger.db());
    ASSERT_EQ(lists.size(), 1u);
    // Identifiers come back in lower case whatever the column holds, so texts taken from records
    // compare equal even when the stored texts differ in case.
    EXPECT_EQ(lists[0].id.string(), QStringLiteral("0194b7a0-0000-7000-8000-0000000000aa"));
    EXPECT_EQ(lists[0].updatedAt, Instant::fromUnixSeconds(1738310709));
    // The row is marked deleted and fetchAll still returned it, so callers that want live records
    // have to filter for themselves.
    EXPECT_TRUE(lists[0].deleted);

    struct Case {
        const char* what;
        const char* insert;
        bool reads;
    };
    // The value may be JSON as text or as UTF-8 bytes. A value, instant or flag in the wrong form
    // has to fail the read instead of turning into a default.
    const Case cases[] = {
        {"JSON number as text", "INSERT INTO setting VALUES ('a', '12.5', '2025-01-31 08:05:09.250', 0)", true},
        {"JSON text as a UTF-8 blob",
         "INSERT INTO setting VALUES ('a', CAST('[1]' AS BLOB), '2025-01-31 08:05:09.250', 0)", true},
        {"text that is not JSON", "INSERT INTO setting VALUES ('a', 'twelve', '2025-01-31 08:05:09.250', 0)", false},
        {"instant that is not a date", "INSERT INTO setting VALUES ('a', '1', 'yesterday', 0)", false},
        {"flag that is text", "INSERT INTO setting VALUES ('a', '1', '2025-01-31 08:05:09.250', 'yes')", false},
    };
    for (const auto& c : cases) {
        ledger.db().execute(QStringLiteral("DELETE FROM setting"));
        ledger.db().execute(QString::fromLatin1(c.insert));
        if (c.reads)
            EXPECT_NO_THROW(RecordRows<Setting>::fetch(ledger.db(), QStringLiteral("a"))) << c.what;
        else
            EXPECT_THROW(RecordRows<Setting>::fetch(ledger.db(), QStringLiteral("a")), ValueMismatchError) << c.what;
    }
}

// Exceptions read straight from their columns are the records the JSON path reads; anything out of
// the ordinary is left to that path.
TEST(RowCoding, ExceptionsReadByPosition) {
    Ledger ledger;
    // The cases below list their values without column names, so they depend on this column order.
    // SQLite keeps a text that is no number as text even in an INTEGER or BOOLEAN column, which is
    // how 'forty' and 'yes' can get into a row.
    ledger.db().execute(QStringLiteral(
        "CREATE TABLE occurrence (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, original_start TEXT NOT NULL, "
        "new_start DATETIME, new_tz TEXT, new_date TEXT, duration_min INTEGER, done BOOLEAN NOT NULL DEFAULT 0, "
        "done_at DATETIME, skipped BOOLEAN NOT NULL DEFAULT 0, updated_at DATETIME NOT NULL, "
        "deleted BOOLEAN NOT NULL DEFAULT 0)"));
    struct Case {
        const char* what;
        const char* values;  // every column after id and item_id
        bool direct;
    };
    // A moved start needs a zone, and a start and a day exclude each other. Flags may be any of
    // the integers used here, 7 included, but not text. The original start may be a day or an
    // instant, as the first two cases show.
    const Case cases[] = {
        {"skipped day", "'2025-03-10', NULL, NULL, NULL, NULL, 0, NULL, 1, '2025-03-01 10:00:00.000', 0", true},
        {"moved instant",
         "'2025-03-10T07:00:00Z', '2025-03-11 09:30:00.250', 'Europe/Berlin', NULL, 45, 0, NULL, 0, "
         "'2025-03-01 10:00:00.000', 0",
         true},
        {"moved to a day, done",
         "'2025-03-10', NULL, NULL, '2025-03-12', NULL, 1, '2025-03-12 18:00', 0, "
         "'2025-03-01 10:00:00.000', 1",
         true},
        {"flag written as 7", "'2025-03-10', NULL, NULL, NULL, NULL, 7, NULL, 0, '2025-03-01 10:00:00.000', 0", true},
        {"original that is no key", "'10 March', NULL, NULL, NULL, NULL, 0, NULL, 0, '2025-03-01 10:00:00.000', 0",
         false},
        {"start without a zone",
         "'2025-03-10', '2025-03-11 09:30:00.000', NULL, NULL, NULL, 0, NULL, 0, "
         "'2025-03-01 10:00:00.000', 0",
         false},
        {"day and start",
         "'2025-03-10', '2025-03-11 09:30:00.000', 'UTC', '2025-03-11', NULL, 0, NULL, 0, "
         "'2025-03-01 10:00:00.000', 0",
         false},
        {"flag that is text", "'2025-03-10', NULL, NULL, NULL, NULL, 'yes', NULL, 0, '2025-03-01 10:00:00.000', 0",
         false},
        {"duration that is text", "'2025-03-10', NULL, NULL, NULL, 'forty', 0, NULL, 0, '2025-03-01 10:00:00.000', 0",
         false},
        {"instant that is not a date", "'2025-03-10', NULL, NULL, NULL, NULL, 0, NULL, 0, 'yesterday', 0", false},
    };
    // The column list describes the table and not a row, so one read of it serves all the cases.
    const auto columns = RowCoding::columns(ledger.db(), QStringLiteral("occurrence"));
    for (const auto& c : cases) {
        ledger.db().execute(QStringLiteral("DELETE FROM occurrence"));
        ledger.db().execute(QStringLiteral("INSERT INTO occurrence VALUES ('0194B7A0-0000-7000-8000-0000000000AA', "
                                           "'0194b7a0-0000-7000-8000-0000000000bb', %1)")
                                .arg(QString::fromLatin1(c.values)));
        // Another column first and last: positions come from the names.
        ledger.db().forEachRow(
            QStringLiteral("SELECT 1 AS extra, *, 2 AS flag FROM occurrence"), {}, [&](const Row& row) {
                // The extra leading column moves id from position 0 to 1. A reader that counted on
                // the table's own order would take the number 1 for the id.
                const auto layout = RowCoding::exceptionLayout(row, columns);
                // A failed ASSERT leaves only this callback, and the loop goes on with the next
                // case. It also guards the use of the layout on the next line.
                ASSERT_TRUE(layout.has_value()) << c.what;
                const auto direct = RowCoding::readOccurrenceException(row, *layout);
                EXPECT_EQ(direct.has_value(), c.direct) << c.what;
                // For a row that was left alone there is no record to compare. What the JSON path
                // makes of it is not checked here.
                if (!direct) return;
                EXPECT_EQ(*direct, RecordRows<OccurrenceException>::decode(row, columns)) << c.what;
                // The id was inserted in capitals. The comparison with the JSON path alone would
                // miss it if both kept the capitals.
                EXPECT_EQ(direct->id.string(), QStringLiteral("0194b7a0-0000-7000-8000-0000000000aa")) << c.what;
            });
    }
    // A statement without every column of the table has no layout.
    ledger.db().forEachRow(QStringLiteral("SELECT id, item_id FROM occurrence"), {},
                           [&](const Row& row) { EXPECT_FALSE(RowCoding::exceptionLayout(row, columns).has_value()); });
}

// Reads an item row by position and by name: both give the same outcome, `direct` says whether the
// row reads, and a row that reads gives the record the JSON path reads. Gives the item.
std::optional<Item> readAlike(const Row& row, const std::vector<ColumnInfo>& columns, bool direct, const char* what) {
    const auto layout = RowCoding::itemLayout(row, columns);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the check is followed by
    // an explicit return that keeps the layout from being used while empty.
    EXPECT_TRUE(layout.has_value()) << what;
    if (!layout) return std::nullopt;
    const auto read = RowCoding::readItem(row, *layout);
    EXPECT_EQ(read.has_value(), direct) << what;
    // Read by name, every column a string of its own: the same outcome.
    EXPECT_EQ(RowCoding::readItem(row, columns), read) << what;
    // The fixed id holds only for callers that insert this id, in either case. Rows with other ids
    // need a comparison of their own, as in the mixed statement further down.
    if (read) {
        EXPECT_EQ(*read, RecordRows<Item>::decode(row, columns)) << what;
        EXPECT_EQ(read->id.string(), QStringLiteral("0194b7a0-0000-7000-8000-0000000000aa")) << what;
    }
    return read;
}

// Items read straight from their columns (identifiers, names, days and instants looked at where they
// stand in the row) are the records the JSON path reads; texts that are not short ASCII go the
// ordinary way, and anything out of the ordinary is left to the JSON path.
TEST(RowCoding, ItemsReadByPosition) {
    Ledger ledger;  // its item table is the store's
    struct Case {
        const char* what;
        const char* values;  // id, list_id, kind, title, status, done_at, start_at, tz, date, created_at
        bool direct;
    };
    // The Cyrillic title is free text and must not stop the direct read, while a Cyrillic kind
    // does. Wide digits look like a date but are not ASCII digits, so that day is left alone too.
    const Case cases[] = {
        {"timed, id in capitals",
         "'0194B7A0-0000-7000-8000-0000000000AA', '0194b7a0-0000-7000-8000-0000000000bb', "
         "'task', 'Отчёт', 'open', NULL, '2025-03-11 09:30:00.250', 'Europe/Berlin', NULL, "
         "'2025-03-01 10:00:00.000'",
         true},
        {"all-day, done, short instant",
         "'0194b7a0-0000-7000-8000-0000000000aa', NULL, 'reminder', 'Call', 'done', "
         "'2025-03-12 18:00', NULL, NULL, '2025-03-12', '2025-03-01 10:00:00.000'",
         true},
        {"instant longer than the buffer",
         "'0194b7a0-0000-7000-8000-0000000000aa', NULL, 'note', 'Long', 'open', NULL, "
         "NULL, NULL, NULL, '2025-03-01 10:00:00.000000000000000000000000000000001'",
         false},
        {"kind that is not ASCII",
         "'0194b7a0-0000-7000-8000-0000000000aa', NULL, 'задача', 'Task', 'open', NULL, NULL, "
         "NULL, NULL, '2025-03-01 10:00:00.000'",
         false},
        {"day in wide digits",
         "'0194b7a0-0000-7000-8000-0000000000aa', NULL, 'note', 'Day', 'open', NULL, NULL, NULL, "
         "'２０２５-03-12', '2025-03-01 10:00:00.000'",
         false},
        {"empty kind",
         "'0194b7a0-0000-7000-8000-0000000000aa', NULL, '', 'Empty', 'open', NULL, NULL, NULL, NULL, "
         "'2025-03-01 10:00:00.000'",
         false},
        {"id that is no id", "'report', NULL, 'note', 'Id', 'open', NULL, NULL, NULL, NULL, '2025-03-01 10:00:00.000'",
         false},
        {"instant that is not a date",
         "'0194b7a0-0000-7000-8000-0000000000aa', NULL, 'note', 'When', 'open', NULL, "
         "NULL, NULL, NULL, 'yesterday'",
         false},
    };
    const auto columns = RowCoding::columns(ledger.db(), QStringLiteral("item"));
    for (const auto& c : cases) {
        ledger.db().execute(QStringLiteral("DELETE FROM item"));
        // Columns not named here take what the table gives them, and the update time is the same
        // for all cases. The values are decoded as UTF-8, because Latin-1 would garble the
        // Cyrillic and the wide digits before SQLite saw them.
        ledger.db().execute(QStringLiteral("INSERT INTO item (id, list_id, kind, title, status, done_at, start_at, tz, "
                                           "date, created_at, updated_at) VALUES (%1, '2025-03-02 11:00:00.500')")
                                .arg(QString::fromUtf8(c.values)));
        ledger.db().forEachRow(QStringLiteral("SELECT * FROM item"), {},
                               [&](const Row& row) { readAlike(row, columns, c.direct, c.what); });
    }
}

// Item rows read from SQLite's own texts when every value is in the form the store writes: the
// same item as the read of each column as a value; rows in any other form still read, or fail, as
// that read decides, also when such rows stand between ordinary ones in one statement.
TEST(RowCoding, ItemsReadFromStoredTexts) {
    Ledger ledger;
    struct Case {
        const char* what;
        // kind, title, status, done_at, in_inbox, start_at, tz, date, rrule, important, sort, created_at
        const char* values;
        bool direct;
    };
    // The store's instants are 23 characters long, as in 2025-03-11 09:30:00.250. The text
    // 2025-03-11 09:30:00.25Z has 23 as well, so length alone cannot tell the forms apart. The day
    // 2025-+3-+9 has the usual ten characters and still reads, with the result the JSON path
    // gives. The bytes X'4142' would make a valid text, but a blob in the title is not taken as
    // one.
    const Case cases[] = {
        {"timed, as the store writes it",
         "'task', 'Отчёт 😀', 'open', NULL, 0, '2025-03-11 09:30:00.250', "
         "'Europe/Berlin', NULL, NULL, 1, -3, '2025-03-01 10:00:00.000'",
         true},
        {"all-day, done, repeating",
         "'reminder', 'Call', 'done', '2025-03-12 18:00:00.000', 0, NULL, NULL, "
         "'2025-03-12', 'FREQ=WEEKLY;BYDAY=MO', 0, 7, '2025-03-01 10:00:00.000'",
         true},
        {"no timing, in the inbox",
         "'note', '', 'open', NULL, 1, NULL, NULL, NULL, NULL, 0, 0, "
         "'2025-03-01 10:00:00.000'",
         true},
        {"day with plus signs",
         "'note', 'Day', 'open', NULL, 0, NULL, NULL, '2025-+3-+9', NULL, 0, 0, "
         "'2025-03-01 10:00:00.000'",
         true},
        {"instant with T and Z",
         "'task', 'Iso', 'open', NULL, 0, '2025-03-11T09:30:00.250Z', 'Europe/Berlin', NULL, "
         "NULL, 0, 0, '2025-03-01 10:00:00.000'",
         true},
        {"instant to the minute",
         "'task', 'Short', 'open', NULL, 0, '2025-03-11 09:30', 'Europe/Berlin', NULL, NULL, "
         "0, 0, '2025-03-01 10:00'",
         true},
        {"instant of 23 characters ending in Z",
         "'task', 'Z', 'open', NULL, 0, '2025-03-11 09:30:00.25Z', "
         "'Europe/Berlin', NULL, NULL, 0, 0, '2025-03-01 10:00:00.000'",
         true},
        {"flags written as 7",
         "'note', 'Seven', 'open', NULL, 7, NULL, NULL, NULL, NULL, 7, 0, "
         "'2025-03-01 10:00:00.000'",
         true},
        {"title as bytes",
         "'note', X'4142', 'open', NULL, 0, NULL, NULL, NULL, NULL, 0, 0, "
         "'2025-03-01 10:00:00.000'",
         false},
        {"zone as bytes",
         "'task', 'Zone', 'open', NULL, 0, '2025-03-11 09:30:00.250', X'00', NULL, NULL, 0, 0, "
         "'2025-03-01 10:00:00.000'",
         false},
        {"instant as a number", "'note', 'Number', 'open', NULL, 0, NULL, NULL, NULL, NULL, 0, 0, 20250301", false},
        {"instant in other digits",
         "'note', 'Digits', 'open', NULL, 0, NULL, NULL, NULL, NULL, 0, 0, "
         "'2025-03-01 10:00:00.２５０'",
         false},
        {"flag as text",
         "'note', 'Flag', 'open', NULL, 0, NULL, NULL, NULL, NULL, 'yes', 0, "
         "'2025-03-01 10:00:00.000'",
         false},
        {"sort as a fraction",
         "'note', 'Sort', 'open', NULL, 0, NULL, NULL, NULL, NULL, 0, 1.5, "
         "'2025-03-01 10:00:00.000'",
         false},
        {"kind in capitals",
         "'Task', 'Kind', 'open', NULL, 0, NULL, NULL, NULL, NULL, 0, 0, "
         "'2025-03-01 10:00:00.000'",
         false},
        {"start without a zone",
         "'task', 'Start', 'open', NULL, 0, '2025-03-11 09:30:00.250', NULL, NULL, NULL, 0, 0, "
         "'2025-03-01 10:00:00.000'",
         false},
        {"day and start",
         "'task', 'Both', 'open', NULL, 0, '2025-03-11 09:30:00.250', 'Europe/Berlin', '2025-03-11', "
         "NULL, 0, 0, '2025-03-01 10:00:00.000'",
         false},
        {"day that never was",
         "'note', 'Feb', 'open', NULL, 0, NULL, NULL, '2025-02-30', NULL, 0, 0, "
         "'2025-03-01 10:00:00.000'",
         false},
    };
    const auto columns = RowCoding::columns(ledger.db(), QStringLiteral("item"));
    // The id comes with its SQL quotes. The number goes into duration_min, where it marks the row
    // for later checks and ordering. Passing the three texts to one arg call fills them in a
    // single pass, so a percent sign inside the values is not taken for a placeholder.
    const auto insert = [&](int n, const char* id, const char* values) {
        ledger.db().execute(QStringLiteral("INSERT INTO item (id, list_id, body, duration_min, updated_at, deleted, "
                                           "kind, title, status, done_at, in_inbox, start_at, tz, date, rrule, "
                                           "important, sort, created_at) VALUES (%1, '0194b7a0-0000-7000-8000-"
                                           "0000000000BB', 'über', %2, '2025-03-02 11:00:00.500', 0, %3)")
                                .arg(QString::fromLatin1(id), QString::number(n), QString::fromUtf8(values)));
    };
    int n = 0;
    for (const auto& c : cases) {
        ledger.db().execute(QStringLiteral("DELETE FROM item"));
        // The count goes up before use, so the first case gets duration 1. A different number per
        // row would expose a value carried over from an earlier one.
        insert(++n, "'0194B7A0-0000-7000-8000-0000000000AA'", c.values);
        ledger.db().forEachRow(QStringLiteral("SELECT * FROM item"), {}, [&](const Row& row) {
            const auto direct = readAlike(row, columns, c.direct, c.what);
            if (!direct) return;
            // The list id was stored with a capital BB at its end and has to read back in lower
            // case, like the item's own id.
            EXPECT_EQ(direct->listId->string(), QStringLiteral("0194b7a0-0000-7000-8000-0000000000bb")) << c.what;
            EXPECT_EQ(direct->body, QStringLiteral("über")) << c.what;
            EXPECT_EQ(direct->durationMin, n) << c.what;
        });
    }

    // Every case in one statement, each row after one of another form: each reads as it does alone.
    ledger.db().execute(QStringLiteral("DELETE FROM item"));
    // Counting starts again at 1, so that the durations match the positions in the case table: the
    // row with duration n belongs to cases[n - 1].
    n = 0;
    for (const auto& c : cases) {
        ++n;
        // The rows now stand in the table together and need ids of their own. The number is padded
        // to twelve digits, so case 1 ends in 000000000001. The temporary byte array lives until
        // the call returns, which keeps the pointer from constData valid during the insert.
        insert(n,
               QStringLiteral("'0194b7a0-0000-7000-8000-%1'").arg(n, 12, 10, QLatin1Char('0')).toLatin1().constData(),
               c.values);
    }
    std::vector<std::optional<Item>> alone;
    // Ordering by duration_min restores the order of the cases, which SQLite does not promise
    // without it. This pass reads by column names and gives the results that the pass with a
    // layout has to match.
    ledger.db().forEachRow(QStringLiteral("SELECT * FROM item ORDER BY duration_min"), {},
                           [&](const Row& row) { alone.push_back(RowCoding::readItem(row, columns)); });
    // The next loop indexes both lists by row number, so a lost or added row has to stop the test
    // here.
    ASSERT_EQ(alone.size(), std::size(cases));
    // One layout, made at the first row, serves the whole statement. If reading a row left
    // something behind in it, a following row of another form would read differently from its
    // result above.
    std::optional<RowCoding::ItemLayout> layout;
    size_t at = 0;
    ledger.db().forEachRow(QStringLiteral("SELECT * FROM item ORDER BY duration_min"), {}, [&](const Row& row) {
        if (!layout) layout = RowCoding::itemLayout(row, columns);
        EXPECT_EQ(RowCoding::readItem(row, *layout), alone[at]) << cases[at].what;
        // Without this check the two ways of reading could agree on a wrong outcome, such as
        // refusing a row that has to read.
        EXPECT_EQ(alone[at].has_value(), cases[at].direct) << cases[at].what;
        ++at;
    });
}

// Reminders read straight from their columns are the records the JSON path reads; anything out of
// the ordinary (and a trigger that is not exactly one of offset and instant) is left to that path.
TEST(RowCoding, RemindersReadByPosition) {
    Ledger ledger;  // its reminder table is the store's
    struct Case {
        const char* what;
        const char* values;  // every column after id and item_id
        bool direct;
        bool decodes;  // the JSON path reads it
    };
    // An offset of 0 is a set trigger and must not be confused with NULL. In the cases listed, the
    // rows the direct reader leaves alone are also the ones the JSON path rejects.
    const Case cases[] = {
        {"offset before", "-10, NULL, 'notify', '2025-03-01 10:00:00.000', 0", true, true},
        {"offset zero, alarm, deleted", "0, NULL, 'alarm', '2025-03-01 10:00:00.250', 1", true, true},
        {"fixed instant", "NULL, '2025-03-11 09:30:00.250', 'notify', '2025-03-01 10:00:00.000', 0", true, true},
        {"short instant text", "NULL, '2025-03-11 09:30', 'alarm', '2025-03-01 10:00', 0", true, true},
        {"flag written as 7", "15, NULL, 'notify', '2025-03-01 10:00:00.000', 7", true, true},
        {"both triggers", "-10, '2025-03-11 09:30:00.000', 'notify', '2025-03-01 10:00:00.000', 0", false, false},
        {"no trigger", "NULL, NULL, 'notify', '2025-03-01 10:00:00.000', 0", false, false},
        {"unknown level", "-10, NULL, 'loud', '2025-03-01 10:00:00.000', 0", false, false},
        {"offset that is text", "'ten', NULL, 'notify', '2025-03-01 10:00:00.000', 0", false, false},
        {"instant that is not a date", "NULL, 'tomorrow', 'notify', '2025-03-01 10:00:00.000', 0", false, false},
        {"flag that is text", "-10, NULL, 'notify', '2025-03-01 10:00:00.000', 'yes'", false, false},
    };
    const auto columns = RowCoding::columns(ledger.db(), QStringLiteral("reminder"));
    for (const auto& c : cases) {
        ledger.db().execute(QStringLiteral("DELETE FROM reminder"));
        // No column names are given, so the values follow the order of the store's own reminder
        // table.
        ledger.db().execute(QStringLiteral("INSERT INTO reminder VALUES ('0194B7A0-0000-7000-8000-0000000000AA', "
                                           "'0194b7a0-0000-7000-8000-0000000000bb', %1)")
                                .arg(QString::fromLatin1(c.values)));
        // Carries the decoded record out of the row callback, so that the whole-table read below
        // can be compared with it.
        std::optional<Reminder> jsonPath;
        // Another column first and last: positions come from the names.
        ledger.db().forEachRow(
            QStringLiteral("SELECT 1 AS extra, *, 2 AS level FROM reminder"), {}, [&](const Row& row) {
                const auto layout = RowCoding::reminderLayout(row, columns);
                ASSERT_TRUE(layout.has_value()) << c.what;
                const auto direct = RowCoding::readReminder(row, *layout);
                EXPECT_EQ(direct.has_value(), c.direct) << c.what;
                // A row that should not decode ends here. Only the fact that it throws is checked,
                // not the type of the exception.
                if (!c.decodes) {
                    EXPECT_ANY_THROW(RecordRows<Reminder>::decode(row, columns)) << c.what;
                    return;
                }
                const Reminder decoded = RecordRows<Reminder>::decode(row, columns);
                jsonPath = decoded;
                if (direct) {
                    EXPECT_EQ(*direct, decoded) << c.what;
                }
                EXPECT_EQ(decoded.id.string(), QStringLiteral("0194b7a0-0000-7000-8000-0000000000aa")) << c.what;
            });
        // The whole-table read gives the same records whichever path each row takes.
        if (c.decodes) {
            const auto selected = RecordRows<Reminder>::select(ledger.db(), QStringLiteral("SELECT * FROM reminder"));
            // The size is asserted first because front() on an empty vector is undefined.
            ASSERT_EQ(selected.size(), 1u) << c.what;
            // An empty jsonPath never equals a record, so this also fails if the callback above
            // did not get as far as decoding.
            EXPECT_EQ(selected.front(), jsonPath) << c.what;
        }
    }
    // This statement lacks several of the table's columns. The layout has to be refused as a
    // whole, not filled in part.
    ledger.db().forEachRow(QStringLiteral("SELECT id, item_id, offset_min FROM reminder"), {},
                           [&](const Row& row) { EXPECT_FALSE(RowCoding::reminderLayout(row, columns).has_value()); });
}

// The two functions convert between the ISO form with T and Z and the column form with a space.
// The column form always gets milliseconds here, so 08:05:09Z becomes 08:05:09.000.
TEST(RowCoding, InstantTexts) {
    EXPECT_EQ(RowCoding::columnDateText(QStringLiteral("2025-01-31T08:05:09.250Z")),
              QStringLiteral("2025-01-31 08:05:09.250"));
    EXPECT_EQ(RowCoding::columnDateText(QStringLiteral("2025-01-31T08:05:09Z")),
              QStringLiteral("2025-01-31 08:05:09.000"));
    // A text already in the column form is refused, not passed through, so converting twice gives
    // no value.
    EXPECT_FALSE(RowCoding::columnDateText(QStringLiteral("2025-01-31 08:05:09")).has_value());
    EXPECT_EQ(RowCoding::isoDateText(QStringLiteral("2025-01-31 08:05:09.250")),
              QStringLiteral("2025-01-31T08:05:09.250Z"));
    // Missing seconds are filled in as 00, but no fraction is added in this direction: 08:05
    // becomes 08:05:00Z.
    EXPECT_EQ(RowCoding::isoDateText(QStringLiteral("2025-01-31 08:05")), QStringLiteral("2025-01-31T08:05:00Z"));
    EXPECT_FALSE(RowCoding::isoDateText(QStringLiteral("2025-01-31")).has_value());
    // The shape of this text is right, but February has no 30th day. The date is checked against
    // the calendar, and it is not moved on into March.
    EXPECT_FALSE(RowCoding::isoDateText(QStringLiteral("2025-02-30 08:05:09.250")).has_value());
}

}  // namespace
