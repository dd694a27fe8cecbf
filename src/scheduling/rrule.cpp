/*
 * Turns repetition rules into text and back, and compares them. Reading runs in two stages:
 * parseRule splits the text into named parts and checks each value, then RRule::fromString refuses
 * combinations of parts that do not fit the frequency. RRule::string prints the parts in one fixed
 * order, and RRule::checked joins both directions by printing a rule and accepting it when the
 * text reads back equal. Equality respects the order and repeats of the lists, while isEquivalent
 * treats them as sets. The functions share constant tables but no changing state.
 */
#include "scheduling/rrule.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include "records/calendar.h"

namespace tavlin {
namespace {

// The parser reads ASCII text (any other character has made the rule unreadable or been upper-cased to
// ASCII before) and ignores the case of letters, in one pass without copies.
char16_t upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

// Whether `text` is `word` (upper-case ASCII) in any case.
bool isWord(QStringView text, std::string_view word) {
    // Equal lengths are also what keeps the index into `word` within bounds in the loop below.
    if (text.size() != qsizetype(word.size())) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (upper(text[i].unicode()) != char16_t(word[size_t(i)])) return false;
    return true;
}

// A decimal integer: an optional sign and one or more ASCII digits, within 64 bits.
std::optional<int64_t> readRuleInteger(QStringView text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    // A sign with no digit after it is not a number.
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the smallest 64-bit value fits too.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates toward
        // zero, which for negatives gives the lowest value that still fits: with value
        // -922337203685477580, digit 8 passes and lands exactly on the 64-bit minimum, while digit
        // 9 is refused.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The 64-bit minimum has no positive counterpart, so negating it would overflow.
        if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

// Serves INTERVAL and COUNT: 0 and negative numbers give no value, while "+3" reads as 3.
std::optional<int64_t> readPositive(QStringView text) {
    auto value = readRuleInteger(text);
    if (!value || *value < 1) return std::nullopt;
    return value;
}

// The value of a fixed run of ASCII digits; none when any other character is there.
std::optional<int64_t> readDigits(QStringView text) {
    // There is no overflow check and an empty text would give 0, so callers must pass short slices
    // of known length, here two or four characters.
    int64_t value = 0;
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The order carries meaning: the index plus one is the weekday's raw value, from 1 for MO to 7 for
// SU.
constexpr std::string_view weekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

std::optional<RRule::Weekday> readWeekday(QStringView text) {
    for (int raw = 1; raw <= 7; ++raw)
        if (isWord(text, weekdayCodes[raw - 1])) return static_cast<RRule::Weekday>(raw);
    return std::nullopt;
}

// Reads from the right: the last two characters are the weekday and whatever stands before them is
// the ordinal. "-1FR" gives -1 and Friday, while "MO" leaves the ordinal absent.
std::optional<RRule::WeekdayNum> readWeekdayEntry(QStringView entry) {
    if (entry.size() < 2) return std::nullopt;
    auto weekday = readWeekday(entry.right(2));
    if (!weekday) return std::nullopt;
    RRule::WeekdayNum num{std::nullopt, *weekday};
    const QStringView prefix = entry.left(entry.size() - 2);
    if (!prefix.isEmpty()) {
        auto ordinal = readRuleInteger(prefix);
        // This is the widest range for the frequencies together; fromString later narrows it to 5
        // either way.
        if (!ordinal || *ordinal == 0 || *ordinal < -53 || *ordinal > 53) return std::nullopt;
        num.ordinal = ordinal;
    }
    return num;
}

// Calls `read` with each comma-separated entry (empty ones too); false as soon as one call is.
template <class F>
bool forEachEntry(QStringView value, F&& read) {
    qsizetype start = 0;
    // Runs one step past the last character so that the final entry is delivered without a closing
    // comma. "1,,2" delivers "1", an empty entry and "2"; the readers used here refuse the empty
    // one, so a stray comma spoils the whole list.
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] != u',') continue;
        if (!read(value.sliced(start, i - start))) return false;
        start = i + 1;
    }
    return true;
}

// Numbers keep their written order and repeats, which equality sees and isEquivalent ignores. One
// bad entry discards the whole list.
std::optional<std::vector<int64_t>> readNumberList(QStringView value, int64_t low, int64_t high, bool allowZero) {
    std::vector<int64_t> numbers;
    const bool read = forEachEntry(value, [&](QStringView entry) {
        auto n = readRuleInteger(entry);
        if (!n || *n < low || *n > high || (!allowZero && *n == 0)) return false;
        numbers.push_back(*n);
        return true;
    });
    if (!read) return std::nullopt;
    return numbers;
}

std::optional<RRule::Until> readUntil(QStringView value) {
    // The three slices below need eight characters to stay in range.
    if (value.size() < 8) return std::nullopt;
    const auto year = readDigits(value.sliced(0, 4)), month = readDigits(value.sliced(4, 2)),
               day = readDigits(value.sliced(6, 2));
    if (!year || !month || !day) return std::nullopt;
    // The month is tested before the day so that daysIn is asked about months 1 to 12 alone.
    if (*month < 1 || *month > 12 || *day < 1 || *day > LocalDate::daysIn(*year, *month)) return std::nullopt;
    const LocalDate date{*year, *month, *day};
    if (value.size() == 8) return RRule::Until::date(date);
    // The long form has exactly 16 characters, such as 20240131T235959Z, with T at index 8 and Z
    // at index 15. A time without Z is refused, so an instant is read as UTC.
    if (value.size() != 16 || upper(value[8].unicode()) != u'T' || upper(value[15].unicode()) != u'Z')
        return std::nullopt;
    const auto hour = readDigits(value.sliced(9, 2)), minute = readDigits(value.sliced(11, 2)),
               seconds = readDigits(value.sliced(13, 2));
    if (!hour || !minute || !seconds) return std::nullopt;
    if (*hour > 23 || *minute > 59 || *seconds > 60) return std::nullopt;
    // A leap second is accepted but folded into the second before it, so 235960 and 235959 read as
    // the same instant and the value stays within its minute.
    const int64_t second = *seconds == 60 ? 59 : *seconds;
    const int64_t unix = date.dayNumber() * 86400 + *hour * 3600 + *minute * 60 + second;
    return RRule::Until::instant(Instant::fromUnixSeconds(static_cast<double>(unix)));
}

// The parts of a rule text, in the order of `partNames`.
enum Part { freqPart, intervalPart, byDayPart, byMonthDayPart, byMonthPart, countPart, untilPart, wkstPart, partCount };
// Must stay in the order of `Part`, because the index of a matching name picks the slot in
// `parts`.
constexpr std::string_view partNames[partCount] = {"FREQ",    "INTERVAL", "BYDAY", "BYMONTHDAY",
                                                   "BYMONTH", "COUNT",    "UNTIL", "WKST"};

// The rule of an ASCII text (see upper()).
std::optional<RRule> parseRule(QStringView text) {
    if (text.size() >= 6 && isWord(text.first(6), "RRULE:")) text = text.sliced(6);

    // Each slot views the value inside `text` without copying, so the text must outlive the parse.
    // An empty slot means that the part was not given.
    std::optional<QStringView> parts[partCount];
    bool any = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u';') continue;
        const QStringView part = text.sliced(start, i - start);
        start = i + 1;
        // Empty parts are skipped, so a trailing or doubled semicolon does no harm, unlike a stray
        // comma inside a list.
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf(u'=');
        // Refuses a part without an equals sign and one with nothing after it. The first equals
        // sign splits, so "COUNT==3" leaves "=3", which the number reader then turns down.
        if (eq < 0 || eq == part.size() - 1) return std::nullopt;
        const QStringView key = part.first(eq);
        const auto named = std::find_if(std::begin(partNames), std::end(partNames),
                                        [&](std::string_view name) { return isWord(key, name); });
        // An unknown name refuses the whole rule; skipping it would yield a rule that repeats on
        // other dates than the text asks for.
        if (named == std::end(partNames)) return std::nullopt;
        auto& slot = parts[named - std::begin(partNames)];
        // A part given twice is refused rather than letting one of the two win.
        if (slot) return std::nullopt;
        slot = part.sliced(eq + 1);
        any = true;
    }
    if (!any || !parts[freqPart]) return std::nullopt;

    RRule rule;
    using Frequency = RRule::Frequency;
    // Runs parallel to `frequencyNames`: the index of the matching name selects the frequency, so
    // both lists must keep the same order.
    const Frequency frequencies[] = {Frequency::daily, Frequency::weekly, Frequency::monthly, Frequency::yearly};
    constexpr std::string_view frequencyNames[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    const auto frequency = std::find_if(std::begin(frequencyNames), std::end(frequencyNames),
                                        [&](std::string_view name) { return isWord(*parts[freqPart], name); });
    if (frequency == std::end(frequencyNames)) return std::nullopt;
    rule.frequency = frequencies[frequency - std::begin(frequencyNames)];

    if (parts[intervalPart]) {
        auto interval = readPositive(*parts[intervalPart]);
        if (!interval || *interval > 1000) return std::nullopt;
        rule.interval = *interval;
    }
    // Entries are added to the rule while the list is still being read. That is harmless on
    // failure, because the half-filled rule is dropped with the return.
    if (parts[byDayPart] && !forEachEntry(*parts[byDayPart], [&](QStringView entry) {
            auto num = readWeekdayEntry(entry);
            if (num) rule.byDay.push_back(*num);
            return num.has_value();
        }))
        return std::nullopt;
    if (parts[byMonthDayPart]) {
        auto days = readNumberList(*parts[byMonthDayPart], -31, 31, false);
        if (!days) return std::nullopt;
        rule.byMonthDay = std::move(*days);
    }
    if (parts[byMonthPart]) {
        // The lower bound of 1 already shuts out zero, so allowing zero here changes nothing.
        auto months = readNumberList(*parts[byMonthPart], 1, 12, true);
        if (!months) return std::nullopt;
        rule.byMonth = std::move(*months);
    }
    if (parts[wkstPart]) {
        auto weekStart = readWeekday(*parts[wkstPart]);
        if (!weekStart) return std::nullopt;
        rule.weekStart = *weekStart;
    }
    // A series ends by count or by date, and `End` holds one kind at a time. With neither part the
    // default end, never, remains.
    if (parts[countPart] && parts[untilPart]) return std::nullopt;
    if (parts[countPart]) {
        auto n = readPositive(*parts[countPart]);
        if (!n) return std::nullopt;
        rule.end = RRule::End::count(*n);
    } else if (parts[untilPart]) {
        auto until = readUntil(*parts[untilPart]);
        if (!until) return std::nullopt;
        rule.end = RRule::End::until(*until);
    }
    return rule;
}

