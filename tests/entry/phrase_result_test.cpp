/*
 * Checks what the phrase parser returns for whole Russian and English phrases: title, date, time,
 * duration, repeat rule, alarm, and the fragments they came from. The parse helper supplies the
 * fixture's clock and calendar, and cut turns a fragment back into the words it covers. Tests
 * about clock changes call PhraseParser directly with a Berlin calendar. Oversized and random
 * input is checked against general rules, such as ranges lying inside the text, and not against
 * fixed answers.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "entry/phrase_parser.h"
#include "entry_fixture.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The calendar is fixed to cal(), so a test in another time zone has to call PhraseParser::parse
// itself.
ParsedPhrase parse(const QString& text, Instant now = kNow, PhraseComponents ignoring = {}) {
    return PhraseParser::parse(text, now, cal(), ignoring);
}

// Ranges are half-open offsets into the text as typed, so pass the same string that was parsed. In
// «Купить хлеб завтра в 9 утра» the range 12 to 18 gives «завтра».
QString cut(const QString& text, const PhraseFragment& fragment) {
    return text.mid(fragment.range.start, fragment.range.length());
}

TEST(PhraseResult, TitleDateTimeAndFragmentsOfAPhrase) {
    const QString text = u("Купить хлеб завтра в 9 утра");
    const ParsedPhrase parsed = parse(text);
    EXPECT_EQ(parsed.title, u("Купить хлеб"));
    EXPECT_EQ(parsed.date, kToday.plus(1));
    EXPECT_FALSE(parsed.dateIsImplicit);
    EXPECT_EQ(parsed.time, ClockTime(9, 0));
    EXPECT_FALSE(parsed.timeHasPassed);
    ASSERT_EQ(parsed.fragments.size(), 2);
    EXPECT_EQ(parsed.fragments[0].component, PhraseComponent::date);
    EXPECT_EQ(cut(text, parsed.fragments[0]), u("завтра"));
    EXPECT_EQ(parsed.fragments[1].component, PhraseComponent::time);
    EXPECT_EQ(cut(text, parsed.fragments[1]), u("в 9 утра"));
    EXPECT_EQ(parsed.kind(), ItemKind::reminder);
    EXPECT_EQ(parsed.components(), (PhraseComponents{PhraseComponent::date, PhraseComponent::time}));
}

TEST(PhraseResult, TitlesAfterRecognisedPartsAndRequests) {
    // A part leaves the title only when it was recognised: «на 2 часа» stays without a time and
    // goes once «в 10» is there. A request such as «напомни мне» is dropped only if other words
    // remain. The second «завтра» is kept, as one phrase yields one date. A preposition left
    // hanging at the end goes, while the one inside «положить в сумку» stays.
    const std::pair<const char*, const char*> cases[] = {
        {"встреча на 2 часа", "Встреча на 2 часа"},
        {"встреча завтра в 10 на 2 часа", "Встреча"},
        {"напомни мне купить молоко", "Купить молоко"},
        {"Напомни мне", "Напомни мне"},
        {"напомни мне завтра", "Напомни мне"},
        {"напомните мне, пожалуйста", "Пожалуйста"},
        {"remind me to call mom", "Call mom"},
        {"remind me call mom", "Call mom"},
        {"remind me to", "Remind me to"},
        {"remind me tomorrow", "Remind me"},
        {"завтра напомни мне купить хлеб", "Купить хлеб"},
        {"завтра завтра", "Завтра"},
        {", . —", ""},
        {"!!!", "!!!"},
        {"", ""},
        {"Купить ёлку", "Купить ёлку"},
        {"позвонить завтра в", "Позвонить"},
        {"положить в сумку зонт завтра", "Положить в сумку зонт"},
        {"позвонить маме, завтра, в 9", "Позвонить маме"},
        {"«Отчёт» к пятнице!", "«Отчёт» !"},
        {"и завтра и", ""},
    };
    for (const auto& [phrase, title] : cases) EXPECT_EQ(parse(u(phrase)).title, u(title)) << phrase;
}

TEST(PhraseResult, ImplicitDatesAndPassedTimes) {
    // A time alone means today, passed or not.
    const ParsedPhrase morning = parse(u("Позвонить маме в 18:30"), at(2025, 5, 14, 10, 0));
    EXPECT_EQ(morning.date, kToday);
    // The flag separates a day filled in by the parser from one written in the phrase; the date
    // field alone looks the same in both cases.
    EXPECT_TRUE(morning.dateIsImplicit);
    EXPECT_EQ(morning.time, ClockTime(18, 30));
    EXPECT_FALSE(morning.timeHasPassed);
    const ParsedPhrase evening = parse(u("Позвонить маме в 18:30"), at(2025, 5, 14, 19, 0));
    EXPECT_EQ(evening.date, kToday);
    EXPECT_TRUE(evening.timeHasPassed);
    // Exactly at the time is not yet passed.
    EXPECT_FALSE(parse(u("в 18:30"), at(2025, 5, 14, 18, 30)).timeHasPassed);

    // A rule alone means today, and a repeating entry never reports a passed time.
    const ParsedPhrase weekly = parse(u("каждый понедельник спортзал в 9"));
    EXPECT_TRUE(weekly.rule.has_value());
    // The fixture's today, 2025-05-14, is a Wednesday, so the date is not moved on to the first
    // Monday that fits the rule.
    EXPECT_EQ(weekly.date, kToday);
    EXPECT_TRUE(weekly.dateIsImplicit);
    EXPECT_FALSE(weekly.timeHasPassed);
    EXPECT_EQ(weekly.title, u("Спортзал"));

    // Nothing recognised: no date at all.
    const ParsedPhrase plain = parse(u("купить хлеб"));
    EXPECT_EQ(plain.date, std::nullopt);
    EXPECT_FALSE(plain.dateIsImplicit);
    EXPECT_EQ(plain.kind(), ItemKind::note);
    EXPECT_TRUE(plain.fragments.isEmpty());

    // A duration counts only with a time, and then makes a task.
    const ParsedPhrase noTime = parse(u("встреча на 2 часа"));
    EXPECT_EQ(noTime.durationMin, std::nullopt);
    EXPECT_FALSE(noTime.components().contains(PhraseComponent::duration));
    const ParsedPhrase task = parse(u("встреча завтра в 10 на 2 часа"));
    EXPECT_EQ(task.durationMin, 120);
    EXPECT_EQ(task.kind(), ItemKind::task);
}

TEST(PhraseResult, SwitchedOffComponentsStayInTheTitle) {
    const ParsedPhrase parsed = parse(u("в 9"), kNow, {PhraseComponent::time});
    EXPECT_EQ(parsed.time, std::nullopt);
    EXPECT_EQ(parsed.title, u("В 9"));

    // «завтра» is left as plain text, but «в 9» is still cut out, and because a time needs a day,
    // today is filled in.
    const ParsedPhrase noDate = parse(u("купить хлеб завтра в 9"), kNow, {PhraseComponent::date});
    EXPECT_EQ(noDate.title, u("Купить хлеб завтра"));
    EXPECT_EQ(noDate.date, kToday);  // the time still means today
    EXPECT_TRUE(noDate.dateIsImplicit);

    const ParsedPhrase noRepeat = parse(u("каждый день зарядка"), kNow, {PhraseComponent::repeat});
    EXPECT_FALSE(noRepeat.rule.has_value());
    EXPECT_EQ(noRepeat.title, u("Каждый день зарядка"));

    const ParsedPhrase noAlarm = parse(u("важно позвонить"), kNow, {PhraseComponent::alarm});
    EXPECT_FALSE(noAlarm.alarm);
    EXPECT_EQ(noAlarm.title, u("Важно позвонить"));
}

TEST(PhraseResult, FragmentsAreInTextOrderAndNeverOverlap) {
    const QString text = u("🎉 будильник на 7 утра каждый день, важно — завтра");
    const ParsedPhrase parsed = parse(text);
    // An alarm may appear more than once, here as «будильник» and «важно», and both are listed in
    // their places in the text.
    const std::vector<std::pair<PhraseComponent, const char*>> expected = {
        {PhraseComponent::alarm, "будильник"},    {PhraseComponent::time, "на 7 утра"},
        {PhraseComponent::repeat, "каждый день"}, {PhraseComponent::alarm, "важно"},
        {PhraseComponent::date, "завтра"},
    };
    ASSERT_EQ(parsed.fragments.size(), static_cast<qsizetype>(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(parsed.fragments[k].component, expected[k].first) << k;
        EXPECT_EQ(cut(text, parsed.fragments[k]), u(expected[k].second)) << k;
        // Comparing neighbours covers the whole list: if each fragment ends before the next one
        // starts, no two can overlap. Touching ends are allowed.
        if (k > 0) {
            EXPECT_LE(parsed.fragments[k - 1].range.end, parsed.fragments[k].range.start);
        }
    }
    // Positions count UTF-16 units: the emoji takes two.
    EXPECT_EQ(parsed.fragments[0].range.start, 3);
    EXPECT_EQ(parsed.title, u("🎉"));
    EXPECT_TRUE(parsed.alarm);
    EXPECT_EQ(parsed.date, kToday.plus(1));
}

TEST(PhraseResult, TimingOfADateAndATime) {
    // A time without a day cannot place an entry, so the result is none. Today is not assumed
    // here; parse fills in the implied date.
    EXPECT_EQ(PhraseParser::timing(std::nullopt, ClockTime(9, 0), cal()), ItemTiming::none());
    EXPECT_EQ(PhraseParser::timing(kToday, std::nullopt, cal()), ItemTiming::allDay(kToday));
    // Moscow is three hours ahead of UTC, so 9:30 becomes 06:30 UTC.
    EXPECT_EQ(PhraseParser::timing(kToday, ClockTime(9, 30), cal()),
              ItemTiming::at(utcInstant(2025, 5, 14, 6, 30), u("Europe/Moscow")));
    // Berlin skips 02:30 on 2025-03-30: the calendar still gives an instant on that day.
    const Calendar berlinCalendar = berlin();
    const ItemTiming skipped = PhraseParser::timing(LocalDate{2025, 3, 30}, ClockTime(2, 30), berlinCalendar);
    ASSERT_NE(skipped.asAt(), nullptr);
    EXPECT_EQ(LocalDate::fromInstant(skipped.asAt()->instant, berlinCalendar), (LocalDate{2025, 3, 30}));
    EXPECT_EQ(parse(u("завтра в 9")).timing(cal()), ItemTiming::at(utcInstant(2025, 5, 15, 6, 0), u("Europe/Moscow")));
}

TEST(PhraseResult, RelativeTimesAndPassedTimesAcrossAClockChange) {
    // Berlin skips 02:00 to 03:00 on 2025-03-30.
    const Calendar berlinCalendar = berlin();
    const Instant night = *berlinCalendar.instant(2025, 3, 30, 1, 30);
    const ParsedPhrase later = PhraseParser::parse(u("через 2 часа"), night, berlinCalendar);
    // The start, 01:30, is 00:30 UTC. Two hours later it is 02:30 UTC, which summer time shows as
    // 04:30; adding to the wall clock would give 03:30.
    EXPECT_EQ(later.time, ClockTime(4, 30));  // two real hours, read on the wall clock
    EXPECT_EQ(later.date, (LocalDate{2025, 3, 30}));

    // 02:30 does not exist that night; it is read as 03:30, still ahead of 03:10.
    const Instant afterChange = *berlinCalendar.instant(2025, 3, 30, 3, 10);
    // The comparison has to be between instants: 03:30 summer time is 01:30 UTC and now is 01:10
    // UTC. Comparing the wall times 2:30 and 3:10 would call it passed.
    EXPECT_FALSE(PhraseParser::parse(u("в 2:30"), afterChange, berlinCalendar).timeHasPassed);
    EXPECT_TRUE(PhraseParser::parse(u("в 1:59"), afterChange, berlinCalendar).timeHasPassed);
}

TEST(PhraseResult, EqualPhrasesParseEqual) {
    const ParsedPhrase a = parse(u("встреча завтра в 10 на 2 часа"));
    const ParsedPhrase b = parse(u("встреча завтра в 10 на 2 часа"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, parse(u("встреча завтра в 11 на 2 часа")));
}

TEST(PhraseResult, HostileInputNeverBreaksTheParser) {
    // Numbers of any length, in every slot a number can take.
    const QString nines = QString(2000, u'9');
    const QStringList phrases = {
        nines,
        u("в ") + nines,
        u("через ") + nines + u(" дней"),
        u("через ") + nines + u(".0 дней"),
        u("через ") + nines + u(".0 лет"),
        u("через ") + nines + u(".5 часа"),
        u("в 10 на ") + nines + u(".0 часов"),
        u("в 10 на ") + nines + u("ч"),
        u("каждые ") + nines + u(" дней"),
        nines + u(".") + nines,
        u("05.05.") + nines,
        nines + u(" мая ") + nines,
        u("в ") + nines + u(":00"),
        u("на 1ч") + nines + u("мин"),
    };
    for (const QString& phrase : phrases) {
        const ParsedPhrase parsed = parse(phrase);
        // None of these phrases holds a valid date of its own. If a time or a rule survives, today
        // is implied; if neither does, there must be no date.
        EXPECT_EQ(parsed.date.has_value(), parsed.time.has_value() || parsed.rule.has_value())
            << phrase.left(40).toStdString();
        EXPECT_FALSE(parsed.durationMin.has_value()) << phrase.left(40).toStdString();
    }

    // Arbitrary UTF-16, lone surrogates included; fragments always lie inside the text.
    QRandomGenerator random(7);
    // The generator has a fixed seed, so a failing round comes back on the next run. A text has 0
    // to 59 pieces, so it may be empty.
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = random.bounded(60);
        for (int k = 0; k < length; ++k) {
            // Four kinds of piece are equally likely: any UTF-16 unit, a space, a number from 0 to
            // 99, and an entry from a list of phrase words and marks. Splitting that list gives an
            // empty string at both ends, and the indexes 0 to 13 reach from the first one up to
            // the dash.
            const int pick = random.bounded(4);
            if (pick == 0)
                text += QChar(static_cast<char16_t>(random.bounded(0x10000)));
            else if (pick == 1)
                text += QStringLiteral(" ");
            else if (pick == 2)
                text += QString::number(random.bounded(100));
            else
                text += u(" в завтра через час на 2 каждый по средам будильник , . — ").split(u' ')[random.bounded(14)];
        }
        const ParsedPhrase parsed = parse(text);
        for (const PhraseFragment& fragment : parsed.fragments) {
            EXPECT_GE(fragment.range.start, 0);
            EXPECT_LE(fragment.range.end, text.size());
            EXPECT_LT(fragment.range.start, fragment.range.end);
        }
    }

    // A very long phrase is parsed in one pass: every part found once, the rest kept.
    QString longText;
    for (int k = 0; k < 20000; ++k) longText += u("завтра в 9 на час каждый день будильник ");
    const ParsedPhrase parsed = parse(longText);
    EXPECT_EQ(parsed.date, kToday.plus(1));
    EXPECT_EQ(parsed.time, ClockTime(9, 0));
    EXPECT_EQ(parsed.durationMin, 60);
    EXPECT_TRUE(parsed.rule.has_value());
    EXPECT_EQ(parsed.fragments.size(), 5 + 19999);  // and one more alarm per repetition
    // The first repetition uses up the date, time, duration and rule, so the second one opens the
    // title. Its «будильник» is cut out, so the compared start ends before that word.
    EXPECT_TRUE(parsed.title.startsWith(u("Завтра в 9 на час каждый день")));
}

}  // namespace
