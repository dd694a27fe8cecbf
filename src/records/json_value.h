#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace tavlin {

// Any JSON value held as data: the value of a setting and of every replicated field. Numbers are
// doubles (42 is 42.0). Equality: 0 equals -0 and NaN equals nothing; strings are equal when
// canonically equivalent; objects ignore key order.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;
    struct Null {
        bool operator==(const Null&) const = default;
    };
    enum class Kind { boolean, number, string, array, object, null };

    JSONValue() : value_(Null{}) {}
    JSONValue(std::nullptr_t) : value_(Null{}) {}
    JSONValue(bool value) : value_(value) {}
    JSONValue(double value) : value_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) JSONValue(I value) : value_(static_cast<double>(value)) {}
    JSONValue(const QString& value) : value_(value) {}
    JSONValue(const char* value) : value_(QString::fromUtf8(value)) {}
    JSONValue(Array value) : value_(std::move(value)) {}
    JSONValue(Object value) : value_(std::move(value)) {}

    static JSONValue null() { return JSONValue(); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    std::optional<bool> asBool() const;
    std::optional<double> asNumber() const;
    const QString* asString() const { return std::get_if<QString>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    const Object* asObject() const { return std::get_if<Object>(&value_); }

    // Conversion to and from Qt's JSON values. A number that is not finite has no JSON form:
    // toJSON throws EncodingError.
    QJsonValue toJSON() const;
    // Reads any JSON value (null included); fails only for a number that is not finite.
    static JSONValue fromJSON(const QJsonValue& json, const QStringList& codingPath = {});

    bool operator==(const JSONValue& other) const;

private:
    std::variant<bool, double, QString, Array, Object, Null> value_;
};

size_t qHash(const JSONValue& value, size_t seed = 0) noexcept;

// Text equality of the records: canonically equivalent texts are equal.
bool sameText(const QString& a, const QString& b);
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b);
// A hash that agrees with sameText.
size_t qHashText(const QString& text, size_t seed = 0) noexcept;

}  // namespace tavlin
