#pragma once

#include "records/calendar.h"
#include "records/instant.h"
#include "records/item.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tavlin {

// What a time text is written with: an ICU locale name (the chosen language with the system's region, such as
// "ru_US") and the calendar whose zone the times are shown in.
struct TextContext {
    QString locale;
    Calendar calendar;

    // The chosen language (LanguageState) with the system's region, and the system's calendar, zone and first
    // weekday.
    static TextContext current();
};

// A duration in hours and minutes with short unit names, units of value zero left out ("1 ч 1 мин").
// The locale whose forms a text takes: the language with the region where that region is one of the language's own
// ("en_GB"), else the language alone ("ru_US" writes as "ru"). Every text and every date or time field follows it.
QString ownForms(const QString& locale);

QString durationText(std::int64_t minutes);
QString durationText(std::int64_t minutes, const TextContext& context);

// A time, or a time range when `minutes` is at least 1; preceded by the day text and ", " unless `sameDayAs`
// lies on the same day as `start`.
QString slotDescription(Instant start, std::optional<std::int64_t> minutes, std::optional<Instant> sameDayAs);
QString slotDescription(Instant start, std::optional<std::int64_t> minutes, std::optional<Instant> sameDayAs,
                        const TextContext& context);

// The text of an item's timing: empty without one, the day text for a whole day (the duration unused), and
// the slot with its day text for an instant, shown in the context's zone whatever zone the item stores.
QString timingDescription(const ItemTiming& timing, std::optional<std::int64_t> durationMin);
QString timingDescription(const ItemTiming& timing, std::optional<std::int64_t> durationMin,
                          const TextContext& context);

// The instant an item is scheduled for: the first instant of its day, or its instant; none without timing.
std::optional<Instant> scheduledDate(const Item& item, const Calendar& calendar);

// The day text: abbreviated weekday, day of month and abbreviated month in the locale's order ("пт, 6 мар.").
QString dayText(Instant instant, const TextContext& context);

// An instant written with the locale's own pattern for an ICU date skeleton ("EEEEdMMMM": wide weekday, day
// and wide month). Formatters are made once per thread, locale, pattern and zone.
QString skeletonText(const char* skeleton, Instant instant, const TextContext& context);

// How a list is joined: in full ("A, B и C"), or the locale's narrow form ("A, B, C" where it has one).
enum class ListWidth { standard, narrow };
// The pieces joined as a conjunction list in the context's locale; ", " between them where ICU has no list format.
QString andList(const QStringList& pieces, ListWidth width, const TextContext& context);

// An instant in the locale's long date style and short time style ("15 декабря 2026 г. в 15:30").
QString longDateShortTimeText(Instant instant, const TextContext& context);

// How many date formatters this thread has made (for the benchmarks and the tests of the cache).
int cachedDateFormats();

}  // namespace tavlin
