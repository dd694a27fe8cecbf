#pragma once

#include <QString>

#include <stdexcept>

namespace tavlin {

// An error reported by SQLite or by the access layer, with SQLite's primary and extended result codes,
// its message and the statement that failed (empty when none).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, int extendedCode, QString message, QString sql = {});

    int code() const { return code_; }                  // primary result code, e.g. SQLITE_CONSTRAINT
    int extendedCode() const { return extendedCode_; }  // e.g. SQLITE_CONSTRAINT_NOTNULL
    const QString& message() const { return message_; }
    const QString& sql() const { return sql_; }

private:
    int code_;
    int extendedCode_;
    QString message_;
    QString sql_;
};

// A stored value that cannot be read as the requested type: names the type, the column and the value.
class ValueMismatchError : public DatabaseError {
public:
    ValueMismatchError(const QString& typeName, const QString& column, const QString& valueDescription);

    const QString& column() const { return column_; }

private:
    QString column_;
};

}  // namespace tavlin
