#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <vector>

#include "db/database.h"

namespace tavlin {

// The column forms of the record tables: how a record's JSON form (whose keys are the column names)
// becomes the values of its row and back. Instants are "yyyy-MM-dd HH:mm:ss.SSS" text in UTC, truth
// values 0 and 1, JSON values JSON text; everything else is stored as itself.
struct ColumnInfo {
    enum class Form { Text, Integer, Real, Boolean, DateTime, Json };
    QString name;
    Form form = Form::Text;
};

namespace RowCoding {

// The columns of a table, in table order, with their forms (from the declared column types).
std::vector<ColumnInfo> columns(Database& database, const QString& table);

// The record's JSON object of one row; throws ValueMismatchError for a value that does not read.
QJsonObject read(const Row& row, const std::vector<ColumnInfo>& columns);
// The column value of one member of a record's JSON object (undefined and null give NULL).
DatabaseValue write(const QJsonValue& value, const ColumnInfo& column);

// Instant texts: ISO 8601 (2025-01-31T08:05:09.250Z) <-> column form (2025-01-31 08:05:09.250).
std::optional<QString> columnDateText(const QString& iso);
std::optional<QString> isoDateText(const QString& column);

}  // namespace RowCoding

}  // namespace tavlin
