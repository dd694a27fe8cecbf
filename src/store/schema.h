#pragma once

#include <functional>

#include "db/migrator.h"
#include "records/instant.h"

namespace tavlin {

class Database;

// The schema of the store's database: named migrations, "v1" to "v9", in this order. They are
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
};

}  // namespace tavlin
