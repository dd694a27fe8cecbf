/*
 * Converts between stored repeat rules and the draft that the editor rows change. Reading starts
 * from a custom draft and turns it into a simple shape only when writing that shape would keep the
 * rule's meaning for the given start day. Writing goes the other way and looks only at the fields
 * that the chosen kind uses. The two directions must stay in step: a shape accepted by read has to
 * be one that rule can express.
 */
#include "schedule_editors/repeat_draft.h"

#include <algorithm>

namespace tavlin {

namespace {

Instant threeMonthsLater(Instant now, const Calendar& calendar) {
    const DateComponents c = calendar.components(now);
    int64_t month = c.month + 3;
    // Shifting the month by one before dividing keeps December in its own year. From 30 November
    // 2025 the month is 14, which gives year 2026 and month 2, and the day is clamped to 28.
    int64_t year = c.year + (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    const int64_t day = std::min(c.day, LocalDate::daysIn(year, month));
    const auto later = calendar.instant(year, month, day, c.hour, c.minute, static_cast<double>(c.second) + c.fraction);
    return later.value_or(now);
}

bool contains(const std::vector<RepeatDraft::MonthlyMode>& modes, RepeatDraft::MonthlyMode mode) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

}  // namespace

RepeatDraft::RepeatDraft(Instant now, const Calendar& calendar) : until(threeMonthsLater(now, calendar)) {}

std::vector<RepeatDraft::MonthlyMode> RepeatDraft::monthlyOptions(const LocalDate& start) {
    std::vector<MonthlyMode> modes{MonthlyMode::dayOfMonth, MonthlyMode::lastDay};
    // After the 28th the weekday would be the fifth of its month, which many months do not have.
    if (start.day <= 28) modes.push_back(MonthlyMode::nthWeekday);
    // True when the same weekday does not come again in the month. In a 30-day month that starts
    // at day 24, since 24 + 7 is 31. Days 24 to 28 there get both weekday modes.
    if (LocalDate::daysIn(start.year, start.month) < start.day + 7) modes.push_back(MonthlyMode::lastWeekday);
    return modes;
}

RepeatDraft RepeatDraft::read(const std::optional<QString>& text, const LocalDate& start,
                              const std::optional<QTimeZone>& seriesZone, Instant now, const Calendar& calendar) {
    RepeatDraft draft(now, calendar);
    if (!text) return draft;
    const auto parsed = RRule::fromString(*text);
    // Custom is the default from here on; the cases below replace it only when a shape fits.
    draft.kind = Kind::custom;
    if (!parsed) return draft;
    const RRule& rule = *parsed;
    draft.customRule = rule;
    // Interval and end are copied for custom rules as well, so they are there if the user then
    // picks a shape.
    draft.interval = rule.interval;

    switch (rule.end.kind) {
        case RRule::End::Kind::count:
            draft.endMode = EndMode::count;
            draft.count = rule.end.n;
            break;
        // An instant needs the series zone to find its day. An end at 23:59:59 on 5 May in Berlin
        // is already 6 May in Tokyo; reading it in Berlin gives 5 May, and a Tokyo device then
        // stores the start of its own 5 May. Writing takes that day and ends it in Berlin again.
        case RRule::End::Kind::until: {
            draft.endMode = EndMode::until;
            const RRule::Until& last = rule.end.last;
            if (last.isDate()) {
                draft.until = last.day.startOfDay(calendar);
            } else if (seriesZone) {
                // The day the series ends on in its own zone, shown as that day on the device.
                draft.until = LocalDate::fromInstant(last.moment, Calendar(*seriesZone)).startOfDay(calendar);
            } else {
                draft.until = last.moment;
            }
            break;
        }
        case RRule::End::Kind::never:
            draft.endMode = EndMode::never;
            break;
    }

    // Written shapes carry no months and a Monday week start, so a rule with anything else there
    // would lose it.
    const bool plain = rule.byMonth.empty() && rule.weekStart == Weekday::monday;
    const Weekday startWeekday = start.weekday();
    switch (rule.frequency) {
        case RRule::Frequency::daily:
            if (plain && rule.byDay.empty() && rule.byMonthDay.empty()) draft.kind = Kind::daily;
            break;
        case RRule::Frequency::weekly: {
            const bool ordinals = std::any_of(rule.byDay.begin(), rule.byDay.end(),
                                              [](const RRule::WeekdayNum& entry) { return entry.ordinal.has_value(); });
            // Days of the month would be lost by the weekday shape: such a rule stays custom.
            if (plain && !ordinals && rule.byMonthDay.empty()) {
                draft.kind = Kind::weekly;
                draft.weekdays.clear();
                for (const auto& entry : rule.byDay) draft.weekdays.insert(entry.weekday);
                // Without listed days the rule repeats on the start's weekday; listing it makes
                // the choice visible in the rows.
                if (draft.weekdays.empty()) draft.weekdays.insert(startWeekday);
            }
            break;
        }
        case RRule::Frequency::monthly: {
            if (!plain) break;
            const auto options = monthlyOptions(start);
            if (rule.byDay.empty()) {
                // A listed day equal to the start day says the same as no list. With a start on
                // the 10th, a rule for day 15 stays custom.
                if (rule.byMonthDay.empty() || rule.byMonthDay == std::vector<int64_t>{start.day}) {
                    draft.kind = Kind::monthly;
                    draft.monthlyMode = MonthlyMode::dayOfMonth;
                } else if (rule.byMonthDay == std::vector<int64_t>{-1}) {
                    draft.kind = Kind::monthly;
                    draft.monthlyMode = MonthlyMode::lastDay;
                }
            } else if (rule.byMonthDay.empty() && rule.byDay.size() == 1 && rule.byDay[0].weekday == startWeekday &&
                       rule.byDay[0].ordinal) {
                const int64_t ordinal = *rule.byDay[0].ordinal;
                // The ordinal decides between the two modes where both are offered: for the 26th
                // of a 30-day month, -1 reads as the last weekday and 4 as the fourth.
                if (ordinal == -1 && contains(options, MonthlyMode::lastWeekday)) {
                    draft.kind = Kind::monthly;
                    draft.monthlyMode = MonthlyMode::lastWeekday;
                } else if (ordinal == startOrdinal(start) && contains(options, MonthlyMode::nthWeekday)) {
                    draft.kind = Kind::monthly;
                    draft.monthlyMode = MonthlyMode::nthWeekday;
                }
            }
            break;
        }
        case RRule::Frequency::yearly:
            // The shared plain test does not fit here, because a month equal to the start's month
            // adds nothing and may be dropped.
            if (rule.byDay.empty() && rule.weekStart == Weekday::monday &&
                (rule.byMonth.empty() || rule.byMonth == std::vector<int64_t>{start.month}) &&
                (rule.byMonthDay.empty() || rule.byMonthDay == std::vector<int64_t>{start.day})) {
                draft.kind = Kind::yearly;
            }
            break;
    }
    if (draft.kind != Kind::custom) draft.customRule.reset();
    return draft;
}

std::optional<RRule> RepeatDraft::rule(const LocalDate& start, const std::optional<QTimeZone>& timeZone,
                                       const Calendar& calendar) const {
    RRule::End end = RRule::End::never();
    if (endMode == EndMode::count) {
        // An end after zero or fewer occurrences is raised to one.
        end = RRule::End::count(std::max<int64_t>(count, 1));
    } else if (endMode == EndMode::until) {
        // An end before the start would leave a series without occurrences.
        const LocalDate last = std::max(LocalDate::fromInstant(until, calendar), start);
        end = RRule::End::until(RRule::Until::endOfDay(last, timeZone));
    }
    // Only the written mode falls back; the field keeps its value. A draft on the n-th weekday
    // writes the day of the month while the start is the 30th, and the n-th weekday again once the
    // start is back at the 12th.
    const MonthlyMode mode = contains(monthlyOptions(start), monthlyMode) ? monthlyMode : MonthlyMode::dayOfMonth;
    const int64_t every = std::max<int64_t>(interval, 1);
    const Weekday startWeekday = start.weekday();

    std::vector<RRule::WeekdayNum> byDay;
    std::vector<int64_t> byMonthDay;
    RRule::Frequency frequency = RRule::Frequency::daily;
    switch (kind) {
        case Kind::never:
            return std::nullopt;
        case Kind::custom:
            // The kept rule goes out as it was read; the draft's interval and end are not applied
            // to it.
            return customRule;
        case Kind::daily:
            frequency = RRule::Frequency::daily;
            break;
        case Kind::weekly:
            frequency = RRule::Frequency::weekly;
            for (const Weekday day : weekdays) byDay.push_back({std::nullopt, day});  // a set: Monday to Sunday
            if (byDay.empty()) byDay.push_back({std::nullopt, startWeekday});
            break;
        case Kind::monthly:
            frequency = RRule::Frequency::monthly;
            if (mode == MonthlyMode::lastDay) byMonthDay.push_back(-1);
            // For a start on Tuesday the 14th, (14 - 1) / 7 + 1 is 2: the second Tuesday.
            if (mode == MonthlyMode::nthWeekday) byDay.push_back({startOrdinal(start), startWeekday});
            if (mode == MonthlyMode::lastWeekday) byDay.push_back({-1, startWeekday});
            break;
        // No month or day is written; both follow from the start day, as with the day-of-month
        // mode above.
        case Kind::yearly:
            frequency = RRule::Frequency::yearly;
            break;
    }
    return RRule(frequency, every, std::move(byDay), std::move(byMonthDay), {}, end, Weekday::monday);
}

}  // namespace tavlin
