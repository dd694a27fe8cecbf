#pragma once

#include "records/calendar.h"
#include "records/instant.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tavlin {

// What a time text is written with: an ICU locale name (the chosen language with the system's region, such as
// "ru_US") and the calendar whose zone the times are shown in.
struct TextContext {
    QString locale;
    Calendar calendar;

    // The chosen language (LanguageState) with the system's region, and the system's calendar and zone.
    static TextContext current();
};

// A duration in hours and minutes with short unit names, units of value zero left out ("1 ч 1 мин").
QString durationText(std::int64_t minutes);
QString durationText(std::int64_t minutes, const TextContext& context);

// A time, or a time range when `minutes` is at least 1; preceded by the day text and ", " unless `sameDayAs`
// lies on the same day as `start`.
QString slotDescription(Instant start, std::optional<std::int64_t> minutes, std::optional<Instant> sameDayAs);
QString slotDescription(Instant start, std::optional<std::int64_t> minutes, std::optional<Instant> sameDayAs,
                        const TextContext& context);

// The day text: abbreviated weekday, day of month and abbreviated month in the locale's order ("пт, 6 мар.").
QString dayText(Instant instant, const TextContext& context);

}  // namespace tavlin
