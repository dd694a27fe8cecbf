#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "records/decoding_error.h"
#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/instant.h"
#include "records/json_value.h"
#include "records/local_date.h"
#include "records/occurrence_start.h"

namespace tavlin {

// A record or value with a JSON form: `QJsonValue toJSON() const` (or QJsonObject) and
// `static T fromJSON(const QJsonValue&, const QStringList& codingPath)`.
template <class T>
concept JSONEncodable = requires(const T& value) {
    { value.toJSON() } -> std::convertible_to<QJsonValue>;
};
template <class T>
concept JSONDecodable = requires(const QJsonValue& json, const QStringList& path) {
    { T::fromJSON(json, path) } -> std::convertible_to<T>;
};

// The system's one JSON coder. Reading goes through Qt's parser; writing is our own, because the
// bytes are fixed: compact, object keys sorted, "/" not escaped, whole numbers without a
// fraction, other numbers in the shortest form that reads back to the same double.
namespace TavlinJSON {

// Writes a JSON tree. Throws EncodingError for a number that is not finite.
QByteArray write(const QJsonValue& value);
QByteArray write(const JSONValue& value);
// Appends what write() gives for the value or the text, without building Qt's JSON tree on the way
// (for writers of larger documents, such as the replication state, that hold JSONValues).
void append(QByteArray& out, const JSONValue& value);
void appendString(QByteArray& out, const QString& text);

// Parses one JSON value of any kind (top-level scalars included). Throws DecodingError
// (dataCorrupted, "The given data was not valid JSON.") for bad bytes.
QJsonValue read(const QByteArray& bytes);

template <JSONEncodable T>
QByteArray encode(const T& value) {
    return write(QJsonValue(value.toJSON()));
}

template <JSONDecodable T>
T decode(const QByteArray& bytes) {
    return T::fromJSON(read(bytes), QStringList{});
}

// Instants: ISO 8601 in UTC with exactly three fraction digits, 2025-01-31T08:05:09.250Z.
// Writing throws EncodingError for an instant that is not finite or beyond the year 9999.
QString formatInstant(Instant instant);
QJsonValue encodeInstant(Instant instant);
// Reads an instant with or without a fraction; "Invalid ISO 8601 date: <text>" otherwise.
Instant decodeInstant(const QJsonValue& json, const QStringList& codingPath = {});

}  // namespace TavlinJSON

// Reads the fields of one JSON object by the record rules: keys matched exactly, a required key
// must be present and not null, an absent-able key reads as no value when missing or null, and
// every failure is a DecodingError at the key's coding path. Keys not asked for are ignored.
class ObjectReader {
public:
    // Throws typeMismatch when `json` is not an object (valueNotFound when it is null).
    explicit ObjectReader(const QJsonValue& json, QStringList codingPath = {});

    const QStringList& codingPath() const { return codingPath_; }
    const QJsonObject& object() const { return object_; }
    // Missing or null.
    bool isAbsent(const QString& key) const;

    QString string(const QString& key) const;
    bool boolean(const QString& key) const;
    int64_t integer(const QString& key) const;
    double number(const QString& key) const;
    Instant instant(const QString& key) const;
    EntityID entityID(const QString& key) const;
    LocalDate date(const QString& key) const;
    OccurrenceStart occurrenceStart(const QString& key) const;
    // The key must be present; null reads as the null value.
    JSONValue value(const QString& key) const;
    template <class E>
    E enumeration(const QString& key) const {
        const QString text = string(key);
        if (const auto value = fromText<E>(text)) return *value;
        const auto& name = EnumTexts<E>::typeName;
        throw DecodingError::dataCorrupted(
            codingPath_ + QStringList{key},
            QStringLiteral("Cannot initialize %1 from invalid String value %2")
                .arg(QLatin1String(name.data(), static_cast<qsizetype>(name.size())), text));
    }

    std::optional<QString> optionalString(const QString& key) const;
    std::optional<int64_t> optionalInteger(const QString& key) const;
    std::optional<double> optionalNumber(const QString& key) const;
    std::optional<Instant> optionalInstant(const QString& key) const;
    std::optional<EntityID> optionalEntityID(const QString& key) const;
    std::optional<LocalDate> optionalDate(const QString& key) const;
    std::optional<OccurrenceStart> optionalOccurrenceStart(const QString& key) const;

    // A data-corrupted failure at this object's own path (contradictory keys and the like).
    [[noreturn]] void fail(const QString& description) const;

private:
    QJsonValue required(const QString& key, const char* expected) const;
    QStringList pathTo(const QString& key) const { return codingPath_ + QStringList{key}; }

    QJsonObject object_;
    QStringList codingPath_;
};

// Builds the JSON object of a record. Every key is always written; `setExplicit` writes null for
// an absent value. Throws EncodingError for a number or instant that has no JSON form.
class ObjectWriter {
public:
    void set(const QString& key, const QString& value) { object_.insert(key, value); }
    void set(const QString& key, const char* value) { object_.insert(key, QString::fromUtf8(value)); }
    void set(const QString& key, bool value) { object_.insert(key, value); }
    template <std::integral I>
    requires(!std::same_as<I, bool>) void set(const QString& key, I value) {
        object_.insert(key, static_cast<qint64>(value));
    }
    void set(const QString& key, double value);
    void set(const QString& key, Instant value);
    void set(const QString& key, const EntityID& value) { object_.insert(key, value.toJSON()); }
    void set(const QString& key, const LocalDate& value) { object_.insert(key, value.toJSON()); }
    void set(const QString& key, const OccurrenceStart& value) { object_.insert(key, value.toJSON()); }
    void set(const QString& key, const JSONValue& value);
    template <class E>
    requires std::is_enum_v<E>
    void set(const QString& key, E value) { object_.insert(key, toText(value)); }
    void setNull(const QString& key) { object_.insert(key, QJsonValue(QJsonValue::Null)); }

    // The value's JSON form when present, null when absent.
    template <class T>
    void setExplicit(const QString& key, const std::optional<T>& value) {
        if (value)
            set(key, *value);
        else
            setNull(key);
    }

    const QJsonObject& object() const { return object_; }
    QJsonObject take() { return std::move(object_); }

private:
    QJsonObject object_;
};

}  // namespace tavlin
