/*
 * Pins the sentences that RepeatText makes from a repeat rule, in Russian and English. A rule
 * string is parsed by the fixture's rule() and passed on with a start date and a TextContext: the
 * date fills in what the rule leaves out, the context gives language, week order and time zone.
 * Pieces of the sentence, such as the frequency head and the end, are also tested alone. The
 * overloads without a context follow the chosen app language.
 */
#include "schedule_editors/repeat_text.h"
#include "app/language_fixture.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::calendarIn;

class RepeatTextTest : public testsupport::LanguageFixture {
protected:
    // Supplies what a bare rule lacks: FREQ=WEEKLY reads as Tue, FREQ=MONTHLY as day 17,
    // FREQ=YEARLY as June 17.
    const LocalDate tuesday17{2025, 6, 17};
    const TextContext russian{QStringLiteral("ru_RU"), berlin()};
    const TextContext english{QStringLiteral("en_US"), berlin()};

    // A bad string is recorded as a failure, but the test goes on with a default RRule, so an
    // empty optional is not dereferenced and the remaining cases still run.
    static RRule rule(const char* text) {
        const auto parsed = RRule::fromString(QString::fromLatin1(text));
        if (!parsed) ADD_FAILURE() << "bad rule " << text;
        return parsed.value_or(RRule());
    }
};

TEST_F(RepeatTextTest, SummariesOfTheShapes) {
    struct Case {
        const char* rule;
        const char* russian;
        const char* english;
    };
    // Russian picks the noun form by the number: 21 takes день like 1, 22 takes раза like 2, but
    // 11 takes недель. A numbered weekday at interval 1 drops the month part, so BYDAY=3TU reads
    // as the ordinal alone, while INTERVAL=2 gives both parts. Shapes without a sentence of their
    // own become the custom text, and an end such as UNTIL is still added to it. 29 February is a
    // real date in leap years; 30 February and 31 April do not exist.
    const Case cases[] = {
        {"FREQ=DAILY", "Каждый день", "Every day"},
        {"FREQ=DAILY;INTERVAL=3;COUNT=10", "Каждые 3 дня, 10 раз", "Every 3 days, 10 times"},
        {"FREQ=DAILY;INTERVAL=5;COUNT=1", "Каждые 5 дней, 1 раз", "Every 5 days, 1 time"},
        {"FREQ=DAILY;INTERVAL=21;COUNT=22", "Каждый 21 день, 22 раза", "Every 21 days, 22 times"},
        {"FREQ=WEEKLY", "Каждую неделю, вт", "Every week, Tue"},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR", "Каждые 2 недели, пн, пт", "Every 2 weeks, Mon, Fri"},
        {"FREQ=WEEKLY;INTERVAL=11;BYDAY=MO", "Каждые 11 недель, пн", "Every 11 weeks, Mon"},
        {"FREQ=MONTHLY", "Каждый месяц, 17-го", "Every month, on day 17"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", "Каждый месяц, в последний день", "Every month, on the last day"},
        {"FREQ=MONTHLY;BYDAY=3TU", "Каждый 3-й вторник", "Every 3rd Tuesday"},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR", "Каждые 2 месяца, каждую последнюю пятницу",
         "Every 2 months, every last Friday"},
        {"FREQ=MONTHLY;INTERVAL=5;BYDAY=1SU", "Каждые 5 месяцев, каждое 1-е воскресенье",
         "Every 5 months, every 1st Sunday"},
        {"FREQ=MONTHLY;BYDAY=5TU", "Свой повтор", "Custom"},
        {"FREQ=MONTHLY;BYDAY=TU", "Свой повтор", "Custom"},
        {"FREQ=MONTHLY;BYMONTHDAY=-2", "Свой повтор", "Custom"},
        {"FREQ=MONTHLY;BYMONTHDAY=1,15", "Свой повтор", "Custom"},
        {"FREQ=YEARLY", "Каждый год, 17 июня", "Every year, June 17"},
        {"FREQ=YEARLY;INTERVAL=4;BYMONTH=2;BYMONTHDAY=29", "Каждые 4 года, 29 февраля", "Every 4 years, February 29"},
        {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "Свой повтор", "Custom"},
        {"FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=31", "Свой повтор", "Custom"},
        {"FREQ=DAILY;BYMONTH=6;UNTIL=20250901", "Свой повтор, до 1 сент. 2025\u202fг.", "Custom, until Sep 1, 2025"},
        {"FREQ=WEEKLY;WKST=SU;BYDAY=MO", "Каждую неделю, пн", "Every week, Mon"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RepeatText::summary(rule(c.rule), tuesday17, russian), QString::fromUtf8(c.russian)) << c.rule;
        EXPECT_EQ(RepeatText::summary(rule(c.rule), tuesday17, english), QString::fromUtf8(c.english)) << c.rule;
    }
}

