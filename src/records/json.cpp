/*
 * Turns JSON trees into fixed, byte-for-byte reproducible text, parses such text back, and gives
 * records typed access to the members of one object. The writers append to one shared byte buffer
 * and recurse through arrays and objects; the QJsonValue route also carries a path of keys and
 * indexes so that a refused number can be located. Reading parses first, then checks kind,
 * presence and range member by member, throwing a DecodingError at the first mismatch. Both
 * directions share one text form for instants.
 */
#include "records/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "records/iso8601.h"

namespace tavlin {
namespace {

char* appendEscape(char* out, char16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    *out++ = kHex[(unit >> 12) & 0x0F];
    *out++ = kHex[(unit >> 8) & 0x0F];
    *out++ = kHex[(unit >> 4) & 0x0F];
    *out++ = kHex[unit & 0x0F];
    return out;
}

char* appendTwo(char* out, char a, char b) {
    *out++ = a;
    *out++ = b;
    return out;
}

// Appends the quoted text after whatever out already holds. Plain ASCII is copied, quotes,
// backslashes and control characters are escaped, and everything else is converted to UTF-8 here,
// without an intermediate byte array.
void writeString(QByteArray& out, const QString& text) {
    const qsizetype size = text.size();
    const qsizetype start = out.size();
    // Written in place: at most six bytes per UTF-16 unit (an escape), the quotes, then cut to size.
    out.resize(start + size * 6 + 2);
    // Taken only after the resize, which may move the buffer. From here on p is written without
    // bounds checks, so no branch may emit more than six bytes for one unit.
    char* p = out.data() + start;
    // constData, not utf16(): utf16() copies a literal's text to add its terminator.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    *p++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        // The quote and the backslash are kept out of this fast path because they would end the
        // string or start an escape. The unit 0x7F passes through unescaped, as JSON demands
        // escapes only below 0x20.
        if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
            *p++ = static_cast<char>(unit);  // "/" stays as it is
            continue;
        }
        // Inside this switch, continue moves the enclosing loop to the next unit. Only the default
        // case breaks out, leading to the numeric escapes and the UTF-8 forms below.
        switch (unit) {
            case u'"':
                p = appendTwo(p, '\\', '"');
                continue;
            case u'\\':
                p = appendTwo(p, '\\', '\\');
                continue;
            case u'\b':
                p = appendTwo(p, '\\', 'b');
                continue;
            case u'\f':
                p = appendTwo(p, '\\', 'f');
                continue;
            case u'\n':
                p = appendTwo(p, '\\', 'n');
                continue;
            case u'\r':
                p = appendTwo(p, '\\', 'r');
                continue;
            case u'\t':
                p = appendTwo(p, '\\', 't');
                continue;
            default:
                break;
        }
        if (unit < 0x20) {
            p = appendEscape(p, unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            // Two units join into one code point of four bytes. The units D83D DE00 give 0x1F600,
            // written as F0 9F 98 80.
            const char32_t point = QChar::surrogateToUcs4(unit, units[i + 1]);
            *p++ = static_cast<char>(0xF0 | (point >> 18));
            *p++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (point & 0x3F));
            // The low half has been consumed with the high one; without this step the next round
            // would take it for a lone surrogate and escape it.
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            p = appendEscape(p, unit);  // a lone surrogate has no UTF-8 form; keep it as an escape
        } else if (unit < 0x800) {
            *p++ = static_cast<char>(0xC0 | (unit >> 6));
            *p++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            *p++ = static_cast<char>(0xE0 | (unit >> 12));
            *p++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    *p++ = '"';
    // Drops the unused part of the worst-case allowance. For the text "ab" 14 bytes were reserved
    // and 4 remain.
    out.resize(p - out.constData());
}

// The check for a finite number comes first because JSON has no form for infinity or NaN, and
// because the integer cast below is defined only for values that fit.
void writeNumber(QByteArray& out, double number, const QStringList& path) {
    if (!std::isfinite(number))
        throw EncodingError(path, QStringLiteral("Unable to encode %1 directly in JSON.").arg(number));
    // Whole numbers within the exact range of a double are written without a fraction.
    if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) {
        // The cast gives 3.0 as 3, and turns negative zero into plain 0.
        out += QByteArray::number(static_cast<qint64>(number));
        return;
    }
    // Reached by fractions and by whole numbers of 2^53 and beyond in magnitude. The shortest form
    // gives 0.1 as 0.1, not as a long run of digits, and still reads back to the same double.
    out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
}

// path names the place of value within the whole tree. Each level appends its key or index before
// descending and removes it afterwards, so siblings see the same prefix. After a throw it is left
// as it was at the failing number, which is harmless to the callers since their list is local.
void writeValue(QByteArray& out, const QJsonValue& value, QStringList& path) {
    switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            out += "null";
            return;
        case QJsonValue::Bool:
            out += value.toBool() ? "true" : "false";
            return;
        case QJsonValue::Double: {
            // Qt keeps integers that were given as integers exactly; write them in full.
            const QVariant variant = value.toVariant();
            // Without this branch an integer above 2^53 would pass through a double and lose
            // digits: 9007199254740993 would be rounded to 9007199254740992.
            if (variant.typeId() == QMetaType::LongLong) {
                out += QByteArray::number(variant.toLongLong());
                return;
            }
            writeNumber(out, value.toDouble(), path);
            return;
        }
        case QJsonValue::String:
            writeString(out, value.toString());
            return;
        case QJsonValue::Array: {
            const QJsonArray array = value.toArray();
            out += '[';
            for (qsizetype i = 0; i < array.size(); ++i) {
                if (i > 0) out += ',';
                path.append(QStringLiteral("Index %1").arg(i));
                writeValue(out, array.at(i), path);
                path.removeLast();
            }
            out += ']';
            return;
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            QStringList keys = object.keys();
            // Fixes the order by UTF-16 code units, so equal objects give equal bytes. Capitals
            // come before small letters: "Z" precedes "a".
            std::sort(keys.begin(), keys.end());
            out += '{';
            bool first = true;
            for (const QString& key : keys) {
                if (!first) out += ',';
                first = false;
                writeString(out, key);
                out += ':';
                path.append(key);
                writeValue(out, object.value(key), path);
                path.removeLast();
            }
            out += '}';
            return;
        }
    }
}

