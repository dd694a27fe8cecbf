/*
 * Checks the conversion between wall time and instants, mostly on days when the clocks change.
 * Expected instants are written as UTC wall times, which have no skipped or repeated hours, so an
 * expectation can be worked out by hand from the zone's offset. The later tests build on the same
 * conversion: they make an instant from local fields, then ask for its start of day, its fields or
 * the instant some days away.
 */
#include <gtest/gtest.h>

#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// One wall time in a zone, the two policies to resolve it with, and the expected instant. A policy
// matters only when the time is really skipped or repeated; otherwise it has no effect.
struct WallTimeCase {
    const char* zone;
    int64_t y, mo, d, h, mi;
    // For the skipped 02:30 in Berlin, ShiftByGap moves on by the missing hour to 03:30 CEST,
    // 01:30 UTC. NextTime takes the first moment after the jump, 03:00 CEST, 01:00 UTC.
    SkippedTime skipped;
    // For the repeated 02:30 in Berlin, Earlier is the pass at +2, 00:30 UTC, and Later the pass
    // at +1, 01:30 UTC.
    RepeatedTime repeated;
    // expected UTC wall time of the result
    int64_t ey, emo, ed, eh, emi;
};

TEST(Calendar, ResolvesSkippedAndRepeatedWallTimes) {
    const WallTimeCase cases[] = {
        // Berlin springs forward at 02:00 CET on 2025-03-30: 02:30 does not exist.
        {"Europe/Berlin", 2025, 3, 30, 2, 30, SkippedTime::ShiftByGap, RepeatedTime::Earlier, 2025, 3, 30, 1, 30},
        {"Europe/Berlin", 2025, 3, 30, 2, 30, SkippedTime::NextTime, RepeatedTime::Earlier, 2025, 3, 30, 1, 0},
        // Berlin falls back at 03:00 CEST on 2025-10-26: 02:30 happens twice.
        {"Europe/Berlin", 2025, 10, 26, 2, 30, SkippedTime::ShiftByGap, RepeatedTime::Earlier, 2025, 10, 26, 0, 30},
        {"Europe/Berlin", 2025, 10, 26, 2, 30, SkippedTime::ShiftByGap, RepeatedTime::Later, 2025, 10, 26, 1, 30},
        // An ordinary time.
        {"Europe/Berlin", 2025, 7, 1, 9, 15, SkippedTime::ShiftByGap, RepeatedTime::Earlier, 2025, 7, 1, 7, 15},
        // Santiago skips midnight on 2024-09-08 (clocks go from 00:00 -04 to 01:00 -03).
        {"America/Santiago", 2024, 9, 8, 0, 0, SkippedTime::NextTime, RepeatedTime::Earlier, 2024, 9, 8, 4, 0},
        {"America/Santiago", 2024, 9, 8, 0, 30, SkippedTime::ShiftByGap, RepeatedTime::Earlier, 2024, 9, 8, 4, 30},
        // Santiago repeats 23:00-24:00 on 2024-04-06 (falls back at 00:00 -03 to 23:00 -04).
        {"America/Santiago", 2024, 4, 6, 23, 30, SkippedTime::ShiftByGap, RepeatedTime::Earlier, 2024, 4, 7, 2, 30},
        {"America/Santiago", 2024, 4, 6, 23, 30, SkippedTime::ShiftByGap, RepeatedTime::Later, 2024, 4, 7, 3, 30},
        // Havana skips midnight on 2024-03-10 (00:00 -05 becomes 01:00 -04).
        {"America/Havana", 2024, 3, 10, 0, 0, SkippedTime::NextTime, RepeatedTime::Earlier, 2024, 3, 10, 5, 0},
        // Havana repeats the hour after midnight on 2024-11-03 (01:00 -04 back to 00:00 -05).
        {"America/Havana", 2024, 11, 3, 0, 30, SkippedTime::ShiftByGap, RepeatedTime::Earlier, 2024, 11, 3, 4, 30},
        {"America/Havana", 2024, 11, 3, 0, 30, SkippedTime::ShiftByGap, RepeatedTime::Later, 2024, 11, 3, 5, 30},
        // Fields carry over: month 13 and hour 24.
        {"Europe/Moscow", 2024, 13, 1, 24, 0, SkippedTime::ShiftByGap, RepeatedTime::Earlier, 2025, 1, 1, 21, 0},
    };
    // In the last case, month 13 of 2024 is January 2025 and hour 24 of the 1st is midnight of the
    // 2nd. Moscow is at +3, which gives 21:00 UTC on 1 January.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.zone << " " << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi);
        const auto got = calendarIn(c.zone).instant(c.y, c.mo, c.d, c.h, c.mi, 0, c.skipped, c.repeated);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->seconds, utcInstant(c.ey, c.emo, c.ed, c.eh, c.emi).seconds);
    }
}

