#pragma once

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <vector>

#include "records/instant.h"
#include "records/local_date.h"

namespace tavlin {

// A repetition rule: the subset of iCalendar's RRULE that repeating items and habits store as text.
// `fromString` is strict and `string` prints the one canonical text. Rules that may be stored are
// made with `checked`, which refuses everything the text form cannot carry back unchanged.
struct RRule {
    enum class Frequency { daily, weekly, monthly, yearly };
    using Weekday = tavlin::Weekday;

    struct WeekdayNum {
        std::optional<int64_t> ordinal;  // absent: every such weekday; n: the n-th (negative: from the end)
        Weekday weekday = Weekday::monday;
        bool operator==(const WeekdayNum&) const = default;
    };

    // The last day or the last moment of a series.
    struct Until {
        enum class Kind { date, instant };
        Kind kind = Kind::date;
        LocalDate day{};
        Instant moment{};

        static Until date(LocalDate day) { return Until{Kind::date, day, {}}; }
        static Until instant(Instant moment) { return Until{Kind::instant, {}, moment}; }
        bool isDate() const { return kind == Kind::date; }

        // The until value of a chosen last day: the day itself without a zone, else the last second of
        // that day in the zone.
        static Until endOfDay(LocalDate day, const std::optional<QTimeZone>& timeZone);

        bool operator==(const Until& other) const;
    };

    struct End {
        enum class Kind { never, count, until };
        Kind kind = Kind::never;
        int64_t n = 0;
        Until last{};

        static End never() { return End{}; }
        static End count(int64_t n) { return End{Kind::count, n, {}}; }
        static End until(Until last) { return End{Kind::until, 0, last}; }

        bool operator==(const End& other) const;
    };

    Frequency frequency = Frequency::daily;
    int64_t interval = 1;
    std::vector<WeekdayNum> byDay;
    std::vector<int64_t> byMonthDay;
    std::vector<int64_t> byMonth;
    End end;
    Weekday weekStart = Weekday::monday;

    RRule() = default;
    // Stores an interval below 1 as 1; checks nothing else.
    RRule(Frequency frequency, int64_t interval, std::vector<WeekdayNum> byDay, std::vector<int64_t> byMonthDay,
          std::vector<int64_t> byMonth, End end, Weekday weekStart);

    // The rule only when it lies inside the stored subset, that is when its canonical text reads back
    // as this very rule; the way to build a rule that is going to be stored.
    static std::optional<RRule> checked(Frequency frequency, int64_t interval, std::vector<WeekdayNum> byDay,
                                        std::vector<int64_t> byMonthDay, std::vector<int64_t> byMonth, End end,
                                        Weekday weekStart);
    static std::optional<RRule> checked(const RRule& rule);

    // Strict parser: any deviation from the subset gives no value.
    static std::optional<RRule> fromString(const QString& text);
    // The canonical text; checks no limits.
    QString string() const;
    QString description() const { return string(); }

    bool isEquivalent(const RRule& other) const;
    // Whether two stored rule texts (each possibly absent) describe the same repetition.
    static bool equivalent(const std::optional<QString>& a, const std::optional<QString>& b);

    bool operator==(const RRule&) const = default;

    // Text forms of the parts.
    static QString frequencyText(Frequency frequency);
    static std::optional<Frequency> frequencyFromText(const QString& text);
    static QString code(Weekday weekday);
    static std::optional<Weekday> weekdayFromCode(const QString& code);
    static std::optional<Weekday> weekdayFromRawValue(int64_t raw);
    // Weekday numbers of a Gregorian calendar: Sunday 1 to Saturday 7.
    static int gregorian(Weekday weekday);
    static Weekday weekdayFromGregorian(int gregorian);
};

size_t qHash(const RRule& rule, size_t seed = 0);

}  // namespace tavlin
