/*
 * Checks calendar dates that carry no time: parsing and printing, ordering, day numbers and
 * weekdays, and the conversion to and from instants in a time zone. The arithmetic tests use dates
 * alone, while the zone tests pass a Calendar built from fixed_calendars.h. Day numbers tie much
 * of this together, since dates convert to them and back. The zone tests concentrate on days whose
 * midnight is skipped or occurs twice, where seconds and calendar days part ways.
 */
#include <gtest/gtest.h>

#include "json_expectations.h"
#include "records/local_date.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

TEST(LocalDate, ParsesOnlyTheExactTextOfAValidDate) {
    // The accepted shape is ten characters, split 4-2-2 by hyphens. A plus sign is allowed but
    // takes up one place of its field, so "+999" is the year 999 and "+1" is month 1. After that
    // the day must exist: 29 February passes for 2000, which is divisible by 400, but not for
    // 1900.
    struct Case {
        const char* text;
        std::optional<LocalDate> expected;
    } cases[] = {
        {"2024-02-29", LocalDate{2024, 2, 29}},
        {"2000-02-29", LocalDate{2000, 2, 29}},
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2025-04-31", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-00-10", std::nullopt},
        {"2025-01-00", std::nullopt},
        {"2025-01-31", LocalDate{2025, 1, 31}},
        {"2025-1-05", std::nullopt},
        {"25-01-05", std::nullopt},
        {"02025-01-05", std::nullopt},
        {"2025-01-5", std::nullopt},
        {"2025--01-05", std::nullopt},
        {"2025/01/05", std::nullopt},
        {" 2025-01-05", std::nullopt},
        {"2025-01-05 ", std::nullopt},
        {"+999-01-05", LocalDate{999, 1, 5}},
        {"2025-+1-+5", LocalDate{2025, 1, 5}},
        {"0000-02-29", LocalDate{0, 2, 29}},
        {"2025-0x-05", std::nullopt},
        {"2025-٠١-05", std::nullopt},  // other digits than ASCII
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LocalDate::fromString(QString::fromUtf8(c.text)), c.expected);
        // Its UTF-8 bytes read as Latin-1 characters: other bytes than ASCII never make a date.
        EXPECT_EQ(LocalDate::fromString(QLatin1StringView(c.text)), c.expected);
    }
}

TEST(LocalDate, PrintsYearToFourDigitsAndMonthAndDayToTwo) {
    // The sign is not kept, so parsing and printing does not always return the original text:
    // "+999" comes back as "0999".
    EXPECT_EQ(LocalDate::fromString(u"+999-01-05")->toString(), "0999-01-05");
    EXPECT_EQ((LocalDate{0, 2, 29}.toString()), "0000-02-29");
    // Four digits is a minimum width and not a limit. Such a text has eleven characters, one more
    // than the parser tests above accept.
    EXPECT_EQ((LocalDate{12345, 11, 30}.toString()), "12345-11-30");
    EXPECT_EQ((LocalDate{2025, 3, 8}.toString()), "2025-03-08");
}

TEST(LocalDate, OrdersByYearMonthDayAsNumbers) {
    EXPECT_LT((LocalDate{2025, 1, 9}), (LocalDate{2025, 1, 10}));
    EXPECT_LT((LocalDate{2024, 12, 31}), (LocalDate{2025, 1, 1}));
    // As unpadded text "1000" would sort before "999", so this pair fails if years are compared as
    // strings.
    EXPECT_LT((LocalDate{999, 12, 31}), (LocalDate{1000, 1, 1}));
    // Equal dates must not be less than each other, as sorting and ordered containers require.
    EXPECT_FALSE((LocalDate{2025, 1, 1}) < (LocalDate{2025, 1, 1}));
}

