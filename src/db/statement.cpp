/*
 * Runs one prepared SQLite statement: bind the arguments, step until it returns false, read the
 * columns of the current row in between, and reset before the next bind. The first step after a
 * reset tells the connection that the statement started; the step that finishes or fails tells it
 * that the statement ended. Row looks values up by column name through the same column readers.
 */
#include "db/statement.h"

#include <sqlite3.h>

#include "db/database.h"

namespace tavlin {

Statement::Statement(Database& database, sqlite3_stmt* handle, QString sql, QSet<QString> readTables,
                     QSet<QString> writtenTables)
    : database_(database),
      handle_(handle),
      sql_(std::move(sql)),
      readTables_(std::move(readTables)),
      writtenTables_(std::move(writtenTables)) {}

Statement::~Statement() {
    sqlite3_finalize(handle_);
}

void Statement::bind(const Arguments& arguments) {
    // SQLite returns the highest parameter number, not how many are written: ?3 alone needs three
    // arguments, a :name used twice needs one.
    const int count = sqlite3_bind_parameter_count(handle_);
    if (count != int(arguments.size())) {
        throw DatabaseError(
            SQLITE_MISUSE, SQLITE_MISUSE,
            QStringLiteral("wrong number of statement arguments: expected %1, got %2").arg(count).arg(arguments.size()),
            sql_);
    }
    for (int i = 0; i < count; ++i) {
        const int rc = arguments[size_t(i)].visit([&](const auto& value) {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return sqlite3_bind_null(handle_, i + 1);
            } else if constexpr (std::is_same_v<V, qint64>) {
                return sqlite3_bind_int64(handle_, i + 1, value);
            } else if constexpr (std::is_same_v<V, double>) {
                return sqlite3_bind_double(handle_, i + 1, value);
            } else if constexpr (std::is_same_v<V, QString>) {
                // Encoded into the connection's reusable buffer; SQLite copies it.
                const QByteArrayView utf8 = database_.encodeUtf8(value);
                // The buffer is reused, so without the copy a second text argument could overwrite
                // the first.
                return sqlite3_bind_text(handle_, i + 1, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<V, DatabaseValue::Utf8>) {
                // Not copied: every use binds, steps and resets (clearing the bindings) while the arguments live.
                return sqlite3_bind_text(handle_, i + 1, value.bytes.constData(), int(value.bytes.size()),
                                         SQLITE_STATIC);
            } else {
                return sqlite3_bind_blob(handle_, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            }
        });
        if (rc != SQLITE_OK) database_.throwError(rc, sql_);
    }
}

bool Statement::step() {
    if (!started_) {
        started_ = true;
        database_.statementStarted(*this);
    }
    const int rc = sqlite3_step(handle_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        database_.statementFinished();
        return false;
    }
    // The connection is told first because throwError leaves the function; no return value follows
    // it.
    database_.statementFinished();
    database_.throwError(rc, sql_);
}

void Statement::reset() {
    // The result is ignored: it repeats the failure of the last step, which step() has already
    // thrown.
    sqlite3_reset(handle_);
    // sqlite3_reset alone keeps the bindings, and with them the pointers to Utf8 arguments that
    // were bound without a copy.
    sqlite3_clear_bindings(handle_);
    started_ = false;
}

int Statement::columnCount() const {
    return sqlite3_column_count(handle_);
}

QString Statement::columnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(handle_, index));
}

int Statement::columnIndex(const QString& name) const {
    const int count = columnCount();
    // Rebuilt when SQLite re-prepared the statement with other columns (a table altered meanwhile).
    if (count != indexedColumnCount_) {
        columnIndexes_.clear();
        // Runs from the right so that the leftmost of equal names is inserted last and wins: for
        // columns id, name, ID the key id gets 2, then 0.
        for (int i = count - 1; i >= 0; --i) columnIndexes_.insert(columnName(i).toLower(), i);
        indexedColumnCount_ = count;
    }
    return columnIndexes_.value(name.toLower(), -1);
}

DatabaseValue Statement::columnValue(int index) const {
    switch (sqlite3_column_type(handle_, index)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(handle_, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(handle_, index);
        case SQLITE_TEXT: {
            // The text is fetched before its length, so the byte count is that of the UTF-8 form;
            // passing it keeps embedded zero bytes.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, index));
            return QString::fromUtf8(text, sqlite3_column_bytes(handle_, index));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(handle_, index));
            return QByteArray(bytes, sqlite3_column_bytes(handle_, index));
        }
        default:
            return {};
    }
}

DatabaseValue::Type Statement::columnType(int index) const {
    switch (sqlite3_column_type(handle_, index)) {
        case SQLITE_INTEGER:
            return DatabaseValue::Type::Integer;
        case SQLITE_FLOAT:
            return DatabaseValue::Type::Real;
        case SQLITE_TEXT:
            return DatabaseValue::Type::Text;
        case SQLITE_BLOB:
            return DatabaseValue::Type::Blob;
        default:
            return DatabaseValue::Type::Null;
    }
}

std::optional<QByteArrayView> Statement::columnUtf8(int index) const {
    // The type is checked first because sqlite3_column_text would convert a number to text, after
    // which SQLite no longer defines the column's reported type.
    if (sqlite3_column_type(handle_, index) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, index));
    return QByteArrayView(text, sqlite3_column_bytes(handle_, index));
}

std::optional<DatabaseValue> Row::value(const QString& name) const {
    const int index = statement_.columnIndex(name);
    // Absent means that no column has this name; an SQL NULL in an existing column comes back as a
    // present, null DatabaseValue.
    if (index < 0) return std::nullopt;
    return statement_.columnValue(index);
}

}  // namespace tavlin
