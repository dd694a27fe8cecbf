/*
 * Brings a store file to the table layout the program works with, and checks the file on either
 * side of that. A file with content is first tested for the migrator's own table, so that a
 * database of another program is refused before any migration touches it. The migrator then runs
 * the numbered steps, each building on the tables left by the earlier ones. Afterwards the tables
 * and columns of the file are compared with those that the same steps make in an empty in-memory
 * database, so the expected layout is not written down a second time. That reference layout is
 * worked out once per process and shared by all callers.
 */
#include "store/schema.h"

#include <QFileInfo>
#include <QStringList>

#include <future>
#include <map>

#include <sqlite3.h>

#include "db/database.h"
#include "db/database_writer.h"
#include "replication/ledger_seeding.h"

namespace tavlin {

namespace {
// Runs the statements one by one in the order given, and an exception from one leaves the rest
// unrun. In the lists below a comma ends a statement, while neighbouring literals without a comma
// are joined into one, so a dropped comma would fuse two statements.
void run(Database& database, std::initializer_list<const char*> statements) {
    for (const char* sql : statements) database.execute(QString::fromUtf8(sql));
}
}  // namespace

namespace {

using Columns = std::map<QString, QStringList>;  // table -> its column names

// Reads the layout from the database itself, which lets the same function describe a store, a
// stranger's file and the in-memory reference.
Columns columnsOf(Database& database) {
    Columns columns;
    // The underscore is a wildcard in LIKE, so it is escaped: unescaped, the pattern would also
    // hide a table named, say, sqlitedata. SQLite's internal tables, such as the sqlite_sequence
    // that AUTOINCREMENT brings, are left out.
    const auto tables = database.fetchAll(
        QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"),
        {}, [](const Row& row) { return row.value(0).text().value_or(QString()); });
    for (const QString& table : tables) {
        // The entry is made before its columns are read, so a table appears in the result even if
        // no column is reported for it.
        columns[table] = QStringList();
        database.forEachRow(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table},
                            [&](const Row& row) { columns[table] << row.value(0).text().value_or(QString()); });
    }
    return columns;
}

// Runs every migration on a database that lives only as long as this call and returns a copy of
// its layout.
Columns findMigratedColumns() {
    auto queue = DatabaseQueue::inMemory();
    // Only the layout is kept, so a fixed time will do for the one step that asks for the clock.
    Schema::makeMigrator([] { return Instant{0}; }).migrate(*queue);
    return queue->read([](Database& database) { return columnsOf(database); });
}

// The tables and columns the migrations make, found once by migrating an empty in-memory database: on a
// thread of its own from the first call when it is `std::launch::async`, otherwise by the first caller of get().
const std::shared_future<Columns>& migratedColumns(std::launch launch) {
    // Never destroyed: stores open on any thread.
    static const auto* found = new std::shared_future<Columns>(std::async(launch, &findMigratedColumns).share());
    // The static is initialised by the first call, so only that call's launch policy counts; later
    // calls get the same future whatever they pass. Callers that arrive while the work is running
    // wait in get(). An exception thrown by the migrations is kept in the future and thrown again
    // by each get(), without a new attempt.
    return *found;
}

}  // namespace

// Returns quietly for a file that may be opened as a store and throws for one that may not. It has
// to run before the migrator, whose own table is the mark looked for here: once migrated, a
// stranger's file would pass.
void Schema::refuseForeign(const QString& path) {
    const QFileInfo file(path);
    // A missing or zero-length file holds nothing that could belong to another program, so it
    // passes as a store still to be created.
    if (!file.exists() || file.size() == 0) return;
    DatabaseOptions options;
    // Opened read-only so that looking at another program's file cannot alter it.
    options.readOnly = true;
    options.foreignKeys = false;
    Columns found;
    try {
        Database database(path, options);  // fails on a file that is not a database, touching nothing
        found = columnsOf(database);
    } catch (const DatabaseError& error) {
        // The extended code is compared because the primary one, SQLITE_READONLY (8), covers
        // several causes; the pending rollback is 8 + 3 * 256 = 776. Other errors, such as a file
        // that is not a database, go on to the caller unchanged.
        if (error.extendedCode() != SQLITE_READONLY_ROLLBACK) throw;
        // A write cut short (a kill, a crash, a power cut; also the store's own first switch to write-ahead
        // logging) left its rollback journal, which only a connection that may write can roll back. Rolling it
        // back restores the file's last committed state, as any program opening it next would; nothing else is
        // written before the file is known to be ours.
        options.readOnly = false;
        // The read-only connection went out of scope when the exception left the try block, so
        // this one does not compete with it. Reading the layout is what makes SQLite roll the
        // journal back.
        Database database(path, options);
        found = columnsOf(database);
    }
    // A valid database without any tables passes like an empty file. One with tables must include
    // the migrator's table, and the other table names are not looked at, so a damaged store gets
    // through here and is left for verify to report.
    if (found.empty() || found.count(QLatin1String(Migrator::kTableName))) return;
    QStringList names;
    // The map is ordered by key, so the message lists the tables alphabetically.
    for (const auto& [table, columns] : found) names << table;
    throw DatabaseError(SQLITE_NOTADB, SQLITE_NOTADB,
                        QStringLiteral("not a Velmora store: a database of another program (tables %1); left unchanged")
                            .arg(names.join(QStringLiteral(", "))),
                        {});
}