TEST(LocalDate, DayNumbersAndWeekdays) {
    // Day 0 is 1 January 1970, and earlier days are negative. For 1600 the figure can be checked
    // by hand: 370 years of 365 days make 135050, plus 90 leap days, gives 135140 days before the
    // epoch.
    struct Case {
        LocalDate date;
        int64_t dayNumber;
        Weekday weekday;
    } cases[] = {
        {{1970, 1, 1}, 0, Weekday::thursday},       {{1969, 12, 31}, -1, Weekday::wednesday},
        {{2000, 3, 1}, 11017, Weekday::wednesday},  {{2024, 2, 29}, 19782, Weekday::thursday},
        {{1600, 1, 1}, -135140, Weekday::saturday}, {{2025, 3, 30}, 20177, Weekday::sunday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        EXPECT_EQ(c.date.dayNumber(), c.dayNumber);
        EXPECT_EQ(LocalDate::fromDayNumber(c.dayNumber), c.date);
        EXPECT_EQ(c.date.weekday(), c.weekday);
    }
    // A day beyond the month's length counts on.
    EXPECT_EQ((LocalDate{2025, 2, 30}.dayNumber()), (LocalDate{2025, 3, 2}.dayNumber()));
    // Day 0 is the day before the 1st, so 0 March is 28 February in 2025. dayNumber() therefore
    // takes days outside the month, which parsing refuses.
    EXPECT_EQ((LocalDate{2025, 3, 0}.dayNumber()), (LocalDate{2025, 2, 28}.dayNumber()));
}

TEST(LocalDate, DayNumbersRoundTripAndWeekdaysCycleFrom1600To2400) {
    // Walks day by day with separate counters, so the formulas are checked against plain counting.
    // The range holds century years both with and without a leap day, such as 2000 and 1900.
    LocalDate date{1600, 1, 1};
    int64_t expected = date.dayNumber();
    int weekday = static_cast<int>(date.weekday());
    while (date <= LocalDate{2400, 12, 31}) {
        // ASSERT ends the test at the first bad day; otherwise one slip could be reported for the
        // rest of roughly 292,000 days.
        ASSERT_EQ(date.dayNumber(), expected) << date.toString().toStdString();
        ASSERT_EQ(LocalDate::fromDayNumber(expected), date);
        ASSERT_EQ(static_cast<int>(date.weekday()), weekday);
        // The next valid date by month lengths.
        date = date.day < LocalDate::daysIn(date.year, date.month) ? LocalDate{date.year, date.month, date.day + 1}
               : date.month < 12                                   ? LocalDate{date.year, date.month + 1, 1}
                                                                   : LocalDate{date.year + 1, 1, 1};
        ++expected;
        // Weekdays are numbered 1 to 7, so 7 % 7 + 1 leads back to 1, while 3 leads to 4.
        weekday = weekday % 7 + 1;
    }
}

TEST(LocalDate, StepsByDaysWithoutACalendar) {
    // The same step from 28 February gives the 29th in 2024 and 1 March in 2023, so the leap day
    // depends on the year.
    EXPECT_EQ((LocalDate{2024, 2, 28}.plus(1)), (LocalDate{2024, 2, 29}));
    EXPECT_EQ((LocalDate{2023, 2, 28}.plus(1)), (LocalDate{2023, 3, 1}));
    EXPECT_EQ((LocalDate{2024, 12, 31}.plus(1)), (LocalDate{2025, 1, 1}));
    EXPECT_EQ((LocalDate{2025, 3, 1}.plus(-1)), (LocalDate{2025, 2, 28}));
}

TEST(LocalDate, MonthLengthsLeapYearsAndFloorDivision) {
    EXPECT_EQ(LocalDate::daysIn(2024, 2), 29);
    EXPECT_EQ(LocalDate::daysIn(1900, 2), 28);
    EXPECT_EQ(LocalDate::daysIn(2000, 2), 29);
    EXPECT_EQ(LocalDate::daysIn(2025, 9), 30);
    EXPECT_EQ(LocalDate::daysIn(2025, 12), 31);
    // A month beyond 12 is not reported but answered with 31, so callers have to check the month
    // themselves.
    EXPECT_EQ(LocalDate::daysIn(2025, 13), 31);
    // The leap rule runs on through year 0 and into negative years: -4 is a leap year, but -100 is
    // not, since it is not divisible by 400.
    for (int64_t year : {2000, 2024, 0, -4}) EXPECT_TRUE(LocalDate::isLeap(year)) << year;
    for (int64_t year : {1900, 2100, 2023, -100}) EXPECT_FALSE(LocalDate::isLeap(year)) << year;
    // C++ division truncates toward zero, so -1 / 86400 would be 0 and put the last second before
    // the epoch on the wrong day. Rounding down gives -1, the day before, while exact multiples
    // are unchanged.
    EXPECT_EQ(floorDiv(-86400, 86400), -1);
    EXPECT_EQ(floorDiv(-86401, 86400), -2);
    EXPECT_EQ(floorDiv(-1, 86400), -1);
    EXPECT_EQ(floorDiv(0, 86400), 0);
    EXPECT_EQ(floorDiv(86399, 86400), 0);
}

TEST(LocalDate, DayOfAnInstantIsReadInTheCalendarsZone) {
    // 23:30 UTC on 5 January is 02:30 on the 6th three hours east of UTC.
    const Instant instant = utcInstant(2025, 1, 5, 23, 30);
    EXPECT_EQ(LocalDate::fromInstant(instant, moscow()), (LocalDate{2025, 1, 6}));
    EXPECT_EQ(LocalDate::fromInstant(instant, Calendar::utc()), (LocalDate{2025, 1, 5}));
    // New York is five hours behind UTC in January, so the clock there shows 18:30 on the 5th.
    EXPECT_EQ(LocalDate::fromInstant(instant, calendarIn("America/New_York")), (LocalDate{2025, 1, 5}));
}

TEST(LocalDate, StartOfDayOnDaysWhoseMidnightIsSkippedOrRepeated) {
    // The expected instants are in UTC and so show the offset in force. In Santiago, 6 April 2024
    // runs from 03:00Z to 04:00Z on the next day, which is 25 hours, so a start of day cannot be
    // found by adding 86400 seconds to the one before.
    struct Case {
        const char* zone;
        LocalDate date;
        Instant expected;
    } cases[] = {
        // Midnight skipped: the day starts at 01:00 local.
        {"America/Santiago", {2024, 9, 8}, utcInstant(2024, 9, 8, 4)},
        {"America/Havana", {2024, 3, 10}, utcInstant(2024, 3, 10, 5)},
        // Midnight repeated: the earlier one.
        {"America/Havana", {2024, 11, 3}, utcInstant(2024, 11, 3, 4)},
        {"America/Santiago", {2024, 4, 6}, utcInstant(2024, 4, 6, 3)},
        // The day after the repeated hour starts at its own midnight.
        {"America/Santiago", {2024, 4, 7}, utcInstant(2024, 4, 7, 4)},
        // Berlin's changes happen at night, not at midnight.
        {"Europe/Berlin", {2025, 3, 30}, utcInstant(2025, 3, 29, 23)},
        {"Europe/Berlin", {2025, 10, 26}, utcInstant(2025, 10, 25, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.zone << " " << c.date.toString().toStdString());
        const Calendar calendar = calendarIn(c.zone);
        const Instant start = c.date.startOfDay(calendar);
        EXPECT_EQ(start.seconds, c.expected.seconds);
        // The start must lie within the day, and one second earlier must fall on the previous
        // date. Together these show that it is the first moment of the day, which matters where
        // midnight comes twice.
        EXPECT_EQ(LocalDate::fromInstant(start, calendar), c.date);
        EXPECT_EQ(LocalDate::fromInstant(start - 1, calendar), c.date.plus(-1));
    }
}

TEST(LocalDate, AddingCalendarDaysMovesByWholeDaysAcrossClockChanges) {
    // The Havana row shows why seconds are not enough. 3 November 2024 has 25 hours there, so
    // midnight on the 2nd plus 48 hours is 23:00 on the 3rd, while two calendar days lead to the
    // 4th.
    struct Case {
        const char* zone;
        LocalDate from;
        int64_t days;
        LocalDate expected;
    } cases[] = {
        {"Europe/Berlin", {2024, 12, 31}, 1, {2025, 1, 1}},    {"Europe/Berlin", {2025, 3, 1}, -1, {2025, 2, 28}},
        {"Europe/Berlin", {2024, 3, 1}, -1, {2024, 2, 29}},    {"Europe/Berlin", {2025, 3, 14}, 0, {2025, 3, 14}},
        {"Europe/Berlin", {2025, 3, 29}, 1, {2025, 3, 30}},    {"Europe/Berlin", {2025, 3, 29}, 2, {2025, 3, 31}},
        {"Europe/Berlin", {2025, 10, 27}, -2, {2025, 10, 25}}, {"America/Santiago", {2024, 9, 7}, 1, {2024, 9, 8}},
        {"America/Havana", {2024, 11, 2}, 2, {2024, 11, 4}},   {"Europe/Moscow", {2025, 1, 31}, 365, {2026, 1, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.zone << " " << c.from.toString().toStdString() << " + " << c.days);
        EXPECT_EQ(c.from.adding(c.days, calendarIn(c.zone)), c.expected);
    }
}

TEST(LocalDate, JSONFormIsTheTextAndBadTextFailsWithItsOwnDescription) {
    EXPECT_EQ((LocalDate{2025, 3, 8}.toJSON()), QJsonValue(QStringLiteral("2025-03-08")));
    EXPECT_EQ(LocalDate::fromJSON(QJsonValue(QStringLiteral("2025-03-08"))), (LocalDate{2025, 3, 8}));
    // The text has the right shape but names no real day, and the description quotes it.
    EXPECT_TRUE(failsWith([] { LocalDate::fromJSON(QJsonValue(QStringLiteral("2025-02-30"))); },
                          DecodingError::Kind::dataCorrupted, QStringLiteral("Invalid date: 2025-02-30")));
    // The digits of a date given as a number are not read as one; the value must be a JSON string.
    EXPECT_TRUE(failsWith([] { LocalDate::fromJSON(QJsonValue(20250308)); }, DecodingError::Kind::typeMismatch));
}

}  // namespace
