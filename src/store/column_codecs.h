#pragma once

#include <QString>

#include <optional>

#include "db/database_error.h"
#include "db/database_value.h"
#include "db/statement.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/json_value.h"
#include "records/local_date.h"
#include "records/occurrence_start.h"

namespace tavlin {

// Column forms of the shared value types. As statement arguments they bind as exactly the text they are
// stored as, so SQL compares ids as lowercase text and orders days by their YYYY-MM-DD text.
DatabaseValue toDatabaseValue(const EntityID& id);            // lowercase UUID text
DatabaseValue toDatabaseValue(const LocalDate& date);         // YYYY-MM-DD
DatabaseValue toDatabaseValue(const OccurrenceStart& start);  // its key
DatabaseValue toDatabaseValue(const JSONValue& value);        // JSON text; NULL when not encodable
DatabaseValue toDatabaseValue(Instant instant);               // "yyyy-MM-dd HH:mm:ss.SSS" in UTC

// Reading a stored value back; absent when the value is not accepted. The four value types read TEXT
// or a BLOB of UTF-8 text; instants read the text above (also with "T", without fraction, with "Z").
template <class T>
struct ColumnCodec;

template <>
struct ColumnCodec<EntityID> {
    static constexpr const char* typeName = "EntityID";
    static std::optional<EntityID> decode(const DatabaseValue& value);
};
template <>
struct ColumnCodec<LocalDate> {
    static constexpr const char* typeName = "LocalDate";
    static std::optional<LocalDate> decode(const DatabaseValue& value);
};
template <>
struct ColumnCodec<OccurrenceStart> {
    static constexpr const char* typeName = "OccurrenceStart";
    static std::optional<OccurrenceStart> decode(const DatabaseValue& value);
};
template <>
struct ColumnCodec<JSONValue> {
    static constexpr const char* typeName = "JSONValue";
    static std::optional<JSONValue> decode(const DatabaseValue& value);
};
template <>
struct ColumnCodec<Instant> {
    static constexpr const char* typeName = "Date";
    static std::optional<Instant> decode(const DatabaseValue& value);
};
template <>
struct ColumnCodec<QString> {
    static constexpr const char* typeName = "String";
    static std::optional<QString> decode(const DatabaseValue& value) { return value.text(); }
};
template <>
struct ColumnCodec<qint64> {
    static constexpr const char* typeName = "Int64";
    static std::optional<qint64> decode(const DatabaseValue& value) { return value.integer(); }
};
template <>
struct ColumnCodec<double> {
    static constexpr const char* typeName = "Double";
    static std::optional<double> decode(const DatabaseValue& value) { return value.real(); }
};
template <>
struct ColumnCodec<bool> {
    static constexpr const char* typeName = "Bool";
    static std::optional<bool> decode(const DatabaseValue& value) {
        if (auto n = value.integer()) return *n != 0;
        return std::nullopt;
    }
};

// The text of TEXT, or of a BLOB holding valid UTF-8.
std::optional<QString> textOfColumn(const DatabaseValue& value);

// A required column: a missing column, NULL or a value that does not read fails with ValueMismatchError
// naming the type, the column and the stored value.
template <class T>
T requiredColumn(const Row& row, const QString& column) {
    const auto stored = row.value(column);
    if (stored) {
        if (auto decoded = ColumnCodec<T>::decode(*stored)) return *decoded;
    }
    throw ValueMismatchError(QString::fromLatin1(ColumnCodec<T>::typeName), column,
                             stored ? stored->description() : QStringLiteral("no such column"));
}

// A column that may be absent: a missing column or NULL reads as absent; any other value must read.
template <class T>
std::optional<T> optionalColumn(const Row& row, const QString& column) {
    const auto stored = row.value(column);
    if (!stored || stored->isNull()) return std::nullopt;
    if (auto decoded = ColumnCodec<T>::decode(*stored)) return decoded;
    throw ValueMismatchError(QString::fromLatin1(ColumnCodec<T>::typeName), column, stored->description());
}

}  // namespace tavlin
