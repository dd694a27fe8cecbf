/*
 * Reads and writes calendar days as text and JSON, converts them to and from instants, and does
 * day arithmetic. Both string types go through one parser, which checks month and day before it
 * yields a date. Work that depends on a time zone goes through the caller's calendar, while the
 * rest maps a date to a linear day number and back. The two day-number functions undo each other
 * for valid dates, so they must change together.
 */
#include "records/local_date.h"

#include <QHashFunctions>

#include "records/decoding_error.h"

namespace tavlin {
namespace {

// An optional plus sign followed by ASCII digits only.
template <class Text>
std::optional<int64_t> readUnsigned(Text piece) {
    // Only one sign is taken off: "+3" reads as 3, and "+" alone leaves nothing and gives no
    // value.
    if (!piece.isEmpty() && piece[0].unicode() == u'+') piece = piece.mid(1);
    if (piece.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        // Cannot overflow for the pieces parsedDate passes, which have at most four characters.
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Four, two and two characters between two hyphens (a piece never holds one: it reads as a number).
template <class Text>
std::optional<LocalDate> parsedDate(Text text) {
    // The length is tested first, so that indexes 4 and 7 exist when the hyphens are looked at.
    if (text.size() != 10 || text[4].unicode() != u'-' || text[7].unicode() != u'-') return std::nullopt;
    const auto y = readUnsigned(text.mid(0, 4));
    const auto m = readUnsigned(text.mid(5, 2));
    const auto d = readUnsigned(text.mid(8, 2));
    if (!y || !m || !d) return std::nullopt;
    // The month is checked before daysIn is asked, because daysIn answers 31 for a month out of
    // range.
    if (*m < 1 || *m > 12 || *d < 1 || *d > LocalDate::daysIn(*y, *m)) return std::nullopt;
    return LocalDate{*y, *m, *d};
}

// The minus sign is not counted in the width: 5 at width 2 gives 05, and -44 at width 4 gives
// -0044.
QString padded(int64_t value, int width) {
    QString digits = QString::number(value < 0 ? -value : value);
    if (digits.size() < width) digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

}  // namespace

QString LocalDate::toString() const {
    return padded(year, 4) + QLatin1Char('-') + padded(month, 2) + QLatin1Char('-') + padded(day, 2);
}

std::optional<LocalDate> LocalDate::fromString(QStringView text) {
    return parsedDate(text);
}

std::optional<LocalDate> LocalDate::fromString(QLatin1StringView text) {
    return parsedDate(text);
}

LocalDate LocalDate::fromInstant(Instant instant, const Calendar& calendar) {
    const DateComponents c = calendar.components(instant);
    return LocalDate{c.year, c.month, c.day};
}

Instant LocalDate::startOfDay(const Calendar& calendar) const {
    const Instant noon = calendar.instant(year, month, day, 12).value_or(Instant::fromUnixSeconds(0));
    return calendar.startOfDay(noon);
}

LocalDate LocalDate::adding(int64_t days, const Calendar& calendar) const {
    const auto noon = calendar.instant(year, month, day, 12);
    // Without a noon to step from, or a result of the step, the plain day count takes over.
    if (!noon) return plus(days);
    const auto moved = calendar.addingDays(*noon, days);
    if (!moved) return plus(days);
    return fromInstant(*moved, calendar);
}

// Years are counted from March, which puts the leap day last, in eras of 400 years (146097 days).
// 1970-01-01 falls in counted year 1969: era 4, yoe 369, mp 10, doy 306, doe 135080, and 584388 +
// 135080 - 719468 is 0.
int64_t LocalDate::dayNumber() const {
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

LocalDate LocalDate::fromDayNumber(int64_t dayNumber) {
    const int64_t z = dayNumber + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The leap days are taken out before the division by 365: doe 135080 gives (135080 - 92 + 3 -
    // 0) / 365, which is 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return LocalDate{yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

Weekday LocalDate::weekday() const {
    const int64_t r = dayNumber() % 7;  // sign of the dividend: -6 to 6
    // Adding 10 keeps the sum positive and makes day 0 a Thursday: 0 gives 4, and -1 gives 9 % 7 +
    // 1, which is 3, Wednesday.
    return static_cast<Weekday>((r + 10) % 7 + 1);
}

int64_t LocalDate::daysIn(int64_t year, int64_t month) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return isLeap(year) ? 29 : 28;
        default:
            return 31;
    }
}

bool LocalDate::isLeap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

LocalDate LocalDate::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    if (json.isNull()) throw DecodingError::valueNotFound(codingPath, QStringLiteral("String"));
    if (!json.isString()) throw DecodingError::typeMismatch(codingPath, QStringLiteral("String"));
    const QString text = json.toString();
    const auto date = fromString(text);
    if (!date) throw DecodingError::dataCorrupted(codingPath, QStringLiteral("Invalid date: ") + text);
    return *date;
}

size_t qHash(const LocalDate& date, size_t seed) noexcept {
    return qHashMulti(seed, date.year, date.month, date.day);
}

}  // namespace tavlin