// Starts the reference migration in the background so that a later verify finds it done or has
// less to wait for. It helps only as the first use of the shared future: after a verify has
// created that future as deferred, this call starts nothing. Dropping the returned reference does
// not wait for the thread, because the static keeps the future alive.
void Schema::findMigratedSchemaAhead() {
    migratedColumns(std::launch::async);
}

// Meant for a store that has already been migrated, since one still at an earlier step would be
// reported as damaged. The comparison goes one way: tables and columns beyond the expected ones
// are accepted. Column types, indexes and triggers are not compared.
void Schema::verify(Database& database) {
    const Columns found = columnsOf(database);
    QStringList missing;
    // With no earlier call the reference migration runs here, on the calling thread; otherwise
    // this waits for the result already under way or takes the finished one.
    for (const auto& [table, columns] : migratedColumns(std::launch::deferred).get()) {
        const auto present = found.find(table);
        if (present == found.end()) {
            missing << QStringLiteral("table %1").arg(table);
            // A missing table is reported once as a whole, not again through each of its columns.
            continue;
        }
        QStringList lacking;
        for (const QString& column : columns)
            if (!present->second.contains(column)) lacking << column;
        // All gaps are collected before throwing, so one message names them together. A store
        // without the day_off table and without the pinned column gives "damaged store: missing
        // table day_off; columns pinned of table sync_record".
        if (!lacking.isEmpty())
            missing << QStringLiteral("columns %1 of table %2").arg(lacking.join(QStringLiteral(", ")), table);
    }
    if (missing.isEmpty()) return;
    throw DatabaseError(SQLITE_CORRUPT, SQLITE_CORRUPT,
                        QStringLiteral("damaged store: missing %1").arg(missing.join(QStringLiteral("; "))));
}

// The steps depend on their order: v3 copies the alert statuses of v2, v5 rebuilds the day tables
// of v1, v14 adds a column to the table of v13, and v16 drops what those two made. A new step
// therefore belongs at the end. Changing an existing step also changes the layout verify expects,
// while stores that have already passed that step keep the old one.
Migrator Schema::makeMigrator(std::function<Instant()> clock) {
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), &Schema::migrateV1);
    migrator.registerMigration(QStringLiteral("v2"), &Schema::migrateV2);
    migrator.registerMigration(QStringLiteral("v3"), &Schema::migrateV3);
    migrator.registerMigration(QStringLiteral("v4"), &Schema::migrateV4);
    // The only step that needs the time. The clock is captured by value because the migrator
    // outlives this call, and it is read when the step runs, not when it is registered.
    migrator.registerMigration(QStringLiteral("v5"), [clock](Database& database) { migrateV5(database, clock()); });
    migrator.registerMigration(QStringLiteral("v6"), &Schema::migrateV6);
    migrator.registerMigration(QStringLiteral("v7"), &Schema::migrateV7);
    migrator.registerMigration(QStringLiteral("v8"), &Schema::migrateV8);
    migrator.registerMigration(QStringLiteral("v9"), &Schema::migrateV9);
    migrator.registerMigration(QStringLiteral("v10"), &Schema::migrateV10);
    migrator.registerMigration(QStringLiteral("v11"), &Schema::migrateV11);
    migrator.registerMigration(QStringLiteral("v12"), &Schema::migrateV12);
    migrator.registerMigration(QStringLiteral("v13"), &Schema::migrateV13);
    migrator.registerMigration(QStringLiteral("v14"), &Schema::migrateV14);
    migrator.registerMigration(QStringLiteral("v15"), &Schema::migrateV15);
    migrator.registerMigration(QStringLiteral("v16"), &Schema::migrateV16);
    migrator.registerMigration(QStringLiteral("v17"), &Schema::migrateV17);
    migrator.registerMigration(QStringLiteral("v18"), &Schema::migrateV18);
    return migrator;
}

