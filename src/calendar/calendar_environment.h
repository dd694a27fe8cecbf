#pragma once

#include "records/calendar.h"
#include "records/instant.h"

#include <functional>

namespace tavlin {

// The person's current calendar (the system's zone and the locale's first weekday) and the current instant, as
// the calendar screen reads them: once per evaluation, never cached, so a change of zone shows at the next one.
// Tests pass a fixed calendar and clock.
struct CalendarEnvironment {
    std::function<Calendar()> calendar;
    std::function<Instant()> now;

    // The system's calendar and clock.
    static CalendarEnvironment system();
};

}  // namespace tavlin
