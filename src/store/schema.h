#pragma once

#include <QString>

#include <functional>

#include "db/migrator.h"
#include "records/instant.h"

namespace tavlin {

class Database;

// The schema of the store's database: named migrations, "v1" to "v14", in this order. They are
// part of the file format: never rename, reorder or remove one; add new ones at the end.
struct Schema {
    static Migrator makeMigrator(std::function<Instant()> clock);

    // One function per migration, each run inside its own write transaction.
    static void migrateV1(Database& database);
    static void migrateV2(Database& database);
    static void migrateV3(Database& database);
    static void migrateV4(Database& database);
    // The ledger tables, the rebuilt day tables and the outbox's new columns, then the seeding of
    // the ledger from the existing rows at `now` (one reading of the store's clock).
    static void migrateV5(Database& database, Instant now);
    static void migrateV6(Database& database);
    static void migrateV7(Database& database);
    static void migrateV8(Database& database);
    static void migrateV9(Database& database);
    // The open live items by list, in list order: the lists section's counts read this index alone.
    static void migrateV10(Database& database);
    // The outbox by rejection: counting the pending and the rejected changes reads this index alone.
    static void migrateV11(Database& database);
    // The requests of other processes carried out, each with the entry it wrote (see CommandRequests).
    static void migrateV12(Database& database);
    // A count of the changes to repeating items (any written row with a rule before or after), kept by
    // triggers: a reader keeps its decoded series while the count stays, whatever else was committed.
    static void migrateV13(Database& database);
    // Beside it, a count of the writes to exceptions (any occurrence row), kept by triggers: a reader
    // reuses the occurrences it expanded last while both counts stay.
    static void migrateV14(Database& database);
    // A journal of the changes to what alert planning reads, kept by triggers: the item of each written
    // reminder or exception row and of each written item that has reminder rows, and an empty item for each written day
    // off or setting. A reader that knows its position reads again only the items named after it. Only the latest rows
    // are kept.
    static void migrateV15(Database& database);
    // In place of both counts, a journal of the series changes, kept by triggers: the item of every
    // written row with a rule before or after and of every written occurrence row, by whatever
    // connection or process, in order. A reader that knows the last row it saw reads again only the
    // series named after it. Only the latest rows are kept.
    static void migrateV16(Database& database);
    static void migrateV17(Database& database);
    static void migrateV18(Database& database);

    // Refuses, before anything is written to it, a file at `path` that is neither empty nor a store of
    // ours (a SQLite database of another program, or no database at all): throws DatabaseError with the
    // reason and leaves the file as it was. A missing or empty file, or one without tables, passes. A
    // rollback journal a cut-short write left beside the file is rolled back first (as SQLite does for any
    // connection that may write), so that a store killed while it was made or switched opens again.
    static void refuseForeign(const QString& path);
    // Throws DatabaseError (SQLITE_CORRUPT) naming what is missing when a table of the migrated schema, or
    // one of its columns, is not in `database`; tables and columns of a later version are let be.
    static void verify(Database& database);
    // Starts finding, on a thread of its own, the migrated schema `verify` compares with, so that the first
    // store to open does not wait for it (it is found once per process either way).
    static void findMigratedSchemaAhead();
};

}  // namespace tavlin
