/*
 * Converts JSONValue to and from Qt's JSON tree and defines its equality and hash. Strings and
 * object keys are compared by Unicode composition form C, so two spellings of the same accented
 * letter are equal. The hash uses the same form, because values that compare equal must hash
 * equally; a change to one side needs the matching change to the other. A scan of the characters
 * avoids the costly normalisation for ordinary text.
 */
#include "records/json_value.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

#include "records/decoding_error.h"

namespace tavlin {
namespace {

// Whether composition form C leaves the text as it is, told from its characters alone: each is one that no
// neighbour composes with, that is never reordered and that has no decomposition of its own (Latin up to the
// combining marks, the Cyrillic letters, the common dashes, quotes and the numero sign). Anything else, a
// combining mark above all, is left to the normalisation itself.
bool isComposedAsItStands(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x300) continue;
        // The units 0x483 to 0x489 are Cyrillic combining marks, which can be reordered, so they
        // are excluded from the block.
        if (u >= 0x400 && u < 0x500 && !(u >= 0x483 && u < 0x48A)) continue;
        if ((u >= 0x2010 && u < 0x2028) || u == 0x2116) continue;
        // One doubtful unit decides for the whole text. A false answer only costs a normalisation,
        // while a wrong true would make equal texts differ, so new ranges must be added with care.
        return false;
    }
    return true;
}

// The single form that hashing and key lookup work on. Text that passes the scan is returned as
// given.
QString canonical(const QString& text) {
    return isComposedAsItStands(text) ? text : text.normalized(QString::NormalizationForm_C);
}

}  // namespace

bool sameText(const QString& a, const QString& b) {
    if (a == b) return true;
    // When both are already in form C, differing units mean differing texts and nothing needs
    // normalising. If only one passes, the answer is still open: U+00E9 passes, "e" followed by
    // U+0301 does not, and the two are equal.
    if (isComposedAsItStands(a) && isComposedAsItStands(b)) return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Two absent texts are equal, but an absent text differs from an empty one.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameText(*a, *b);
}

// Hashes form C and not the raw units, so that texts equal under sameText land in the same bucket.
size_t qHashText(const QString& text, size_t seed) noexcept {
    return qHash(canonical(text), seed);
}