// The base tables. Most records carry a text id, the time of their last change and a deleted flag,
// so a deletion can be stored as a state of the row; settings use their key instead of an id, and
// the outbox numbers its rows itself.
void Schema::migrateV1(Database& database) {
    // References such as item_id and list_id are plain text columns without foreign keys, so the
    // database accepts a child row whose parent is absent and does not remove children along with
    // the parent. The UNIQUE dates of the two day tables hold only until v5.
    run(database,
        {
            "CREATE TABLE list (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, icon TEXT NOT NULL DEFAULT '', "
            "color TEXT NOT NULL DEFAULT '', sort INTEGER NOT NULL DEFAULT 0, updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE TABLE item (id TEXT PRIMARY KEY NOT NULL, list_id TEXT, kind TEXT NOT NULL, title TEXT NOT NULL, "
            "body TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'open', done_at DATETIME, "
            "in_inbox BOOLEAN NOT NULL DEFAULT 0, start_at DATETIME, tz TEXT, date TEXT, duration_min INTEGER, "
            "rrule TEXT, important BOOLEAN NOT NULL DEFAULT 0, sort INTEGER NOT NULL DEFAULT 0, "
            "created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX item_list ON item (list_id, deleted)",
            "CREATE INDEX item_inbox ON item (in_inbox, status, deleted)",
            "CREATE INDEX item_start_at ON item (start_at)",
            "CREATE INDEX item_date ON item (date)",
            "CREATE TABLE subtask (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, title TEXT NOT NULL, "
            "done BOOLEAN NOT NULL DEFAULT 0, sort INTEGER NOT NULL DEFAULT 0, updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX subtask_on_item_id ON subtask (item_id)",
            "CREATE TABLE reminder (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, offset_min INTEGER, "
            "at DATETIME, level TEXT NOT NULL DEFAULT 'notify', updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX reminder_on_item_id ON reminder (item_id)",
            "CREATE TABLE day_note (id TEXT PRIMARY KEY NOT NULL, date TEXT NOT NULL UNIQUE, text TEXT NOT NULL, "
            "updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE TABLE day_off (id TEXT PRIMARY KEY NOT NULL, date TEXT NOT NULL UNIQUE, "
            "updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE TABLE setting (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE TABLE outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT NOT NULL, entity_id TEXT NOT NULL, "
            "op TEXT NOT NULL, payload TEXT NOT NULL, created_at DATETIME NOT NULL)",
        });
}

// With reminder_id as the whole key, alert_status holds one status per reminder; v3 widens the key
// to one per occurrence. The snooze table names the reminders that shiftReminders drops when their
// item moves.
void Schema::migrateV2(Database& database) {
    run(database,
        {
            "CREATE TABLE alert_status (reminder_id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, "
            "device_id TEXT NOT NULL, channel TEXT NOT NULL, fire_at DATETIME, signal_id TEXT, status TEXT NOT NULL, "
            "reason TEXT NOT NULL DEFAULT '', updated_at DATETIME NOT NULL)",
            "CREATE INDEX alert_status_on_item_id ON alert_status (item_id)",
            "CREATE TABLE snooze_reminder (reminder_id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL)",
            "CREATE INDEX snooze_reminder_on_item_id ON snooze_reminder (item_id)",
        });
}

