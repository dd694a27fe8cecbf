// Repeat phrases.
#include <algorithm>

#include "entry/phrase_scanner.h"

namespace tavlin::phrase {
namespace {

// An empty ordinal beside a weekday means that day in each week, so Monday and Friday repeat
// weekly, not as, say, the second Friday of something.
RRule weeklyOn(std::vector<Weekday> days) {
    std::vector<RRule::WeekdayNum> byDay;
    byDay.reserve(days.size());
    for (Weekday day : days) byDay.push_back({std::nullopt, day});
    return RRule(RRule::Frequency::weekly, 1, std::move(byDay), {}, {}, RRule::End::never(), Weekday::monday);
}

RRule monthlyOn(int day) {
    return RRule(RRule::Frequency::monthly, 1, {}, {day}, {}, RRule::End::never(), Weekday::monday);
}

// Turns the integer stored with a frequency word back into a rule frequency. The last return is
// reached just for an integer outside `FrequencyValue`.
RRule::Frequency frequencyOf(int value) {
    switch (static_cast<FrequencyValue>(value)) {
        case FrequencyValue::daily:
            return RRule::Frequency::daily;
        case FrequencyValue::weekly:
            return RRule::Frequency::weekly;
        case FrequencyValue::monthly:
            return RRule::Frequency::monthly;
        case FrequencyValue::yearly:
            return RRule::Frequency::yearly;
    }
    return RRule::Frequency::daily;
}

}  // namespace

const RRule& weekdaysRule() {
    static const RRule rule =
        weeklyOn({Weekday::monday, Weekday::tuesday, Weekday::wednesday, Weekday::thursday, Weekday::friday});
    return rule;
}

const RRule& weekendRule() {
    static const RRule rule = weeklyOn({Weekday::saturday, Weekday::sunday});
    return rule;
}

// Tries four phrase shapes from token i, leaves the rule in `rule_` and returns how many tokens
// the match takes. Every path without a match returns before `rule_` is assigned, so a failed try
// keeps the earlier rule.
std::optional<int> Scanner::matchRepeat(int i) {
    if (!has(i)) return std::nullopt;

    // A. «ежедневно», «monthly on the 5th».
    if (inList(i, WordList::FrequencyWords))
        return 1 + finishFrequency(frequencyOf(valueAt(i, WordList::FrequencyWords)), 1, i + 1);

    // B. «каждый день», «every 2 weeks», «каждую среду и пятницу», «каждое 5-е число».
    if (inList(i, WordList::EveryWords)) {
        // k points at the word naming what repeats. A number from 2 to 99 becomes the interval
        // just when a unit follows it; otherwise k stays on the number, which is then tried as a
        // day of the month.
        int interval = 1;
        int k = i + 1;
        if (is(i + 1, u"other")) {
            interval = 2;
            k = i + 2;
        } else if (const auto c = integer(wordAt(i + 1)); c && *c >= 2 && *c <= 99 && has(i + 2)) {
            for (WordList units :
                 {WordList::DayUnits, WordList::WeekUnits, WordList::MonthUnits, WordList::YearUnits}) {
                if (inList(i + 2, units)) {
                    interval = *c;
                    k = i + 2;
                    break;
                }
            }
        }
        if (!has(k)) return std::nullopt;
        const std::pair<WordList, RRule::Frequency> units[] = {
            {WordList::DayUnits, RRule::Frequency::daily},
            {WordList::WeekUnits, RRule::Frequency::weekly},
            {WordList::MonthUnits, RRule::Frequency::monthly},
            {WordList::YearUnits, RRule::Frequency::yearly},
        };
        // For "every 2 weeks" k is i + 2, so 3 tokens are taken plus whatever `finishFrequency`
        // reads after the unit.
        for (const auto& [list, frequency] : units)
            if (inList(k, list)) return k + 1 - i + finishFrequency(frequency, interval, k + 1);
        if (interval == 1) {
            if (const auto first =
                    weekdayIn(k, {WordList::RuWeekdays, WordList::EnWeekdays, WordList::EnWeekdaysShort})) {
                std::vector<Weekday> days{*first};
                // Short English names may open the list but not continue it: "every mon, tue"
                // takes 2 tokens and leaves "tue".
                const int more = moreWeekdays(k + 1, days, {WordList::RuWeekdays, WordList::EnWeekdays});
                rule_ = weeklyOn(std::move(days));
                return k + 1 - i + more;
            }
        }
        if (is(k, u"будний") && inList(k + 1, WordList::DayUnits)) {
            rule_ = weekdaysRule();
            return k + 2 - i;
        }
        if (is(k, u"weekday")) {
            rule_ = weekdaysRule();
            return k + 1 - i;
        }
        if (is(k, u"выходные") || is(k, u"weekend")) {
            rule_ = weekendRule();
            return k + 1 - i;
        }
        // In «каждое 5-е число» k is i + 1 and «число» adds one, giving 3 tokens.
        const auto d = dayOfMonth(wordAt(k), true);
        if (!d) return std::nullopt;
        rule_ = monthlyOn(*d);
        return k + 1 - i + ((is(k + 1, u"число") || is(k + 1, u"числа")) ? 1 : 0);
    }

    // C. «по понедельникам и средам», «по будням», «on wednesdays».
    if ((is(i, u"по") || is(i, u"on")) && has(i + 1)) {
        if (is(i + 1, u"будням")) {
            rule_ = weekdaysRule();
            return 2;
        }
        if (is(i + 1, u"выходным")) {
            rule_ = weekendRule();
            return 2;
        }
        // When no weekday follows, control drops to shape D, which looks at a leading "on" again.
        if (const auto first = weekdayIn(i + 1, {WordList::RuWeekdaysPlural, WordList::EnWeekdaysPlural})) {
            std::vector<Weekday> days{*first};
            const int more = moreWeekdays(i + 2, days, {WordList::RuWeekdaysPlural, WordList::EnWeekdaysPlural});
            rule_ = weeklyOn(std::move(days));
            return 2 + more;
        }
    }

    // D. «5-го числа каждого месяца», «on the 5th of every month».
    int k = is(i, u"on") ? i + 1 : i;
    if (is(k, u"the")) ++k;
    const auto d = dayOfMonth(wordAt(k), true);
    if (!d) return std::nullopt;
    // For "on the 5th of every month" k is i + 2, e goes from i + 3 over "of" to i + 4, and the
    // result is 6 tokens.
    int e = is(k + 1, u"числа") ? k + 2 : k + 1;
    if (is(e, u"of")) ++e;
    // Without "every month" behind it the day is no repeat, so a plain date is not swallowed here.
    if (!inList(e, WordList::EveryOfMonthWords) || !inList(e + 1, WordList::MonthUnits)) return std::nullopt;
    rule_ = monthlyOn(*d);
    return e + 2 - i;
}

// Sets `rule_` and returns how many tokens it used from `after`. Just a monthly rule reads on, for
// its day: "on the 5th" uses 3, and `matchRepeat` adds 1 for "monthly".
int Scanner::finishFrequency(RRule::Frequency frequency, int interval, int after) {
    std::vector<int64_t> byMonthDay;
    int taken = 0;
    if (frequency == RRule::Frequency::monthly) {
        int k = after;
        if (is(k, u"on") || is(k, u"в")) ++k;
        if (is(k, u"the")) ++k;
        auto d = dayOfMonth(wordAt(k), true);
        if (!d && is(k + 1, u"числа")) d = dayOfMonth(wordAt(k), false);
        // With no day found, taken stays 0, so a skipped "on" or «в» is not counted as part of the
        // repeat.
        if (d) {
            byMonthDay.push_back(*d);
            taken = k + 1 - after + (is(k + 1, u"числа") ? 1 : 0);
        }
    }
    rule_ = RRule(frequency, interval, {}, std::move(byMonthDay), {}, RRule::End::never(), Weekday::monday);
    return taken;
}

// Adds further weekdays to a list that already holds the first one, and returns the tokens used.
// `after` must be at least 1, because the gap before that token is inspected.
int Scanner::moreWeekdays(int after, std::vector<Weekday>& list, std::initializer_list<WordList> tables) const {
    int k = after;
    int taken = 0;
    while (has(k)) {
        const bool comma = QStringView(text_)
                               .mid(tokens_[k - 1].range.end, tokens_[k].range.start - tokens_[k - 1].range.end)
                               .contains(u',');
        if (inList(k, WordList::ListConjunctions)) {
            ++k;
        } else if (!comma) {
            break;
        }
        if (inList(k, WordList::ListPrepositions)) ++k;
        const auto weekday = weekdayIn(k, tables);
        if (!weekday) break;
        if (std::find(list.begin(), list.end(), *weekday) == list.end()) list.push_back(*weekday);
        ++k;
        // taken advances just after an accepted weekday, so in "monday and call" the "and" is not
        // consumed.
        taken = k - after;
    }
    std::sort(list.begin(), list.end());
    return taken;
}

}  // namespace tavlin::phrase
