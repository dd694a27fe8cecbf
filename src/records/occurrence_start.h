#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <compare>
#include <cstddef>
#include <optional>
#include <variant>

#include "records/instant.h"
#include "records/local_date.h"

namespace tavlin {

// The original start of one occurrence of a repeating item: its date for a whole-day series, its
// start instant (floored to the whole second) for a timed one. Its text key names the occurrence
// in occurrence identifiers, acknowledgements, alert statuses, signal names and columns.
class OccurrenceStart {
public:
    using Value = std::variant<LocalDate, Instant>;

    static OccurrenceStart date(const LocalDate& date) { return OccurrenceStart(date); }
    // Floors to the largest whole second since 1970 not later than `instant`.
    static OccurrenceStart instant(Instant instant);

    const Value& value() const { return value_; }
    const LocalDate* asDate() const { return std::get_if<LocalDate>(&value_); }
    const Instant* asInstant() const { return std::get_if<Instant>(&value_); }

    // 2025-03-14 for a date, 2025-03-30T07:00:00Z for an instant.
    QString key() const;
    QString toString() const { return key(); }
    QString description() const { return key(); }
    // A date text, or a whole-second UTC instant ending in Z; no value otherwise.
    static std::optional<OccurrenceStart> fromKey(QStringView key);

    // JSON form: the key as a string; a bad key fails with "Invalid occurrence start: <text>".
    QJsonValue toJSON() const { return key(); }
    static OccurrenceStart fromJSON(const QJsonValue& json, const QStringList& codingPath = {});

    bool operator==(const OccurrenceStart& other) const { return value_ == other.value_; }
    // Every date start comes before every instant start.
    std::strong_ordering operator<=>(const OccurrenceStart& other) const;

private:
    explicit OccurrenceStart(Value value) : value_(value) {}
    Value value_;
};

size_t qHash(const OccurrenceStart& start, size_t seed = 0) noexcept;

}  // namespace tavlin

template <>
struct std::hash<tavlin::OccurrenceStart> {
    size_t operator()(const tavlin::OccurrenceStart& start) const noexcept { return tavlin::qHash(start); }
};