// SQLite cannot change the primary key of an existing table, so the statuses are copied into a new
// table that then takes over the old name. The copy must come before the DROP, and the DROP before
// the RENAME, which would otherwise meet a name still in use.
void Schema::migrateV3(Database& database) {
    // The occurrence part of the key is NOT NULL because SQLite treats NULLs in a key as distinct,
    // which would let one reminder gather several rows without an occurrence. The index on the new
    // table keeps its v3 name after the rename; the old table's index still held the plain name
    // when it was created.
    run(database,
        {
            "CREATE TABLE occurrence (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, original_start TEXT NOT NULL, "
            "new_start DATETIME, new_tz TEXT, new_date TEXT, duration_min INTEGER, done BOOLEAN NOT NULL DEFAULT 0, "
            "done_at DATETIME, skipped BOOLEAN NOT NULL DEFAULT 0, updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX occurrence_item ON occurrence (item_id, deleted)",
            "CREATE INDEX item_rrule ON item (rrule)",
            "CREATE TABLE alert_status_v3 (reminder_id TEXT NOT NULL, occurrence_start TEXT NOT NULL DEFAULT '', "
            "item_id TEXT NOT NULL, device_id TEXT NOT NULL, channel TEXT NOT NULL, fire_at DATETIME, signal_id TEXT, "
            "status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', updated_at DATETIME NOT NULL, "
            "PRIMARY KEY (reminder_id, occurrence_start))",
            "CREATE INDEX alert_status_v3_on_item_id ON alert_status_v3 (item_id)",
            // Earlier statuses belong to no particular occurrence.
            "INSERT INTO alert_status_v3 (reminder_id, occurrence_start, item_id, device_id, channel, fire_at,\n"
            "                             signal_id, status, reason, updated_at)\n"
            "SELECT reminder_id, '', item_id, device_id, channel, fire_at, signal_id, status, reason, updated_at\n"
            "FROM alert_status",
            "DROP TABLE alert_status",
            "ALTER TABLE alert_status_v3 RENAME TO alert_status",
        });
}

// The index on sha256 is not unique, so several attachments may share the same content. Duration
// and transcript may be NULL for attachments that have none.
void Schema::migrateV4(Database& database) {
    run(database,
        {
            "CREATE TABLE attachment (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, kind TEXT NOT NULL, "
            "sha256 TEXT NOT NULL, mime TEXT NOT NULL, size INTEGER NOT NULL, duration_s DOUBLE, transcript TEXT, "
            "filename TEXT NOT NULL DEFAULT '', updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX attachment_item ON attachment (item_id, deleted)",
            "CREATE INDEX attachment_sha256 ON attachment (sha256)",
        });
}

// Seeding comes last because it reads the existing rows and needs the ledger tables and the
// rebuilt day tables in place. The outbox is emptied before it, as a later DELETE would also
// remove anything the seeding had queued. SQLite cannot drop a UNIQUE constraint in place, hence
// the copies of the day tables. In the outbox, change_id has a default because SQLite refuses to
// add a NOT NULL column without one, and failed may be NULL, which marks a row without a
// rejection.
void Schema::migrateV5(Database& database, Instant now) {
    // Ledger rows are keyed by entity and id together, so a setting's key and a record's id cannot
    // collide. The pinned flag is set by applyRemote when a merged state could not be written to
    // its own table, and initial_upload lists records by the same pair of keys.
    run(database,
        {
            "CREATE TABLE sync_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
            "CREATE TABLE sync_record (entity TEXT NOT NULL, entity_id TEXT NOT NULL, fields TEXT NOT NULL, "
            "deleted BOOLEAN NOT NULL, deleted_hlc TEXT NOT NULL, pinned BOOLEAN NOT NULL DEFAULT 0, "
            "PRIMARY KEY (entity, entity_id))",
            "CREATE TABLE initial_upload (entity TEXT NOT NULL, entity_id TEXT NOT NULL, PRIMARY KEY (entity, entity_id))",
            "CREATE TABLE uploaded_file (sha256 TEXT PRIMARY KEY NOT NULL)",
            "CREATE TABLE alert_ack (id TEXT PRIMARY KEY NOT NULL, device TEXT NOT NULL, item_id TEXT NOT NULL, "
            "reminder_id TEXT NOT NULL, occurrence_start TEXT, fire_at DATETIME, status TEXT NOT NULL, "
            "reason TEXT NOT NULL DEFAULT '', at DATETIME NOT NULL, updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX alert_ack_item ON alert_ack (item_id, deleted)",
            "CREATE INDEX alert_ack_device ON alert_ack (device, deleted)",
        });
    // The day tables lose their UNIQUE dates: after a pull several rows of one date may exist for a while.
    database.executeScript(QStringLiteral(
        "CREATE TABLE day_note_v5 (id TEXT PRIMARY KEY NOT NULL, date TEXT NOT NULL, text TEXT NOT NULL,\n"
        "                          updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0);\n"
        "INSERT INTO day_note_v5 (id, date, text, updated_at, deleted) SELECT id, date, text, updated_at, deleted "
        "FROM day_note;\n"
        "DROP TABLE day_note;\n"
        "ALTER TABLE day_note_v5 RENAME TO day_note;\n"
        "CREATE INDEX day_note_date ON day_note (date, deleted);\n"
        "CREATE TABLE day_off_v5 (id TEXT PRIMARY KEY NOT NULL, date TEXT NOT NULL,\n"
        "                         updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0);\n"
        "INSERT INTO day_off_v5 (id, date, updated_at, deleted) SELECT id, date, updated_at, deleted FROM day_off;\n"
        "DROP TABLE day_off;\n"
        "ALTER TABLE day_off_v5 RENAME TO day_off;\n"
        "CREATE INDEX day_off_date ON day_off (date, deleted);"));
    // Changes queued in the earlier format are dropped: the seeding below re-expresses the whole state.
    run(database, {
                      "DELETE FROM outbox",
                      "ALTER TABLE outbox ADD COLUMN change_id TEXT NOT NULL DEFAULT ''",
                      "ALTER TABLE outbox ADD COLUMN failed TEXT",
                  });
    // Seeding of the replication ledger from the existing rows (node id, record states, clock start).
    LedgerSeeding::seed(database, now);
}

