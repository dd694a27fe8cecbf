#pragma once

#include "app/time_texts.h"
#include "records/local_date.h"
#include "scheduling/rrule.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace tavlin {

// One short line describing a repeat rule, relative to the day its series starts on, in the language of the
// text context (its locale's language picks the string table, the locale formats dates, weekday names and
// lists, and the context's calendar gives the first weekday and the zone). The overloads without a context use
// the chosen application language and the system calendar. Nothing here fails: a rule no shape describes is
// summarised as a custom repeat with its end.
struct RepeatText {
    // The parts joined by ", ": the frequency phrase, then what the frequency needs (weekdays; the day of the
    // month, the last day or the monthly weekday; the day of the year), then the end phrase when there is one.
    static QString summary(const RRule& rule, const LocalDate& start, const TextContext& context);
    static QString summary(const RRule& rule, const LocalDate& start);

    // "Каждый день" for an interval of exactly 1, else the count form ("Каждые 2 дня") with the interval as is.
    static QString head(RRule::Frequency frequency, int64_t interval, const TextContext& context);
    static QString head(RRule::Frequency frequency, int64_t interval);
    // The count form's words before and after the number, for a phrase with the number given in a box between
    // them: "Каждую" and "неделю" at 1, "Каждые" and "недели" at 2, "Every" and "weeks" in English.
    static std::pair<QString, QString> headAround(RRule::Frequency frequency, int64_t interval,
                                                  const TextContext& context);

    // The abbreviated weekday names, in the order of the context calendar's week, as a narrow "and" list.
    static QString weekdayList(const std::set<Weekday>& weekdays, const TextContext& context);
    static QString weekdayList(const std::set<Weekday>& weekdays);

    // "Каждый 3-й вторник", "Каждую последнюю пятницу" for ordinals 1 to 4 and -1; "Свой повтор" otherwise.
    static QString ordinalWeekday(int64_t ordinal, Weekday weekday, const TextContext& context);
    static QString ordinalWeekday(int64_t ordinal, Weekday weekday);

    // "%n раз" with the count, "до …" with the until's day, or none for an endless rule.
    static std::optional<QString> endText(const RRule::End& end, const TextContext& context);
    static std::optional<QString> endText(const RRule::End& end);

    // "Свой повтор", followed by ", " and the end phrase when there is one.
    static QString custom(const RRule& rule, const TextContext& context);

    // The places of the week of a calendar: Gregorian numbering from its first weekday on.
    static int weekPlace(Weekday weekday, const Calendar& calendar);
};

}  // namespace tavlin
