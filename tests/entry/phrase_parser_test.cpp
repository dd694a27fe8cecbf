/*
 * Feeds Russian and English phrases to the phrase parser and compares the day, time, duration,
 * rule, alarm and title it finds. Most tests are tables: each row is parsed at a fixed Moscow
 * instant, and small helpers turn missing values into "-" so that found and missing results
 * compare the same way. The text under a matched fragment is checked next to the value, because
 * those are the words cut from the title. Rows that expect nothing matter as much as the others,
 * since they mark where a matcher has to leave ordinary words alone.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "entry/phrase_parser.h"
#include "entry_fixture.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The last argument names the components the parser must not look for; their words then stay in
// the title.
ParsedPhrase parse(const char* text, Instant now = kNow, PhraseComponents ignoring = {}) {
    return PhraseParser::parse(u(text), now, cal(), ignoring);
}

// The text under the first fragment of a component, or "-" when there is none.
std::string fragmentText(const char* text, const ParsedPhrase& parsed, PhraseComponent component) {
    // The text must be the very string that was parsed, since ranges are positions in it. They are
    // applied to the QString and not to the UTF-8 bytes, where a Cyrillic letter takes two.
    for (const PhraseFragment& fragment : parsed.fragments)
        if (fragment.component == component)
            return u(text).mid(fragment.range.start, fragment.range.length()).toStdString();
    return "-";
}

// Returns std::string so that EXPECT_EQ compares characters with the table's literals; two plain
// char pointers would be compared by address.
std::string timeText(const ParsedPhrase& parsed) {
    return parsed.time ? parsed.time->toString().toStdString() : "-";
}
std::string dateText(const ParsedPhrase& parsed) {
    return parsed.date ? parsed.date->toString().toStdString() : "-";
}

struct TimeCase {
    const char* phrase;
    const char* time;      // "-" for none
    const char* fragment;  // the text of the time fragment, "-" for none
};

// A bare number needs a preposition to be a time: «5 часов» gives none, «в 5 часов» gives 05:00. A
// dot needs one too, since 10.30 could be a date, while a colon form stands alone but wants two
// minute digits. A number followed by a month or by minutes is no clock time.
TEST(PhraseParserTime, ClockTimesAndMeridiems) {
    // The part of the day shifts the hour: «в 5 дня» is 5 + 12 = 17:00, while «в 12 дня» stays
    // 12:00 and «в 12 ночи» becomes 00:00. A lone «в час» means 13:00 unless «ночи» follows. With
    // am or pm the hour has to be 1 to 12, so "13 pm" and "0am" give nothing. The last dot of
    // "p.m." stays outside the fragment.
    const TimeCase cases[] = {
        {"в 9", "09:00", "в 9"},
        {"в 9 вечера", "21:00", "в 9 вечера"},
        {"в 7 утра", "07:00", "в 7 утра"},
        {"в 12 ночи", "00:00", "в 12 ночи"},
        {"в 3 ночи", "03:00", "в 3 ночи"},
        {"в 5 дня", "17:00", "в 5 дня"},
        {"в 12 дня", "12:00", "в 12 дня"},
        {"в 12 утра", "00:00", "в 12 утра"},
        {"в 12 вечера", "12:00", "в 12 вечера"},
        {"в 5 часов", "05:00", "в 5 часов"},
        {"в 5 часов вечера", "17:00", "в 5 часов вечера"},
        {"at 7 o'clock", "07:00", "at 7 o'clock"},
        {"в час", "13:00", "в час"},
        {"в час ночи", "01:00", "в час ночи"},
        {"в час дня", "13:00", "в час дня"},
        {"at час", "-", "-"},
        {"в полдень", "12:00", "в полдень"},
        {"midnight", "00:00", "midnight"},
        {"at noon", "12:00", "at noon"},
        {"10:30", "10:30", "10:30"},
        {"10.30", "-", "-"},
        {"в 10.30", "10:30", "в 10.30"},
        {"9:5", "-", "-"},
        {"25:00", "-", "-"},
        {"в 24", "00:00", "в 24"},
        {"7pm", "19:00", "7pm"},
        {"7 pm", "19:00", "7 pm"},
        {"12am", "00:00", "12am"},
        {"12 pm", "12:00", "12 pm"},
        {"13 pm", "-", "-"},
        {"0am", "-", "-"},
        {"7:30p.m.", "19:30", "7:30p.m"},
        {"around 7 p.m.", "19:00", "around 7 p.m"},
        {"купить 5 яблок", "-", "-"},
        {"5 часов", "-", "-"},
        {"в 5 минут", "-", "-"},
        {"в 5 мая", "-", "-"},
        {"в пять", "05:00", "в пять"},
        {"в двадцать", "-", "-"},
        // «ночи» after a late-evening hour is the evening of the day, as people mean it.
        {"в 11 ночи", "23:00", "в 11 ночи"},
        {"в 10 ночи", "22:00", "в 10 ночи"},
        {"в 9 ночи", "21:00", "в 9 ночи"},
        {"в 11:30 ночи", "23:30", "в 11:30 ночи"},
        {"в 2 ночи", "02:00", "в 2 ночи"},
        {"в 5 ночи", "05:00", "в 5 ночи"},
    };
    for (const TimeCase& c : cases) {
        // Parsed at 10:00, so «в 9» has already passed; the time is still reported as written.
        const ParsedPhrase parsed = parse(c.phrase);
        EXPECT_EQ(timeText(parsed), c.time) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::time), c.fragment) << c.phrase;
    }
}

TEST(PhraseParserTime, RelativeTimes) {
    struct Case {
        const char* phrase;
        // Each row carries its own instant, because the result depends on the time of day: 23:30
        // plus two hours lands on 01:30 of the next day.
        Instant now;
        const char* date;
        const char* time;
        const char* fragment;
    };
    // Fractions work for hours, with 1.5 × 60 = 90 minutes giving 11:30, but not for minutes. The
    // reach is one week: 168 hours are accepted and 169 refused, as is zero. The twenty-digit
    // amount must come out as no match and not as an overflowed number.
    const Case cases[] = {
        {"через 15 минут", kNow, "2025-05-14", "10:15", "через 15 минут"},
        {"через час", kNow, "2025-05-14", "11:00", "через час"},
        {"in an hour", kNow, "2025-05-14", "11:00", "in an hour"},
        {"in half an hour", kNow, "2025-05-14", "10:30", "in half an hour"},
        {"через полчаса", kNow, "2025-05-14", "10:30", "через полчаса"},
        {"через 1,5 часа", kNow, "2025-05-14", "11:30", "через 1,5 часа"},
        {"через полтора часа", kNow, "2025-05-14", "11:30", "через полтора часа"},
        {"через полторы минуты", kNow, "-", "-", "-"},
        // Not a time; the walk moves on and reads "1.5" as the first of May.
        {"через 1.5 минуты", kNow, "2026-05-01", "-", "-"},
        {"через 0 минут", kNow, "-", "-", "-"},
        {"через 168 часов", kNow, "2025-05-21", "10:00", "через 168 часов"},
        {"через 169 часов", kNow, "-", "-", "-"},
        {"через 2 часа", at(2025, 5, 14, 23, 30), "2025-05-15", "01:30", "через 2 часа"},
        {"через 99999999999999999999.0 минут", kNow, "-", "-", "-"},
    };
    for (const Case& c : cases) {
        const ParsedPhrase parsed = parse(c.phrase, c.now);
        EXPECT_EQ(dateText(parsed), c.date) << c.phrase;
        EXPECT_EQ(timeText(parsed), c.time) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::time), c.fragment) << c.phrase;
        // The day follows from the time here, so it has to be flagged implicit even when the sum
        // crosses midnight. Rows without a time are left out, as one of them finds an explicit
        // date instead.
        if (parsed.time) {
            EXPECT_TRUE(parsed.dateIsImplicit) << c.phrase;
        }
    }
}

struct DateCase {
    const char* phrase;
    const char* date;      // "-" for none
    const char* fragment;  // the date fragment
    // Comes last with a default, so that only rows that need another day name one. The phrase is
    // read at 10:00 on that day, the default hour of at().
    LocalDate today = {2025, 5, 14};
};

TEST(PhraseParserDate, NamedDays) {
    // A weekday means its nearest date, today included: on Wednesday «в среду» is the same day.
    // With "next" it is the day in the following Monday-based week, so from Sunday 18 May "next
    // monday" is the 19th, but from Monday the 19th it is the 26th. Russian weekday names need
    // «в», «к» or a word such as «эту» before them; a full English name stands alone, but the
    // short "fri" does not.
    const DateCase cases[] = {
        {"в пятницу", "2025-05-16", "в пятницу"},
        {"в среду", "2025-05-14", "в среду"},
        {"во вторник", "2025-05-20", "во вторник"},
        {"к пятнице", "2025-05-16", "к пятнице"},
        {"пятницу", "-", "-"},
        {"пятница", "-", "-"},
        {"на пятницу", "-", "-"},
        {"friday", "2025-05-16", "friday"},
        {"fri", "-", "-"},
        {"on fri", "2025-05-16", "on fri"},
        {"by Friday", "2025-05-16", "by Friday"},
        {"в следующую среду", "2025-05-21", "в следующую среду"},
        {"next friday", "2025-05-23", "next friday"},
        {"next fri", "2025-05-23", "next fri"},
        {"this friday", "2025-05-16", "this friday"},
        {"эту пятницу", "2025-05-16", "эту пятницу"},
        {"next monday", "2025-05-19", "next monday", {2025, 5, 18}},
        {"next monday", "2025-05-26", "next monday", {2025, 5, 19}},
        {"завтра", "2025-05-15", "завтра"},
        {"на послезавтра", "2025-05-16", "на послезавтра"},
        {"tonight", "2025-05-14", "tonight"},
        {"the day after tomorrow", "2025-05-16", "the day after tomorrow"},
        {"до завтра", "2025-05-15", "завтра"},
    };
    for (const DateCase& c : cases) {
        const ParsedPhrase parsed = parse(c.phrase, at(c.today.year, c.today.month, c.today.day));
        EXPECT_EQ(dateText(parsed), c.date) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::date), c.fragment) << c.phrase;
        // A named day is one the person chose, so the flag must be false even where it falls on
        // today.
        if (parsed.date) {
            EXPECT_FALSE(parsed.dateIsImplicit) << c.phrase;
        }
    }
}

TEST(PhraseParserDate, DaysOfTheMonthAndNumericDates) {
    // Without a year the date is the first one not before today: 14 May is today, 5 May moves to
    // 2026, and 29 February waits for 2028. A written year is kept even if the day has passed, but
    // 1999 is not taken as a year and stays outside the fragment. Numeric dates put the day first.
    // A bare day of the month skips months that are too short: the 31st seen from 10 April is 31
    // May.
    const DateCase cases[] = {
        {"5 мая", "2026-05-05", "5 мая"},
        {"14 мая", "2025-05-14", "14 мая"},
        {"5 мая 2025 года", "2025-05-05", "5 мая 2025 года"},
        {"5 мая 2025г", "2025-05-05", "5 мая 2025г"},
        {"5 мая 1999", "2026-05-05", "5 мая"},
        {"29 февраля", "2028-02-29", "29 февраля"},
        {"31 апреля", "-", "-"},
        {"31 февраля 2025", "-", "-"},
        {"до 5 мая", "2026-05-05", "до 5 мая"},
        {"the 5th of may", "2026-05-05", "the 5th of may"},
        {"may 5th", "2026-05-05", "may 5th"},
        {"may 5, 2030", "2030-05-05", "may 5, 2030"},
        {"05.06", "2025-06-05", "05.06"},
        {"05.05", "2026-05-05", "05.05"},
        {"05.05.25", "2025-05-05", "05.05.25"},
        {"05.05.0025", "2025-05-05", "05.05.0025"},
        {"05.05.2031.", "2031-05-05", "05.05.2031"},
        {"на 10.05", "2026-05-10", "на 10.05"},
        {"31.02", "-", "-"},
        {"5/5", "-", "-"},
        {"05-05", "-", "-"},
        // Left to the time matcher (10:05): no date fragment, the day defaults to today.
        {"в 10.05", "2025-05-14", "-"},
        {"5-го", "2025-06-05", "5-го"},
        {"14-го числа", "2025-05-14", "14-го числа"},
        {"the 5th", "2025-06-05", "the 5th"},
        {"5", "-", "-"},
        {"31-го", "2025-05-31", "31-го", {2025, 4, 10}},
        {"31-го", "2025-07-31", "31-го", {2025, 6, 10}},
        {"30-го", "2025-03-30", "30-го", {2025, 2, 10}},
    };
    for (const DateCase& c : cases) {
        const ParsedPhrase parsed = parse(c.phrase, at(c.today.year, c.today.month, c.today.day));
        EXPECT_EQ(dateText(parsed), c.date) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::date), c.fragment) << c.phrase;
    }
}

TEST(PhraseParserDate, RelativeSpans) {
    // Months and years keep the day number and fall back to the month's last day where it does not
    // exist: 31 January plus one month is 28 February, and 29 February 2024 plus a year is 28
    // February 2025. Zero and fractional amounts give no span. A large amount is refused only when
    // the calendar cannot hold the result, so 9999 years still yields the year 12024.
    const DateCase cases[] = {
        {"через 3 дня", "2025-05-17", "через 3 дня"},
        {"через 2 недели", "2025-05-28", "через 2 недели"},
        {"через неделю", "2025-05-21", "через неделю"},
        {"in a week", "2025-05-21", "in a week"},
        {"in 2 weeks", "2025-05-28", "in 2 weeks"},
        {"через 2 месяца", "2025-07-14", "через 2 месяца"},
        {"in a month", "2025-06-14", "in a month"},
        {"через год", "2026-05-14", "через год"},
        {"через месяц", "2025-02-28", "через месяц", {2025, 1, 31}},
        {"через год", "2025-02-28", "через год", {2024, 2, 29}},
        {"через 13 месяцев", "2026-02-28", "через 13 месяцев", {2025, 1, 31}},
        {"через полтора месяца", "-", "-"},
        {"через 0 дней", "-", "-"},
        // Not a span; "2.5" is then read on its own as the second of May.
        {"через 2.5 дня", "2026-05-02", "2.5"},
        // Amounts beyond any date the calendar can hold give no date, without overflow.
        {"через 99999999999999999999.0 дней", "-", "-"},
        {"через 999999999.0 лет", "-", "-"},
        {"через 100000000.0 лет", "-", "-"},
        {"через 9999 лет", "12024-05-14", "через 9999 лет"},
    };
    // The date and its fragment are checked separately because a refused span can still leave a
    // date behind, read from the number alone.
    for (const DateCase& c : cases) {
        const ParsedPhrase parsed = parse(c.phrase, at(c.today.year, c.today.month, c.today.day));
        EXPECT_EQ(dateText(parsed), c.date) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::date), c.fragment) << c.phrase;
    }
}

// Hours and minutes add up, so two hours and 30 minutes are 150, with or without «и» between them;
// a dangling «и» stays outside the fragment. The length must lie above zero and within a day: 24
// hours give 1440, 25 give nothing. A number without a unit is no duration, and «на 1ч30м» is
// refused as a whole, not cut down to an hour.
TEST(PhraseParserDuration, DurationsNeedAClockTime) {
    struct Case {
        const char* phrase;
        std::optional<int> minutes;
        const char* fragment;
    };
    // Each phrase is read after «в 10», which gives the clock time.
    const Case cases[] = {
        {"на 2 часа", 120, "на 2 часа"},
        {"на 2 часа 30 минут", 150, "на 2 часа 30 минут"},
        {"на 2 часа и 30 минут", 150, "на 2 часа и 30 минут"},
        {"на 2 часа и", 120, "на 2 часа"},
        {"на 2ч 30мин", 150, "на 2ч 30мин"},
        {"на час", 60, "на час"},
        {"на час 15 минут", 75, "на час 15 минут"},
        {"на полчаса", 30, "на полчаса"},
        {"на полтора часа", 90, "на полтора часа"},
        {"на полторы минуты", {}, "-"},
        {"for half an hour", 30, "for half an hour"},
        {"for an hour", 60, "for an hour"},
        {"for an hour and a half", 90, "for an hour and a half"},
        {"for an hour and 30 minutes", 90, "for an hour and 30 minutes"},
        {"for a couple of hours", {}, "-"},
        {"на 90 минут", 90, "на 90 минут"},
        {"на 1,5 часа", 90, "на 1,5 часа"},
        {"на 1.5 минуты", {}, "-"},
        {"на пять минут", 5, "на пять минут"},
        {"на 24 часа", 1440, "на 24 часа"},
        {"на 25 часов", {}, "-"},
        {"на 0 минут", {}, "-"},
        {"на 1ч30мин", 90, "на 1ч30мин"},
        {"на 1ч30м", {}, "-"},
        {"на 2", {}, "-"},
        {"на 99999999999999999999.0 часов", {}, "-"},
    };
    for (const Case& c : cases) {
        // The prefix belongs to the parsed text, so the joined string and not c.phrase has to go
        // to fragmentText(), or the ranges would point at the wrong letters.
        const std::string phrase = std::string("в 10 ") + c.phrase;
        const ParsedPhrase parsed = parse(phrase.c_str());
        // Holds for the refused durations too: a failed duration must not disturb the time already
        // read before it.
        EXPECT_EQ(timeText(parsed), "10:00") << phrase;
        EXPECT_EQ(parsed.durationMin, c.minutes) << phrase;
        EXPECT_EQ(fragmentText(phrase.c_str(), parsed, PhraseComponent::duration), c.fragment) << phrase;
    }
}

TEST(PhraseParserAlarm, AlarmWordsAndAlarmTimes) {
    struct Case {
        const char* phrase;
        bool alarm;
        // Only the first alarm fragment is compared. «важно будильник» has two alarm words; the
        // empty title shows that the second is taken out as well.
        const char* alarmFragment;
        const char* time;
        const char* timeFragment;
        const char* title;
    };
    // After an alarm word «на 7» may be read as the time, but not when the phrase already has one:
    // «в 9 будильник на 7» keeps 09:00 and leaves «На 7» in the title. "Wake up" without "me" is
    // an ordinary title, and «с» starts an alarm only together with the alarm word. In «будильник
    // на завтра» the rest goes to the day, so no time is found and the title is empty.
    const Case cases[] = {
        {"будильник на 7 утра", true, "будильник", "07:00", "на 7 утра", ""},
        {"разбуди меня в 6:30", true, "разбуди меня", "06:30", "в 6:30", ""},
        {"wake me up at 6:30", true, "wake me up", "06:30", "at 6:30", ""},
        {"wake up at 6:30", false, "-", "06:30", "at 6:30", "Wake up"},
        {"с будильником", true, "с будильником", "-", "-", ""},
        {"with an alarm", true, "with an alarm", "-", "-", ""},
        {"with alarm", true, "with alarm", "-", "-", ""},
        {"с мамой", false, "-", "-", "-", "С мамой"},
        {"в 9 будильник на 7", true, "будильник", "09:00", "в 9", "На 7"},
        {"Позвонить врачу, важно", true, "важно", "-", "-", "Позвонить врачу"},
        {"важно будильник", true, "важно", "-", "-", ""},
        {"будильник на завтра", true, "будильник", "-", "-", ""},
    };
    for (const Case& c : cases) {
        const ParsedPhrase parsed = parse(c.phrase);
        EXPECT_EQ(parsed.alarm, c.alarm) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::alarm), c.alarmFragment) << c.phrase;
        EXPECT_EQ(timeText(parsed), c.time) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::time), c.timeFragment) << c.phrase;
        EXPECT_EQ(parsed.title, u(c.title)) << c.phrase;
    }
    // With the time switched off the alarm reads no time.
    const ParsedPhrase noTime = parse("будильник на 7", kNow, {PhraseComponent::time});
    EXPECT_TRUE(noTime.alarm);
    EXPECT_EQ(noTime.time, std::nullopt);
    // The words for a switched-off component must come back into the title, or what the person
    // typed would be lost.
    EXPECT_EQ(noTime.title, u("На 7"));
}

// Expected rules are compared as text, which also fixes the order of their parts: INTERVAL comes
// before BYMONTHDAY, and weekdays run from Monday. "Every friday, monday and wednesday" therefore
// gives MO,WE,FR, and a weekday named twice appears once.
TEST(PhraseParserRepeat, EveryFormOfTheRule) {
    struct Case {
        const char* phrase;
        const char* rule;      // "-" for none
        const char* fragment;  // the repeat fragment
    };
    // A day of the month joins a monthly rule only with an ordinal ending or «числа»: «ежемесячно
    // 5» stays plain monthly and leaves the 5 outside. Intervals of 1 and 100 are refused, and
    // "every other" means 2 but does not combine with a weekday. Further weekdays need a comma or
    // «и» before them, and a short English name does not continue a list, so "every mon, fri"
    // keeps Monday alone. Plural weekdays without «по» or "on" are no rule.
    const Case cases[] = {
        {"ежедневно", "FREQ=DAILY", "ежедневно"},
        {"daily", "FREQ=DAILY", "daily"},
        {"еженедельно", "FREQ=WEEKLY", "еженедельно"},
        {"weekly", "FREQ=WEEKLY", "weekly"},
        {"ежемесячно", "FREQ=MONTHLY", "ежемесячно"},
        {"monthly", "FREQ=MONTHLY", "monthly"},
        {"ежегодно", "FREQ=YEARLY", "ежегодно"},
        {"yearly", "FREQ=YEARLY", "yearly"},
        {"annually", "FREQ=YEARLY", "annually"},
        {"ежемесячно 5-го числа", "FREQ=MONTHLY;BYMONTHDAY=5", "ежемесячно 5-го числа"},
        {"ежемесячно 5 числа", "FREQ=MONTHLY;BYMONTHDAY=5", "ежемесячно 5 числа"},
        {"monthly on the 5th", "FREQ=MONTHLY;BYMONTHDAY=5", "monthly on the 5th"},
        {"ежемесячно 5", "FREQ=MONTHLY", "ежемесячно"},
        {"каждый день", "FREQ=DAILY", "каждый день"},
        {"every day", "FREQ=DAILY", "every day"},
        {"каждую неделю", "FREQ=WEEKLY", "каждую неделю"},
        {"each week", "FREQ=WEEKLY", "each week"},
        {"каждый месяц 15-го", "FREQ=MONTHLY;BYMONTHDAY=15", "каждый месяц 15-го"},
        {"каждый год", "FREQ=YEARLY", "каждый год"},
        {"every year", "FREQ=YEARLY", "every year"},
        {"каждые 2 недели", "FREQ=WEEKLY;INTERVAL=2", "каждые 2 недели"},
        {"every 2 weeks", "FREQ=WEEKLY;INTERVAL=2", "every 2 weeks"},
        {"каждые три дня", "FREQ=DAILY;INTERVAL=3", "каждые три дня"},
        {"every other day", "FREQ=DAILY;INTERVAL=2", "every other day"},
        {"every 3 months on the 1st", "FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=1", "every 3 months on the 1st"},
        {"каждые 100 дней", "-", "-"},
        {"каждые 1 день", "-", "-"},
        {"every other monday", "-", "-"},
        {"каждый понедельник", "FREQ=WEEKLY;BYDAY=MO", "каждый понедельник"},
        {"every monday", "FREQ=WEEKLY;BYDAY=MO", "every monday"},
        {"every mon", "FREQ=WEEKLY;BYDAY=MO", "every mon"},
        {"каждую среду и пятницу", "FREQ=WEEKLY;BYDAY=WE,FR", "каждую среду и пятницу"},
        {"каждый вторник и в четверг", "FREQ=WEEKLY;BYDAY=TU,TH", "каждый вторник и в четверг"},
        {"every friday, monday and wednesday", "FREQ=WEEKLY;BYDAY=MO,WE,FR", "every friday, monday and wednesday"},
        {"каждый понедельник и", "FREQ=WEEKLY;BYDAY=MO", "каждый понедельник"},
        {"каждый понедельник, среду", "FREQ=WEEKLY;BYDAY=MO,WE", "каждый понедельник, среду"},
        {"каждый понедельник среду", "FREQ=WEEKLY;BYDAY=MO", "каждый понедельник"},
        {"every mon, fri", "FREQ=WEEKLY;BYDAY=MO", "every mon"},
        {"каждый будний день", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "каждый будний день"},
        {"every weekday", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "every weekday"},
        {"каждые выходные", "FREQ=WEEKLY;BYDAY=SA,SU", "каждые выходные"},
        {"every weekend", "FREQ=WEEKLY;BYDAY=SA,SU", "every weekend"},
        {"каждое 5-е число", "FREQ=MONTHLY;BYMONTHDAY=5", "каждое 5-е число"},
        {"every 15th", "FREQ=MONTHLY;BYMONTHDAY=15", "every 15th"},
        {"каждое 5 число", "-", "-"},
        {"каждое 32-е число", "-", "-"},
        {"по будням", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "по будням"},
        {"по выходным", "FREQ=WEEKLY;BYDAY=SA,SU", "по выходным"},
        {"по понедельникам", "FREQ=WEEKLY;BYDAY=MO", "по понедельникам"},
        {"по средам и пятницам", "FREQ=WEEKLY;BYDAY=WE,FR", "по средам и пятницам"},
        {"on wednesdays and fridays", "FREQ=WEEKLY;BYDAY=WE,FR", "on wednesdays and fridays"},
        {"по пятницам, вторникам", "FREQ=WEEKLY;BYDAY=TU,FR", "по пятницам, вторникам"},
        {"по понедельникам и по средам", "FREQ=WEEKLY;BYDAY=MO,WE", "по понедельникам и по средам"},
        {"по средам и средам", "FREQ=WEEKLY;BYDAY=WE", "по средам и средам"},
        {"5-го числа каждого месяца", "FREQ=MONTHLY;BYMONTHDAY=5", "5-го числа каждого месяца"},
        {"on the 5th of every month", "FREQ=MONTHLY;BYMONTHDAY=5", "on the 5th of every month"},
        {"5th each month", "FREQ=MONTHLY;BYMONTHDAY=5", "5th each month"},
        {"понедельникам", "-", "-"},
        {"mondays", "-", "-"},
    };
    for (const Case& c : cases) {
        const ParsedPhrase parsed = parse(c.phrase);
        EXPECT_EQ(parsed.rule ? parsed.rule->string().toStdString() : "-", c.rule) << c.phrase;
        EXPECT_EQ(fragmentText(c.phrase, parsed, PhraseComponent::repeat), c.fragment) << c.phrase;
        // The expected strings mention neither an end nor a week start, so both are checked on the
        // rule itself. Rows without a rule are skipped, as there is nothing to dereference.
        if (parsed.rule) {
            EXPECT_EQ(parsed.rule->end, RRule::End::never()) << c.phrase;
            EXPECT_EQ(parsed.rule->weekStart, Weekday::monday) << c.phrase;
        }
    }
    // The weekday inside an interval form is left to the date matcher.
    const ParsedPhrase biweekly = parse("каждые 2 недели в понедельник");
    // Stops the test when there is no rule, because the next line dereferences it.
    ASSERT_TRUE(biweekly.rule);
    EXPECT_EQ(biweekly.rule->string(), u("FREQ=WEEKLY;INTERVAL=2"));
    // The Monday after Wednesday 14 May. It arrives as an explicit date while the rule carries no
    // BYDAY, so the weekday is used once and not by both matchers.
    EXPECT_EQ(dateText(biweekly), "2025-05-19");
    EXPECT_FALSE(biweekly.dateIsImplicit);
}

}  // namespace