// Logs, stages and tasks point to their habit by a plain text id, each with an index that starts
// with it.
void Schema::migrateV6(Database& database) {
    // The indexes on habit_log are not unique, so the table itself accepts several rows for one
    // habit and date. A task may have no stage_id and then belongs to the habit alone.
    run(database,
        {
            "CREATE TABLE habit (id TEXT PRIMARY KEY NOT NULL, title TEXT NOT NULL, icon TEXT NOT NULL DEFAULT '', "
            "color TEXT NOT NULL DEFAULT '', kind TEXT NOT NULL, rrule TEXT, times_per_day INTEGER NOT NULL DEFAULT 1, "
            "minutes INTEGER, remind_at TEXT NOT NULL DEFAULT '', start_date TEXT NOT NULL, length_days INTEGER, "
            "note TEXT NOT NULL DEFAULT '', archived BOOLEAN NOT NULL DEFAULT 0, sort INTEGER NOT NULL DEFAULT 0, "
            "created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE TABLE habit_log (id TEXT PRIMARY KEY NOT NULL, habit_id TEXT NOT NULL, date TEXT NOT NULL, "
            "count INTEGER NOT NULL DEFAULT 0, relapse BOOLEAN NOT NULL DEFAULT 0, tasks_done TEXT NOT NULL DEFAULT '', "
            "note TEXT NOT NULL DEFAULT '', updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX habit_log_day ON habit_log (date, deleted)",
            "CREATE INDEX habit_log_habit ON habit_log (habit_id, deleted)",
            "CREATE TABLE habit_stage (id TEXT PRIMARY KEY NOT NULL, habit_id TEXT NOT NULL, title TEXT NOT NULL, "
            "days INTEGER, note TEXT NOT NULL DEFAULT '', sort INTEGER NOT NULL DEFAULT 0, updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX habit_stage_habit ON habit_stage (habit_id, deleted)",
            "CREATE TABLE habit_task (id TEXT PRIMARY KEY NOT NULL, habit_id TEXT NOT NULL, stage_id TEXT, "
            "title TEXT NOT NULL, minutes INTEGER, date TEXT, sort INTEGER NOT NULL DEFAULT 0, "
            "updated_at DATETIME NOT NULL, deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX habit_task_habit ON habit_task (habit_id, deleted)",
        });
}

// The coordinates and the radius may be NULL, so a row can name an event without a place.
void Schema::migrateV7(Database& database) {
    run(database,
        {
            "CREATE TABLE trigger_reminder (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, event TEXT NOT NULL, "
            "place_name TEXT NOT NULL DEFAULT '', lat DOUBLE, lon DOUBLE, radius_m INTEGER, updated_at DATETIME NOT NULL, "
            "deleted BOOLEAN NOT NULL DEFAULT 0)",
            "CREATE INDEX trigger_reminder_item ON trigger_reminder (item_id, deleted)",
        });
}

// Columns compared for equality come first and the date or start last, so with status and deleted
// fixed a range of days is one unbroken stretch of the index. The v1 indexes on date and start_at
// alone would also walk through done and deleted items.
void Schema::migrateV8(Database& database) {
    run(database, {
                      "CREATE INDEX item_open_date ON item (status, deleted, date)",
                      "CREATE INDEX item_open_start ON item (status, deleted, start_at)",
                      "CREATE INDEX item_kind_status ON item (kind, status, deleted)",
                  });
}