// The width is a minimum. A year of 10000 prints five digits, making a date of nine characters
// that readUntil refuses, and that is how `checked` turns such a rule away.
QString padded(int64_t value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString dateText(const LocalDate& d) {
    return padded(d.year, 4) + padded(d.month, 2) + padded(d.day, 2);
}

template <typename T>
std::set<T> asSet(const std::vector<T>& values) {
    return std::set<T>(values.begin(), values.end());
}

// As a set of pairs, MO,WE and WE,MO,MO give the same keys, while MO and 1MO stay distinct.
std::set<std::pair<int64_t, int>> dayKeys(const std::vector<RRule::WeekdayNum>& days) {
    // An absent ordinal gets a key no real ordinal has (ordinals lie within +-53).
    std::set<std::pair<int64_t, int>> keys;
    for (const auto& d : days)
        keys.insert({d.ordinal.value_or(std::numeric_limits<int64_t>::min()), static_cast<int>(d.weekday)});
    return keys;
}

}  // namespace

// Compares just the field that belongs to the kind, so leftovers in the other field cannot make
// two equal values differ. The defaulted equality of RRule relies on this.
bool RRule::Until::operator==(const Until& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::date ? day == other.day : moment.seconds == other.moment.seconds;
}

bool RRule::End::operator==(const End& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::never:
            return true;
        case Kind::count:
            return n == other.n;
        case Kind::until:
            return last == other.last;
    }
    // Reached only when `kind` holds a number outside the enumeration.
    return false;
}

