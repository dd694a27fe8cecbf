#include "records/iso8601.h"

#include <cmath>
#include <cstdint>

#include "records/local_date.h"

namespace tavlin::ISO8601 {
namespace {

constexpr int64_t kUnixEpochMillis = 978307200000;  // 2001-01-01 counted from 1970-01-01
// 0000-01-01 and 10000-01-01 as seconds since 1970.
constexpr int64_t kFirstSecond = -62167219200;
constexpr int64_t kEndSecond = 253402300800;

std::optional<int64_t> digits(QStringView text, qsizetype from, qsizetype count) {
    int64_t value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

}  // namespace

std::optional<QString> format(Instant instant, bool withMilliseconds) {
    if (!std::isfinite(instant.seconds)) return std::nullopt;
    int64_t unixMillis;
    if (withMilliseconds) {
        const double millis = std::round(instant.seconds * 1000.0);
        if (std::fabs(millis) > 1e15) return std::nullopt;
        unixMillis = static_cast<int64_t>(millis) + kUnixEpochMillis;
    } else {
        const double seconds = std::floor(instant.seconds);
        if (std::fabs(seconds) > 1e12) return std::nullopt;
        unixMillis = (static_cast<int64_t>(seconds) * 1000) + kUnixEpochMillis;
    }
    const int64_t unixSeconds = floorDiv(unixMillis, 1000);
    if (unixSeconds < kFirstSecond || unixSeconds >= kEndSecond) return std::nullopt;
    const int64_t days = floorDiv(unixSeconds, 86400);
    const int64_t ofDay = unixSeconds - days * 86400;
    const LocalDate date = LocalDate::fromDayNumber(days);
    // Within the years 0000-9999 every field fits its width: the text is laid out in place.
    char16_t text[] = u"0000-00-00T00:00:00.000Z";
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
        text[19] = u'Z';
        return QString(reinterpret_cast<const QChar*>(text), 20);
    }
    put(20, 3, unixMillis - unixSeconds * 1000);
    return QString(reinterpret_cast<const QChar*>(text), 24);
}

std::optional<Instant> parse(QStringView text, Fraction fraction) {
    // 2025-01-31T08:05:09 is 19 characters; then an optional fraction, then Z.
    if (text.size() < 20 || text.back() != QLatin1Char('Z')) return std::nullopt;
    if (text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-') || text[10] != QLatin1Char('T') ||
        text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
        return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > LocalDate::daysIn(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;
    int64_t millis = 0;
    const qsizetype fractionLength = text.size() - 20;
    if (fractionLength > 0) {
        // ".f" to ".fffffffff"
        if (fraction == Fraction::forbidden || fractionLength < 2 || fractionLength > 10 ||
            text[19] != QLatin1Char('.'))
            return std::nullopt;
        const auto value = digits(text, 20, fractionLength - 1);
        if (!value) return std::nullopt;
        millis = *value;
        for (qsizetype i = fractionLength - 1; i < 3; ++i) millis *= 10;
        for (qsizetype i = 3; i < fractionLength - 1; ++i) millis /= 10;
    }
    const int64_t unixSeconds =
        LocalDate{*year, *month, *day}.dayNumber() * 86400 + *hour * 3600 + *minute * 60 + *second;
    const int64_t sinceReference = unixSeconds * 1000 + millis - kUnixEpochMillis;
    return Instant{static_cast<double>(sinceReference) / 1000.0};
}

}  // namespace tavlin::ISO8601