QString jsonKindName(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return QStringLiteral("Bool");
        case QJsonValue::Double:
            return QStringLiteral("Number");
        case QJsonValue::String:
            return QStringLiteral("String");
        case QJsonValue::Array:
            return QStringLiteral("Array");
        case QJsonValue::Object:
            return QStringLiteral("Dictionary");
        default:
            return QStringLiteral("null");
    }
}

// Supplies the second half of a type mismatch message, such as "String but found Number instead".
// Being noreturn, it lets callers go on as if the kind had been checked.
[[noreturn]] void mismatch(const QStringList& path, const char* expected, const QJsonValue& found) {
    throw DecodingError::typeMismatch(
        path, QStringLiteral("%1 but found %2 instead").arg(QLatin1String(expected), jsonKindName(found)));
}

}  // namespace

namespace TavlinJSON {

QByteArray write(const QJsonValue& value) {
    QByteArray out;
    QStringList path;
    writeValue(out, value, path);
    return out;
}

QByteArray write(const JSONValue& value) {
    QByteArray out;
    append(out, value);
    return out;
}

// Recurses over the value directly and keeps no path, so an error from any depth has an empty one.
// If a number is refused, the bytes appended before it stay in out.
void append(QByteArray& out, const JSONValue& value) {
    switch (value.kind()) {
        case JSONValue::Kind::null:
            out += "null";
            return;
        case JSONValue::Kind::boolean:
            out += *value.asBool() ? "true" : "false";
            return;
        case JSONValue::Kind::number: {
            const double number = *value.asNumber();
            // As JSONValue::toJSON refuses it: no coding path.
            if (!std::isfinite(number))
                throw EncodingError({}, QStringLiteral("Unable to encode %1 directly in JSON.").arg(number));
            // Needed only for the call: the number is known to be finite here, so no error will
            // use the path.
            QStringList path;
            writeValue(out, QJsonValue(number), path);  // Qt's own number form decides the digits
            return;
        }
        case JSONValue::Kind::string:
            writeString(out, *value.asString());
            return;
        case JSONValue::Kind::array: {
            out += '[';
            bool first = true;
            for (const JSONValue& element : *value.asArray()) {
                if (!first) out += ',';
                first = false;
                append(out, element);
            }
            out += ']';
            return;
        }
        case JSONValue::Kind::object: {
            // The map's order is QString's operator<, the order write() sorts the keys in.
            out += '{';
            bool first = true;
            for (const auto& [key, element] : *value.asObject()) {
                if (!first) out += ',';
                first = false;
                writeString(out, key);
                out += ':';
                append(out, element);
            }
            out += '}';
            return;
        }
    }
}

// Gives other writers the same quoting and escaping for keys and strings that they place in the
// buffer themselves.
void appendString(QByteArray& out, const QString& text) {
    writeString(out, text);
}

QJsonValue read(const QByteArray& bytes) {
    // Qt's document holds only an array or an object at the top; wrap to read any value.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // The size check guards the wrapping. Empty input becomes "[]" with no element, and "1,2"
    // becomes a valid array of two; both are refused, since exactly one value is expected.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw DecodingError::dataCorrupted({}, QStringLiteral("The given data was not valid JSON."));
    return document.array().at(0);
}

// ISO8601::format yields nothing for an instant it cannot express, which becomes an EncodingError
// naming the seconds. The error has an empty path because only the instant is known here.
QString formatInstant(Instant instant) {
    const auto text = ISO8601::format(instant, true);
    if (!text)
        throw EncodingError({}, QStringLiteral("Unable to encode the instant %1 in ISO 8601.").arg(instant.seconds));
    return *text;
}

QJsonValue encodeInstant(Instant instant) {
    return formatInstant(instant);
}

Instant decodeInstant(const QJsonValue& json, const QStringList& codingPath) {
    // Null is tested before the kind so that it is reported as a missing value and not as a type
    // mismatch. Text that is present but does not parse is a third case, reported as corrupted
    // data together with the text.
    if (json.isNull() || json.isUndefined()) throw DecodingError::valueNotFound(codingPath, QStringLiteral("Date"));
    if (!json.isString()) mismatch(codingPath, "String", json);
    const QString text = json.toString();
    const auto instant = ISO8601::parse(text, ISO8601::Fraction::allowed);
    if (!instant) throw DecodingError::dataCorrupted(codingPath, QStringLiteral("Invalid ISO 8601 date: ") + text);
    return *instant;
}

}  // namespace TavlinJSON