// Gives no value for any other kind; nothing is converted, so the number 1 does not read as true.
std::optional<bool> JSONValue::asBool() const {
    if (const auto* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> JSONValue::asNumber() const {
    if (const auto* value = std::get_if<double>(&value_)) return *value;
    return std::nullopt;
}

QJsonValue JSONValue::toJSON() const {
    switch (kind()) {
        case Kind::boolean:
            return std::get<bool>(value_);
        case Kind::number: {
            const double number = std::get<double>(value_);
            // Checked at every depth, since each element is converted through this same method.
            // The error has an empty path because the position within the value is not tracked.
            if (!std::isfinite(number))
                throw EncodingError({}, QStringLiteral("Unable to encode %1 directly in JSON.").arg(number));
            return number;
        }
        case Kind::string:
            return std::get<QString>(value_);
        case Kind::array: {
            QJsonArray array;
            for (const auto& element : std::get<Array>(value_)) array.append(element.toJSON());
            return array;
        }
        case Kind::object: {
            QJsonObject object;
            for (const auto& [key, element] : std::get<Object>(value_)) object.insert(key, element.toJSON());
            return object;
        }
        case Kind::null:
            break;
    }
    return QJsonValue(QJsonValue::Null);
}

JSONValue JSONValue::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    switch (json.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return JSONValue();
        case QJsonValue::Bool:
            return JSONValue(json.toBool());
        case QJsonValue::Double: {
            // Numbers are held as doubles, so integers beyond 2^53 may be rounded:
            // 9007199254740993 becomes 9007199254740992.
            const double number = json.toDouble();
            if (!std::isfinite(number))
                throw DecodingError::dataCorrupted(codingPath, QStringLiteral("Number does not fit in a double"));
            return JSONValue(number);
        }
        case QJsonValue::String:
            return JSONValue(json.toString());
        case QJsonValue::Array: {
            Array array;
            const QJsonArray source = json.toArray();
            array.reserve(static_cast<size_t>(source.size()));
            // Each level extends the path by the index or the key, so an error deep inside names
            // its exact place, such as "Index 0" below the key that holds the array.
            for (qsizetype i = 0; i < source.size(); ++i)
                array.push_back(fromJSON(source.at(i), codingPath + QStringList{QStringLiteral("Index %1").arg(i)}));
            return JSONValue(std::move(array));
        }
        case QJsonValue::Object: {
            Object object;
            const QJsonObject source = json.toObject();
            for (auto it = source.begin(); it != source.end(); ++it)
                object.emplace(it.key(), fromJSON(it.value(), codingPath + QStringList{it.key()}));
            return JSONValue(std::move(object));
        }
    }
    return JSONValue();
}

// Values of different kinds are never equal. Arrays compare element by element in order, and
// numbers as doubles, so 0 equals -0 while NaN does not equal itself.
bool JSONValue::operator==(const JSONValue& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::boolean:
            return std::get<bool>(value_) == std::get<bool>(other.value_);
        case Kind::number:
            return std::get<double>(value_) == std::get<double>(other.value_);
        case Kind::string:
            return sameText(std::get<QString>(value_), std::get<QString>(other.value_));
        case Kind::array:
            return std::get<Array>(value_) == std::get<Array>(other.value_);
        case Kind::object: {
            const auto& a = std::get<Object>(value_);
            const auto& b = std::get<Object>(other.value_);
            // The loop below visits only the members of a, so without this check an additional
            // member in b would go unnoticed.
            if (a.size() != b.size()) return false;
            // Keys compare as texts too: canonically equivalent keys name the same member.
            std::map<QString, const JSONValue*> normalizedB;
            // The map holds pointers into b to avoid copying the values; they stay valid because b
            // is not changed during the comparison.
            for (const auto& [key, value] : b) normalizedB.emplace(canonical(key), &value);
            for (const auto& [key, value] : a) {
                const auto it = normalizedB.find(canonical(key));
                if (it == normalizedB.end() || !(value == *it->second)) return false;
            }
            return true;
        }
        case Kind::null:
            return true;
    }
    return false;
}

size_t qHash(const JSONValue& value, size_t seed) noexcept {
    const auto kind = static_cast<int>(value.kind());
    switch (value.kind()) {
        case JSONValue::Kind::boolean:
            // The kind enters every hash, which keeps values such as false and 0 from feeding the
            // same input.
            return qHashMulti(seed, kind, *value.asBool());
        case JSONValue::Kind::number:
            return qHashMulti(seed, kind, *value.asNumber() + 0.0);  // -0 hashes as 0
        case JSONValue::Kind::string:
            return qHashText(*value.asString(), qHash(kind, seed));
        case JSONValue::Kind::array: {
            size_t hash = qHash(kind, seed);
            // Each element's hash becomes the seed of the next, so the order counts: [1,2] and
            // [2,1] are hashed along different chains, as fits their inequality.
            for (const auto& element : *value.asArray()) hash = qHash(element, hash);
            return hash;
        }
        case JSONValue::Kind::object: {
            // Independent of key order: members are combined with a commutative sum.
            size_t sum = 0;
            // Equal objects may iterate in different orders: U+00E9 sorts after "f", but its
            // decomposed spelling starts with "e" and sorts before it. Seeding each element with
            // its key's hash ties the two together, so exchanging the values of two keys changes
            // the terms that are summed.
            for (const auto& [key, element] : *value.asObject()) sum += qHash(element, qHashText(key));
            return qHashMulti(seed, kind, sum);
        }
        case JSONValue::Kind::null:
            break;
    }
    return qHash(kind, seed);
}

}  // namespace tavlin
