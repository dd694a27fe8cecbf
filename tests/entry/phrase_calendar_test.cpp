#include <gtest/gtest.h>

#include "entry/phrase_calendar.h"
#include "entry/phrase_parser.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::phrase;
using namespace tavlin::testsupport;

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// The calendar's own answers, which the parse's calendar must give without asking the zone each time.
void expectSameAsCalendar(const Calendar& calendar, Instant now) {
    const ParseCalendar parse(now, calendar);
    const DateComponents today = calendar.components(now);
    ASSERT_EQ(parse.today(), (LocalDate{today.year, today.month, today.day})) << now.seconds;
    // Relative times reach a week ahead.
    for (const double minutes : {1.0, 29.0, 60.0, 90.0, 121.0, 24 * 60.0, 10080.0}) {
        const Instant target = now + minutes * 60;
        const DateComponents c = calendar.components(target);
        EXPECT_EQ(parse.wallTime(target), (WallTime{LocalDate{c.year, c.month, c.day}, c.hour, c.minute}))
            << now.seconds << " + " << minutes << " min";
    }
    // Wall times around today, over a clock change's skipped and repeated hours too.
    for (int64_t day = -3; day <= 3; ++day) {
        const LocalDate date = parse.today().plus(day);
        for (int hour : {0, 1, 2, 3, 12, 23}) {
            for (int minute : {0, 30, 59}) {
                const auto expected = calendar.instant(date.year, date.month, date.day, hour, minute);
                EXPECT_EQ(parse.instant(date, hour, minute), expected)
                    << now.seconds << " " << date.toString().toStdString() << " " << hour << ":" << minute;
                const Instant at = expected ? *expected : date.startOfDay(calendar);
                EXPECT_EQ(parse.isPast(date, hour, minute), at < now)
                    << now.seconds << " " << date.toString().toStdString() << " " << hour << ":" << minute;
            }
        }
    }
}

TEST(ParseCalendar, AnswersAsTheCalendarAcrossClockChanges) {
    // Parse instants walk across Berlin's changes (2025-03-30 02:00 skipped, 2025-10-26 02:00-03:00
    // repeated) in steps of 7 minutes, one parse after another on one thread: an offset found for one
    // instant must not be taken for an instant beyond the change. Moscow, Tokyo and UTC in between use
    // other zones' offsets at the same instants.
    const Calendar zones[] = {berlin(), moscow(), calendarIn("Asia/Tokyo"), Calendar::utc()};
    for (const auto& [year, month, day] : {std::tuple{2025, 3, 29}, std::tuple{2025, 10, 25}}) {
        const Instant start = *zones[0].instant(year, month, day, 20, 0);
        for (double step = 0; step <= 12 * 3600; step += 7 * 60) {
            for (const Calendar& calendar : zones) expectSameAsCalendar(calendar, start + step);
        }
    }
    // Years from the first offsets on record to far ahead.
    for (const Calendar& calendar : zones) {
        for (int year : {1850, 1916, 1970, 2011, 2014, 2037, 2038, 2100, 2500}) {
            expectSameAsCalendar(calendar, *calendar.instant(year, 3, 28, 12, 0));
            expectSameAsCalendar(calendar, *calendar.instant(year, 10, 30, 1, 30));
        }
    }
}

TEST(ParseCalendar, StretchesFoundBeforeAnswerOnlyTheirOwnZoneAndInstants) {
    // Parses jump back and forth over the years and between zones whose summers fall in either half of the
    // year: each offset stretch found stays known, and a later parse takes one only in its zone and when its
    // instant lies within it.
    const Calendar zones[] = {berlin(), calendarIn("Australia/Sydney"), calendarIn("America/New_York")};
    for (int round = 0; round < 2; ++round) {
        for (int year : {2030, 2024, 2027, 2025, 2031, 2020}) {
            for (int month : {10, 1, 7, 4}) {
                for (const Calendar& calendar : zones)
                    expectSameAsCalendar(calendar, *calendar.instant(year, month, 15, 12, 0));
            }
        }
    }
}

TEST(ParseCalendar, ParsesSeeTheOffsetOfTheirOwnInstant) {
    // The same phrases parsed a minute before and a minute after Berlin skips 02:00, in that order and back:
    // each parse reads the hour its own instant has.
    const Calendar calendar = berlin();
    const Instant before = *calendar.instant(2025, 3, 30, 1, 59);
    const Instant after = before + 120;  // 03:01
    for (int round = 0; round < 2; ++round) {
        const ParsedPhrase early = PhraseParser::parse(u("через 30 минут"), before, calendar);
        EXPECT_EQ(early.time, ClockTime(3, 29));
        const ParsedPhrase late = PhraseParser::parse(u("через 30 минут"), after, calendar);
        EXPECT_EQ(late.time, ClockTime(3, 31));
        EXPECT_TRUE(PhraseParser::parse(u("в 3:00"), after, calendar).timeHasPassed);
        EXPECT_FALSE(PhraseParser::parse(u("в 3:00"), before, calendar).timeHasPassed);
    }
}

TEST(ParseCalendar, DaysBeyondWhatTheCalendarHoldsAreNoDates) {
    const Calendar calendar = moscow();
    const ParseCalendar parse(*calendar.instant(2025, 5, 14, 10, 0), calendar);
    EXPECT_TRUE(parse.canForm(LocalDate{9999, 12, 31}));
    EXPECT_TRUE(parse.canForm(LocalDate{12'000'000, 1, 1}));
    EXPECT_FALSE(parse.canForm(LocalDate{200'000'000, 1, 1}));
    EXPECT_FALSE(parse.instant(LocalDate{200'000'000, 1, 1}, 9, 0).has_value());
    // Such a day is long past for no one: the start of its day is compared instead.
    EXPECT_FALSE(parse.isPast(LocalDate{12'000'000, 1, 1}, 9, 0));
}

}  // namespace