// The first ten characters are the day, so a text that goes on with T09:00 is indexed under its
// day alone. A query uses these indexes only if it repeats the same substr expression and its
// conditions imply the WHERE of the index. In the last index a NULL new_start or new_date makes
// its comparison NULL, not true, so an unmoved occurrence with a well-formed original start stays
// out, while a month written with one digit fails the pattern and puts the row in.
void Schema::migrateV9(Database& database) {
    // The live exceptions by the day their original start or new timing begins with, and those whose
    // texts name no such day: what a calendar page reads of them, without a pass over all of them.
    run(database,
        {
            "CREATE INDEX occurrence_original_start_day ON occurrence (substr(original_start, 1, 10)) WHERE deleted = 0",
            "CREATE INDEX occurrence_new_start_day ON occurrence (substr(new_start, 1, 10)) "
            "WHERE deleted = 0 AND new_start IS NOT NULL",
            "CREATE INDEX occurrence_new_date_day ON occurrence (substr(new_date, 1, 10)) "
            "WHERE deleted = 0 AND new_date IS NOT NULL",
            "CREATE INDEX occurrence_undated ON occurrence (item_id) WHERE deleted = 0 AND ("
            "original_start NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' OR "
            "new_start NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' OR "
            "new_date NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*')",
        });
}

// The v1 index on list_id and deleted does not hold the status, so counting through it would mean
// reading each item row.
void Schema::migrateV10(Database& database) {
    // Equality on status and deleted, then list_id in order: counting the open items of every list (grouped
    // by list) walks only the open live entries of this index and never reads the table.
    run(database, {
                      "CREATE INDEX item_status_list ON item (status, deleted, list_id)",
                  });
}

// The id order comes from SQLite ending each index entry with the rowid, which is what an INTEGER
// PRIMARY KEY such as the outbox id is. Pending rows share a NULL in failed, so among them the id
// decides the order.
void Schema::migrateV11(Database& database) {
    // Rows with and without a rejection code are ranges of this index, so the outbox summary never reads
    // the queued payloads; the pending rows also come out of it in id order for the push pages.
    run(database, {
                      "CREATE INDEX outbox_failed ON outbox (failed)",
                  });
}

// Unlike the synced records, a row has no deleted flag and no time of last change.
void Schema::migrateV12(Database& database) {
    // Local to this device: never synced, pruned as they age.
    run(database, {
                      "CREATE TABLE command_request (id TEXT PRIMARY KEY NOT NULL, item_id TEXT NOT NULL, "
                      "created_at DATETIME NOT NULL)",
                  });
}

// The single row is inserted here because the triggers only update: without it they would match
// nothing and count nothing. The update trigger looks at the rule before and after, so an item
// that gains or loses its rule is counted too. These triggers and the table last until v16.
void Schema::migrateV13(Database& database) {
    // Local to this file: counts every insert, update and deletion of an item with a rule before or after,
    // by whatever connection or process; one row.
    run(database,
        {
            "CREATE TABLE series_change (id INTEGER PRIMARY KEY CHECK (id = 1), count INTEGER NOT NULL)",
            "INSERT INTO series_change (id, count) VALUES (1, 0)",
            "CREATE TRIGGER item_series_insert AFTER INSERT ON item WHEN new.rrule IS NOT NULL "
            "BEGIN UPDATE series_change SET count = count + 1; END",
            "CREATE TRIGGER item_series_update AFTER UPDATE ON item WHEN old.rrule IS NOT NULL OR new.rrule IS NOT NULL "
            "BEGIN UPDATE series_change SET count = count + 1; END",
            "CREATE TRIGGER item_series_delete AFTER DELETE ON item WHEN old.rrule IS NOT NULL "
            "BEGIN UPDATE series_change SET count = count + 1; END",
        });
}