TEST(Calendar, StartOfDayOnDaysWhoseMidnightIsSkippedOrRepeated) {
    // Local date, then the UTC date and hour at which that day begins.
    struct Case {
        const char* zone;
        int64_t y, mo, d;
        int64_t ey, emo, ed, eh;
    } cases[] = {
        {"America/Santiago", 2024, 9, 8, 2024, 9, 8, 4},  // first instant is 01:00 local (-03)
        {"America/Havana", 2024, 3, 10, 2024, 3, 10, 5},  // first instant is 01:00 local (-04)
        {"America/Havana", 2024, 11, 3, 2024, 11, 3, 4},  // the earlier of the two midnights
        {"Europe/Berlin", 2025, 3, 30, 2025, 3, 29, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const Calendar cal = calendarIn(c.zone);
        // From noon of the day, and from the last second of the day.
        const Instant noon = *cal.instant(c.y, c.mo, c.d, 12);
        // Noon and the last second lie after the clock change in these cases, so the start of day
        // cannot be found by subtracting the time of day. In Berlin on 30 March, noon CEST is
        // 10:00 UTC; twelve hours less is 22:00 UTC, one hour before the true start at 23:00.
        const Instant late = *cal.instant(c.y, c.mo, c.d, 23, 59, 59);
        EXPECT_EQ(cal.startOfDay(noon).seconds, utcInstant(c.ey, c.emo, c.ed, c.eh).seconds);
        EXPECT_EQ(cal.startOfDay(late).seconds, utcInstant(c.ey, c.emo, c.ed, c.eh).seconds);
    }
}

TEST(Calendar, ComponentsOffsetsAndWeekdays) {
    const Calendar cal = berlin();
    // The very first moment of summer time, with a fraction of a second that must survive the
    // split into fields.
    const Instant t = utcInstant(2025, 3, 30, 1, 0, 0.25);  // 03:00:00.25 CEST
    const DateComponents c = cal.components(t);
    // The last field is the weekday, counted from Monday as 1 to Sunday as 7.
    EXPECT_EQ(c, (DateComponents{2025, 3, 30, 3, 0, 0, 0.25, 7}));
    EXPECT_EQ(cal.offsetFromUTC(t), 7200);
    // One second earlier the old offset still holds, so the change falls exactly on the
    // transition.
    EXPECT_EQ(cal.offsetFromUTC(t - 1), 3600);
    EXPECT_EQ(Calendar::utc().components(utcInstant(1969, 12, 31, 23, 59, 59)).weekday, 3);
    // Instants count seconds from the start of 2001 in UTC, not from 1970.
    EXPECT_EQ(Calendar::utc().components(Instant{0}), (DateComponents{2001, 1, 1, 0, 0, 0, 0, 1}));
    // Before 1970 and far away.
    EXPECT_EQ(Calendar::utc().components(utcInstant(1600, 2, 29, 6)).day, 29);
    // A year far out of range must give an empty result instead of overflowing.
    EXPECT_FALSE(Calendar::utc().instant(int64_t(1) << 62, 1, 1).has_value());
}

TEST(Calendar, AddingDaysKeepsWallTimeAcrossClockChanges) {
    const Calendar cal = berlin();
    const Instant before = *cal.instant(2025, 3, 29, 9, 0);
    const Instant after = *cal.addingDays(before, 2);
    EXPECT_EQ(cal.components(after), (DateComponents{2025, 3, 31, 9, 0, 0, 0, 1}));
    // Two calendar days, but one of them has only 23 hours: 172800 - 3600 = 169200 seconds. Adding
    // 2 * 86400 seconds would land at 10:00.
    EXPECT_EQ(after - before, 2 * 86400.0 - 3600);
    EXPECT_EQ(cal.addingDays(after, -2)->seconds, before.seconds);
}

TEST(Calendar, NamesAndEquality) {
    EXPECT_FALSE(Calendar::named("Mars/Olympus_Mons").has_value());
    // An empty name is refused like an unknown one and does not fall back to some default zone.
    EXPECT_FALSE(Calendar::named("").has_value());
    ASSERT_TRUE(Calendar::named("Europe/Moscow").has_value());
    EXPECT_EQ(Calendar::named("Europe/Moscow")->timeZoneIdentifier(), "Europe/Moscow");
    EXPECT_EQ(moscow(), moscow());
    EXPECT_FALSE(moscow() == berlin());
    // Equality covers the second argument too, not just the zone.
    EXPECT_FALSE(calendarIn("Europe/Moscow", 1) == calendarIn("Europe/Moscow", 7));
    // In Berlin these are 00:30 and 23:59 on 6 January, although their UTC dates differ.
    EXPECT_TRUE(berlin().isSameDay(utcInstant(2025, 1, 5, 23, 30), utcInstant(2025, 1, 6, 22, 59)));
}

}  // namespace
