#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include "db/database_value.h"

struct sqlite3_stmt;

namespace tavlin {

class Database;

// One prepared statement of a connection. It knows the tables it reads and writes, found by the
// connection's authorizer while it was prepared.
class Statement {
public:
    Statement(Database& database, sqlite3_stmt* handle, QString sql, QSet<QString> readTables,
              QSet<QString> writtenTables);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const QString& sql() const { return sql_; }
    const QSet<QString>& readTables() const { return readTables_; }
    const QSet<QString>& writtenTables() const { return writtenTables_; }

    // Binds every parameter (?, ?NNN, :name by position); the count must match.
    void bind(const Arguments& arguments);
    // Runs to the next row: true when a row is ready, false when done. Throws DatabaseError.
    bool step();
    // Back to the start, bindings cleared.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    // Index of the column of that name (case-insensitive; the first of equal names), or -1.
    int columnIndex(const QString& name) const;
    DatabaseValue columnValue(int index) const;
    // The storage class of a column's value, without reading the value.
    DatabaseValue::Type columnType(int index) const;
    // The UTF-8 bytes of a text column, without a copy: valid until the statement steps or resets.
    // None for a value of any other type.
    std::optional<QByteArrayView> columnUtf8(int index) const;

    sqlite3_stmt* handle() const { return handle_; }

private:
    friend class Database;
    Database& database_;
    sqlite3_stmt* handle_;
    QString sql_;
    QSet<QString> readTables_;
    QSet<QString> writtenTables_;
    mutable QHash<QString, int> columnIndexes_;
    mutable int indexedColumnCount_ = -1;
    bool started_ = false;
    bool inUse_ = false;
};

// The current row of a statement; valid until the statement steps again.
class Row {
public:
    explicit Row(const Statement& statement) : statement_(statement) {}

    int columnCount() const { return statement_.columnCount(); }
    QString columnName(int index) const { return statement_.columnName(index); }
    bool hasColumn(const QString& name) const { return statement_.columnIndex(name) >= 0; }
    DatabaseValue value(int index) const { return statement_.columnValue(index); }
    DatabaseValue::Type type(int index) const { return statement_.columnType(index); }
    // The UTF-8 bytes of a text column, valid while this row is current; none for other values.
    std::optional<QByteArrayView> utf8(int index) const { return statement_.columnUtf8(index); }
    // The value of the named column; absent when the row has no such column.
    std::optional<DatabaseValue> value(const QString& name) const;

private:
    const Statement& statement_;
};

}  // namespace tavlin