// The default fills the one existing row, which a NOT NULL column needs, and both counts then live
// in that row. The triggers have no condition, so changes to occurrences already marked deleted
// count as well.
void Schema::migrateV14(Database& database) {
    // Counts every insert, update and deletion of an occurrence row, by whatever connection or process.
    run(database, {
                      "ALTER TABLE series_change ADD COLUMN exception_count INTEGER NOT NULL DEFAULT 0",
                      "CREATE TRIGGER occurrence_change_insert AFTER INSERT ON occurrence "
                      "BEGIN UPDATE series_change SET exception_count = exception_count + 1; END",
                      "CREATE TRIGGER occurrence_change_update AFTER UPDATE ON occurrence "
                      "BEGIN UPDATE series_change SET exception_count = exception_count + 1; END",
                      "CREATE TRIGGER occurrence_change_delete AFTER DELETE ON occurrence "
                      "BEGIN UPDATE series_change SET exception_count = exception_count + 1; END",
                  });
}

// A journal of the items whose alerts may need planning again, written by triggers so that no
// writing code has to remember it. AUTOINCREMENT never hands out a seq again, even after trimming,
// so a reader can keep the last seq it saw and ask for what is newer. Changes to days off and
// settings belong to no single item and are entered under an empty item_id.
void Schema::migrateV15(Database& database) {
    // UNION drops duplicates: an ordinary update enters its item once, while a reminder moved from
    // one item to another enters both. An item inserted before its reminders is not journalled by
    // its own trigger, but each reminder insert then names it. Reminder rows marked deleted still
    // count as existing. At seq 5120 the trim removes everything up to 1024 and leaves 1025 to
    // 5120, which is 4,096 rows; just before the next trim there are 5,119.
    run(database,
        {
            "CREATE TABLE alert_input_change (seq INTEGER PRIMARY KEY AUTOINCREMENT, item_id TEXT NOT NULL)",
            // An item without reminder rows is in no snapshot, before or after: its writes are left out.
            "CREATE TRIGGER alert_input_item_insert AFTER INSERT ON item "
            "WHEN EXISTS (SELECT 1 FROM reminder WHERE item_id = new.id) "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (new.id); END",
            "CREATE TRIGGER alert_input_item_update AFTER UPDATE ON item "
            "WHEN EXISTS (SELECT 1 FROM reminder WHERE item_id IN (old.id, new.id)) "
            "BEGIN INSERT INTO alert_input_change (item_id) SELECT old.id UNION SELECT new.id; END",
            "CREATE TRIGGER alert_input_item_delete AFTER DELETE ON item "
            "WHEN EXISTS (SELECT 1 FROM reminder WHERE item_id = old.id) "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (old.id); END",
            "CREATE TRIGGER alert_input_reminder_insert AFTER INSERT ON reminder "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (new.item_id); END",
            "CREATE TRIGGER alert_input_reminder_update AFTER UPDATE ON reminder "
            "BEGIN INSERT INTO alert_input_change (item_id) SELECT old.item_id UNION SELECT new.item_id; END",
            "CREATE TRIGGER alert_input_reminder_delete AFTER DELETE ON reminder "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (old.item_id); END",
            "CREATE TRIGGER alert_input_occurrence_insert AFTER INSERT ON occurrence "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (new.item_id); END",
            "CREATE TRIGGER alert_input_occurrence_update AFTER UPDATE ON occurrence "
            "BEGIN INSERT INTO alert_input_change (item_id) SELECT old.item_id UNION SELECT new.item_id; END",
            "CREATE TRIGGER alert_input_occurrence_delete AFTER DELETE ON occurrence "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (old.item_id); END",
            "CREATE TRIGGER alert_input_day_off_insert AFTER INSERT ON day_off "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (''); END",
            "CREATE TRIGGER alert_input_day_off_update AFTER UPDATE ON day_off "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (''); END",
            "CREATE TRIGGER alert_input_day_off_delete AFTER DELETE ON day_off "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (''); END",
            "CREATE TRIGGER alert_input_setting_insert AFTER INSERT ON setting "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (''); END",
            "CREATE TRIGGER alert_input_setting_update AFTER UPDATE ON setting "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (''); END",
            "CREATE TRIGGER alert_input_setting_delete AFTER DELETE ON setting "
            "BEGIN INSERT INTO alert_input_change (item_id) VALUES (''); END",
            // Every 1,024th row trims the journal to its latest 4,096.
            "CREATE TRIGGER alert_input_change_trim AFTER INSERT ON alert_input_change WHEN new.seq % 1024 = 0 "
            "BEGIN DELETE FROM alert_input_change WHERE seq <= new.seq - 4096; END",
        });
}

