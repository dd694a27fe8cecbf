/*
 * Composes the exception text at construction, so what() carries code, message and statement
 * together while each part stays readable by itself.
 */
#include "db/database_error.h"

#include <sqlite3.h>

namespace tavlin {

namespace {
std::string describe(int code, const QString& message, const QString& sql) {
    QString text = QStringLiteral("SQLite error %1: %2").arg(code).arg(message);
    if (!sql.isEmpty()) text += QStringLiteral(" - while executing `%1`").arg(sql);
    return text.toStdString();
}
}  // namespace

// The base is initialized first, so describe() reads message and sql before the members below move
// them away.
DatabaseError::DatabaseError(int code, int extendedCode, QString message, QString sql)
    : std::runtime_error(describe(extendedCode, message, sql)),
      code_(code),
      extendedCode_(extendedCode),
      message_(std::move(message)),
      sql_(std::move(sql)) {}

// No sql is passed, so the text ends after the value.
ValueMismatchError::ValueMismatchError(const QString& typeName, const QString& column, const QString& valueDescription)
    : DatabaseError(
          SQLITE_MISMATCH, SQLITE_MISMATCH,
          QStringLiteral("could not read %1 from column %2 holding %3").arg(typeName, column, valueDescription)),
      column_(column) {}

}  // namespace tavlin
