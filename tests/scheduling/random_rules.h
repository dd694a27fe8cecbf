/*
 * Draws a random recurrence rule field by field from the caller's generator, keeping to
 * combinations the stored form allows. Later fields depend on earlier ones, so the order of the
 * draws matters, and adding a draw changes the rules a given seed produces.
 */
#pragma once

#include <random>

#include "scheduling/rrule.h"

namespace tavlin::testsupport {

// A random rule inside the stored subset (every one parses back from its text).
template <class Random>
RRule randomRule(Random& random, bool withEnd = true) {
    // Both bounds are inclusive.
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    using F = RRule::Frequency;
    RRule rule;
    rule.frequency = static_cast<F>(pick(0, 3));
    // Mostly small steps, with one draw in four reaching up to 1000.
    rule.interval = pick(0, 3) == 0 ? pick(1, 1000) : pick(1, 4);
    rule.weekStart = static_cast<RRule::Weekday>(pick(1, 7));
    const bool ordinals = rule.frequency == F::monthly || rule.frequency == F::yearly;
    if (pick(0, 2) == 0) {
        for (int64_t i = pick(1, 3); i > 0; --i) rule.byMonth.push_back(pick(1, 12));
    }
    if (pick(0, 1)) {
        for (int64_t i = pick(1, 4); i > 0; --i) {
            RRule::WeekdayNum num{std::nullopt, static_cast<RRule::Weekday>(pick(1, 7))};
            // An ordinal such as -1SU needs a month to count within, so a yearly rule gets one
            // only if byMonth, filled above, is not empty.
            const bool ordinalAllowed = rule.frequency == F::monthly || !rule.byMonth.empty();
            if (ordinals && ordinalAllowed && pick(0, 1)) {
                int64_t n = pick(1, 5);
                num.ordinal = pick(0, 1) ? n : -n;
            }
            rule.byDay.push_back(num);
        }
    }
    // Weekly rules never receive month days; about a quarter of the values are negative and count
    // from the month's end.
    if (rule.frequency != F::weekly && pick(0, 2) == 0) {
        for (int64_t i = pick(1, 3); i > 0; --i) {
            int64_t n = pick(1, 31);
            rule.byMonthDay.push_back(pick(0, 3) == 0 ? -n : n);
        }
    }
    if (withEnd) {
        switch (pick(0, 3)) {
            case 0:
                break;
            case 1:
                rule.end = RRule::End::count(pick(0, 5) == 0 ? pick(1, 1'000'000'000) : pick(1, 60));
                break;
            case 2: {
                const int64_t year = pick(1900, 2200), month = pick(1, 12);
                // The day is drawn within the length of the chosen month, so the date always
                // exists.
                const LocalDate last{year, month, pick(1, LocalDate::daysIn(year, month))};
                rule.end = RRule::End::until(RRule::Until::date(last));
                break;
            }
            default:
                rule.end = RRule::End::until(RRule::Until::instant(
                    Instant::fromUnixSeconds(static_cast<double>(pick(-2'208'988'800LL, 7'258'118'399LL)))));
        }
    }
    return rule;
}

}  // namespace tavlin::testsupport
