#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tavlin {

class DatabaseValue;

// Types of other layers become statement arguments through an overload
// `DatabaseValue toDatabaseValue(const T&)` found by argument-dependent lookup.
template <class T>
concept ConvertibleToDatabaseValue = requires(const T& value) {
    { toDatabaseValue(value) } -> std::same_as<DatabaseValue>;
};

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
class DatabaseValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) {}
    DatabaseValue(bool value) : storage_(qint64(value ? 1 : 0)) {}
    DatabaseValue(int value) : storage_(qint64(value)) {}
    DatabaseValue(qint64 value) : storage_(value) {}
    DatabaseValue(double value) : storage_(value) {}
    DatabaseValue(QString value) : storage_(std::move(value)) {}
    DatabaseValue(const char* utf8) : storage_(QString::fromUtf8(utf8)) {}
    DatabaseValue(QByteArray blob) : storage_(std::move(blob)) {}
    // A TEXT value given as its UTF-8 bytes (bound as they are, without converting to and from UTF-16).
    static DatabaseValue utf8(QByteArray text) {
        DatabaseValue value;
        value.storage_ = Utf8{std::move(text)};
        return value;
    }
    template <class T>
    DatabaseValue(const std::optional<T>& value) {
        if (value) *this = DatabaseValue(*value);
    }
    template <ConvertibleToDatabaseValue T>
    DatabaseValue(const T& value) : DatabaseValue(toDatabaseValue(value)) {}

    static DatabaseValue null() { return {}; }

    Type type() const {
        return std::holds_alternative<Utf8>(storage_) ? Type::Text : static_cast<Type>(storage_.index());
    }
    bool isNull() const { return type() == Type::Null; }

    // Each accessor gives absent when the value has another storage class.
    std::optional<qint64> integer() const;
    std::optional<double> real() const;  // also reads an INTEGER
    std::optional<QString> text() const;
    std::optional<QByteArray> blob() const;

    // UTF-8 text as given to utf8().
    struct Utf8 {
        QByteArray bytes;
    };
    // Calls f with the stored std::monostate (NULL), qint64, double, QString, QByteArray (a BLOB) or Utf8.
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit(std::forward<F>(f), storage_);
    }

    // Text for diagnostics: NULL, 12, 1.5, 'text', x'0a0b'.
    QString description() const;

    // Texts are equal by their characters, however they were given.
    friend bool operator==(const DatabaseValue& a, const DatabaseValue& b) {
        if (a.type() == Type::Text && b.type() == Type::Text) return a.text() == b.text();
        return a.storage_ == b.storage_;
    }

private:
    friend bool operator==(const Utf8& a, const Utf8& b) { return a.bytes == b.bytes; }
    std::variant<std::monostate, qint64, double, QString, QByteArray, Utf8> storage_;
};

using Arguments = std::vector<DatabaseValue>;

}  // namespace tavlin
