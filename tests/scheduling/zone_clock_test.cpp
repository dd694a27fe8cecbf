/*
 * Compares ZoneClock, which answers offset, day and wall-time questions from a table, with the
 * Calendar it is built from. The first test draws random moments, days and times of day in several
 * zones and takes the calendar's answers as the truth. The second walks day by day over skipped
 * dates, clock changes and the ends of the table. The last uses Berlin instants worked out by
 * hand, so it does not depend on the calendar's own resolution being right.
 */
#include <gtest/gtest.h>

#include <random>

#include "scheduling/zone_clock.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The table must give exactly what the calendar gives, around clock changes included.
TEST(ZoneClock, AgreesWithTheCalendarEverywhere) {
    std::mt19937_64 random(11);
    for (const char* zone : {"Europe/Berlin", "Europe/Moscow", "America/Santiago", "America/Havana",
                             "Australia/Lord_Howe", "Asia/Kathmandu", "UTC", "America/St_Johns"}) {
        const Calendar calendar = calendarIn(zone);
        const Instant from = utcInstant(2023, 12, 1), through = utcInstant(2025, 2, 1);
        const ZoneClock table(calendar);
        // These bounds shape only the random draw; the table is built without them. Odd rounds
        // stay within about fourteen months, where clock changes are met often, and even rounds
        // range from 1890 to 2210, past both ends of the table.
        std::uniform_real_distribution<double> within(from.seconds - 8 * 86400.0, through.seconds + 8 * 86400.0);
        std::uniform_real_distribution<double> anywhere(utcInstant(1890, 1, 1).seconds, utcInstant(2210, 1, 1).seconds);
        // Counted from 1 December 2023, an offset of 440 reaches 13 February 2025, so the whole
        // leap year 2024 is covered.
        std::uniform_int_distribution<int64_t> minuteOfDay(0, 1439), dayOffset(0, 440);
        for (int i = 0; i < 3000; ++i) {
            // Whole seconds, since the clock readings compared below have no fraction.
            const Instant t{std::floor(i % 2 ? within(random) : anywhere(random))};
            ASSERT_EQ(table.offset(t), calendar.offsetFromUTC(t)) << zone;
            ASSERT_EQ(table.day(t), LocalDate::fromInstant(t, calendar)) << zone;
            int64_t h, m, s;
            table.clock(t, h, m, s);
            const DateComponents c = calendar.components(t);
            ASSERT_EQ(std::tuple(h, m, s), std::tuple(c.hour, c.minute, c.second)) << zone;

            const LocalDate day = LocalDate{2023, 12, 1}.plus(dayOffset(random));
            ASSERT_EQ(table.startOfDay(day), day.startOfDay(calendar)) << zone << " " << day.toString().toStdString();
            ASSERT_EQ(table.nextDay(day), day.adding(1, calendar)) << zone << " " << day.toString().toStdString();
            const int64_t mod = minuteOfDay(random);
            // The wall-time rule agrees with the calendar's own resolution of skipped and repeated times.
            const auto earlier = calendar.instant(day.year, day.month, day.day, mod / 60, mod % 60, 0,
                                                  SkippedTime::ShiftByGap, RepeatedTime::Earlier);
            const auto later = calendar.instant(day.year, day.month, day.day, mod / 60, mod % 60, 0,
                                                SkippedTime::ShiftByGap, RepeatedTime::Later);
            // The last argument chooses between the two readings of a repeated time: false is the
            // earlier, true the later.
            ASSERT_EQ(table.wallTime(mod / 60, mod % 60, 0, day, false), *earlier) << zone;
            ASSERT_EQ(table.wallTime(mod / 60, mod % 60, 0, day, true), *later) << zone;
        }
    }
}

// The day after a day follows the calendar where a zone skipped a whole day or changed its clock.
TEST(ZoneClock, NextDayAroundSkippedDaysAndChanges) {
    struct Case {
        const char* zone;
        LocalDate first, last;
    };
    const Case cases[] = {{"Pacific/Apia", {2011, 12, 25}, {2012, 1, 3}},       // 30 December 2011 never was
                          {"Pacific/Kwajalein", {1993, 8, 17}, {1993, 8, 25}},  // nor 21 August 1993
                          {"Europe/Berlin", {2025, 3, 27}, {2025, 4, 1}},
                          {"America/Santiago", {2024, 9, 5}, {2024, 9, 10}},
                          {"Europe/Berlin", {1899, 12, 28}, {1900, 1, 4}},  // the edge of the table
                          {"Europe/Berlin", {2199, 12, 28}, {2200, 1, 4}}};
    for (const Case& c : cases) {
        const Calendar calendar = calendarIn(c.zone);
        const ZoneClock clock(calendar);
        // Includes the last day. The step uses plus, which is given no calendar, so the loop also
        // starts from dates the zone skipped, such as 30 December 2011 in Apia.
        for (LocalDate day = c.first; !(c.last < day); day = day.plus(1)) {
            ASSERT_EQ(clock.nextDay(day), day.adding(1, calendar)) << c.zone << " " << day.toString().toStdString();
            ASSERT_EQ(clock.startOfDay(clock.nextDay(day)), day.adding(1, calendar).startOfDay(calendar)) << c.zone;
        }
    }
}

TEST(ZoneClock, WallTimeAcrossBerlinChanges) {
    const ZoneClock clock(berlin());
    // 02:30 does not exist on 2025-03-30: read with the winter offset, it lands at 03:30 summer time.
    EXPECT_EQ(clock.wallTime(2, 30, 0, {2025, 3, 30}, false), utcInstant(2025, 3, 30, 1, 30));
    // 02:30 happens twice on 2025-10-26.
    EXPECT_EQ(clock.wallTime(2, 30, 0, {2025, 10, 26}, false), utcInstant(2025, 10, 26, 0, 30));
    // The first 02:30 is still at +2, hence 00:30 UTC; the second, after the clock went back, is
    // at +1, hence 01:30 UTC.
    EXPECT_EQ(clock.wallTime(2, 30, 0, {2025, 10, 26}, true), utcInstant(2025, 10, 26, 1, 30));
    // Asking for the later reading changes nothing when the time occurs once: 08:00 at +2 is 06:00
    // UTC.
    EXPECT_EQ(clock.wallTime(8, 0, 0, {2025, 7, 1}, true), utcInstant(2025, 7, 1, 6, 0));
}

}  // namespace
