#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "records/calendar.h"
#include "records/instant.h"

namespace tavlin {

// The ISO weekday: Monday 1 to Sunday 7.
enum class Weekday { monday = 1, tuesday, wednesday, thursday, friday, saturday, sunday };

// `a` divided by `b` (> 0), rounded towards negative infinity: floorDiv(-1, 86400) is -1.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// A calendar day without a time zone. It turns into an instant, and an instant into a day,
// only through a calendar the caller passes.
struct LocalDate {
    int64_t year = 1970;
    int64_t month = 1;
    int64_t day = 1;

    // Text form: year to at least four digits, month and day to two, joined by hyphens.
    QString toString() const;
    QString description() const { return toString(); }
    // Exactly the text form (a leading plus sign per piece allowed) of a valid date; no value otherwise.
    static std::optional<LocalDate> fromString(QStringView text);
    // The same for a text of Latin-1 characters (such as ASCII bytes).
    static std::optional<LocalDate> fromString(QLatin1StringView text);

    // The day containing `instant` in the calendar's zone.
    static LocalDate fromInstant(Instant instant, const Calendar& calendar);
    // The first instant of this day in the calendar (found through noon, so a skipped or
    // repeated midnight lands on the right day).
    Instant startOfDay(const Calendar& calendar) const;
    // The date `days` calendar days later (earlier when negative), stepped at noon.
    LocalDate adding(int64_t days, const Calendar& calendar) const;

    // Day arithmetic without a calendar. Day 0 is 1970-01-01; a day beyond the month's length
    // counts on linearly (2025-02-30 is 2025-03-02).
    int64_t dayNumber() const;
    static LocalDate fromDayNumber(int64_t dayNumber);
    LocalDate plus(int64_t days) const { return fromDayNumber(dayNumber() + days); }
    Weekday weekday() const;
    static int64_t daysIn(int64_t year, int64_t month);
    static bool isLeap(int64_t year);

    // JSON form: the text form as a string; a bad text fails with "Invalid date: <text>".
    QJsonValue toJSON() const { return toString(); }
    static LocalDate fromJSON(const QJsonValue& json, const QStringList& codingPath = {});

    constexpr auto operator<=>(const LocalDate&) const = default;
};

size_t qHash(const LocalDate& date, size_t seed = 0) noexcept;

}  // namespace tavlin

template <>
struct std::hash<tavlin::LocalDate> {
    size_t operator()(const tavlin::LocalDate& date) const noexcept { return tavlin::qHash(date); }
};