// The parameter is moved into the member first, so the checks below must use codingPath_;
// codingPath itself no longer holds the path.
ObjectReader::ObjectReader(const QJsonValue& json, QStringList codingPath) : codingPath_(std::move(codingPath)) {
    if (json.isNull() || json.isUndefined())
        throw DecodingError::valueNotFound(codingPath_, QStringLiteral("Dictionary"));
    if (!json.isObject()) mismatch(codingPath_, "Dictionary", json);
    object_ = json.toObject();
}

// A value of the wrong kind is not absent. The optional readers rely on this: a number under a
// text key still throws instead of reading as no value.
bool ObjectReader::isAbsent(const QString& key) const {
    const auto it = object_.constFind(key);
    return it == object_.constEnd() || it->isNull();
}

// A missing key is reported at the object's own path with the key named separately, while a null
// is reported at the path of the key itself. The expected name serves only the error; checking the
// kind is left to the caller.
QJsonValue ObjectReader::required(const QString& key, const char* expected) const {
    const auto it = object_.constFind(key);
    if (it == object_.constEnd()) throw DecodingError::keyNotFound(codingPath_, key);
    if (it->isNull()) throw DecodingError::valueNotFound(pathTo(key), QLatin1String(expected));
    return *it;
}

QString ObjectReader::string(const QString& key) const {
    const QJsonValue value = required(key, "String");
    if (!value.isString()) mismatch(pathTo(key), "String", value);
    return value.toString();
}

bool ObjectReader::boolean(const QString& key) const {
    const QJsonValue value = required(key, "Bool");
    if (!value.isBool()) mismatch(pathTo(key), "Bool", value);
    return value.toBool();
}

