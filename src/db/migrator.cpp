/*
 * Brings a schema up to a chosen migration by comparing the registered names with those recorded
 * in the database. It creates the record table if needed, reads it once, then walks the entries
 * from the first to the chosen one and runs those not recorded. A name is inserted last, after the
 * foreign-key check, so a migration that throws or breaks a key stays unrecorded.
 */
#include "db/migrator.h"

#include <sqlite3.h>

#include "db/database.h"
#include "db/database_writer.h"

namespace tavlin {

namespace {
const QString kCreateTable = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)")
                                 .arg(QLatin1String(Migrator::kTableName));
}

void Migrator::registerMigration(const QString& name, Migration migration) {
    for (const auto& entry : migrations_) {
        if (entry.name == name) {
            throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                                QStringLiteral("migration %1 is already registered").arg(name));
        }
    }
    migrations_.push_back({name, std::move(migration)});
}

QStringList Migrator::registeredNames() const {
    QStringList names;
    for (const auto& entry : migrations_) names << entry.name;
    return names;
}

QStringList Migrator::appliedNames(Database& database) {
    // A database that was never migrated has no such table: that gives an empty list, not an SQL
    // error.
    if (!database.tableExists(QLatin1String(kTableName))) return {};
    QStringList names;
    // A text primary key does not replace the rowid, so this is insertion order; ordering by
    // identifier would be alphabetical.
    database.forEachRow(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(QLatin1String(kTableName)), {},
                        [&](const Row& row) { names << row.value(0).text().value_or(QString()); });
    return names;
}

void Migrator::migrate(DatabaseWriter& writer) const {
    if (migrations_.empty()) return;
    migrate(writer, migrations_.back().name);
}

void Migrator::migrate(DatabaseWriter& writer, const QString& upTo) const {
    auto last = std::find_if(migrations_.begin(), migrations_.end(), [&](const Entry& e) { return e.name == upTo; });
    if (last == migrations_.end()) {
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("no migration named %1").arg(upTo));
    }
    writer.write([](Database& database) { database.execute(kCreateTable); });
    const QStringList applied = writer.read([](Database& database) { return appliedNames(database); });
    // last is a real entry here, so last + 1 is at most end(). With a, b, c registered and a, c
    // applied, going up to c runs only b.
    for (auto entry = migrations_.begin(); entry != last + 1; ++entry) {
        if (applied.contains(entry->name)) continue;
        writer.write([&](Database& database) {
            // SQLite switches this off at every commit or rollback, so each migration sets it
            // again inside its own transaction.
            database.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
            entry->migration(database);
            // Deferred checks: any violation fails the migration before it is recorded.
            const auto violation = database.fetchValue(QStringLiteral("PRAGMA foreign_key_check"));
            if (violation) {
                throw DatabaseError(SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY,
                                    QStringLiteral("migration %1 leaves a foreign key violation in table %2")
                                        .arg(entry->name, violation->text().value_or(QString())));
            }
            database.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(QLatin1String(kTableName)),
                             {entry->name});
        });
    }
}

}  // namespace tavlin
