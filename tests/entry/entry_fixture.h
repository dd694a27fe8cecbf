#pragma once

// The fixed "now" and calendar the capture tests read phrases against.
#include <QString>

#include "records/local_date.h"
#include "support/fixed_calendars.h"

namespace tavlin::testsupport {

inline QString u(const char* text) {
    return QString::fromUtf8(text);
}

inline const Calendar& cal() {
    static const Calendar calendar = moscow();
    return calendar;
}

// Wall time in Moscow.
inline Instant at(int64_t y, int64_t mo, int64_t d, int64_t h = 10, int64_t mi = 0) {
    return *cal().instant(y, mo, d, h, mi);
}

// Wednesday 2025-05-14, 10:00 in Moscow.
inline const Instant kNow = at(2025, 5, 14, 10, 0);
inline const LocalDate kToday{2025, 5, 14};

}  // namespace tavlin::testsupport