RRule::Until RRule::Until::endOfDay(LocalDate day, const std::optional<QTimeZone>& timeZone) {
    if (!timeZone) return date(day);
    const Calendar calendar(*timeZone);
    // Going to the start of the next day and one second back gives the right end for days of 23 or
    // 25 hours too. The step is a whole second because the text form carries no fractions.
    const Instant nextStart = day.adding(1, calendar).startOfDay(calendar);
    return instant(nextStart - 1.0);
}

RRule::RRule(Frequency frequency, int64_t interval, std::vector<WeekdayNum> byDay, std::vector<int64_t> byMonthDay,
             std::vector<int64_t> byMonth, End end, Weekday weekStart)
    : frequency(frequency),
      interval(interval < 1 ? 1 : interval),
      byDay(std::move(byDay)),
      byMonthDay(std::move(byMonthDay)),
      byMonth(std::move(byMonth)),
      end(end),
      weekStart(weekStart) {}

// The constructor lifts an interval below 1 to 1 first, so 0 passes here as 1. The overload taking
// a finished rule sees a field set to 0 as it is and refuses it.
std::optional<RRule> RRule::checked(Frequency frequency, int64_t interval, std::vector<WeekdayNum> byDay,
                                    std::vector<int64_t> byMonthDay, std::vector<int64_t> byMonth, End end,
                                    Weekday weekStart) {
    return checked(
        RRule(frequency, interval, std::move(byDay), std::move(byMonthDay), std::move(byMonth), end, weekStart));
}

