/*
 * Checks the time-of-day value: how it is built, parsed, ordered and placed on a date in a zone,
 * and also the texts of the signal channels. Building from numbers is forgiving and clamps, while
 * parsing from text is strict and returns nothing for a value out of range. Placing a time on a
 * day uses one fixed way to settle skipped and repeated times, so the caller has no policy to
 * choose.
 */
#include <gtest/gtest.h>

#include "json_expectations.h"
#include "records/clock_time.h"
#include "records/signal_channel.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Hour and minute are limited separately to 0-23 and 0-59. In (-3, 75) the 75 minutes become 59
// and add nothing to the hour, which becomes 0.
TEST(ClockTime, ClampsEachFieldWithoutCarrying) {
    EXPECT_EQ(ClockTime(-3, 75), ClockTime(0, 59));
    EXPECT_EQ(ClockTime(24, 0), ClockTime(23, 0));
    EXPECT_EQ(ClockTime(25, 75).toString(), "23:59");
    EXPECT_EQ(ClockTime(7, 5).toString(), "07:05");
    EXPECT_EQ(ClockTime(0, 0).toString(), "00:00");
}

// The hour may have one digit or a plus sign, but the minute needs exactly two digits. Nothing is
// clamped here: "24:00" is refused although ClockTime(24, 0) gives 23:00. Trailing spaces, seconds
// and a three-digit hour are refused too.
TEST(ClockTime, ParsesHourAndTwoDigitMinute) {
    struct Case {
        const char* text;
        std::optional<ClockTime> expected;
    } cases[] = {
        {"7:05", ClockTime(7, 5)},  {"09:05", ClockTime(9, 5)},   {"+9:05", ClockTime(9, 5)},
        {"00:00", ClockTime(0, 0)}, {"23:59", ClockTime(23, 59)}, {"07:5", std::nullopt},
        {"7", std::nullopt},        {"", std::nullopt},           {":", std::nullopt},
        {"07:05 ", std::nullopt},   {"ab:cd", std::nullopt},      {"23:60", std::nullopt},
        {"24:00", std::nullopt},    {"-1:00", std::nullopt},      {"9:5", std::nullopt},
        {"009:05", std::nullopt},   {"12:30:00", std::nullopt},   {"1230", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClockTime::fromString(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(ClockTime, OrdersByHourThenMinute) {
    // The hour decides first: 9:59 comes before 10:00 although its minute is larger.
    EXPECT_LT(ClockTime(9, 59), ClockTime(10, 0));
    EXPECT_LT(ClockTime(10, 0), ClockTime(10, 1));
    EXPECT_LT(ClockTime(9, 5), ClockTime(9, 30));
    // Equal times must hash alike, or lookups in hashed containers would miss them.
    EXPECT_EQ(qHash(ClockTime(10, 0)), qHash(ClockTime(10, 0)));
}

// A skipped time becomes the first moment after the jump and is not shifted by the gap, so
// different skipped times can give the same instant: 00:00 and 00:30 in Santiago both give 04:00
// UTC. A repeated time takes its earlier pass.
TEST(ClockTime, OnADayResolvesSkippedAndRepeatedWallTimes) {
    struct Case {
        const char* zone;
        LocalDate day;
        ClockTime time;
        Instant expected;
    } cases[] = {
        {"Europe/Berlin", {2025, 7, 1}, ClockTime(9, 15), utcInstant(2025, 7, 1, 7, 15)},
        // 02:30 is skipped: the moment the clocks jump (03:00 CEST).
        {"Europe/Berlin", {2025, 3, 30}, ClockTime(2, 30), utcInstant(2025, 3, 30, 1, 0)},
        // 02:30 happens twice: the earlier one (CEST).
        {"Europe/Berlin", {2025, 10, 26}, ClockTime(2, 30), utcInstant(2025, 10, 26, 0, 30)},
        // Midnight skipped: 00:00 and 00:30 give the day's first instant, 01:00 local.
        {"America/Santiago", {2024, 9, 8}, ClockTime(0, 0), utcInstant(2024, 9, 8, 4)},
        {"America/Santiago", {2024, 9, 8}, ClockTime(0, 30), utcInstant(2024, 9, 8, 4)},
        {"America/Santiago", {2024, 9, 8}, ClockTime(9, 0), utcInstant(2024, 9, 8, 12)},
        // 23:30 repeated on 6 April: the earlier (-03).
        {"America/Santiago", {2024, 4, 6}, ClockTime(23, 30), utcInstant(2024, 4, 7, 2, 30)},
        {"America/Havana", {2024, 3, 10}, ClockTime(0, 15), utcInstant(2024, 3, 10, 5)},
        {"America/Havana", {2024, 11, 3}, ClockTime(0, 30), utcInstant(2024, 11, 3, 4, 30)},
        {"Europe/Moscow", {2025, 1, 31}, ClockTime(23, 59), utcInstant(2025, 1, 31, 20, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.zone << " " << c.day.toString().toStdString() << " " << c.time.toString().toStdString());
        // Only the instant is compared, since several wall times may lead to it.
        EXPECT_EQ(c.time.on(c.day, calendarIn(c.zone)).seconds, c.expected.seconds);
    }
}

TEST(SignalChannel, TextsInOrder) {
    EXPECT_EQ(toText(SignalChannel::notification), "notification");
    EXPECT_EQ(toText(SignalChannel::alarm), "alarm");
    EXPECT_EQ(fromText<SignalChannel>(QStringLiteral("alarm")), SignalChannel::alarm);
    // The match is exact, so another letter case gives no channel instead of a near guess.
    EXPECT_EQ(fromText<SignalChannel>(QStringLiteral("Alarm")), std::nullopt);
    EXPECT_EQ(fromText<SignalChannel>(QStringLiteral("notify")), std::nullopt);
    const auto all = allCases<SignalChannel>();
    // The order of the cases is checked as well as their texts, so swapping the enumerators fails
    // here.
    EXPECT_EQ(all[0], SignalChannel::notification);
    EXPECT_EQ(all[1], SignalChannel::alarm);
}

}  // namespace