int64_t ObjectReader::integer(const QString& key) const {
    const QJsonValue value = required(key, "Int64");
    if (!value.isDouble()) mismatch(pathTo(key), "Int64", value);
    const QVariant variant = value.toVariant();
    // Taken before the conversion to double so that integers over the whole 64-bit range keep
    // every digit.
    if (variant.typeId() == QMetaType::LongLong) return variant.toLongLong();
    // A whole number given with a fraction or an exponent (3.0, 3e2) reads when it fits.
    const double number = value.toDouble();
    // 3e2 passes as 300, while 2.5 fails because its truncation is 2. The upper bound is exclusive
    // since 2^63 is one more than the largest int64_t, whereas -2^63 still fits. NaN is refused
    // too, as it is unequal to its own truncation. The cast below depends on these checks.
    if (number != std::trunc(number) || !(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
        throw DecodingError::dataCorrupted(pathTo(key),
                                           QStringLiteral("Parsed JSON number <%1> does not fit in Int64.")
                                               .arg(QString::fromLatin1(QByteArray::number(number, 'g', 17))));
    return static_cast<int64_t>(number);
}

// Integers are accepted as well, converted to the nearest double.
double ObjectReader::number(const QString& key) const {
    const QJsonValue value = required(key, "Double");
    if (!value.isDouble()) mismatch(pathTo(key), "Double", value);
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw DecodingError::dataCorrupted(pathTo(key), QStringLiteral("Number does not fit in a double"));
    return number;
}

// Missing and null keys are already refused by required, so decodeInstant is left to judge the
// kind and the text. The key's path is handed on so that its errors point at this member.
Instant ObjectReader::instant(const QString& key) const {
    return TavlinJSON::decodeInstant(required(key, "Date"), pathTo(key));
}

EntityID ObjectReader::entityID(const QString& key) const {
    return EntityID::fromJSON(required(key, "String"), pathTo(key));
}

LocalDate ObjectReader::date(const QString& key) const {
    return LocalDate::fromJSON(required(key, "String"), pathTo(key));
}

OccurrenceStart ObjectReader::occurrenceStart(const QString& key) const {
    return OccurrenceStart::fromJSON(required(key, "String"), pathTo(key));
}

// Does not go through required, because that would refuse a null, which is a legitimate value
// here. Only a missing key fails.
JSONValue ObjectReader::value(const QString& key) const {
    const auto it = object_.constFind(key);
    if (it == object_.constEnd()) throw DecodingError::keyNotFound(codingPath_, key);
    return JSONValue::fromJSON(*it, pathTo(key));
}

// Each optional reader tests for absence and then hands over to its required counterpart, so a
// value that is present obeys the same rules and throws the same errors.
std::optional<QString> ObjectReader::optionalString(const QString& key) const {
    if (isAbsent(key)) return std::nullopt;
    return string(key);
}

// Null gives no value and 3.0 gives 3, but 2.5 throws.
std::optional<int64_t> ObjectReader::optionalInteger(const QString& key) const {
    if (isAbsent(key)) return std::nullopt;
    return integer(key);
}

std::optional<double> ObjectReader::optionalNumber(const QString& key) const {
    if (isAbsent(key)) return std::nullopt;
    return number(key);
}

std::optional<Instant> ObjectReader::optionalInstant(const QString& key) const {
    if (isAbsent(key)) return std::nullopt;
    return instant(key);
}

std::optional<EntityID> ObjectReader::optionalEntityID(const QString& key) const {
    if (isAbsent(key)) return std::nullopt;
    return entityID(key);
}

std::optional<LocalDate> ObjectReader::optionalDate(const QString& key) const {
    if (isAbsent(key)) return std::nullopt;
    return date(key);
}

std::optional<OccurrenceStart> ObjectReader::optionalOccurrenceStart(const QString& key) const {
    if (isAbsent(key)) return std::nullopt;
    return occurrenceStart(key);
}

// For rules that involve several members, where no single key is to blame; the error therefore
// carries the path of the object.
void ObjectReader::fail(const QString& description) const {
    throw DecodingError::dataCorrupted(codingPath_, description);
}

// Checked before the insert, while the key is still known, so that the error can name it. The path
// holds this key alone, not the place of the record in a larger document.
void ObjectWriter::set(const QString& key, double value) {
    if (!std::isfinite(value))
        throw EncodingError({key}, QStringLiteral("Unable to encode %1 directly in JSON.").arg(value));
    object_.insert(key, value);
}

// An instant that cannot be written throws before the insert, leaving the object unchanged. Unlike
// the double above, its error does not carry the key.
void ObjectWriter::set(const QString& key, Instant value) {
    object_.insert(key, TavlinJSON::encodeInstant(value));
}

// Converts the entire value to Qt's tree. A number that is not finite, at any depth, throws here
// with an empty path.
void ObjectWriter::set(const QString& key, const JSONValue& value) {
    object_.insert(key, value.toJSON());
}

}  // namespace tavlin
