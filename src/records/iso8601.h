#pragma once

#include <QString>
#include <QStringView>

#include <optional>

#include "records/instant.h"

namespace tavlin::ISO8601 {

// UTC text of an instant: 2025-01-31T08:05:09.250Z with milliseconds (the nearest one), or
// 2025-01-31T08:05:09Z without (the second the instant falls in). No value for an instant that
// is not finite or lies beyond the years 0000 to 9999.
std::optional<QString> format(Instant instant, bool withMilliseconds);

enum class Fraction {
    allowed,    // ".f" with 1 to 9 digits may stand before the Z (kept to the millisecond)
    forbidden,  // whole seconds only
};

// Reads exactly YYYY-MM-DDTHH:MM:SS[.fff]Z (UTC, letter Z, no other zone form).
std::optional<Instant> parse(QStringView text, Fraction fraction);
// The same for a text of Latin-1 characters (such as ASCII bytes).
std::optional<Instant> parse(QLatin1StringView text, Fraction fraction);

}  // namespace tavlin::ISO8601
