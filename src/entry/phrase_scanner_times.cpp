// Numbers, clock times and relative times.
#include <charconv>
#include <cmath>

#include "entry/phrase_scanner.h"

namespace tavlin::phrase {
namespace {

// Digits of other scripts are refused, because `digitsValue` subtracts '0' from the code unit.
bool isAsciiTimeDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// True for an empty view as well, so callers check the length themselves.
bool allAsciiDigits(QStringView s) {
    for (QChar c : s)
        if (!isAsciiTimeDigit(c)) return false;
    return true;
}

// The value of 1 to 4 ASCII digits (the caller checked them).
int digitsValue(QStringView s) {
    int value = 0;
    for (QChar c : s) value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Reads ASCII digits with exactly one '.' (or ',') and at least one digit as a double; no value otherwise.
std::optional<double> readDecimal(QStringView s) {
    if (s.isEmpty() || s.size() > 4096) return std::nullopt;
    int dots = 0;
    int digits = 0;
    for (QChar c : s) {
        if (c == u'.' || c == u',') {
            ++dots;
        } else if (isAsciiTimeDigit(c)) {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (dots != 1 || digits == 0) return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<size_t>(s.size()) + 2);
    // `from_chars` knows '.' alone as the decimal point, whatever the locale, so a comma is mapped
    // to it. The narrowing cast is lossless because the loop above let through just ASCII digits
    // and the two separators.
    for (QChar c : s) ascii.push_back(c == u',' ? '.' : static_cast<char>(c.unicode()));
    if (ascii.back() == '.') ascii.push_back('0');  // "5." reads as 5.0
    if (ascii.front() == '.') ascii.insert(ascii.begin(), '0');
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // The whole text must be consumed. A digit string too large for a double ends here through the
    // error code.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Minutes of an amount of hours, rounded half away from zero; no value when it cannot be minutes at all.
std::optional<double> hoursToMinutes(double hours) {
    // 1.5 hours give 90 minutes. The product can overflow to infinity for hours near the largest
    // double, hence the check below.
    const double minutes = std::round(hours * 60.0);
    if (!std::isfinite(minutes)) return std::nullopt;
    return minutes;
}

}  // namespace

// Reads up to 4 characters of digits, sign included, or a number word: "-5" gives -5, "forty-five"
// gives 45. Longer digit strings go to the word lookup and give no value. Negative results are
// possible, so callers apply their own range.
std::optional<int> Scanner::integer(std::optional<QStringView> word) {
    if (!word) return std::nullopt;
    const QStringView w = *word;
    if (!w.isEmpty() && w.size() < 5) {
        const qsizetype signLength = (w[0] == u'+' || w[0] == u'-') ? 1 : 0;
        const QStringView digits = w.mid(signLength);
        if (!digits.isEmpty() && allAsciiDigits(digits)) {
            const int value = digitsValue(digits);
            return w[0] == u'-' ? -value : value;
        }
    }
    const WordInfo* info = words::lookup(w);
    if (words::in(info, WordList::Numbers)) return info->value(WordList::Numbers);
    return std::nullopt;
}

// Whole numbers and number words are tried first because `readDecimal` insists on a separator;
// "1,5" fails the first step and gives 1.5 in the second.
std::optional<double> Scanner::decimal(std::optional<QStringView> word) {
    if (!word) return std::nullopt;
    if (const auto whole = integer(word)) return *whole;
    return readDecimal(*word);
}

// Splits "5th" into 5 and "th". The limit of 4 digits applies to the whole run, so "12345" gives
// no value instead of 1234.
std::optional<NumberPrefix> Scanner::numberPrefix(std::optional<QStringView> word) {
    if (!word) return std::nullopt;
    qsizetype digits = 0;
    while (digits < word->size() && isAsciiTimeDigit((*word)[digits])) ++digits;
    if (digits < 1 || digits > 4) return std::nullopt;
    return NumberPrefix{digitsValue(word->left(digits)), word->mid(digits)};
}

// Returns the amount and the index of the token that should be its unit, which the caller has to
// check. "in 2 hours" gives 2 and i + 2; «через час» has no amount, so it gives 1 and i + 1.
RelativeAmount Scanner::relativeAmount(int i) const {
    const auto next = wordAt(i + 1);
    if (const auto v = decimal(next)) return {*v, i + 2};
    if (next && (*next == u"a" || *next == u"an" || *next == u"один" || *next == u"одну")) return {1, i + 2};
    if (next && (*next == u"полтора" || *next == u"полторы")) return {1.5, i + 2};
    return {1, i + 1};
}

// Sets `time_` and returns the tokens taken, or returns no value with `time_` unchanged. A leading
// «через» or "in" is settled by `matchRelativeTime` alone, with no second try as a clock time.
std::optional<int> Scanner::matchTime(int i) {
    if (!has(i)) return std::nullopt;
    if (is(i, u"через") || is(i, u"in")) return matchRelativeTime(i);
    const bool preposition = inList(i, WordList::ClockPrepositions);
    const int j = preposition ? i + 1 : i;
    if (!has(j)) return std::nullopt;
    if (inList(j, WordList::NoonWords) || inList(j, WordList::MidnightWords)) {
        time_ = ClockTime(inList(j, WordList::NoonWords) ? 12 : 0, 0);
        return preposition ? 2 : 1;
    }
    // «час» alone means one o'clock but is no number word, so it is handled before `readClock`: «в
    // час» and «в час дня» give 13:00, «в час ночи» gives 01:00.
    if (preposition && !is(i, u"at") && is(j, u"час")) {
        if (is(j + 1, u"ночи")) {
            time_ = ClockTime(1, 0);
            return 3;
        }
        time_ = ClockTime(13, 0);
        return is(j + 1, u"дня") ? 3 : 2;
    }
    const auto reading = readClock(j, preposition);
    if (!reading) return std::nullopt;
    time_ = reading->time;
    return reading->next - i;
}

// Reads one word as a clock time without looking at its neighbours. Glued meridiems are recorded,
// not applied, so the hour is still as written; `readClock` converts it.
std::optional<Clock> Scanner::parseClock(QStringView word, bool allowDot) {
    Clock clock;
    if (word.isEmpty() || !isAsciiTimeDigit(word[0])) {
        // No digits to read: a number word alone («пять», "five"), never one with a meridiem glued on.
        const WordInfo* info = words::lookup(word);
        if (!words::in(info, WordList::Numbers)) return std::nullopt;
        for (const auto& suffix : words::meridiemSuffixes()) {
            const QStringView s(suffix.suffix);
            if (word.size() > s.size() && word.endsWith(s)) return std::nullopt;
        }
        const int value = info->value(WordList::Numbers);
        if (value < 1 || value > 12) return std::nullopt;
        clock.hour = value;
        return clock;
    }
    QStringView rest = word;
    // The size test keeps at least one character in front of the suffix: "5pm" leaves "5".
    for (const auto& suffix : words::meridiemSuffixes()) {
        const QStringView s(suffix.suffix);
        if (rest.size() > s.size() && rest.endsWith(s)) {
            clock.meridiem = suffix.meridiem;
            rest.chop(s.size());
            break;
        }
    }
    // A dot separates hours from minutes just when allowDot is set. Without it "10.30" finds no
    // separator, is too long for a bare hour and is refused.
    qsizetype separator = -1;
    for (qsizetype k = 0; k < rest.size(); ++k) {
        if (rest[k] == u':' || (allowDot && rest[k] == u'.')) {
            separator = k;
            break;
        }
    }
    if (separator >= 0) {
        const QStringView hours = rest.left(separator);
        const QStringView minutes = rest.mid(separator + 1);
        // Minutes need exactly two digits, so "9:05" is read and "9:5" is not.
        if (hours.size() < 1 || hours.size() > 2 || minutes.size() != 2 || !allAsciiDigits(hours) ||
            !allAsciiDigits(minutes))
            return std::nullopt;
        clock.hour = digitsValue(hours);
        clock.minute = digitsValue(minutes);
        if (clock.hour > 23 || clock.minute > 59) return std::nullopt;
        clock.hasMinutes = true;
        return clock;
    }
    if ((rest.size() == 1 || rest.size() == 2) && allAsciiDigits(rest)) {
        const int value = digitsValue(rest);
        // A bare 24 means midnight, whereas "24:00" is refused above.
        if (value > 24) return std::nullopt;
        clock.hour = value == 24 ? 0 : value;
        return clock;
    }
    return std::nullopt;  // digits, but no clock time
}

std::optional<ClockReading> Scanner::readClock(int j, bool afterPreposition) const {
    if (!has(j)) return std::nullopt;
    const auto clock = parseClock(tokens_[j].word, afterPreposition);
    if (!clock) return std::nullopt;
    int next = j + 1;
    // A bare hour is too ambiguous by itself. It needs a preposition before it, a glued meridiem
    // or an "am"/"pm" word after it; «5 утра» without a preposition is refused.
    if (!clock->hasMinutes && !clock->meridiem && !afterPreposition && !inList(next, WordList::AmPmWords))
        return std::nullopt;
    std::optional<Meridiem> meridiem = clock->meridiem;
    if (!meridiem) {
        if (!clock->hasMinutes && inList(next, WordList::OclockWords)) ++next;
        // Meridiems are checked before the units because «дня» is in both lists: «в 5 часов дня»
        // skips «часов», takes «дня» as the meridiem and becomes 17:00, while «в 5 дней» is
        // refused below.
        if (inList(next, WordList::Meridiems)) {
            meridiem = static_cast<Meridiem>(valueAt(next, WordList::Meridiems));
            ++next;
        } else if (!clock->hasMinutes && has(next)) {
            // A number before a unit or a month is an amount or a day, not an hour.
            for (WordList list : {WordList::DayUnits, WordList::WeekUnits, WordList::MonthUnits, WordList::YearUnits,
                                  WordList::MinuteUnits, WordList::Months})
                if (inList(next, list)) return std::nullopt;
        }
    }
    int hour = clock->hour;
    if (meridiem) {
        switch (*meridiem) {
            case Meridiem::am:
            case Meridiem::pm:
                if (hour < 1 || hour > 12) return std::nullopt;
                // On the 12-hour clock 12 am is hour 0 and 12 pm stays 12; 5 pm becomes 17.
                if (*meridiem == Meridiem::am && hour == 12) hour = 0;
                if (*meridiem == Meridiem::pm && hour < 12) hour += 12;
                break;
            case Meridiem::morning:
                if (hour == 12) hour = 0;
                break;
            case Meridiem::night:
                // «в 12 ночи» is midnight and «в 3 ночи» is 03:00, but «в 10 ночи», «в 11 ночи» are
                // late evening: 22:00, 23:00.
                if (hour == 12)
                    hour = 0;
                else if (hour >= 9 && hour <= 11)
                    hour += 12;
                break;
            case Meridiem::day:
                // «в 3 дня» becomes 15:00, while 11 and 12 already are daytime hours and stay.
                if (hour >= 1 && hour <= 6) hour += 12;
                break;
            case Meridiem::evening:
                if (hour < 12) hour += 12;
                break;
        }
    }
    if (hour > 23) return std::nullopt;
    return ClockReading{ClockTime(hour, clock->minute), next};
}

// Sets both `time_` and `relativeDate_`, since a delay can cross midnight. Neither changes when no
// value is returned.
std::optional<int> Scanner::matchRelativeTime(int i) {
    double minutes = 0;
    int taken = 0;
    if (is(i + 1, u"полчаса")) {
        minutes = 30;
        taken = 2;
    } else if (is(i + 1, u"half") && is(i + 2, u"an") && is(i + 3, u"hour")) {
        minutes = 30;
        taken = 4;
    } else {
        const RelativeAmount amount = relativeAmount(i);
        if (!has(amount.unit)) return std::nullopt;
        if (inList(amount.unit, WordList::HourUnits)) {
            const auto m = hoursToMinutes(amount.amount);
            if (!m) return std::nullopt;
            minutes = *m;
        } else if (inList(amount.unit, WordList::MinuteUnits)) {
            // Hours may be fractional, as «полтора часа» gives 90 minutes, but an amount of
            // minutes has to be whole.
            if (amount.amount != std::floor(amount.amount)) return std::nullopt;
            minutes = amount.amount;
        } else {
            return std::nullopt;
        }
        taken = amount.unit + 1 - i;
    }
    // Accepts one minute up to 7 days, as 7 * 24 * 60 = 10080. Zero and negative amounts from
    // `decimal` stop here.
    if (!(minutes >= 1 && minutes <= 10080)) return std::nullopt;
    // The delay is added to the instant and then converted, so time and date come from one result:
    // 23:50 plus 30 minutes gives 00:20 on the next date.
    const Instant target = now_ + minutes * 60.0;
    const WallTime wall = calendar_.wallTime(target);
    // Clamping keeps the narrowing to int within the range of hours and minutes.
    time_ = ClockTime(static_cast<int>(std::clamp<int64_t>(wall.hour, 0, 23)),
                      static_cast<int>(std::clamp<int64_t>(wall.minute, 0, 59)));
    relativeDate_ = wall.date;
    return taken;
}

}  // namespace tavlin::phrase
