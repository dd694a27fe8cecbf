#include "scheduling/rrule.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "records/calendar.h"

namespace tavlin {
namespace {

// A decimal integer: an optional sign and one or more ASCII digits, within 64 bits.
std::optional<int64_t> readRuleInteger(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the smallest 64-bit value fits too.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<int64_t> readPositive(const QString& text) {
    auto value = readRuleInteger(text);
    if (!value || *value < 1) return std::nullopt;
    return value;
}

bool allAsciiDigits(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < u'0' || c.unicode() > u'9') return false;
    return !text.isEmpty();
}

std::optional<RRule::WeekdayNum> readWeekdayEntry(const QString& entry) {
    if (entry.size() < 2) return std::nullopt;
    auto weekday = RRule::weekdayFromCode(entry.right(2));
    if (!weekday) return std::nullopt;
    RRule::WeekdayNum num{std::nullopt, *weekday};
    const QString prefix = entry.left(entry.size() - 2);
    if (!prefix.isEmpty()) {
        auto ordinal = readRuleInteger(prefix);
        if (!ordinal || *ordinal == 0 || *ordinal < -53 || *ordinal > 53) return std::nullopt;
        num.ordinal = ordinal;
    }
    return num;
}

std::optional<std::vector<int64_t>> readNumberList(const QString& value, int64_t low, int64_t high, bool allowZero) {
    std::vector<int64_t> numbers;
    for (const QString& entry : value.split(u',')) {
        auto n = readRuleInteger(entry);
        if (!n || *n < low || *n > high || (!allowZero && *n == 0)) return std::nullopt;
        numbers.push_back(*n);
    }
    return numbers;
}

std::optional<RRule::Until> readUntil(const QString& value) {
    if (value.size() < 8) return std::nullopt;
    const QString y = value.mid(0, 4), mo = value.mid(4, 2), d = value.mid(6, 2);
    if (!allAsciiDigits(y) || !allAsciiDigits(mo) || !allAsciiDigits(d)) return std::nullopt;
    const int64_t year = y.toLongLong(), month = mo.toLongLong(), day = d.toLongLong();
    if (month < 1 || month > 12 || day < 1 || day > LocalDate::daysIn(year, month)) return std::nullopt;
    const LocalDate date{year, month, day};
    if (value.size() == 8) return RRule::Until::date(date);
    if (value.size() != 16 || value[8] != u'T' || value[15] != u'Z') return std::nullopt;
    const QString h = value.mid(9, 2), mi = value.mid(11, 2), s = value.mid(13, 2);
    if (!allAsciiDigits(h) || !allAsciiDigits(mi) || !allAsciiDigits(s)) return std::nullopt;
    const int64_t hour = h.toLongLong(), minute = mi.toLongLong();
    int64_t second = s.toLongLong();
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    if (second == 60) second = 59;
    const int64_t unix = date.dayNumber() * 86400 + hour * 3600 + minute * 60 + second;
    return RRule::Until::instant(Instant::fromUnixSeconds(static_cast<double>(unix)));
}

QString padded(int64_t value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

QString dateText(const LocalDate& d) { return padded(d.year, 4) + padded(d.month, 2) + padded(d.day, 2); }

template <typename T>
std::set<T> asSet(const std::vector<T>& values) {
    return std::set<T>(values.begin(), values.end());
}

std::set<std::pair<int64_t, int>> dayKeys(const std::vector<RRule::WeekdayNum>& days) {
    // An absent ordinal gets a key no real ordinal has (ordinals lie within +-53).
    std::set<std::pair<int64_t, int>> keys;
    for (const auto& d : days)
        keys.insert({d.ordinal.value_or(std::numeric_limits<int64_t>::min()), static_cast<int>(d.weekday)});
    return keys;
}

}  // namespace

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
    return false;
}

RRule::Until RRule::Until::endOfDay(LocalDate day, const std::optional<QTimeZone>& timeZone) {
    if (!timeZone) return date(day);
    const Calendar calendar(*timeZone);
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

std::optional<RRule> RRule::checked(Frequency frequency, int64_t interval, std::vector<WeekdayNum> byDay,
                                    std::vector<int64_t> byMonthDay, std::vector<int64_t> byMonth, End end,
                                    Weekday weekStart) {
    return checked(RRule(frequency, interval, std::move(byDay), std::move(byMonthDay), std::move(byMonth), end,
                         weekStart));
}

std::optional<RRule> RRule::checked(const RRule& rule) {
    // The parser is the definition of the subset: a rule belongs to it exactly when its text reads back
    // as the same rule (this also refuses until instants with fractions, out-of-range numbers, ...).
    if (static_cast<int>(rule.weekStart) < 1 || static_cast<int>(rule.weekStart) > 7) return std::nullopt;
    for (const auto& d : rule.byDay)
        if (static_cast<int>(d.weekday) < 1 || static_cast<int>(d.weekday) > 7) return std::nullopt;
    auto back = fromString(rule.string());
    if (!back || !(*back == rule)) return std::nullopt;
    return rule;
}

std::optional<RRule> RRule::fromString(const QString& input) {
    QString text = input.trimmed();
    if (text.toUpper().startsWith(QLatin1String("RRULE:"))) text = text.mid(6);

    QHash<QString, QString> parts;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) return std::nullopt;
        const QString value = part.mid(eq + 1);
        if (value.isEmpty()) return std::nullopt;
        const QString key = part.left(eq).toUpper();
        if (parts.contains(key)) return std::nullopt;
        parts.insert(key, value.toUpper());
    }
    static const QStringList& known =  // never destroyed: parsed on workers
        *new QStringList{"FREQ", "INTERVAL", "BYDAY", "BYMONTHDAY", "BYMONTH", "COUNT", "UNTIL", "WKST"};
    if (parts.isEmpty()) return std::nullopt;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        if (!known.contains(it.key())) return std::nullopt;