TEST_F(RepeatTextTest, FrequencyPhraseTakesTheSingularOnlyForOne) {
    struct Case {
        RRule::Frequency frequency;
        int64_t interval;
        const char* russian;
    };
    // Interval 1 drops the number. 21 keeps it yet takes the singular words, as Russian does for
    // numbers ending in 1 but not in 11. 0 is not clamped here and reads as a plural.
    const Case cases[] = {
        {RRule::Frequency::daily, 1, "Каждый день"},        {RRule::Frequency::daily, 2, "Каждые 2 дня"},
        {RRule::Frequency::daily, 0, "Каждые 0 дней"},      {RRule::Frequency::weekly, 1, "Каждую неделю"},
        {RRule::Frequency::weekly, 21, "Каждую 21 неделю"}, {RRule::Frequency::weekly, 3, "Каждые 3 недели"},
        {RRule::Frequency::monthly, 1, "Каждый месяц"},     {RRule::Frequency::monthly, 12, "Каждые 12 месяцев"},
        {RRule::Frequency::yearly, 1, "Каждый год"},        {RRule::Frequency::yearly, 2, "Каждые 2 года"},
        {RRule::Frequency::yearly, 99, "Каждые 99 лет"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RepeatText::head(c.frequency, c.interval, russian), QString::fromUtf8(c.russian)) << c.interval;
    }
}

