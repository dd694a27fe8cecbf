/*
 * Checks the store's database schema against fixed lists and checks what opening a file does to
 * it. Two helpers turn a database's tables and indexes into text that can be compared line by
 * line. The file tests share a fixture with a temporary folder and a clock that counts its
 * readings, so a count of zero shows that no step needing the time ran. Upgrade tests bring a file
 * to an older step with the migrator, insert rows, release the pool, then open the store on the
 * same path and compare. The remaining tests cover closed, damaged, foreign, interrupted and empty
 * databases, in-memory stores and the equality of store errors.
 */
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "db/database_writer.h"
#include "store/core_queries.h"
#include "store/tavlin_store.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::utcInstant;

// One column as PRAGMA table_info reports it: "name TYPE [NN] [=default] [PKn]".
QString describeColumn(const Row& row) {
    // SQLite fills name, type, notnull and pk for every column, so these are dereferenced without
    // a test. Only dflt_value can be NULL, which means the column has no default.
    QString text = *row.value("name")->text() + u' ' + *row.value("type")->text();
    if (*row.value("notnull")->integer()) text += QStringLiteral(" NN");
    // The default is the SQL text of the expression, quotes included: a status column with default
    // 'open' becomes "status TEXT NN ='open'", and an empty text default shows as =''.
    if (auto def = row.value("dflt_value")->text()) text += QStringLiteral(" =") + *def;
    // pk is 0 outside the primary key and otherwise the column's position in the key, counted from
    // 1. The two key columns of sync_record therefore end in PK1 and PK2.
    if (const qint64 pk = *row.value("pk")->integer()) text += QStringLiteral(" PK%1").arg(pk);
    return text;
}

// Leaves out the migrator's own table and SQLite's internal ones, such as the sqlite_sequence
// table that AUTOINCREMENT brings, so that the result holds just the tables the schema declares.
std::map<QString, QStringList> tablesOf(Database& db) {
    std::map<QString, QStringList> tables;
    const auto names =
        db.fetchAll("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name != ?",
                    {QString::fromLatin1(Migrator::kTableName)}, [](const Row& row) { return *row.value(0).text(); });
    for (const auto& name : names) {
        const auto columns = db.fetchAll("SELECT * FROM pragma_table_info(?) ORDER BY cid", {name}, describeColumn);
        tables[name] = QStringList(columns.begin(), columns.end());
    }
    return tables;
}

// "index ON table (a, b)" for every index, automatic ones included.
QStringList indexesOf(Database& db) {
    QStringList indexes;
    db.forEachRow(
        "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name", {}, [&](const Row& row) {
            const QString name = *row.value(0).text();
            // seqno is the position inside the index key, so (status, deleted, date) and (date,
            // status, deleted) give different texts. An indexed expression has no column name and
            // comes back as NULL, hence the placeholder.
            const auto columns =
                db.fetchAll("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {name},
                            [](const Row& r) { return r.value(0).text().value_or(QStringLiteral("<expression>")); });
            indexes << QStringLiteral("%1 ON %2 (%3)")
                           .arg(name, *row.value(1).text(), QStringList(columns.begin(), columns.end()).join(", "));
        });
    return indexes;
}