std::optional<RRule> RRule::checked(const RRule& rule) {
    // The parser is the definition of the subset: a rule belongs to it exactly when its text reads back
    // as the same rule (this also refuses until instants with fractions, out-of-range numbers, ...).
    if (static_cast<int>(rule.weekStart) < 1 || static_cast<int>(rule.weekStart) > 7) return std::nullopt;
    // A weekday outside 1 to 7 has no code and would print as empty text, so it is turned away
    // before printing.
    for (const auto& d : rule.byDay)
        if (static_cast<int>(d.weekday) < 1 || static_cast<int>(d.weekday) > 7) return std::nullopt;
    auto back = fromString(rule.string());
    // Both tests are needed: a count of 0 prints as COUNT=0 and does not read at all, while an
    // until instant at 10.5 seconds prints as 10, reads well and then compares unequal.
    if (!back || !(*back == rule)) return std::nullopt;
    return rule;
}

std::optional<RRule> RRule::fromString(const QString& input) {
    const QStringView text = QStringView(input).trimmed();
    // Plain ASCII text is parsed in place; the upper-cased copy is made just for other input.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    // Letters of other scripts can upper-case to ASCII ones ("ı" to "I"), and are read so; any other stays
    // outside ASCII and makes the text unreadable below.
    const QString uppered = ascii ? QString() : text.toString().toUpper();
    if (!ascii && !std::all_of(uppered.begin(), uppered.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return std::nullopt;
    // The parser works on views, so `uppered` has to stay alive until it returns; the resulting
    // rule holds no views.
    auto parsed = parseRule(ascii ? text : QStringView(uppered));
    if (!parsed) return std::nullopt;
    RRule rule = std::move(*parsed);

    const bool anyOrdinal =
        std::any_of(rule.byDay.begin(), rule.byDay.end(), [](const WeekdayNum& d) { return d.ordinal.has_value(); });
    // Weekdays without an ordinal count as within range. A month holds at most five of one
    // weekday, hence the limit.
    const bool ordinalsWithinFive = std::all_of(rule.byDay.begin(), rule.byDay.end(), [](const WeekdayNum& d) {
        return !d.ordinal || (*d.ordinal >= -5 && *d.ordinal <= 5);
    });
    // Judges the parts together, which parseRule does not do. An ordinal needs a month to count
    // in: daily and weekly rules refuse it, monthly rules supply the month, and yearly ones must
    // name it through BYMONTH. So FREQ=YEARLY;BYDAY=2SU is refused and reads once BYMONTH=5 is
    // added.
    switch (rule.frequency) {
        case Frequency::daily:
            if (anyOrdinal) return std::nullopt;
            break;
        case Frequency::weekly:
            if (anyOrdinal || !rule.byMonthDay.empty()) return std::nullopt;
            break;
        case Frequency::monthly:
            if (!ordinalsWithinFive) return std::nullopt;
            break;
        case Frequency::yearly:
            if (anyOrdinal && (rule.byMonth.empty() || !ordinalsWithinFive)) return std::nullopt;
            break;
    }
    return rule;
}

// Defaults are left out: an interval of 1, a week starting on Monday and an end of never. The
// parser fills in the same defaults, so leaving them out loses nothing. Lists print in their
// stored order.
QString RRule::string() const {
    QStringList parts;
    parts << QStringLiteral("FREQ=") + frequencyText(frequency);
    if (interval != 1) parts << QStringLiteral("INTERVAL=") + QString::number(interval);
    if (!byDay.empty()) {
        QStringList entries;
        // A positive ordinal prints without its sign, so "+2TU" comes back as "2TU".
        for (const auto& d : byDay) entries << (d.ordinal ? QString::number(*d.ordinal) : QString()) + code(d.weekday);
        parts << QStringLiteral("BYDAY=") + entries.join(u',');
    }
    const auto joinNumbers = [](const std::vector<int64_t>& numbers) {
        QStringList entries;
        for (int64_t n : numbers) entries << QString::number(n);
        return entries.join(u',');
    };
    if (!byMonthDay.empty()) parts << QStringLiteral("BYMONTHDAY=") + joinNumbers(byMonthDay);
    if (!byMonth.empty()) parts << QStringLiteral("BYMONTH=") + joinNumbers(byMonth);
    if (weekStart != Weekday::monday) parts << QStringLiteral("WKST=") + code(weekStart);
    switch (end.kind) {
        case End::Kind::never:
            break;
        case End::Kind::count:
            parts << QStringLiteral("COUNT=") + QString::number(end.n);
            break;
        case End::Kind::until:
            if (end.last.isDate()) {
                parts << QStringLiteral("UNTIL=") + dateText(end.last.day);
            } else {
                // Whole seconds since 1970, rounded down; saturated so that no value makes the
                // conversion undefined (such values never come out of the parser).
                double unix = std::floor(end.last.moment.unixSeconds());
                constexpr double kLimit = 9.0e15;
                // Written as a negated comparison so that NaN is caught as well: it fails every
                // comparison and becomes the lower limit.
                if (!(unix >= -kLimit)) unix = -kLimit;
                if (unix > kLimit) unix = kLimit;
                const auto s = static_cast<int64_t>(unix);
                // The quotient has to round down, not toward zero, so that `r` stays within 0 to
                // 86399 before 1970. For s = -1 the day is -1 and r is 86399, which prints as
                // 19691231T235959Z.
                const int64_t dayNumber = floorDiv(s, 86400);
                const int64_t r = s - dayNumber * 86400;
                parts << QStringLiteral("UNTIL=") + dateText(LocalDate::fromDayNumber(dayNumber)) + u'T' +
                             padded(r / 3600, 2) + padded(r % 3600 / 60, 2) + padded(r % 60, 2) + u'Z';
            }
            break;
    }
    return parts.join(u';');
}

bool RRule::isEquivalent(const RRule& other) const {
    // The first day of the week matters just for weekly rules that skip weeks, where it decides
    // which days share a week. Elsewhere both sides count as Monday, so a differing WKST does not
    // separate them.
    const auto effectiveWeekStart = [](const RRule& r) {
        return r.frequency == Frequency::weekly && r.interval >= 2 ? r.weekStart : Weekday::monday;
    };
    // Compares what is written and works out no dates: a weekly rule with BYDAY=MO differs from
    // one without BYDAY, even where both would fall on Mondays.
    return frequency == other.frequency && interval == other.interval && dayKeys(byDay) == dayKeys(other.byDay) &&
           asSet(byMonthDay) == asSet(other.byMonthDay) && asSet(byMonth) == asSet(other.byMonth) && end == other.end &&
           effectiveWeekStart(*this) == effectiveWeekStart(other);
}

bool RRule::equivalent(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    // Identical texts count as equal even when neither can be parsed. Past this point an
    // unreadable text on either side means not equivalent.
    if (*a == *b) return true;
    auto ra = fromString(*a), rb = fromString(*b);
    if (!ra || !rb) return false;
    return ra->isEquivalent(*rb);
}

QString RRule::frequencyText(Frequency frequency) {
    switch (frequency) {
        case Frequency::daily:
            return QStringLiteral("DAILY");
        case Frequency::weekly:
            return QStringLiteral("WEEKLY");
        case Frequency::monthly:
            return QStringLiteral("MONTHLY");
        case Frequency::yearly:
            return QStringLiteral("YEARLY");
    }
    return {};
}

// Matches the exact upper-case text; unlike the parser it does not accept "daily".
std::optional<RRule::Frequency> RRule::frequencyFromText(const QString& text) {
    for (auto f : {Frequency::daily, Frequency::weekly, Frequency::monthly, Frequency::yearly})
        if (text == frequencyText(f)) return f;
    return std::nullopt;
}

// Gives an empty string for a value outside 1 to 7 rather than reading past the table.
QString RRule::code(Weekday weekday) {
    static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    const int raw = static_cast<int>(weekday);
    return raw >= 1 && raw <= 7 ? QString::fromLatin1(codes[raw - 1]) : QString();
}

std::optional<RRule::Weekday> RRule::weekdayFromCode(const QString& text) {
    for (int raw = 1; raw <= 7; ++raw)
        if (text == code(static_cast<Weekday>(raw))) return static_cast<Weekday>(raw);
    return std::nullopt;
}

// Checks the range before the cast, so that no weekday outside the seven is made from a stored
// number.
std::optional<RRule::Weekday> RRule::weekdayFromRawValue(int64_t raw) {
    if (raw < 1 || raw > 7) return std::nullopt;
    return static_cast<Weekday>(raw);
}

int RRule::gregorian(Weekday weekday) {
    // Monday, 1, becomes 2 and Saturday, 6, becomes 7; Sunday, 7, wraps to 0 and becomes 1.
    return static_cast<int>(weekday) % 7 + 1;
}

// Undoes `gregorian`: 1 becomes 7, 2 becomes 1 and 7 becomes 6. The range is not checked, so the
// caller must pass 1 to 7.
RRule::Weekday RRule::weekdayFromGregorian(int gregorian) {
    return static_cast<Weekday>(gregorian == 1 ? 7 : gregorian - 1);
}

// Must agree with operator==, so that equal rules hash alike. It follows the order of the lists,
// so rules that are merely equivalent may hash differently; do not pair it with isEquivalent.
size_t qHash(const RRule& rule, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(rule.frequency));
    seed = combine(seed, rule.interval);
    for (const auto& d : rule.byDay) {
        // Hashing the presence separately tells an absent ordinal from a stored 0.
        seed = combine(seed, d.ordinal.has_value());
        seed = combine(seed, d.ordinal.value_or(0));
        seed = combine(seed, static_cast<int>(d.weekday));
    }
    for (int64_t n : rule.byMonthDay) seed = combine(seed, n);
    for (int64_t n : rule.byMonth) seed = combine(seed, n);
    // Only the fields that equality looks at for each kind of end.
    seed = combine(seed, static_cast<int>(rule.end.kind));
    if (rule.end.kind == RRule::End::Kind::count) seed = combine(seed, rule.end.n);
    if (rule.end.kind == RRule::End::Kind::until) {
        const auto& last = rule.end.last;
        seed = combine(seed, last.isDate());
        // A date is packed into one number, 31 January 2024 becoming 20240131. For an instant, 0.0
        // and -0.0 compare equal, so both are hashed as 0.0.
        if (last.isDate())
            seed = combine(seed, last.day.year * 10000 + last.day.month * 100 + last.day.day);
        else
            seed = combine(seed, last.moment.seconds == 0 ? 0.0 : last.moment.seconds);
    }
    seed = combine(seed, static_cast<int>(rule.weekStart));
    return seed;
}

}  // namespace tavlin