// The words around a number box: the count form's own words at every interval, 1 included ("Каждую [1] неделю",
// "Every [1] week"), so that the phrase reads whole with the number between them.
TEST_F(RepeatTextTest, TheWordsAroundTheNumberBoxReadAsOnePhrase) {
    struct Case {
        RRule::Frequency frequency;
        int64_t interval;
        const char* russianBefore;
        const char* russianAfter;
        const char* englishBefore;
        const char* englishAfter;
    };
    // The two languages split at different numbers: at 21 Russian goes back to the words for 1,
    // while English keeps the plural. So the halves cannot be chosen by comparing the interval
    // with 1.
    const Case cases[] = {
        {RRule::Frequency::weekly, 1, "Каждую", "неделю", "Every", "week"},
        {RRule::Frequency::weekly, 2, "Каждые", "недели", "Every", "weeks"},
        {RRule::Frequency::weekly, 5, "Каждые", "недель", "Every", "weeks"},
        {RRule::Frequency::weekly, 21, "Каждую", "неделю", "Every", "weeks"},
        {RRule::Frequency::daily, 1, "Каждый", "день", "Every", "day"},
        {RRule::Frequency::monthly, 3, "Каждые", "месяца", "Every", "months"},
        {RRule::Frequency::yearly, 99, "Каждые", "лет", "Every", "years"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        const auto [russianBefore, russianAfter] = RepeatText::headAround(c.frequency, c.interval, russian);
        EXPECT_EQ(russianBefore, QString::fromUtf8(c.russianBefore));
        EXPECT_EQ(russianAfter, QString::fromUtf8(c.russianAfter));
        const auto [englishBefore, englishAfter] = RepeatText::headAround(c.frequency, c.interval, english);
        EXPECT_EQ(englishBefore, QString::fromUtf8(c.englishBefore));
        EXPECT_EQ(englishAfter, QString::fromUtf8(c.englishAfter));
    }
}

TEST_F(RepeatTextTest, WeekdayListFollowsTheCalendarsFirstWeekday) {
    const std::set<Weekday> days{Weekday::sunday, Weekday::monday, Weekday::wednesday};
    EXPECT_EQ(RepeatText::weekdayList(days, russian), QStringLiteral("пн, ср, вс"));
    const TextContext sundayFirst{QStringLiteral("en_US"), calendarIn("America/New_York", 7)};
    EXPECT_EQ(RepeatText::weekdayList(days, sundayFirst), QStringLiteral("Sun, Mon, Wed"));
    // Russian again, but with Sunday first: the order changes with the calendar and not with the
    // language.
    const TextContext russianSundayFirst{QStringLiteral("ru_RU"), calendarIn("Europe/Moscow", 7)};
    EXPECT_EQ(RepeatText::weekdayList(days, russianSundayFirst), QStringLiteral("вс, пн, ср"));
}

TEST_F(RepeatTextTest, OrdinalWeekdaysAndTheirLimits) {
    // The words agree with the weekday's gender: среду takes каждую, воскресенье takes каждое.
    EXPECT_EQ(RepeatText::ordinalWeekday(1, Weekday::wednesday, russian), QStringLiteral("Каждую 1-ю среду"));
    EXPECT_EQ(RepeatText::ordinalWeekday(-1, Weekday::sunday, russian), QStringLiteral("Каждое последнее воскресенье"));
    EXPECT_EQ(RepeatText::ordinalWeekday(4, Weekday::thursday, english), QStringLiteral("Every 4th Thursday"));
    // 5, 6, 0 and -2 give the custom text instead of a made-up ordinal, the same answer summary()
    // gives for BYDAY=5TU.
    for (const int64_t ordinal : {5, -2, 0, 6}) {
        EXPECT_EQ(RepeatText::ordinalWeekday(ordinal, Weekday::monday, russian), QStringLiteral("Свой повтор"))
            << ordinal;
    }
}

TEST_F(RepeatTextTest, EndPhrases) {
    // A rule without an end gives nullopt and not an empty string, so "no end" can be told apart
    // from a text.
    EXPECT_EQ(RepeatText::endText(RRule::End::never(), russian), std::nullopt);
    EXPECT_EQ(RepeatText::endText(RRule::End::count(3), russian), QStringLiteral("3 раза"));
    EXPECT_EQ(RepeatText::endText(RRule::End::count(1), english), QStringLiteral("1 time"));
    // An instant until is shown on its day in the context's zone.
    const auto instantUntil =
        RRule::End::until(RRule::Until::instant(testsupport::utcInstant(2025, 9, 30, 21, 59, 59)));
    // 21:59:59 UTC is 23:59:59 on 30 September in Berlin, still the same day. In Tokyo, nine hours
    // ahead of UTC, it is 06:59:59 on 1 October, so the same end reads a day later there.
    EXPECT_EQ(RepeatText::endText(instantUntil, russian), QString::fromUtf8("до 30 сент. 2025\u202fг."));
    const TextContext tokyo{QStringLiteral("ru_RU"), calendarIn("Asia/Tokyo")};
    EXPECT_EQ(RepeatText::endText(instantUntil, tokyo), QString::fromUtf8("до 1 окт. 2025\u202fг."));
}

TEST_F(RepeatTextTest, PlainOverloadsFollowTheChosenLanguage) {
    choose(AppLanguage::en);
    // No context is passed, so the language comes from choose(). The same call is repeated after
    // the switch, so a text kept from the first call would fail.
    EXPECT_EQ(RepeatText::head(RRule::Frequency::daily, 2), QStringLiteral("Every 2 days"));
    choose(AppLanguage::ru);
    EXPECT_EQ(RepeatText::head(RRule::Frequency::daily, 2), QStringLiteral("Каждые 2 дня"));
    EXPECT_EQ(RepeatText::summary(rule("FREQ=MONTHLY;BYMONTHDAY=-1"), tuesday17),
              QStringLiteral("Каждый месяц, в последний день"));
}

}  // namespace
}  // namespace tavlin
