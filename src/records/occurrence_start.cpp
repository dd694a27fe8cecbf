/*
 * Turns the original start of an occurrence into its text key and back, and defines its order and
 * hash. Instants enter through instant(), also when they are read from a key, so those stored are
 * already floored. JSON is the key as a string and relies on fromKey for validation.
 */
#include "records/occurrence_start.h"

#include <QHashFunctions>

#include <cmath>

#include "records/decoding_error.h"
#include "records/iso8601.h"

namespace tavlin {

OccurrenceStart OccurrenceStart::instant(Instant instant) {
    // The offset between the two epochs is a whole number of seconds, so flooring either count agrees.
    return OccurrenceStart(Instant{std::floor(instant.seconds)});
}

QString OccurrenceStart::key() const {
    if (const auto* date = asDate()) return date->toString();
    // An instant that cannot be formatted gets the key "invalid", which fromKey turns away: it is
    // no date and has no final Z.
    return ISO8601::format(*asInstant(), false).value_or(QStringLiteral("invalid"));
}

std::optional<OccurrenceStart> OccurrenceStart::fromKey(QStringView key) {
    if (const auto date = LocalDate::fromString(key)) return OccurrenceStart::date(*date);
    // Rejects a time with a numeric offset, such as 2025-03-30T09:00:00+02:00, before it is
    // parsed.
    if (!key.endsWith(QLatin1Char('Z'))) return std::nullopt;
    const auto instant = ISO8601::parse(key, ISO8601::Fraction::forbidden);
    if (!instant) return std::nullopt;
    return OccurrenceStart::instant(*instant);
}

OccurrenceStart OccurrenceStart::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    if (json.isNull()) throw DecodingError::valueNotFound(codingPath, QStringLiteral("String"));
    if (!json.isString()) throw DecodingError::typeMismatch(codingPath, QStringLiteral("String"));
    const QString text = json.toString();
    const auto start = fromKey(text);
    if (!start) throw DecodingError::dataCorrupted(codingPath, QStringLiteral("Invalid occurrence start: ") + text);
    return *start;
}

std::strong_ordering OccurrenceStart::operator<=>(const OccurrenceStart& other) const {
    const auto* a = asDate();
    const auto* b = other.asDate();
    if (a && b) return *a <=> *b;
    if (a) return std::strong_ordering::less;
    if (b) return std::strong_ordering::greater;
    const double x = asInstant()->seconds;
    const double y = other.asInstant()->seconds;
    // Comparing doubles with <=> gives a partial ordering, which does not convert to the strong
    // one returned here, hence the two tests.
    if (x < y) return std::strong_ordering::less;
    if (y < x) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

size_t qHash(const OccurrenceStart& start, size_t seed) noexcept {
    // The leading 0 or 1 marks the kind, so a date and an instant feed different values into the
    // hash.
    if (const auto* date = start.asDate()) return qHashMulti(seed, 0, *date);
    return qHashMulti(seed, 1, start.asInstant()->seconds + 0.0);  // -0 hashes as 0
}

}  // namespace tavlin
