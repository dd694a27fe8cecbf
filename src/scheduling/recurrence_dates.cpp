/*
 * Turns a recurrence rule and a start date into the ascending list of dates it falls on inside a
 * window. Recurrence::dates picks a first period, then steps by the interval through days, weeks,
 * months or years and offers each candidate day to one Walk, which applies the start, the count,
 * the window and the limit. Months and years get their candidates from monthDays as a bit mask.
 * Candidates have to be offered in ascending order, because the first one past the window ends the
 * walk. Of the rule's possible ends, only a count is applied here.
 */
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "scheduling/recurrence.h"

namespace tavlin {
namespace {

using Weekday = RRule::Weekday;
using Mask = uint64_t;  // bit d set: day d of a month (1 to 31)

// One call examines at most this many periods.
constexpr int64_t kMaxPeriods = 100000;
// Dates further from 1970 than this are outside the domain of day arithmetic here.
constexpr int64_t kMaxYear = 1'000'000;

// The remainder of a negative number runs from -6 to 0 in C++, so 10 is added before the second
// remainder to keep the result in 1 to 7. Day 0 gives 4, and day -1 gives (-1 + 10) % 7 + 1 = 3.
int weekdayOfDayNumber(int64_t z) {
    const int64_t r = z % 7;
    return static_cast<int>((r + 10) % 7) + 1;
}

bool contains(const std::vector<int64_t>& values, int64_t v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The days of one month that the rule's month-day and weekday filters pick.
Mask monthDays(const RRule& rule, int64_t year, int64_t month, int64_t startDay) {
    const int64_t len = LocalDate::daysIn(year, month);
    const Mask all = ((Mask{1} << (len + 1)) - 1) & ~Mask{1};
    Mask byMonthDay = 0, byWeekday = 0;
    if (!rule.byMonthDay.empty()) {
        for (int64_t n : rule.byMonthDay) {
            // Negative numbers count from the month's end: in a 30-day month -1 is 30 and -30 is
            // 1. Zero becomes len + 1, which the range check drops, just as it drops 31 there.
            const int64_t day = n <= 0 ? len + n + 1 : n;
            if (day >= 1 && day <= len) byMonthDay |= Mask{1} << day;
        }
    }
    if (!rule.byDay.empty()) {
        const int firstWeekday = weekdayOfDayNumber(LocalDate{year, month, 1}.dayNumber());
        for (const auto& entry : rule.byDay) {
            // In a 30-day month that starts on weekday 3, weekday 1 first falls on (1 - 3 + 7) % 7
            // + 1 = 6 and occurs (30 - 6) / 7 + 1 = 4 times, on 6, 13, 20 and 27. Ordinal -1 then
            // picks 6 + (4 - 1) * 7 = 27, and ordinal 5 picks nothing.
            const int64_t first = (static_cast<int>(entry.weekday) - firstWeekday + 7) % 7 + 1;
            const int64_t howMany = (len - first) / 7 + 1;
            if (!entry.ordinal) {
                for (int64_t d = first; d <= len; d += 7) byWeekday |= Mask{1} << d;
            } else if (*entry.ordinal >= 1) {
                if (*entry.ordinal <= howMany) byWeekday |= Mask{1} << (first + (*entry.ordinal - 1) * 7);
            } else if (*entry.ordinal <= -1 && -*entry.ordinal <= howMany) {
                byWeekday |= Mask{1} << (first + (howMany + *entry.ordinal) * 7);
            }
        }
    }
    if (!rule.byMonthDay.empty() && !rule.byDay.empty()) return byMonthDay & byWeekday;
    if (!rule.byMonthDay.empty()) return byMonthDay;
    if (!rule.byDay.empty()) return byWeekday;
    // With no day filter the start's own day is used. A month too short for it gives an empty
    // mask, so it is skipped and uses up none of the count.
    return startDay >= 1 && startDay <= len ? (Mask{1} << startDay) & all : 0;
}

bool matchesFilters(const LocalDate& date, int weekday, const RRule& rule) {
    if (!rule.byMonth.empty() && !contains(rule.byMonth, date.month)) return false;
    if (!rule.byMonthDay.empty()) {
        const int64_t len = LocalDate::daysIn(date.year, date.month);
        bool any = false;
        for (int64_t n : rule.byMonthDay)
            if ((n <= 0 ? len + n + 1 : n) == date.day) any = true;
        if (!any) return false;
    }
    if (rule.byDay.empty()) return true;
    return std::any_of(rule.byDay.begin(), rule.byDay.end(),
                       [&](const RRule::WeekdayNum& d) { return static_cast<int>(d.weekday) == weekday; });
}

bool inDateDomain(const LocalDate& d) {
    return d.year > -kMaxYear && d.year < kMaxYear;
}

// The walk over candidate days shared by every frequency.
class Walk {
public:
    Walk(const RRule& rule, int64_t start, int64_t begin, int64_t through, int64_t limit)
        : start_(start), begin_(begin), through_(through), limit_(limit) {
        counted_ = rule.end.kind == RRule::End::Kind::count;
        n_ = rule.end.n;
    }
    bool counted() const { return counted_; }
    // Offers one candidate; true when the walk must stop.
    bool offer(int64_t day) {
        if (day < start_) return false;
        if (counted_ && emitted_ >= n_) return true;
        // Dates between the start and the window are counted although they are not put out: with a
        // count of 5 and three dates before the window, at most two come out.
        ++emitted_;
        if (day > through_) return true;
        if (day >= begin_) {
            out.push_back(LocalDate::fromDayNumber(day));
            if (static_cast<int64_t>(out.size()) >= limit_) return true;
        }
        return false;
    }
    // Ends a loop with the period that used up the count. Without it the loop would search on for
    // one more candidate, only for offer to refuse it.
    bool periodDone() const { return counted_ && emitted_ >= n_; }
    std::vector<LocalDate> out;

private:
    int64_t start_, begin_, through_, limit_;
    bool counted_ = false;
    int64_t n_ = 0;
    int64_t emitted_ = 0;
};

}  // namespace

std::vector<LocalDate> Recurrence::dates(const RRule& rule, LocalDate start, LocalDate from, LocalDate through,
                                         int64_t limit) {
    // Walk::offer checks the limit only after storing a date, so a limit below 1 has to be turned
    // away here.
    if (through < from || through < start || limit < 1) return {};
    if (!inDateDomain(start) || !inDateDomain(from) || !inDateDomain(through)) return {};
    const int64_t interval = std::clamp<int64_t>(rule.interval, 1, 1000);
    const int64_t startN = start.dayNumber(), fromN = from.dayNumber(), throughN = through.dayNumber();
    Walk walk(rule, startN, std::max(startN, fromN), throughN, limit);
    const bool counted = walk.counted();

    switch (rule.frequency) {
        case RRule::Frequency::daily: {
            const bool unfiltered = rule.byMonth.empty() && rule.byMonthDay.empty() && rule.byDay.empty();
            // A counted rule must begin at period 0, since its early dates use up the count.
            // Others jump close to the window: start 100, from 110 and interval 3 give p0 = 3, so
            // day 109 is offered but not put out, and 112 follows.
            const int64_t p0 = counted ? 0 : std::max<int64_t>(0, (fromN - startN) / interval);
            for (int64_t p = p0; p < p0 + kMaxPeriods; ++p) {
                const int64_t day = startN + p * interval;
                if (day > throughN) break;
                const bool matches =
                    unfiltered || matchesFilters(LocalDate::fromDayNumber(day), weekdayOfDayNumber(day), rule);
                if (matches && walk.offer(day)) break;
                if (walk.periodDone()) break;
            }
            break;
        }
        case RRule::Frequency::weekly: {
            const int wkst = static_cast<int>(rule.weekStart);
            const int startWeekday = weekdayOfDayNumber(startN);
            // The first day of the start's week, so that intervals count whole weeks. A start on
            // weekday 3 with weeks beginning on 7 goes back (3 - 7 + 7) % 7 = 3 days. Days of that
            // week before the start are dropped by offer.
            const int64_t anchor = startN - (startWeekday - wkst + 7) % 7;
            // Indexed by the offset from the week's first day, so weekdays come out in date order,
            // and once each, however the rule lists them.
            bool present[7] = {};
            if (rule.byDay.empty()) present[(startWeekday - wkst + 7) % 7] = true;
            for (const auto& d : rule.byDay) present[(static_cast<int>(d.weekday) - wkst + 7 + 7) % 7] = true;
            const int64_t step = 7 * interval;
            const int64_t p0 = counted ? 0 : std::max<int64_t>(0, (fromN - anchor) / step);
            bool stop = false;
            for (int64_t p = p0; p < p0 + kMaxPeriods && !stop; ++p) {
                const int64_t periodStart = anchor + p * step;
                if (periodStart > throughN) break;
                for (int offset = 0; offset < 7 && !stop; ++offset) {
                    if (!present[offset]) continue;
                    const int64_t day = periodStart + offset;
                    if (!rule.byMonth.empty() && !contains(rule.byMonth, LocalDate::fromDayNumber(day).month)) continue;
                    stop = walk.offer(day);
                }
                if (walk.periodDone()) break;
            }
            break;
        }
        case RRule::Frequency::monthly: {
            const int64_t s = start.year * 12 + (start.month - 1);
            const int64_t f = from.year * 12 + (from.month - 1);
            const int64_t p0 = counted ? 0 : std::max<int64_t>(0, (f - s) / interval);
            bool stop = false;
            for (int64_t p = p0; p < p0 + kMaxPeriods && !stop; ++p) {
                const int64_t m = s + p * interval;
                // The division has to round down for months before year 0: m = -1 must give year
                // -1 and month 12.
                const int64_t year = floorDiv(m, 12);
                const int64_t month = m - 12 * year + 1;
                const int64_t first = LocalDate{year, month, 1}.dayNumber();
                if (first > throughN) break;
                if (!rule.byMonth.empty() && !contains(rule.byMonth, month)) continue;
                Mask days = monthDays(rule, year, month, start.day);
                while (days && !stop) {
                    // The lowest set bit is the earliest day left, which keeps the offers
                    // ascending. The loop condition keeps zero away from __builtin_ctzll, whose
                    // result is undefined for it.
                    const int d = __builtin_ctzll(days);
                    days &= days - 1;
                    stop = walk.offer(first + d - 1);
                }
                if (walk.periodDone()) break;
            }
            break;
        }
        case RRule::Frequency::yearly: {
            std::vector<int64_t> months;
            if (!rule.byMonth.empty()) {
                // Going through 1 to 12 instead of the rule's own list sorts the months and drops
                // duplicates and values out of range.
                for (int64_t m = 1; m <= 12; ++m)
                    if (contains(rule.byMonth, m)) months.push_back(m);
            } else if (!rule.byDay.empty() || !rule.byMonthDay.empty()) {
                for (int64_t m = 1; m <= 12; ++m) months.push_back(m);
            } else {
                months.push_back(start.month);
            }
            const int64_t p0 = counted ? 0 : std::max<int64_t>(0, (from.year - start.year) / interval);
            bool stop = false;
            for (int64_t p = p0; p < p0 + kMaxPeriods && !stop; ++p) {
                const int64_t year = start.year + p * interval;
                if (LocalDate{year, 1, 1}.dayNumber() > throughN) break;
                for (size_t i = 0; i < months.size() && !stop; ++i) {
                    const int64_t first = LocalDate{year, months[i], 1}.dayNumber();
                    // A yearly rule that starts on 29 February and has no filters gets an empty
                    // mask in common years, so only leap years yield a date.
                    Mask days = monthDays(rule, year, months[i], start.day);
                    while (days && !stop) {
                        const int d = __builtin_ctzll(days);
                        days &= days - 1;
                        stop = walk.offer(first + d - 1);
                    }
                }
                if (walk.periodDone()) break;
            }
            break;
        }
    }
    return std::move(walk.out);
}

}  // namespace tavlin
