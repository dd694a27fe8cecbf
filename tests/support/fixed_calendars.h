#pragma once

#include <QString>

#include "records/calendar.h"

namespace tavlin::testsupport {

// Calendars for tests: fixed zones, never the machine's.
inline Calendar calendarIn(const char* zone, int firstWeekday = 1) {
    auto calendar = Calendar::named(QString::fromLatin1(zone), firstWeekday);
    if (!calendar) qFatal("unknown test zone %s", zone);
    return *calendar;
}
inline Calendar berlin() {
    return calendarIn("Europe/Berlin");
}
inline Calendar moscow() {
    return calendarIn("Europe/Moscow");
}

// The instant of a UTC wall time, for writing expectations.
inline Instant utcInstant(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, double s = 0) {
    return *Calendar::utc().instant(y, mo, d, h, mi, s);
}

}  // namespace tavlin::testsupport