// The expected result of tablesOf, with columns in table order. Text keys carry NN because SQLite
// otherwise lets NULL into a primary key that is not an INTEGER one; the INTEGER keys stand for
// the rowid and show no NN. A migration that adds, moves or redefines a column must change this
// table too.
const std::map<QString, QStringList> kFinalTables = {
    {"list",
     {"id TEXT NN PK1", "title TEXT NN", "icon TEXT NN =''", "color TEXT NN =''", "sort INTEGER NN =0",
      "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"item",
     {"id TEXT NN PK1", "list_id TEXT", "kind TEXT NN", "title TEXT NN", "body TEXT NN =''", "status TEXT NN ='open'",
      "done_at DATETIME", "in_inbox BOOLEAN NN =0", "start_at DATETIME", "tz TEXT", "date TEXT", "duration_min INTEGER",
      "rrule TEXT", "important BOOLEAN NN =0", "sort INTEGER NN =0", "created_at DATETIME NN", "updated_at DATETIME NN",
      "deleted BOOLEAN NN =0"}},
    {"subtask",
     {"id TEXT NN PK1", "item_id TEXT NN", "title TEXT NN", "done BOOLEAN NN =0", "sort INTEGER NN =0",
      "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"reminder",
     {"id TEXT NN PK1", "item_id TEXT NN", "offset_min INTEGER", "at DATETIME", "level TEXT NN ='notify'",
      "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"day_note", {"id TEXT NN PK1", "date TEXT NN", "text TEXT NN", "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"day_off", {"id TEXT NN PK1", "date TEXT NN", "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"setting", {"key TEXT NN PK1", "value TEXT NN", "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"outbox",
     {"id INTEGER PK1", "entity TEXT NN", "entity_id TEXT NN", "op TEXT NN", "payload TEXT NN",
      "created_at DATETIME NN", "change_id TEXT NN =''", "failed TEXT"}},
    {"alert_input_change", {"seq INTEGER PK1", "item_id TEXT NN"}},
    {"alert_status",
     {"reminder_id TEXT NN PK1", "occurrence_start TEXT NN ='' PK2", "item_id TEXT NN", "device_id TEXT NN",
      "channel TEXT NN", "fire_at DATETIME", "signal_id TEXT", "status TEXT NN", "reason TEXT NN =''",
      "updated_at DATETIME NN"}},
    {"snooze_reminder", {"reminder_id TEXT NN PK1", "item_id TEXT NN"}},
    {"command_request", {"id TEXT NN PK1", "item_id TEXT NN", "created_at DATETIME NN"}},
    {"occurrence",
     {"id TEXT NN PK1", "item_id TEXT NN", "original_start TEXT NN", "new_start DATETIME", "new_tz TEXT",
      "new_date TEXT", "duration_min INTEGER", "done BOOLEAN NN =0", "done_at DATETIME", "skipped BOOLEAN NN =0",
      "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"attachment",
     {"id TEXT NN PK1", "item_id TEXT NN", "kind TEXT NN", "sha256 TEXT NN", "mime TEXT NN", "size INTEGER NN",
      "duration_s DOUBLE", "transcript TEXT", "filename TEXT NN =''", "updated_at DATETIME NN",
      "deleted BOOLEAN NN =0"}},
    {"sync_meta", {"key TEXT NN PK1", "value TEXT NN"}},
    {"sync_record",
     {"entity TEXT NN PK1", "entity_id TEXT NN PK2", "fields TEXT NN", "deleted BOOLEAN NN", "deleted_hlc TEXT NN",
      "pinned BOOLEAN NN =0"}},
    {"initial_upload", {"entity TEXT NN PK1", "entity_id TEXT NN PK2"}},
    {"uploaded_file", {"sha256 TEXT NN PK1"}},
    {"alert_ack",
     {"id TEXT NN PK1", "device TEXT NN", "item_id TEXT NN", "reminder_id TEXT NN", "occurrence_start TEXT",
      "fire_at DATETIME", "status TEXT NN", "reason TEXT NN =''", "at DATETIME NN", "updated_at DATETIME NN",
      "deleted BOOLEAN NN =0"}},
    {"habit",
     {"id TEXT NN PK1", "title TEXT NN", "icon TEXT NN =''", "color TEXT NN =''", "kind TEXT NN", "rrule TEXT",
      "times_per_day INTEGER NN =1", "minutes INTEGER", "remind_at TEXT NN =''", "start_date TEXT NN",
      "length_days INTEGER", "note TEXT NN =''", "archived BOOLEAN NN =0", "sort INTEGER NN =0",
      "created_at DATETIME NN", "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"habit_log",
     {"id TEXT NN PK1", "habit_id TEXT NN", "date TEXT NN", "count INTEGER NN =0", "relapse BOOLEAN NN =0",
      "tasks_done TEXT NN =''", "note TEXT NN =''", "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"habit_stage",
     {"id TEXT NN PK1", "habit_id TEXT NN", "title TEXT NN", "days INTEGER", "note TEXT NN =''", "sort INTEGER NN =0",
      "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"habit_task",
     {"id TEXT NN PK1", "habit_id TEXT NN", "stage_id TEXT", "title TEXT NN", "minutes INTEGER", "date TEXT",
      "sort INTEGER NN =0", "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
    {"one_off_journal", {"seq INTEGER PK1", "item_id TEXT NN"}},
    {"series_journal", {"seq INTEGER PK1", "item_id TEXT NN"}},
    {"trigger_reminder",
     {"id TEXT NN PK1", "item_id TEXT NN", "event TEXT NN", "place_name TEXT NN =''", "lat DOUBLE", "lon DOUBLE",
      "radius_m INTEGER", "updated_at DATETIME NN", "deleted BOOLEAN NN =0"}},
};

// Every named index, plus SQLite's automatic indexes of the text primary keys (never of a date).
QStringList expectedIndexes() {
    // The entries must stay sorted by index name, because indexesOf sorts that way and the lists
    // are compared in order. For an indexed expression the text proves that the index exists and
    // how many parts it has, but not which expression it holds; a WHERE clause of an index does
    // not show either.
    QStringList indexes = {
        "alert_ack_device ON alert_ack (device, deleted)",
        "alert_ack_item ON alert_ack (item_id, deleted)",
        "alert_status_by_status ON alert_status (status)",
        "alert_status_v3_on_item_id ON alert_status (item_id)",
        "attachment_item ON attachment (item_id, deleted)",
        "attachment_sha256 ON attachment (sha256)",
        "day_note_date ON day_note (date, deleted)",
        "day_off_date ON day_off (date, deleted)",
        "habit_log_day ON habit_log (date, deleted)",
        "habit_log_habit ON habit_log (habit_id, deleted)",
        "habit_stage_habit ON habit_stage (habit_id, deleted)",
        "habit_task_habit ON habit_task (habit_id, deleted)",
        "item_date ON item (date)",
        "item_inbox ON item (in_inbox, status, deleted)",
        "item_kind_status ON item (kind, status, deleted)",
        "item_list ON item (list_id, deleted)",
        "item_open_date ON item (status, deleted, date)",
        "item_open_start ON item (status, deleted, start_at)",
        "item_rrule ON item (rrule)",
        "item_start_at ON item (start_at)",
        "item_status_list ON item (status, deleted, list_id)",
        "occurrence_item ON occurrence (item_id, deleted)",
        "occurrence_new_date_day ON occurrence (<expression>)",
        "occurrence_new_start_day ON occurrence (<expression>)",
        "occurrence_original_start_day ON occurrence (<expression>)",
        "occurrence_undated ON occurrence (item_id)",
        "outbox_failed ON outbox (failed)",
        "reminder_on_item_id ON reminder (item_id)",
        "snooze_reminder_on_item_id ON snooze_reminder (item_id)",
        "subtask_on_item_id ON subtask (item_id)",
        "trigger_reminder_item ON trigger_reminder (item_id, deleted)",
    };
    return indexes;
}

TEST(SchemaTest, NewDatabaseHasExactlyTheFinalTablesColumnsDefaultsAndIndexes) {
    const auto store = TavlinStore::inMemory([] { return utcInstant(2025, 3, 1); });
    store.read([](Database& db) {
        const auto tables = tablesOf(db);
        // The loop below looks up the expected tables only, so an extra table would pass it. The
        // count closes that gap: 26 tables found, and each of the 26 expected ones among them.
        EXPECT_EQ(tables.size(), 26u);
        for (const auto& [name, columns] : kFinalTables) {
            auto found = tables.find(name);
            // A fatal check, because the next line dereferences the iterator. It leaves just this
            // lambda, not the whole test.
            ASSERT_NE(found, tables.end()) << name.toStdString();
            EXPECT_EQ(found->second, columns) << name.toStdString();
        }
        QStringList indexes = indexesOf(db);
        QStringList automatic;
        // Automatic indexes are named by SQLite and stand apart from the named list. section(" (",
        // 1) keeps what follows the first " (", so "sqlite_autoindex_list_1 ON list (id)" leaves
        // "id)", and a table name cannot trigger the date check below.
        for (const QString& index : std::as_const(indexes)) {
            if (index.startsWith("sqlite_autoindex_")) automatic << index.section(" (", 1);
        }
        // Erasing keeps the order of what remains, so the named indexes are still sorted for the
        // comparison.
        indexes.erase(std::remove_if(indexes.begin(), indexes.end(),
                                     [](const QString& i) { return i.startsWith("sqlite_autoindex_"); }),
                      indexes.end());
        EXPECT_EQ(indexes, expectedIndexes());
        // Only primary keys carry automatic indexes: no UNIQUE date survives the rebuild of the day tables.
        for (const QString& columns : std::as_const(automatic))
            EXPECT_FALSE(columns.contains("date")) << columns.toStdString();
        EXPECT_EQ(
            db.fetchValue("SELECT sql FROM sqlite_master WHERE name = 'outbox'")->text()->contains("AUTOINCREMENT"),
            true);
        // The names are compared in order. A new migration must be added here, in the same list of
        // the upgrade test from "v4", and in the checks that expect 18 names or "v18" as the last
        // one.
        EXPECT_EQ(Migrator::appliedNames(db), (QStringList{"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10",
                                                           "v11", "v12", "v13", "v14", "v15", "v16", "v17", "v18"}));
    });
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder
// and a clock count of zero.
class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The parent folders do not exist at first. Tests that start with the store leave their
    // creation to it; tests that open a pool or SQLite directly call mkpath beforehand.
    QString path() const { return dir.filePath("deep/er/tavlin.sqlite"); }
    // The clock counts its readings.
    TavlinStore::Clock countingClock() {
        // The lambda holds a pointer to the fixture, so a store that may still read the clock must
        // not outlive the test. The returned instant is fixed, which leaves the count as the only
        // thing that changes.
        return [this] {
            ++clockReadings;
            return utcInstant(2025, 3, 1, 12);
        };
    }
    QTemporaryDir dir;
    // Atomic, so that a reading from another thread would be counted without a data race.
    std::atomic<int> clockReadings{0};
};

TEST_F(StoreFileTest, OpeningCreatesMissingFoldersAndReopeningRunsNothing) {
    {
        TavlinStore store(path(), countingClock());
        // This row shows later that the second opening found the same database and did not begin a
        // new one.
        store.write([](Database& db) {
            db.execute("INSERT INTO list (id, title, updated_at) VALUES ('a', 'A', '2025-03-01 12:00:00.000')");
        });
        EXPECT_EQ(clockReadings, 1);  // "v5"
    }
    ASSERT_TRUE(QFileInfo::exists(path()));
    // The first store has gone out of scope by now. Resetting the count makes the next check speak
    // of the second opening alone.
    clockReadings = 0;
    TavlinStore again(path(), countingClock());
    EXPECT_EQ(clockReadings, 0);
    EXPECT_EQ(again.read([](Database& db) { return db.fetchValue("SELECT title FROM list WHERE id = 'a'"); }),
              DatabaseValue("A"));
    EXPECT_EQ(again.read([](Database& db) { return Migrator::appliedNames(db); }).size(), 18);
}

TEST_F(StoreFileTest, ClosingEndsTheStoreForEveryCopyAndLeavesEverythingInTheFile) {
    TavlinStore store(path(), countingClock());
    const TavlinStore held = store;  // a copy the end of the run never gets back (a coroutine never resumed)
    store.write([](Database& db) {
        db.execute("INSERT INTO list (id, title, updated_at) VALUES ('a', 'A', '2025-03-01 12:00:00.000')");
    });
    // A precondition of the test: the row must still be in the write-ahead log, or the checks
    // after close() would say nothing about moving it into the main file.
    ASSERT_GT(QFileInfo(path() + "-wal").size(), 0);

    store.close();
    // SQLite moves the log into the main file and deletes it when the last connection closes. A
    // log that is still there therefore points to an open connection.
    EXPECT_FALSE(QFileInfo::exists(path() + "-wal")) << "a connection of the store is still open";
    try {
        // The list does not exist, yet the error must be that of the closed database. Both this
        // write and the read below go through the copy, so closing one object must reach the state
        // they share.
        held.deleteList(EntityID::nameBased(QStringLiteral("no such list")));
        ADD_FAILURE() << "a write through a copy of the closed store ran";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "the database is closed");
    }
    EXPECT_THROW(held.lists(), DatabaseError);

    // The file alone, copied, holds the list.
    const QString copy = dir.filePath("copy.sqlite");
    // Only the main file is copied, without a log beside it. Finding the row in the copy proves
    // that close() had moved it there.
    ASSERT_TRUE(QFile::copy(path(), copy));
    Database alone(copy, DatabaseOptions{.readOnly = true});
    EXPECT_EQ(alone.fetchValue("SELECT title FROM list WHERE id = 'a'"), DatabaseValue("A"));
}

TEST_F(StoreFileTest, FolderThatCannotBeMadeFailsBeforeAnyFile) {
    // A plain file takes the place of the folder "file", so the path "file/sub" cannot be created
    // below it.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The type of the exception matters: a filesystem error comes from making the folder, whereas
    // trouble with the database itself is reported as a DatabaseError in these tests.
    EXPECT_THROW(TavlinStore(dir.filePath("file/sub/tavlin.sqlite"), countingClock()),
                 std::filesystem::filesystem_error);
    EXPECT_EQ(clockReadings, 0);
}

TEST_F(StoreFileTest, DatabaseStoppedAtV4MigratesToV8CarryingItsRows) {
    {
        QDir().mkpath(QFileInfo(path()).path());
        // Opening the pool directly, not through the store, allows the migrator to stop at a named
        // step. The scope ends before the store opens the same path.
        auto pool = DatabasePool::open(path());
        // Stops at "v2" so that the row enters alert_status in its old shape. The insert names no
        // occurrence_start; after the upgrade the row must read '' in that column.
        Schema::makeMigrator(countingClock()).migrate(*pool, "v2");
        pool->write([](Database& db) {
            db.execute(
                "INSERT INTO alert_status (reminder_id, item_id, device_id, channel, fire_at, signal_id, status, "
                "reason, updated_at) VALUES ('r1', 'i1', 'dev', 'alarm', '2025-01-01 08:00:00.000', 's1', "
                "'armed', 'why', '2025-01-01 07:00:00.000')");
        });
        Schema::makeMigrator(countingClock()).migrate(*pool, "v4");
        // The rows include one live and one soft-deleted note, a day off, a list and a queued
        // outbox entry, so each is seen passing the later steps. The rejected second note for
        // 2025-01-02 undoes its own statement only; EXPECT_THROW catches the error inside the
        // callback, so the rows before it are still committed.
        pool->write([](Database& db) {
            db.executeScript(
                "INSERT INTO list (id, title, updated_at) VALUES ('00000000-0000-4000-8000-0000000000a1', 'Home', '2024-05-01 10:00:00.123');"
                "INSERT INTO day_note (id, date, text, updated_at, deleted) VALUES "
                "  ('00000000-0000-4000-8000-0000000000b1', '2025-01-02', 'note', '2025-01-02 10:00:00.000', 0),"
                "  ('00000000-0000-4000-8000-0000000000b2', '2025-01-03', 'gone', '2025-01-03 10:00:00.000', 1);"
                "INSERT INTO day_off (id, date, updated_at) VALUES ('00000000-0000-4000-8000-0000000000c1', '2025-01-04', '2025-01-04 10:00:00.000');"
                "INSERT INTO outbox (entity, entity_id, op, payload, created_at) VALUES "
                "  ('list', '00000000-0000-4000-8000-0000000000a1', 'create', '{}', '2024-05-01 10:00:00.123');");
            // Before "v5" one date holds one note.
            EXPECT_THROW(
                db.execute(
                    "INSERT INTO day_note (id, date, text, updated_at) VALUES "
                    "('00000000-0000-4000-8000-0000000000b3', '2025-01-02', 'again', '2025-01-02 11:00:00.000')"),
                DatabaseError);
        });
        // Two migrators have run up to "v4" with the counting clock, and neither read it. The
        // single reading expected after the store opens therefore belongs to a later step.
        EXPECT_EQ(clockReadings, 0);
    }
    TavlinStore store(path(), countingClock());
    EXPECT_EQ(clockReadings, 1);
    store.write([](Database& db) {
        EXPECT_EQ(Migrator::appliedNames(db), (QStringList{"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10",
                                                           "v11", "v12", "v13", "v14", "v15", "v16", "v17", "v18"}));
        // Turns each row into one line of text: text values in single quotes, numbers bare and
        // NULL as a word. With SELECT * the order of the columns is checked along with the values.
        auto rows = [&](const char* sql) {
            return db.fetchAll(sql, {}, [](const Row& row) {
                QStringList values;
                for (int i = 0; i < row.columnCount(); ++i) values << row.value(i).description();
                return values.join(", ");
            });
        };
        // The second value is the added occurrence_start, filled with '' for the old row; the
        // other nine values are those inserted at "v2".
        EXPECT_EQ(rows("SELECT * FROM alert_status"),
                  std::vector<QString>{"'r1', '', 'i1', 'dev', 'alarm', '2025-01-01 08:00:00.000', 's1', 'armed', "
                                       "'why', '2025-01-01 07:00:00.000'"});
        EXPECT_EQ(rows("SELECT * FROM list"),
                  std::vector<QString>{
                      "'00000000-0000-4000-8000-0000000000a1', 'Home', '', '', 0, '2024-05-01 10:00:00.123', 0"});
        EXPECT_EQ(rows("SELECT * FROM day_note ORDER BY id"),
                  (std::vector<QString>{
                      "'00000000-0000-4000-8000-0000000000b1', '2025-01-02', 'note', '2025-01-02 10:00:00.000', 0",
                      "'00000000-0000-4000-8000-0000000000b2', '2025-01-03', 'gone', '2025-01-03 10:00:00.000', 1"}));
        EXPECT_EQ(
            rows("SELECT * FROM day_off"),
            std::vector<QString>{"'00000000-0000-4000-8000-0000000000c1', '2025-01-04', '2025-01-04 10:00:00.000', 0"});
        // The entry queued at "v4" is not carried over: the upgrade leaves the outbox empty.
        EXPECT_TRUE(rows("SELECT * FROM outbox").empty());
        // After "v5" a date may hold several rows; new outbox rows take the new columns' defaults.
        db.execute(
            "INSERT INTO day_note (id, date, text, updated_at) VALUES "
            "('00000000-0000-4000-8000-0000000000b3', '2025-01-02', 'again', '2025-01-02 11:00:00.000')");
        // Names only the columns that existed at "v4", so the added ones must fill themselves.
        db.execute(
            "INSERT INTO outbox (entity, entity_id, op, payload, created_at) VALUES "
            "('list', '00000000-0000-4000-8000-0000000000a1', 'update', '{}', '2025-03-01 12:00:00.000')");
        // The id is 2 although the table was empty, because AUTOINCREMENT remembers that 1 was
        // used by the entry that is gone. change_id takes its default '' and failed stays NULL.
        EXPECT_EQ(rows("SELECT id, change_id, failed FROM outbox"), std::vector<QString>{"2, '', NULL"});
        // "v5" seeded the ledger from the rows it found: one state per record, soft-deleted ones included.
        EXPECT_EQ(rows("SELECT entity, deleted FROM sync_record ORDER BY entity, entity_id"),
                  (std::vector<QString>{"'day_note', 0", "'day_note', 1", "'day_off', 0", "'list', 0"}));
        // The ledger check above finds four states for two notes, one day off and one list. The
        // third note, inserted by plain SQL after the upgrade, has none, so a plain insert does
        // not reach the ledger by itself.
        EXPECT_EQ(rows("SELECT key FROM sync_meta ORDER BY key"), (std::vector<QString>{"'hlc_last'", "'hlc_node'"}));
        // SQLite cannot drop a UNIQUE constraint in place, so a table has to be built anew under
        // another name. None of these working names may remain after the upgrade.
        EXPECT_FALSE(db.tableExists("alert_status_v3"));
        EXPECT_FALSE(db.tableExists("day_note_v5"));
        EXPECT_FALSE(db.tableExists("day_off_v5"));
    });
}

// A store whose own tables lost columns fails to open and names what is missing, instead of answering
// every read with nothing.
TEST_F(StoreFileTest, StoreAtV9GainsTheOpenItemsByListIndexWithTheCountsUnchanged) {
    // The list ids are full UUIDs because the counts are keyed by EntityID. The item ids can stay
    // short, since the counts do not return them.
    const QString home = "00000000-0000-4000-8000-0000000000a1";
    const QString work = "00000000-0000-4000-8000-0000000000a2";
    std::map<EntityID, int64_t> before;
    {
        QDir().mkpath(QFileInfo(path()).path());
        auto pool = DatabasePool::open(path());
        Schema::makeMigrator(countingClock()).migrate(*pool, "v9");
        // Items i1 and i2 are open in the first list, which gives 2 whatever their kind, and i5
        // gives 1 for the second. Each of the others fails one condition: i3 is done, i4 is
        // deleted and i6 has no list.
        pool->write([&](Database& db) {
            db.executeScript(
                "INSERT INTO list (id, title, updated_at) VALUES "
                "  ('" +
                home + "', 'Home', '2025-03-01 12:00:00.000'), ('" + work +
                "', 'Work', '2025-03-01 12:00:00.000');"
                "INSERT INTO item (id, list_id, kind, title, status, deleted, created_at, updated_at) VALUES "
                "  ('i1', '" +
                home +
                "', 'task', 'open', 'open', 0, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000'),"
                "  ('i2', '" +
                home +
                "', 'note', 'open note', 'open', 0, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000'),"
                "  ('i3', '" +
                home +
                "', 'task', 'done', 'done', 0, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000'),"
                "  ('i4', '" +
                home +
                "', 'task', 'deleted', 'open', 1, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000'),"
                "  ('i5', '" +
                work +
                "', 'reminder', 'open', 'open', 0, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000'),"
                "  ('i6', NULL, 'task', 'no list', 'open', 0, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000');");
            // Taken at "v9", so openItemCounts must work without anything a later step adds.
            before = Queries::openItemCounts(db);
        });
    }
    // Pins the starting counts to known numbers. Without this, two equally wrong or empty results
    // would pass the comparison after the upgrade.
    ASSERT_EQ(before,
              (std::map<EntityID, int64_t>{{*EntityID::fromString(home), 2}, {*EntityID::fromString(work), 1}}));

    TavlinStore store(path(), countingClock());
    store.read([&](Database& db) {
        EXPECT_EQ(Migrator::appliedNames(db).last(), "v18");
        EXPECT_EQ(Queries::openItemCounts(db), before);
        // The counts are read from the new index alone, never from the table.
        QStringList plan;
        // The index is (status, deleted, list_id): the two equalities select one stretch of it,
        // already ordered by list_id for the grouping, and no other column is needed. Value 3 of
        // each plan row is its readable text. The query is written out here, so a change inside
        // openItemCounts must be repeated by hand for this check to follow it.
        db.forEachRow(
            "EXPLAIN QUERY PLAN SELECT list_id, COUNT(*) AS n FROM item\n"
            "WHERE list_id IS NOT NULL AND deleted = 0 AND status = ?\nGROUP BY list_id",
            {QStringLiteral("open")}, [&](const Row& row) { plan << *row.value(3).text(); });
        EXPECT_EQ(plan.join(" | ").contains("USING COVERING INDEX item_status_list"), true)
            << plan.join(" | ").toStdString();
    });
    EXPECT_EQ(store.read([](Database& db) { return Queries::openItemCounts(db); }), before);
}

// From "v16" every write to an item with a rule before or after, and every write to an occurrence row,
// by any connection, names its item in the series journal in order (the counts of "v13" and "v14" and
// their triggers are gone); from "v17" every write to an item without a rule before or after names it in
// the one-off journal. Other writes name nothing. A store at "v15" keeps its rows.
TEST_F(StoreFileTest, StoreAtV15GainsJournalsOfTheSeriesAndOneOffChanges) {
    {
        QDir().mkpath(QFileInfo(path()).path());
        auto pool = DatabasePool::open(path());
        // Both journals come after this step, so the rows below are written while nothing records
        // them. The first case then expects o1 alone, which shows that the upgrade does not enter
        // existing rows either.
        Schema::makeMigrator(countingClock()).migrate(*pool, "v15");
        pool->write([&](Database& db) {
            db.execute(
                "INSERT INTO item (id, kind, title, rrule, created_at, updated_at) VALUES "
                "('s1', 'task', 'series', 'FREQ=DAILY', '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000'),"
                "('o1', 'task', 'one-off', NULL, '2025-03-01 12:00:00.000', '2025-03-01 12:00:00.000')");
            db.execute(
                "INSERT INTO occurrence (id, item_id, original_start, updated_at) VALUES "
                "('e1', 's1', '2025-03-02', '2025-03-01 12:00:00.000')");
        });
    }
    TavlinStore store(path(), countingClock());
    store.write([](Database& db) {
        EXPECT_EQ(Migrator::appliedNames(db).last(), "v18");
        EXPECT_EQ(*db.fetchValue("SELECT count(*) FROM item")->integer(), 2);
        EXPECT_EQ(*db.fetchValue("SELECT count(*) FROM occurrence")->integer(), 1);
        EXPECT_FALSE(db.tableExists("series_change"));
        using Names = std::vector<std::string>;
        // Holds the highest seq read so far from each journal. A journal not yet read starts at 0,
        // so its first reading returns everything in it.
        std::map<QString, int64_t> last;
        // Returns the entries added since the last call for that journal and moves the mark past
        // them, so calling it twice in a row gives nothing the second time. The table name is put
        // into the text because SQL parameters can stand for values only.
        const auto named = [&](const QString& journal) {
            const QString sql = QStringLiteral("SELECT seq, item_id FROM %1 WHERE seq > ? ORDER BY seq").arg(journal);
            const auto ids = db.fetchAll(sql, {qint64(last[journal])}, [&](const Row& row) {
                last[journal] = *row.value(0).integer();
                return row.value(1).text()->toStdString();
            });
            return Names(ids.begin(), ids.end());
        };
        struct Case {
            const char* sql;
            Names series, oneOffs;
        };
        // The order matters, as each statement works on what the earlier ones left. o1 gains a
        // rule and loses it again, and both changes appear in both journals because one side of
        // each has a rule. s1 is still journaled after its soft delete. The update by item_id
        // touches e1 and e2, hence s1 twice, while the occurrence of o1 goes to the series journal
        // although o1 has no rule then.
        const Case cases[] = {
            {"UPDATE item SET title = 'x' WHERE id = 'o1'", {}, {"o1"}},
            {"INSERT INTO item (id, kind, title, created_at, updated_at) VALUES ('o2', 'task', 't', '', '')",
             {},
             {"o2"}},
            {"DELETE FROM item WHERE id = 'o2'", {}, {"o2"}},
            {"UPDATE item SET title = 'y' WHERE id = 's1'", {"s1"}, {}},
            {"UPDATE item SET rrule = 'FREQ=WEEKLY' WHERE id = 'o1'", {"o1"}, {"o1"}},
            {"UPDATE item SET rrule = NULL WHERE id = 'o1'", {"o1"}, {"o1"}},
            {"UPDATE item SET deleted = 1 WHERE id = 's1'", {"s1"}, {}},
            {"INSERT INTO item (id, kind, title, rrule, created_at, updated_at) VALUES ('s2', 'task', 't', 'FREQ=DAILY', "
             "'', '')",
             {"s2"},
             {}},
            {"DELETE FROM item WHERE id = 's2'", {"s2"}, {}},
            {"UPDATE item SET sort = sort + 1", {"s1"}, {"o1"}},  // one row with a rule (s1), one without (o1)
            {"INSERT INTO occurrence (id, item_id, original_start, updated_at) VALUES ('e2', 's1', '2025-03-03', '')",
             {"s1"},
             {}},
            {"INSERT INTO occurrence (id, item_id, original_start, updated_at) VALUES ('e3', 'o1', '2025-03-03', '')",
             {"o1"},
             {}},
            {"UPDATE occurrence SET skipped = 1 WHERE id = 'e1'", {"s1"}, {}},
            {"UPDATE occurrence SET deleted = 1 WHERE item_id = 's1'", {"s1", "s1"}, {}},
            {"DELETE FROM occurrence WHERE id = 'e2'", {"s1"}, {}},
            {"UPDATE occurrence SET done = 1 WHERE id = 'none'", {}, {}},
        };
        for (const Case& c : cases) {
            db.execute(c.sql);
            // Both journals are read after every statement, even where nothing is expected, so a
            // stray entry is reported with the statement that caused it and does not spill into
            // the next case.
            EXPECT_EQ(named(QStringLiteral("series_journal")), c.series) << c.sql;
            EXPECT_EQ(named(QStringLiteral("one_off_journal")), c.oneOffs) << c.sql;
        }
    });
}

// A complete store is made first, so every migration is already recorded in the file. The next
// opening has no step to run, and the loss can be noticed only by looking at the columns.
TEST_F(StoreFileTest, StoreWithADamagedTableFailsToOpenNamingTheMissingColumns) {
    { TavlinStore store(path(), countingClock()); }
    {
        auto pool = DatabasePool::open(path());
        // SQLite ignores a change of foreign_keys inside a transaction, so the script has to run
        // without one. With enforcement on, DROP TABLE would first delete the rows and act on
        // whatever refers to them.
        pool->writeWithoutTransaction([](Database& db) {
            db.executeScript("PRAGMA foreign_keys = OFF; DROP TABLE list; CREATE TABLE list (name TEXT, colour TEXT);");
        });
    }
    try {
        TavlinStore store(path(), countingClock());
        FAIL() << "a store without the list table's columns opened";
    } catch (const DatabaseError& error) {
        // The damage is reported with SQLite's own code for a corrupt database, so callers can
        // tell it apart by number; the message adds the table and the missing columns.
        EXPECT_EQ(error.code(), SQLITE_CORRUPT);
        EXPECT_TRUE(error.message().contains("of table list")) << error.message().toStdString();
        for (const char* column : {"id", "title", "updated_at", "deleted"})
            EXPECT_TRUE(error.message().contains(column)) << column;
    }
}

// Another program's database, or a file that is no database, is refused before anything is written:
// its bytes stay as they were and no journal files appear beside it.
TEST_F(StoreFileTest, ForeignFilesAreRefusedUntouched) {
    // make writes the file at the given path, and reason is a piece of text the refusal's message
    // must contain.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* reason;
    };
    // Builds the file with plain SQLite calls, so nothing of the store's own code has touched it.
    // The returned function keeps just the pointer to the script, which is fine for the string
    // literals passed here because they live as long as the program.
    const auto sqliteFile = [](const char* script) {
        return [script](const QString& file) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, script, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
    };
    const std::vector<Case> cases = {
        {"a table of the same name with other columns",
         sqliteFile("CREATE TABLE list (name TEXT, colour TEXT); INSERT INTO list VALUES ('groceries', 'red');"),
         "not a Velmora store"},
        {"tables of another program only",
         sqliteFile("CREATE TABLE photos (path TEXT); CREATE INDEX p ON photos (path);"), "not a Velmora store"},
        {"random bytes",
         [](const QString& file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             QByteArray bytes;
             // A formula in place of real randomness gives the same bytes on every run: i = 0
             // gives 13 and i = 1 gives 7932 % 251 = 151. The file does not begin with the text
             // that SQLite expects in its header.
             for (int i = 0; i < 8192; ++i) bytes.append(char((i * 7919 + 13) % 251));
             out.write(bytes);
         },
         "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the listing at the end shows only what this opening left
        // behind.
        QTemporaryDir folder;
        const QString file = folder.filePath("tavlin.sqlite");
        // A failed assertion inside make returns from that function only. The assertion on opening
        // the file below stops the test if no file was made.
        c.make(file);
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray before = in.readAll();
        in.close();
        try {
            TavlinStore store(file, countingClock());
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.message().contains(c.reason)) << error.message().toStdString();
        }
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Comparing the whole content also catches a changed header, for example a switch of the
        // journal mode, which would leave the tables as they were.
        EXPECT_EQ(in.readAll(), before);
        // A -wal, -shm or -journal file would appear as a second name in this listing.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"tavlin.sqlite"});
        EXPECT_EQ(clockReadings, 0);
    }
}

// A process that ends in the middle of its first write to a new database (here: a child killed with part of
// its transaction in the file) leaves the database with a rollback journal; the next opening rolls it back
// and makes the store.
TEST_F(StoreFileTest, AFirstWriteCutShortLeavesAFileThatBecomesAStore) {
    const QString file = path();
    // SQLite creates a missing database file but not the folders above it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    // A separate process is needed because the write must end with no cleanup at all; closing the
    // connection in this process would roll the transaction back in the normal way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        // _exit skips destructors and exit handlers, so the child does not remove the parent's
        // temporary folder or carry on with the test run. The parent notices this exit because the
        // child then did not end by a signal.
        if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) ::_exit(2);
        // A cache too small for the transaction: its pages reach the file before it commits.
        sqlite3_exec(db,
                     "PRAGMA cache_size = 1; BEGIN; CREATE TABLE filler (a TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                     " INSERT INTO filler SELECT hex(randomblob(100)) FROM n;",
                     nullptr, nullptr, nullptr);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    // The files may be inspected only after the child has ended, and waiting also collects its
    // exit status.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The journal and a file that is not empty are both required: together they show that
    // uncommitted pages reached the disk, which is the state this test is about.
    ASSERT_TRUE(QFileInfo::exists(file + "-journal")) << "no journal was left";
    ASSERT_GT(QFileInfo(file).size(), 0);

    // A file holding only a table of some other program is refused, as the test of foreign files
    // shows. That this opening succeeds therefore means the filler table was rolled back.
    TavlinStore store(file, countingClock());  // throws while the journal makes it unreadable
    EXPECT_FALSE(QFileInfo::exists(file + "-journal"));
}

// An empty file, or a database without tables, becomes a store.
TEST_F(StoreFileTest, EmptyFilesBecomeStores) {
    // Covers both kinds of emptiness: a file of zero bytes, and a valid database that has a header
    // but no tables.
    for (const bool withHeader : {false, true}) {
        QTemporaryDir folder;
        const QString file = folder.filePath("tavlin.sqlite");
        if (withHeader) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
            // Opening alone would write nothing. Setting user_version forces SQLite to write the
            // first page, and the value 3 also shows that a number left there does not get the
            // file refused.
            ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 3", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else {
            // Opening for writing creates the file with zero length, and the end of the block
            // closes it before the store opens the same path.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        TavlinStore store(file, countingClock());
        EXPECT_EQ(store.read([](Database& db) { return Migrator::appliedNames(db); }).size(), 18) << withHeader;
    }
}

TEST(StoreInMemoryTest, TwoInMemoryStoresAreIndependentAndEmpty) {
    // One clock serves both stores, so the stores can differ only by what is written to them.
    auto clock = [] { return utcInstant(2025, 3, 1); };
    const auto a = TavlinStore::inMemory(clock);
    const auto b = TavlinStore::inMemory(clock);
    a.write([](Database& db) {
        db.execute("INSERT INTO list (id, title, updated_at) VALUES ('a', 'A', '2025-03-01 00:00:00.000')");
    });
    EXPECT_EQ(a.read([](Database& db) { return db.fetchValue("SELECT count(*) FROM list"); }), DatabaseValue(1));
    // The row written to the first store must not show up here. It would if both shared one
    // in-memory database.
    EXPECT_EQ(b.read([](Database& db) { return db.fetchValue("SELECT count(*) FROM list"); }), DatabaseValue(0));
    // The second store has no user rows but is fully migrated, so being empty does not mean that
    // it lacks its tables.
    EXPECT_EQ(b.read([](Database& db) { return Migrator::appliedNames(db); }).size(), 18);
}

TEST(StoreErrorTest, EqualWhenSameCaseAndTexts) {
    // The first line sets the equal case, and each line after it changes one part: the second
    // text, the first text, then the kind of error. Leaving any of the three out of the comparison
    // would make one of them fail.
    EXPECT_EQ(StoreError::notFound("item", "a"), StoreError::notFound("item", "a"));
    EXPECT_FALSE(StoreError::notFound("item", "a") == StoreError::notFound("item", "b"));
    EXPECT_FALSE(StoreError::notFound("item", "a") == StoreError::notFound("list", "a"));
    EXPECT_FALSE(StoreError::notFound("item", "a") == StoreError::unsupportedRecord("item", "a"));
}

}  // namespace
}  // namespace tavlin
