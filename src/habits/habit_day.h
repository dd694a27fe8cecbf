#pragma once

#include "platform/clock.h"
#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"

namespace tavlin::HabitDay {

// The clock's instant.
inline Instant now(const Clock& clock) {
    return Instant::fromUnixSeconds(clock.now().toMSecsSinceEpoch() / 1000.0);
}
// The person's calendar as the clock tells its zone.
inline Calendar calendar(const Clock& clock) {
    return Calendar(clock.timeZone());
}
// Today in that calendar.
inline LocalDate today(const Clock& clock) {
    return LocalDate::fromInstant(now(clock), calendar(clock));
}

}  // namespace tavlin::HabitDay
