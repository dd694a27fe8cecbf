// Dates in a phrase.
#include <cmath>

#include "entry/phrase_scanner.h"

namespace tavlin::phrase {
namespace {

// Relative amounts above this many units are refused before any arithmetic; what remains is
// checked against what the calendar can hold.
constexpr double kMaxRelativeAmount = 1e9;

// Position Monday 0 to Sunday 6 of a day number (1970-01-01, day 0, is a Thursday).
int position(int64_t dayNumber) {
    // The remainder keeps the sign of dayNumber, so r runs from -6 to 6 and adding 10 keeps the
    // sum positive for days before 1970. Day 0 gives 10 % 7 = 3, a Thursday; day -1 gives 9 % 7 =
    // 2, a Wednesday.
    const int64_t r = dayNumber % 7;
    return static_cast<int>((r + 10) % 7);
}

// Puts a Weekday on the same Monday 0 scale so that the two positions can be subtracted; this
// relies on Monday being numbered 1.
int position(Weekday weekday) {
    return static_cast<int>(weekday) - 1;
}

}  // namespace

// The rules run in order and the first that fits wins, so a day with its month is tried before a
// bare ordinal day. With a leading preposition p is 1 and j is the token after it; the count
// returned includes that preposition.
std::optional<int> Scanner::matchDate(int i) {
    if (!has(i)) return std::nullopt;
    const int p = inList(i, WordList::DatePrepositions) ? 1 : 0;
    const int j = i + p;
    if (!has(j)) return std::nullopt;
    const bool untilWord = is(i, u"до");

    const auto found = [&](LocalDate date, int taken) -> std::optional<int> {
        date_ = date;
        return taken;
    };

    // 2. A relative amount («через 3 дня»), all or nothing.
    if (p == 0 && (is(j, u"через") || is(j, u"in"))) return matchRelative(j);

    // 3. Today, tomorrow, the day after.
    if (inList(j, WordList::RelativeDays) && !untilWord)
        return found(today_.plus(valueAt(j, WordList::RelativeDays)), 1 + p);

    // 4. «the day after tomorrow».
    {
        const int k = is(j, u"the") ? j + 1 : j;
        if (is(k, u"day") && is(k + 1, u"after") && is(k + 2, u"tomorrow")) return found(today_.plus(2), k + 3 - i);
    }

    // 5, 6. Next or this weekday.
    if (inList(j, WordList::NextWords)) {
        // "Next" lands in the following Monday-to-Sunday week, "this" on the nearest such day: on
        // a Wednesday, next Friday is 9 days ahead and this Friday 2. If no weekday follows, the
        // later rules still get their turn.
        if (const auto wd = weekdayIn(j + 1, {WordList::RuWeekdays, WordList::EnWeekdays, WordList::EnWeekdaysShort}))
            return found(nextWeek(*wd), 2 + p);
    }
    if (inList(j, WordList::ThisWords)) {
        if (const auto wd = weekdayIn(j + 1, {WordList::RuWeekdays, WordList::EnWeekdays, WordList::EnWeekdaysShort}))
            return found(upcoming(*wd), 2 + p);
    }

    // 7. «в пятницу».
    if (p == 1 && inList(i, WordList::AccusativePrepositions)) {
        if (const auto wd = weekdayIn(j, {WordList::RuWeekdays})) return found(upcoming(*wd), 2);
    }
    // 8. «к пятнице».
    if (is(i, u"к")) {
        if (const auto wd = weekdayIn(j, {WordList::RuWeekdaysDative})) return found(upcoming(*wd), 2);
    }
    // 9. An English weekday, alone or after "on"/"by".
    if (const auto wd = weekdayIn(j, {WordList::EnWeekdays})) {
        if (p == 0) return found(upcoming(*wd), 1);
        if (inList(i, WordList::EnWeekdayPrepositions)) return found(upcoming(*wd), 2);
    }
    // 10. An English abbreviation only after "on"/"by".
    if (inList(i, WordList::EnWeekdayPrepositions)) {
        if (const auto wd = weekdayIn(j, {WordList::EnWeekdaysShort})) return found(upcoming(*wd), 2);
    }

    // 11. Day, then month («5 мая», «the 5th of may»).
    {
        const int k = is(j, u"the") ? j + 1 : j;
        if (const auto d = dayOfMonth(wordAt(k), false)) {
            const int m = is(k + 1, u"of") ? k + 2 : k + 1;
            if (inList(m, WordList::Months)) {
                int yearTokens = 0;
                // For "the 5th of may 2030" from i = 0, k is 1, m is 3 and one year token is read,
                // so 5 tokens are taken. A day the month cannot hold gives no date here and falls
                // through to the rules below.
                if (const auto date = withYear(*d, valueAt(m, WordList::Months), m + 1, &yearTokens))
                    return found(*date, m + 1 + yearTokens - i);
            }
        }
    }
    // 12. Month, then day («may 5th»).
    if (inList(j, WordList::Months)) {
        if (const auto d = dayOfMonth(wordAt(j + 1), false)) {
            int yearTokens = 0;
            if (const auto date = withYear(*d, valueAt(j, WordList::Months), j + 2, &yearTokens))
                return found(*date, j + 2 + yearTokens - i);
        }
    }
    // 13. A numeric date, unless a time preposition leaves it to the time matcher («в 10.30»).
    if (!(p == 1 && inList(i, WordList::TimePrepositions))) {
        if (const auto date = numericDate(tokens_[j].word)) return found(*date, 1 + p);
    }
    // 14. A bare ordinal day («5-го», «the 5th»).
    {
        const int k = is(j, u"the") ? j + 1 : j;
        // The ordinal ending is required because a plain number alone could be a time or an amount
        // as easily as a day.
        const auto d = dayOfMonth(wordAt(k), true);
        if (!d) return std::nullopt;
        if (p == 1 && k == j && untilWord) return std::nullopt;
        return found(nearestDay(*d), k + 1 - i + (is(k + 1, u"числа") ? 1 : 0));
    }
}

std::optional<int> Scanner::matchRelative(int i) {
    const RelativeAmount amount = relativeAmount(i);
    // The unit index may point past the last token, so it is checked before any list lookup.
    if (!has(amount.unit)) return std::nullopt;
    // The negated comparison also refuses NaN. Fractions are refused too: a date moves by whole
    // units only.
    if (!(amount.amount >= 1) || amount.amount != std::floor(amount.amount)) return std::nullopt;
    if (amount.amount > kMaxRelativeAmount) return std::nullopt;
    // The bound above must come first: converting a double that does not fit int64_t is undefined,
    // and 7 * a and 12 * a below also stay far from overflow.
    const auto a = static_cast<int64_t>(amount.amount);
    const int u = amount.unit;

    std::optional<LocalDate> date;
    if (inList(u, WordList::DayUnits) || inList(u, WordList::WeekUnits)) {
        date = today_.plus(inList(u, WordList::DayUnits) ? a : 7 * a);
    } else if (inList(u, WordList::MonthUnits) || inList(u, WordList::YearUnits)) {
        // Months carry into years; the day of the month is kept, clamped to a shorter month.
        const int64_t months = inList(u, WordList::MonthUnits) ? a : 12 * a;
        // Months are counted from year 0 with January as 0, so a carry into the next year needs no
        // special case. One month after 31 January 2025 gives total 24301, hence year 2025, month
        // 2, and the day is clamped to 28.
        const int64_t total = today_.year * 12 + (today_.month - 1) + months;
        const int64_t year = floorDiv(total, 12);
        const int64_t month = total - year * 12 + 1;
        date = LocalDate{year, month, std::min(today_.day, LocalDate::daysIn(year, month))};
    } else {
        return std::nullopt;
    }
    // A day the calendar cannot form is no date.
    if (!calendar_.canForm(*date)) return std::nullopt;
    date_ = date;
    return u + 1 - i;
}

// Accepts 1 to 31 without knowing the month; callers check the month's real length through valid
// or nearestDay. With requireOrdinal a bare number is refused, otherwise the ending is optional.
std::optional<int> Scanner::dayOfMonth(std::optional<QStringView> word, bool requireOrdinal) {
    const auto prefix = numberPrefix(word);
    if (!prefix) return std::nullopt;
    if (prefix->value < 1 || prefix->value > 31) return std::nullopt;
    if (prefix->rest.isEmpty()) {
        if (requireOrdinal) return std::nullopt;
        return prefix->value;
    }
    // Whatever follows the digits must be an ordinal ending as a whole, in either language; the
    // ending is not matched against the number.
    const WordInfo* info = words::lookup(prefix->rest);
    if (words::in(info, WordList::RuOrdinalEndings) || words::in(info, WordList::EnOrdinalEndings))
        return prefix->value;
    return std::nullopt;
}

std::optional<Weekday> Scanner::weekdayIn(int i, std::initializer_list<WordList> tables) const {
    if (!has(i)) return std::nullopt;
    for (WordList table : tables)
        if (inList(i, table)) return static_cast<Weekday>(valueAt(i, table));
    return std::nullopt;
}

// Today counts as upcoming: asked for Friday on a Friday, it returns today. Adding 7 keeps the
// remainder from going negative, so on a Wednesday Monday gives (0 - 2 + 7) % 7 = 5 days ahead.
LocalDate Scanner::upcoming(Weekday weekday) const {
    const int t = position(todayNumber_);
    return LocalDate::fromDayNumber(todayNumber_ + (position(weekday) - t + 7) % 7);
}

// 7 - t steps to the next Monday, 1 to 7 days away, and the weekday's position is added to that.
// On a Sunday, next Monday is therefore tomorrow.
LocalDate Scanner::nextWeek(Weekday weekday) const {
    const int t = position(todayNumber_);
    return LocalDate::fromDayNumber(todayNumber_ + (7 - t) + position(weekday));
}

// yearTokens tells the caller how many tokens the year took and is meaningful only when a date is
// returned. A yearAt of -1 means there is no year to look for.
std::optional<LocalDate> Scanner::withYear(int day, int month, int yearAt, int* yearTokens) const {
    *yearTokens = 0;
    if (const auto prefix = numberPrefix(wordAt(yearAt))) {
        // A number outside 2000 to 2100 is not taken as a year and stays unconsumed for other
        // matchers.
        if (prefix->value >= 2000 && prefix->value <= 2100 && (prefix->rest.isEmpty() || prefix->rest == u"г")) {
            *yearTokens = inList(yearAt + 1, WordList::YearWords) ? 2 : 1;
            // A written year is final: the date may lie in the past, and an impossible one is
            // refused rather than moved to another year.
            return valid(prefix->value, month, day);
        }
    }
    if (day > 31) return std::nullopt;
    if (const auto date = valid(today_.year, month, day); date && *date >= today_) return date;
    // Eight years are enough for 29 February, whose longest gap spans a century year that is not a
    // leap year, such as 2096 to 2104.
    for (int64_t later = 1; later <= 8; ++later)
        if (const auto date = valid(today_.year + later, month, day)) return date;
    return std::nullopt;
}

std::optional<LocalDate> Scanner::numericDate(QStringView word) const {
    // Two or three pieces of ASCII digits between dots, none empty.
    QStringView pieces[3];
    qsizetype count = 0;
    qsizetype start = 0;
    // The loop runs one step past the last character, so the end of the word closes the final
    // piece just as a dot does.
    for (qsizetype k = 0; k <= word.size(); ++k) {
        if (k < word.size() && word[k] != u'.') {
            if (word[k].unicode() < u'0' || word[k].unicode() > u'9') return std::nullopt;
            continue;
        }
        // An empty piece (a leading, trailing or doubled dot, or an empty word) or a fourth piece
        // refuses the word.
        if (k == start || count == 3) return std::nullopt;
        pieces[count++] = word.mid(start, k - start);
        start = k + 1;
    }
    if (count < 2) return std::nullopt;
    if (pieces[0].size() > 2 || pieces[1].size() > 2) return std::nullopt;
    const int day = pieces[0].toInt();
    const int month = pieces[1].toInt();
    if (count == 2) {
        if (month < 1 || month > 12) return std::nullopt;
        int unused = 0;
        return withYear(day, month, -1, &unused);
    }
    if (pieces[2].size() != 2 && pieces[2].size() != 4) return std::nullopt;
    int year = pieces[2].toInt();
    // Two-digit years belong to the 2000s: «5.10.25» is 5 October 2025.
    if (year < 100) year += 2000;
    return valid(year, month, day);
}

// Finds the first month, starting with the current one, where the day exists and has not passed;
// today itself still counts. On 31 January, day 30 skips January as past and February as too
// short, and gives 30 March.
LocalDate Scanner::nearestDay(int day) const {
    for (int64_t step = 0; step < 14; ++step) {
        const int64_t total = today_.year * 12 + (today_.month - 1) + step;
        const int64_t year = floorDiv(total, 12);
        const int64_t month = total - year * 12 + 1;
        if (day > LocalDate::daysIn(year, month)) continue;
        if (step == 0 && day < today_.day) continue;
        return LocalDate{year, month, day};
    }
    return today_;  // unreachable for a day from 1 to 31
}

std::optional<LocalDate> Scanner::valid(int64_t year, int64_t month, int64_t day) {
    // The month is tested first, so daysIn is asked only about months 1 to 12.
    if (month < 1 || month > 12 || day < 1 || day > LocalDate::daysIn(year, month)) return std::nullopt;
    return LocalDate{year, month, day};
}

}  // namespace tavlin::phrase
