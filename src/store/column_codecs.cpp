/*
 * Converts the shared value types to the form their columns hold and back again. Encoding gives
 * text, or NULL where a JSON value or an instant has no text form. Decoding first passes through
 * textOfColumn, which accepts text and UTF-8 blobs alike, and then hands the text to the type's
 * own parser; a value that is refused comes back empty instead of throwing.
 */
#include "store/column_codecs.h"

#include "records/iso8601.h"
#include "records/json.h"

namespace tavlin {

DatabaseValue toDatabaseValue(const EntityID& id) {
    return id.string();
}

DatabaseValue toDatabaseValue(const LocalDate& date) {
    return date.description();
}

DatabaseValue toDatabaseValue(const OccurrenceStart& start) {
    return start.key();
}

DatabaseValue toDatabaseValue(const JSONValue& value) {
    try {
        return QString::fromUtf8(TavlinJSON::write(value));
    } catch (...) {
        return DatabaseValue::null();
    }
}

DatabaseValue toDatabaseValue(Instant instant) {
    // With the fraction written, "2024-05-01T09:30:00.000Z" becomes "2024-05-01 09:30:00.000". The
    // fixed width lets SQL compare instants as plain text.
    auto text = ISO8601::format(instant, true);
    if (!text) return DatabaseValue::null();
    text->chop(1);  // the Z
    (*text)[10] = u' ';
    return *text;
}

std::optional<QString> textOfColumn(const DatabaseValue& value) {
    if (auto text = value.text()) return text;
    if (auto blob = value.blob()) {
        QString text = QString::fromUtf8(*blob);
        // Decoding replaces invalid bytes with U+FFFD, so encoding again gives different bytes.
        // The comparison therefore rejects blobs that are not valid UTF-8.
        if (text.toUtf8() == *blob) return text;
    }
    return std::nullopt;
}

std::optional<EntityID> ColumnCodec<EntityID>::decode(const DatabaseValue& value) {
    const auto text = textOfColumn(value);
    return text ? EntityID::fromString(*text) : std::nullopt;
}

std::optional<LocalDate> ColumnCodec<LocalDate>::decode(const DatabaseValue& value) {
    const auto text = textOfColumn(value);
    return text ? LocalDate::fromString(*text) : std::nullopt;
}

std::optional<OccurrenceStart> ColumnCodec<OccurrenceStart>::decode(const DatabaseValue& value) {
    const auto text = textOfColumn(value);
    return text ? OccurrenceStart::fromKey(*text) : std::nullopt;
}

std::optional<JSONValue> ColumnCodec<JSONValue>::decode(const DatabaseValue& value) {
    const auto text = textOfColumn(value);
    if (!text) return std::nullopt;
    try {
        return JSONValue::fromJSON(TavlinJSON::read(text->toUtf8()));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Instant> ColumnCodec<Instant>::decode(const DatabaseValue& value) {
    auto text = textOfColumn(value);
    if (!text) return std::nullopt;
    if (text->endsWith(u'Z')) text->chop(1);
    // The shortest accepted form is 16 characters, such as "2024-05-01 09:30". Testing the length
    // first also keeps index 10 within the text.
    if (text->size() < 16 || ((*text)[10] != u' ' && (*text)[10] != u'T')) return std::nullopt;
    (*text)[10] = u'T';
    // That short form gains seconds here and ends up as "2024-05-01T09:30:00Z" for the parser.
    if (text->size() == 16) text->append(QStringLiteral(":00"));
    text->append(u'Z');
    return ISO8601::parse(*text, ISO8601::Fraction::allowed);
}

}  // namespace tavlin
