// Durations and alarms in a phrase.
#include <charconv>
#include <cmath>

#include "entry/phrase_scanner.h"

namespace tavlin::phrase {
namespace {

// Only ASCII digits count, unlike QChar::isDigit, since the text is later narrowed to char for
// std::from_chars.
bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A number part of a glued duration: digits with at most one separator, read as a double.
std::optional<double> readNumberPart(QStringView s) {
    if (s.size() > 4096) return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<size_t>(s.size()) + 2);
    int dots = 0;
    for (QChar c : s) {
        // The narrowing loses nothing because compactDuration passes only ASCII digits, dots and
        // commas. It also starts each part on a digit, so back() and front() below have a
        // character to read.
        const char ch = c == u',' ? '.' : static_cast<char>(c.unicode());
        if (ch == '.') ++dots;
        ascii.push_back(ch);
    }
    if (dots > 1) return std::nullopt;
    if (ascii.back() == '.') ascii.push_back('0');
    if (ascii.front() == '.') ascii.insert(ascii.begin(), '0');
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // The whole part must be consumed, and a number too large for a double is refused.
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// Needs a duration preposition at i and writes duration_ only once the full form is recognised.
// Fixed phrases return at once; the others meet in minutes, with k as the first token after what
// was read.
std::optional<int> Scanner::matchDuration(int i) {
    if (!inList(i, WordList::DurationPrepositions) || !has(i + 1)) return std::nullopt;
    const QStringView w = tokens_[i + 1].word;

    // Fixed forms.
    if (w == u"полчаса") {
        duration_ = 30;
        return 2;
    }
    if (w == u"полтора" || w == u"полторы") {
        if (!inList(i + 2, WordList::HourUnits)) return std::nullopt;
        duration_ = 90;
        return 3;
    }
    if (w == u"half" && is(i + 2, u"an") && is(i + 3, u"hour")) {
        duration_ = 30;
        return 4;
    }
    const bool articleHour = (w == u"a" || w == u"an") && is(i + 2, u"hour");
    // Checked before the plain "an hour" branch, which would otherwise stop at 60 minutes and
    // leave "and a half" unread.
    if (articleHour && is(i + 3, u"and") && is(i + 4, u"a") && is(i + 5, u"half")) {
        duration_ = 90;
        return 6;
    }

    double minutes = 0;
    int k = 0;
    bool wholeHours = false;
    if (w == u"час" || w == u"hour") {
        minutes = 60;
        k = i + 2;
        wholeHours = true;
    } else if (articleHour) {
        minutes = 60;
        k = i + 3;
        wholeHours = true;
    } else {
        if (const auto c = compactDuration(w)) {
            minutes = *c;
            k = i + 2;
        } else {
            const auto amount = decimal(w);
            if (!amount || !has(i + 2)) return std::nullopt;
            if (inList(i + 2, WordList::HourUnits)) {
                // Fractional hours round to the nearest minute: 1.5 gives 90 and 1.33 gives 80.
                // Fractional minutes are refused below.
                minutes = std::round(*amount * 60.0);
            } else if (inList(i + 2, WordList::MinuteUnits)) {
                if (*amount != std::floor(*amount)) return std::nullopt;
                minutes = *amount;
            } else {
                return std::nullopt;
            }
            k = i + 3;
        }
        // Judged by the total, not by the unit, so 60 minutes may also be followed by extra
        // minutes, while 1.5 hours may not.
        wholeHours = std::isfinite(minutes) && std::fmod(minutes, 60.0) == 0;
    }

    // «на 2 часа 30 минут», «for an hour and 15 minutes».
    if (wholeHours) {
        // k stays put until minutes are really found, so a conjunction that leads elsewhere is not
        // consumed. For «на 2 часа 30 минут» from i = 0, k goes from 3 to 5 and the total is 150.
        const int q = (is(k, u"и") || is(k, u"and")) ? k + 1 : k;
        const auto v = integer(wordAt(q));
        if (v && *v >= 1 && *v <= 59 && inList(q + 1, WordList::MinuteUnits)) {
            minutes += *v;
            k = q + 2;
        } else if (const auto c = compactDuration(has(q) ? tokens_[q].word : QStringView()); c && *c <= 59) {
            minutes += *c;
            k = q + 1;
        }
    }

    // From one minute to a full day; written as a negation so that NaN is refused as well.
    if (!(minutes >= 1 && minutes <= 1440)) return std::nullopt;
    duration_ = static_cast<int>(minutes);
    return k - i;
}

// Reads number and unit pairs glued into one word and sums them in minutes; one unknown unit
// refuses the whole word. With both units in the lists, «1ч30м» gives 60 + 30 = 90.
std::optional<int> Scanner::compactDuration(QStringView word) {
    if (word.isEmpty() || !isAsciiDigit(word[0])) return std::nullopt;
    double total = 0;
    qsizetype at = 0;
    while (at < word.size()) {
        qsizetype numberEnd = at;
        while (numberEnd < word.size() &&
               (isAsciiDigit(word[numberEnd]) || word[numberEnd] == u'.' || word[numberEnd] == u','))
            ++numberEnd;
        // The unit runs up to the next digit, so each further turn starts on a digit and the loop
        // always advances.
        qsizetype unitEnd = numberEnd;
        while (unitEnd < word.size() && !isAsciiDigit(word[unitEnd])) ++unitEnd;
        const auto number = readNumberPart(word.mid(at, numberEnd - at));
        if (!number) return std::nullopt;
        const WordInfo* unit = words::lookup(word.mid(numberEnd, unitEnd - numberEnd));
        if (words::in(unit, WordList::HourUnits)) {
            total += *number * 60.0;
        } else if (words::in(unit, WordList::MinuteUnits)) {
            total += *number;
        } else {
            return std::nullopt;
        }
        at = unitEnd;
    }
    // Rounding is applied once to the sum, so fractions of separate parts add up first.
    const double rounded = std::round(total);
    // Far beyond any duration; refused here so the value always fits.
    if (!std::isfinite(rounded) || rounded > 1e9) return std::nullopt;
    return static_cast<int>(rounded);
}

std::optional<int> Scanner::matchAlarm(int i) {
    if (!has(i)) return std::nullopt;
    const QStringView w = tokens_[i].word;
    int taken = 0;
    if (w == u"будильник" || w == u"будильником" || w == u"будильнике" || w == u"alarm" || w == u"важно" ||
        w == u"важное" || w == u"important") {
        taken = 1;
    } else if (w == u"с" || w == u"with") {
        const int k = (is(i + 1, u"a") || is(i + 1, u"an")) ? i + 2 : i + 1;
        if (!inList(k, WordList::AlarmNouns)) return std::nullopt;
        taken = k + 1 - i;
    } else if (w == u"разбуди" || w == u"разбудить" || w == u"разбудите") {
        taken = is(i + 1, u"меня") ? 2 : 1;
    } else if (w == u"wake" && is(i + 1, u"me")) {
        taken = is(i + 2, u"up") ? 3 : 2;
    } else {
        return std::nullopt;
    }
    alarm_ = true;
    // An alarm phrase may carry its own time, but it never replaces a time already found or one
    // the caller asked to ignore.
    if (!time_ && !ignoring_.contains(PhraseComponent::time) && inList(i + taken, WordList::AlarmTimePrepositions)) {
        if (const auto reading = readClock(i + taken + 1, true)) {
            time_ = reading->time;
            // The time's tokens are kept in their own span and are not part of the returned count,
            // which covers the alarm words alone.
            alarmTime_ = TokenSpan{i + taken, reading->next};
        }
    }
    return taken;
}

}  // namespace tavlin::phrase
