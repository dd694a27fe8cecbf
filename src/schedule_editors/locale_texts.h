#pragma once

#include "app/time_texts.h"
#include "records/instant.h"
#include "records/local_date.h"

#include <QString>
#include <QStringList>

namespace tavlin {

// Calendar texts of a locale that the schedule editors show, from ICU formatters built once per locale (and
// skeleton and zone) and kept for the run. Safe to call from any thread.
struct LocaleTexts {
    enum class WeekdayStyle { abbreviated, veryShortStandalone, fullStandalone };

    // The weekday's name in the context's locale ("пн", "Mon"; "П"; "понедельник").
    static QString weekdayName(Weekday weekday, WeekdayStyle style, const TextContext& context);
    // The instant written with the locale's best pattern for an ICU date skeleton ("dMMMy", "dMMMM", "EEEEdMMMM"),
    // in the context calendar's zone.
    static QString date(const char* skeleton, Instant instant, const TextContext& context);
    // The first instant of the day in the context's calendar, written as `date` does.
    static QString day(const char* skeleton, const LocalDate& day, const TextContext& context);
};

}  // namespace tavlin
