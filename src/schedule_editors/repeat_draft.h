#pragma once

#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "scheduling/rrule.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The editable form of a repeat rule: a few common shapes (every N days; every N weeks on chosen weekdays; every
// N months on a day or a weekday of the month; every N years) with an end after a count or on a day. Any other
// rule is kept unchanged as a custom rule. A draft is read and written against a start day (the day of the
// entry's date as edited), which supplies what the shapes leave implicit. Field changes never touch other
// fields, so a shape chosen and abandoned keeps its values; only the conversion decides which fields count.
// A plain value; the calendar (the device's) and the current instant are always passed in.
struct RepeatDraft {
    enum class Kind { never, daily, weekly, monthly, yearly, custom };
    enum class MonthlyMode { dayOfMonth, lastDay, nthWeekday, lastWeekday };
    enum class EndMode { never, count, until };

    Kind kind = Kind::never;
    int64_t interval = 1;
    std::set<Weekday> weekdays;  // empty stands for the start day's weekday
    MonthlyMode monthlyMode = MonthlyMode::dayOfMonth;
    EndMode endMode = EndMode::never;
    int64_t count = 10;
    Instant until;                    // only its day in the device's calendar counts
    std::optional<RRule> customRule;  // set only by reading a rule no shape can show

    // The default draft: never, interval 1, count 10, `until` three calendar months after `now` in `calendar`
    // (the day clamped to the shorter month's end; `now` itself when the calendar cannot make the date).
    RepeatDraft(Instant now, const Calendar& calendar);

    // Reads a stored rule text against the start day; never fails. No text: the default draft. A text that does
    // not parse: custom without a rule (converting that gives none, so a caller that converts only changed drafts
    // leaves such a text alone). A parsed rule copies its interval and end, and becomes a shape when one shows it
    // exactly, else stays custom with the rule kept. An end given as an instant is read as its day in
    // `seriesZone` (the zone `rule` will be given; the device's calendar without one), so that converting an
    // unchanged draft writes the same end back.
    static RepeatDraft read(const std::optional<QString>& text, const LocalDate& start,
                            const std::optional<QTimeZone>& seriesZone, Instant now, const Calendar& calendar);

    // The rule the draft stands for, or none for no repeat (kind never, or custom without a rule). Interval and
    // count below 1 become 1; week start Monday; an until end is the last second of the day of `until` (read in
    // `calendar`) in `timeZone`, or that day as a date without a zone, never before the start day; a weekly draft
    // without weekdays repeats on the start weekday; a monthly mode the start day does not offer writes the day of
    // the month.
    std::optional<RRule> rule(const LocalDate& start, const std::optional<QTimeZone>& timeZone,
                              const Calendar& calendar) const;

    // The monthly modes offered for a start day, in order: day of the month and last day always; the n-th weekday
    // only up to the 28th; the last weekday only in the month's last seven days.
    static std::vector<MonthlyMode> monthlyOptions(const LocalDate& start);
    // The week of the month a day falls in: 1 for days 1 to 7, ..., 5 for 29 to 31.
    static int64_t startOrdinal(const LocalDate& start) { return (start.day - 1) / 7 + 1; }

    // All eight fields; `until` compares exact instants.
    bool operator==(const RepeatDraft&) const = default;
};

}  // namespace tavlin
