/*
 * Translates between instants counted in seconds from 2001 and UTC text, using whole milliseconds
 * from 1970 in between. Formatting rounds to that integer, splits it into a day and a time of day
 * and writes the digits over a template; parsing checks the shape and ranges, then runs the same
 * sum backwards. Both parse overloads share one template, so the two text encodings are read by
 * the same rules.
 */
#include "records/iso8601.h"

#include <cmath>
#include <cstdint>

#include "records/local_date.h"

namespace tavlin::ISO8601 {
namespace {

// The same offset as Instant::kUnixEpochOffset, in milliseconds; the two have to agree.
constexpr int64_t kUnixEpochMillis = 978307200000;  // 2001-01-01 counted from 1970-01-01
// 0000-01-01 and 10000-01-01 as seconds since 1970.
constexpr int64_t kFirstSecond = -62167219200;
constexpr int64_t kEndSecond = 253402300800;

// The number written by `count` ASCII digits from `from`; -1 when one of them is not a digit.
template <class Text>
int64_t digits(Text text, qsizetype from, qsizetype count) {
    // The subtraction is unsigned, so a character below '0' wraps to a huge number and fails the
    // same `<= 9` test as one above '9'. The loop runs on after a bad character; with at most nine
    // digits, as used here, the sum still fits 64 bits.
    int64_t value = 0;
    bool digitsOnly = true;
    for (qsizetype i = from; i < from + count; ++i) {
        const unsigned digit = unsigned(text[i].unicode()) - u'0';
        digitsOnly &= digit <= 9;
        value = value * 10 + digit;
    }
    return digitsOnly ? value : -1;
}

template <class Text>
std::optional<Instant> parsedInstant(Text text, Fraction fraction) {
    // 2025-01-31T08:05:09 is 19 characters; then an optional fraction, then Z.
    if (text.size() < 20 || text[text.size() - 1].unicode() != u'Z') return std::nullopt;
    // Indexing up to 16 relies on the length check above.
    if (text[4].unicode() != u'-' || text[7].unicode() != u'-' || text[10].unicode() != u'T' ||
        text[13].unicode() != u':' || text[16].unicode() != u':')
        return std::nullopt;
    const int64_t year = digits(text, 0, 4);
    const int64_t month = digits(text, 5, 2);
    const int64_t day = digits(text, 8, 2);
    const int64_t hour = digits(text, 11, 2);
    const int64_t minute = digits(text, 14, 2);
    const int64_t second = digits(text, 17, 2);
    // digits gives -1 for a non-digit, which these lower bounds reject. The month is checked
    // before daysIn receives it. A second of 60 is refused, so leap seconds cannot be read.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > LocalDate::daysIn(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    int64_t millis = 0;
    // Characters beyond the 20 of the plain form, the point included: ".250" gives 4, hence three
    // digits. A lone "." gives 1 and is refused.
    const qsizetype fractionLength = text.size() - 20;
    if (fractionLength > 0) {
        // ".f" to ".fffffffff"
        if (fraction == Fraction::forbidden || fractionLength < 2 || fractionLength > 10 || text[19].unicode() != u'.')
            return std::nullopt;
        millis = digits(text, 20, fractionLength - 1);
        if (millis < 0) return std::nullopt;
        // Scales to three digits: ".5" is read as 5 and multiplied twice to 500, while ".123456"
        // is divided three times to 123. Further digits are cut off, not rounded.
        for (qsizetype i = fractionLength - 1; i < 3; ++i) millis *= 10;
        for (qsizetype i = 3; i < fractionLength - 1; ++i) millis /= 10;
    }
    // For 2001-01-01T00:00:00.250Z this is 978307200; the next line leaves 250 milliseconds, and
    // the result is 0.25.
    const int64_t unixSeconds = LocalDate{year, month, day}.dayNumber() * 86400 + hour * 3600 + minute * 60 + second;
    const int64_t sinceReference = unixSeconds * 1000 + millis - kUnixEpochMillis;
    return Instant{static_cast<double>(sinceReference) / 1000.0};
}

}  // namespace

std::optional<QString> format(Instant instant, bool withMilliseconds) {
    if (!std::isfinite(instant.seconds)) return std::nullopt;
    int64_t unixMillis;
    if (withMilliseconds) {
        const double millis = std::round(instant.seconds * 1000.0);
        // Bounds the value before the cast, as converting a double too large for int64_t is
        // undefined. The limit is wider than the years 0000-9999, which are checked below after
        // rounding.
        if (std::fabs(millis) > 1e15) return std::nullopt;
        unixMillis = static_cast<int64_t>(millis) + kUnixEpochMillis;
    } else {
        // Rounds down, not towards zero: -0.5 becomes -1, which is 2000-12-31T23:59:59Z.
        const double seconds = std::floor(instant.seconds);
        if (std::fabs(seconds) > 1e12) return std::nullopt;
        unixMillis = (static_cast<int64_t>(seconds) * 1000) + kUnixEpochMillis;
    }
    // The quotient must round down for times before 1970: -1 ms belongs to second -1 with 999 ms
    // left over, where plain division would give second 0 and a negative remainder.
    const int64_t unixSeconds = floorDiv(unixMillis, 1000);
    if (unixSeconds < kFirstSecond || unixSeconds >= kEndSecond) return std::nullopt;
    const int64_t days = floorDiv(unixSeconds, 86400);
    const int64_t ofDay = unixSeconds - days * 86400;
    const LocalDate date = LocalDate::fromDayNumber(days);
    // Within the years 0000-9999 every field fits its width: the text is laid out in place.
    char16_t text[] = u"0000-00-00T00:00:00.000Z";
    // Fills from the last digit backwards, so short values keep leading zeros: 8 in width 2
    // becomes "08".
    auto put = [&](int at, int width, int64_t value) {
        for (int i = at + width - 1; i >= at; --i, value /= 10) text[i] = char16_t(u'0' + value % 10);
    };
    put(0, 4, date.year);
    put(5, 2, date.month);
    put(8, 2, date.day);
    put(11, 2, ofDay / 3600);
    put(14, 2, ofDay % 3600 / 60);
    put(17, 2, ofDay % 60);
    if (!withMilliseconds) {
        // Overwrites the point of the template, and only the first 20 characters are copied.
        text[19] = u'Z';
        return QString(reinterpret_cast<const QChar*>(text), 20);
    }
    put(20, 3, unixMillis - unixSeconds * 1000);
    return QString(reinterpret_cast<const QChar*>(text), 24);
}

std::optional<Instant> parse(QStringView text, Fraction fraction) {
    return parsedInstant(text, fraction);
}

std::optional<Instant> parse(QLatin1StringView text, Fraction fraction) {
    return parsedInstant(text, fraction);
}

}  // namespace tavlin::ISO8601