    RRule rule;
    if (!parts.contains("FREQ")) return std::nullopt;
    auto frequency = frequencyFromText(parts.value("FREQ"));
    if (!frequency) return std::nullopt;
    rule.frequency = *frequency;

    if (parts.contains("INTERVAL")) {
        auto interval = readPositive(parts.value("INTERVAL"));
        if (!interval || *interval > 1000) return std::nullopt;
        rule.interval = *interval;
    }
    if (parts.contains("BYDAY")) {
        for (const QString& entry : parts.value("BYDAY").split(u',')) {
            auto num = readWeekdayEntry(entry);
            if (!num) return std::nullopt;
            rule.byDay.push_back(*num);
        }
    }
    if (parts.contains("BYMONTHDAY")) {
        auto days = readNumberList(parts.value("BYMONTHDAY"), -31, 31, false);
        if (!days) return std::nullopt;
        rule.byMonthDay = *days;
    }
    if (parts.contains("BYMONTH")) {
        auto months = readNumberList(parts.value("BYMONTH"), 1, 12, true);
        if (!months) return std::nullopt;
        rule.byMonth = *months;
    }
    if (parts.contains("WKST")) {
        auto weekStart = weekdayFromCode(parts.value("WKST"));
        if (!weekStart) return std::nullopt;
        rule.weekStart = *weekStart;
    }
    const bool hasCount = parts.contains("COUNT"), hasUntil = parts.contains("UNTIL");
    if (hasCount && hasUntil) return std::nullopt;
    if (hasCount) {
        auto n = readPositive(parts.value("COUNT"));
        if (!n) return std::nullopt;
        rule.end = End::count(*n);
    } else if (hasUntil) {
        auto until = readUntil(parts.value("UNTIL"));
        if (!until) return std::nullopt;
        rule.end = End::until(*until);
    }

    const bool anyOrdinal =
        std::any_of(rule.byDay.begin(), rule.byDay.end(), [](const WeekdayNum& d) { return d.ordinal.has_value(); });
    const bool ordinalsWithinFive = std::all_of(rule.byDay.begin(), rule.byDay.end(), [](const WeekdayNum& d) {
        return !d.ordinal || (*d.ordinal >= -5 && *d.ordinal <= 5);
    });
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

QString RRule::string() const {
    QStringList parts;
    parts << QStringLiteral("FREQ=") + frequencyText(frequency);
    if (interval != 1) parts << QStringLiteral("INTERVAL=") + QString::number(interval);
    if (!byDay.empty()) {
        QStringList entries;
        for (const auto& d : byDay)
            entries << (d.ordinal ? QString::number(*d.ordinal) : QString()) + code(d.weekday);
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
                if (!(unix >= -kLimit)) unix = -kLimit;
                if (unix > kLimit) unix = kLimit;
                const auto s = static_cast<int64_t>(unix);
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
    const auto effectiveWeekStart = [](const RRule& r) {
        return r.frequency == Frequency::weekly && r.interval >= 2 ? r.weekStart : Weekday::monday;
    };
    return frequency == other.frequency && interval == other.interval && dayKeys(byDay) == dayKeys(other.byDay) &&
           asSet(byMonthDay) == asSet(other.byMonthDay) && asSet(byMonth) == asSet(other.byMonth) &&
           end == other.end && effectiveWeekStart(*this) == effectiveWeekStart(other);
}

bool RRule::equivalent(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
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

std::optional<RRule::Frequency> RRule::frequencyFromText(const QString& text) {
    for (auto f : {Frequency::daily, Frequency::weekly, Frequency::monthly, Frequency::yearly})
        if (text == frequencyText(f)) return f;
    return std::nullopt;
}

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

std::optional<RRule::Weekday> RRule::weekdayFromRawValue(int64_t raw) {
    if (raw < 1 || raw > 7) return std::nullopt;
    return static_cast<Weekday>(raw);
}

int RRule::gregorian(Weekday weekday) { return static_cast<int>(weekday) % 7 + 1; }

RRule::Weekday RRule::weekdayFromGregorian(int gregorian) {
    return static_cast<Weekday>(gregorian == 1 ? 7 : gregorian - 1);
}

size_t qHash(const RRule& rule, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(rule.frequency));
    seed = combine(seed, rule.interval);
    for (const auto& d : rule.byDay) {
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
        if (last.isDate())
            seed = combine(seed, last.day.year * 10000 + last.day.month * 100 + last.day.day);
        else
            seed = combine(seed, last.moment.seconds == 0 ? 0.0 : last.moment.seconds);
    }
    seed = combine(seed, static_cast<int>(rule.weekStart));
    return seed;
}

}  // namespace tavlin
