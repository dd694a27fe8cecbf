/*
 * Checks the texts for times, durations and slots in Russian and English, using fixed instants.
 * Where a test passes a context of locale and calendar, the result does not depend on the system;
 * the tests of the current context first set the system locale and the chosen language through the
 * fixture. Berlin is one hour ahead of UTC on the dates used, so 14:00 UTC is expected as 15:00.
 * The escapes in the expected texts are special spaces that must match exactly, such as the narrow
 * one before AM and PM.
 */
#include "app/time_texts.h"
#include "app/localized.h"
#include "language_fixture.h"
#include "support/fixed_calendars.h"

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::utcInstant;

class TimeTexts : public testsupport::LanguageFixture {
protected:
    // Friday 6 March 2026, 15:00 in Berlin.
    const Instant start = utcInstant(2026, 3, 6, 14, 0);
};

// The views write times, weeks and counts in the interface language's own forms, whatever the system's
// region: the region's forms count only where it is one of the language's own.
TEST_F(TimeTexts, TheCurrentContextFollowsTheInterfaceLanguage) {
    struct Case {
        const char* system;
        AppLanguage language;
        // 1 is Monday and 7 is Sunday.
        int firstWeekday;
        const char* time;  // 7:00 in Berlin
        const char* count;
    };
    // English on a ru_RU system gets the American forms, Sunday first and 7:00 AM, because Russia
    // is not a region of English. On en_GB it is, so the week starts on Monday and the time is
    // 07:00.
    const Case cases[] = {
        {"en_US", AppLanguage::ru, 1, "07:00", "Записей: 4\u00a0117"},
        {"en_US", AppLanguage::en, 7, "7:00\u202fAM", "4,117 entries"},
        {"ru_RU", AppLanguage::en, 7, "7:00\u202fAM", "4,117 entries"},
        {"ru_RU", AppLanguage::ru, 1, "07:00", "Записей: 4\u00a0117"},
        {"en_GB", AppLanguage::en, 1, "07:00", "4,117 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + c.language.toText().toStdString());
        const QString system = QString::fromLatin1(c.system);
        // The language list takes tags with a hyphen (en-US), the locale name an underscore
        // (en_US). QString::replace() changes the string in place, so it works on a copy.
        setSystem({QString(system).replace(u'_', u'-')}, system);
        choose(c.language);
        LanguageState::shared().reload();
        const TextContext context = TextContext::current();
        EXPECT_EQ(context.calendar.firstWeekday(), c.firstWeekday);
        // In a skeleton, j asks for the locale's preferred hour cycle, so one request gives both
        // 07:00 and 7:00 AM.
        EXPECT_EQ(skeletonText("jmm", utcInstant(2026, 3, 6, 6, 0), {context.locale, berlin()}),
                  QString::fromUtf8(c.time));
        EXPECT_EQ(localizedCount("Записей: %n", 4117), QString::fromUtf8(c.count));
    }
}

TEST_F(TimeTexts, DurationShowsOnlyUnitsThatAreNotZero) {
    struct Case {
        std::int64_t minutes;
        const char* russian;
        const char* english;
    };
    // Hours are the largest unit, so 1440 minutes are 24 hours and not a day. Zero is the
    // exception to the rule: it still shows "0 min", as the text would otherwise be empty.
    const Case cases[] = {
        {60, "1 ч", "1 hr"},
        {59, "59 мин", "59 min"},
        {61, "1 ч 1 мин", "1 hr, 1 min"},
        {150, "2 ч 30 мин", "2 hr, 30 min"},
        {0, "0 мин", "0 min"},
        {1440, "24 ч", "24 hr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(durationText(c.minutes, {QStringLiteral("ru_RU"), berlin()}), QString::fromUtf8(c.russian))
            << c.minutes;
        EXPECT_EQ(durationText(c.minutes, {QStringLiteral("en_US"), berlin()}), QString::fromUtf8(c.english))
            << c.minutes;
    }
}

TEST_F(TimeTexts, SlotIsOneTimeOrARangeAfterTheDay) {
    struct Case {
        const char* locale;
        std::optional<std::int64_t> minutes;
        // If this instant falls on the day of the start, the day is left out of the text.
        std::optional<Instant> sameDayAs;
        const char* expected;
    };
    const Instant sameDay = utcInstant(2026, 3, 6, 22, 30);  // 23:30 in Berlin, same day
    const Instant nextDay = utcInstant(2026, 3, 6, 23, 30);  // 00:30 on the 7th in Berlin
    // A missing, zero or negative length gives only the start; 90 minutes from 15:00 give
    // 15:00–16:30. nextDay has the same UTC date as the start but is already the 7th in Berlin, so
    // the day is written: the calendar's zone decides.
    const Case cases[] = {
        {"ru_RU", std::nullopt, std::nullopt, "пт, 6 мар., 15:00"},
        {"ru_RU", 0, std::nullopt, "пт, 6 мар., 15:00"},
        {"ru_RU", -5, sameDay, "15:00"},
        {"ru_RU", 90, sameDay, "15:00–16:30"},
        {"ru_RU", 90, nextDay, "пт, 6 мар., 15:00–16:30"},
        {"en_US", 90, std::nullopt, "Fri, Mar 6, 3:00\u2009–\u20094:30\u202fPM"},
        {"en_US", std::nullopt, sameDay, "3:00\u202fPM"},
        // Russian with the region of the system: the region's hour cycle.
        {"ru_US", std::nullopt, sameDay, "15:00"},  // Russian writes its own 24-hour time on an American system
        {"en_GB", 90, sameDay, "15:00–16:30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slotDescription(start, c.minutes, c.sameDayAs, {QString::fromLatin1(c.locale), berlin()}),
                  QString::fromUtf8(c.expected))
            << c.locale << " " << c.minutes.value_or(-1);
    }
}

TEST_F(TimeTexts, TimesAreShownInTheCalendarsZone) {
    const auto moscow = testsupport::moscow();
    // 14:00 UTC is 17:00 in Moscow, and 30 minutes later is 17:30.
    EXPECT_EQ(slotDescription(start, 30, start, {QStringLiteral("ru_RU"), moscow}), QStringLiteral("17:00–17:30"));
}

TEST_F(TimeTexts, CurrentContextFollowsTheChosenLanguageAndTheSystemRegion) {
    setSystem({QStringLiteral("de-DE")}, QStringLiteral("de_DE"));
    choose(AppLanguage::en);
    // The language comes from the user's choice and the region from the system, even where the
    // system's own language is neither of the two: en and DE give en_DE.
    EXPECT_EQ(TextContext::current().locale, QStringLiteral("en_DE"));
    // Without a context argument the current one is used, so the text changes with the chosen
    // language.
    EXPECT_EQ(durationText(61), QStringLiteral("1 hr, 1 min"));
    choose(AppLanguage::ru);
    EXPECT_EQ(TextContext::current().locale, QStringLiteral("ru_DE"));
    EXPECT_EQ(durationText(61), QStringLiteral("1 ч 1 мин"));
}

TEST_F(TimeTexts, TimingDescriptionAndScheduledDate) {
    const TextContext context{QStringLiteral("ru_RU"), berlin()};
    const LocalDate day = *LocalDate::fromString(u"2026-03-06");
    // Without a timing there is nothing to describe, even though a length is given.
    EXPECT_EQ(timingDescription(ItemTiming::none(), 30, context), QString());
    // An all-day entry shows only its day; the 90 minutes are ignored.
    EXPECT_EQ(timingDescription(ItemTiming::allDay(day), 90, context), QStringLiteral("пт, 6 мар."));
    // Stored with another zone, shown at its instant in the context's zone.
    EXPECT_EQ(timingDescription(ItemTiming::at(start, QStringLiteral("Asia/Tokyo")), 90, context),
              QStringLiteral("пт, 6 мар., 15:00–16:30"));
    EXPECT_EQ(timingDescription(ItemTiming::at(start, QStringLiteral("Europe/Berlin")), std::nullopt, context),
              QStringLiteral("пт, 6 мар., 15:00"));

    Item item;
    EXPECT_FALSE(scheduledDate(item, berlin()).has_value());
    item.timing = ItemTiming::allDay(day);
    // An all-day date has no instant of its own, so it becomes the start of that day in the given
    // calendar: 00:00 on 6 March in Berlin is 23:00 UTC on the 5th.
    EXPECT_EQ(scheduledDate(item, berlin()), utcInstant(2026, 3, 5, 23, 0));  // Berlin midnight
    item.timing = ItemTiming::at(start, QStringLiteral("Asia/Tokyo"));
    // A timed entry keeps its instant; the zone stored with it does not shift it.
    EXPECT_EQ(scheduledDate(item, berlin()), start);
}

}  // namespace
}  // namespace tavlin
