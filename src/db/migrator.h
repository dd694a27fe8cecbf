#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tavlin {

class Database;
class DatabaseWriter;

// Named schema migrations, applied in registration order. Each missing one runs in its own write
// transaction and is recorded as applied in that same transaction, so a failed migration leaves no trace
// and the next run starts again from it. Foreign-key checks are deferred to the end of each migration.
class Migrator {
public:
    using Migration = std::function<void(Database&)>;

    // The table that records the applied names.
    static constexpr const char* kTableName = "db_migrations";

    // Names must be unique.
    void registerMigration(const QString& name, Migration migration);

    // Applies every registered migration not yet applied.
    void migrate(DatabaseWriter& writer) const;
    // Applies the missing migrations up to and including `name` (for test fixtures).
    void migrate(DatabaseWriter& writer, const QString& upTo) const;

    QStringList registeredNames() const;
    // The names recorded as applied, in the order they were applied.
    static QStringList appliedNames(Database& database);

private:
    struct Entry {
        QString name;
        Migration migration;
    };
    std::vector<Entry> migrations_;
};

}  // namespace tavlin