// The triggers go before the table they update, since one left behind would make each write to an
// item or occurrence fail on the missing table. The drops have no IF EXISTS and so rely on v13 and
// v14 having run. An occurrence is journalled under the item it belongs to, and one moved between
// two items enters both.
void Schema::migrateV16(Database& database) {
    // Local to this file. The counts said only that some series changed; the journal says which.
    run(database,
        {
            "DROP TRIGGER item_series_insert",
            "DROP TRIGGER item_series_update",
            "DROP TRIGGER item_series_delete",
            "DROP TRIGGER occurrence_change_insert",
            "DROP TRIGGER occurrence_change_update",
            "DROP TRIGGER occurrence_change_delete",
            "DROP TABLE series_change",
            "CREATE TABLE series_journal (seq INTEGER PRIMARY KEY AUTOINCREMENT, item_id TEXT NOT NULL)",
            "CREATE TRIGGER series_journal_item_insert AFTER INSERT ON item WHEN new.rrule IS NOT NULL "
            "BEGIN INSERT INTO series_journal (item_id) VALUES (new.id); END",
            "CREATE TRIGGER series_journal_item_update AFTER UPDATE ON item WHEN old.rrule IS NOT NULL OR new.rrule IS NOT NULL "
            "BEGIN INSERT INTO series_journal (item_id) SELECT old.id UNION SELECT new.id; END",
            "CREATE TRIGGER series_journal_item_delete AFTER DELETE ON item WHEN old.rrule IS NOT NULL "
            "BEGIN INSERT INTO series_journal (item_id) VALUES (old.id); END",
            "CREATE TRIGGER series_journal_occurrence_insert AFTER INSERT ON occurrence "
            "BEGIN INSERT INTO series_journal (item_id) VALUES (new.item_id); END",
            "CREATE TRIGGER series_journal_occurrence_update AFTER UPDATE ON occurrence "
            "BEGIN INSERT INTO series_journal (item_id) SELECT old.item_id UNION SELECT new.item_id; END",
            "CREATE TRIGGER series_journal_occurrence_delete AFTER DELETE ON occurrence "
            "BEGIN INSERT INTO series_journal (item_id) VALUES (old.item_id); END",
            // Every 1,024th row trims the journal to its latest 4,096: a reader that last looked before
            // them reads every series again.
            "CREATE TRIGGER series_journal_trim AFTER INSERT ON series_journal WHEN new.seq % 1024 = 0 "
            "BEGIN DELETE FROM series_journal WHERE seq <= new.seq - 4096; END",
        });
}

// An item that gains or loses its rule enters both this journal and the series journal, so readers
// of either see it arrive or leave. One that has a rule before and after a write enters only the
// series journal. Occurrence changes are not entered here.
void Schema::migrateV17(Database& database) {
    // Local to this file: names every item without a rule, before or after a write by whatever connection or
    // process, in order, as the series journal names the series.
    run(database, {
                      "CREATE TABLE one_off_journal (seq INTEGER PRIMARY KEY AUTOINCREMENT, item_id TEXT NOT NULL)",
                      "CREATE TRIGGER one_off_journal_item_insert AFTER INSERT ON item WHEN new.rrule IS NULL "
                      "BEGIN INSERT INTO one_off_journal (item_id) VALUES (new.id); END",
                      "CREATE TRIGGER one_off_journal_item_update AFTER UPDATE ON item "
                      "WHEN old.rrule IS NULL OR new.rrule IS NULL "
                      "BEGIN INSERT INTO one_off_journal (item_id) SELECT old.id UNION SELECT new.id; END",
                      "CREATE TRIGGER one_off_journal_item_delete AFTER DELETE ON item WHEN old.rrule IS NULL "
                      "BEGIN INSERT INTO one_off_journal (item_id) VALUES (old.id); END",
                      // Trimmed as the series journal is.
                      "CREATE TRIGGER one_off_journal_trim AFTER INSERT ON one_off_journal WHEN new.seq % 1024 = 0 "
                      "BEGIN DELETE FROM one_off_journal WHERE seq <= new.seq - 4096; END",
                  });
}

// SQLite can use this index when the query names the wanted statuses, by equality or IN; a
// condition that only excludes some statuses would still read every row.
void Schema::migrateV18(Database& database) {
    // The statuses that need the person's attention are a handful among one row per planned reminder: read
    // after every planning run, they are found through this index instead of a pass over every row.
    run(database, {
                      "CREATE INDEX alert_status_by_status ON alert_status (status)",
                  });
}

}  // namespace tavlin
