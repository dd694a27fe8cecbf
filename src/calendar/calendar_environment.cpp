/*
 * Supplies the real calendar and clock as callbacks, so that each call reads the current values
 * afresh.
 */
#include "calendar/calendar_environment.h"

#include "app/time_texts.h"

#include <QDateTime>

namespace tavlin {

CalendarEnvironment CalendarEnvironment::system() {
    return {[] { return TextContext::current().calendar; },
            [] { return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0); }};
}

}  // namespace tavlin
