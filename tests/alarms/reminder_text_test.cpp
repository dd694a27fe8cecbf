#include "alarms/reminder_text.h"

#include "app/language_fixture.h"
#include "support/fixed_calendars.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::moscow;

class ReminderTextTest : public testsupport::LanguageFixture {
protected:
    // Both contexts use Berlin, so a difference between the two expected texts comes from the
    // language and not from the zone.
    const TextContext russian{QStringLiteral("ru_RU"), berlin()};
    const TextContext english{QStringLiteral("en_US"), berlin()};
};

TEST_F(ReminderTextTest, OffsetAndSnoozeLabels) {
    struct Case {
        int64_t minutes;
        const char* russian;
        const char* english;
    };
    // Negative minutes lie before the start, positive ones after it. Exactly one day and exactly
    // one hour have wordings of their own; other whole hours use the short unit, so -120 gives "2
    // hr before" and -2880 gives 2880 / 60 = 48 hours.
    const Case offsets[] = {
        {-1440, "За 1 день", "1 day before"},
        {-60, "За 1 час", "1 hour before"},
        {0, "В момент начала", "At the start"},
        {-5, "За 5 мин", "5 min before"},
        {-120, "За 2 ч", "2 hr before"},
        {-2880, "За 48 ч", "48 hr before"},  // hours, never days
        {10, "Через 10 мин после начала", "10 min after the start"},
    };
    for (const Case& c : offsets) {
        EXPECT_EQ(ReminderText::offsetLabel(c.minutes, russian), QString::fromUtf8(c.russian)) << c.minutes;
        EXPECT_EQ(ReminderText::offsetLabel(c.minutes, english), QString::fromUtf8(c.english)) << c.minutes;
    }
    // Snoozes count forward from now and have no special wording for one hour: 60 reads "In 1 hr"
    // here, where an offset of -60 reads "1 hour before".
    const Case snoozes[] = {{60, "Через 1 ч", "In 1 hr"}, {5, "Через 5 мин", "In 5 min"}};
    for (const Case& c : snoozes) {
        EXPECT_EQ(ReminderText::snoozeLabel(c.minutes, russian), QString::fromUtf8(c.russian)) << c.minutes;
        EXPECT_EQ(ReminderText::snoozeLabel(c.minutes, english), QString::fromUtf8(c.english)) << c.minutes;
    }
}

TEST_F(ReminderTextTest, WhenOfEachTiming) {
    // An item without a time yields no text at all, so callers have to test the result before
    // using it.
    EXPECT_FALSE(ReminderText::when(ItemTiming::none(), russian));
    // A plain calendar date with no instant behind it: it gets the weekday, but no clock time and
    // no "Starts" prefix.
    const ItemTiming day = ItemTiming::allDay(LocalDate{2026, 3, 9});
    EXPECT_EQ(ReminderText::when(day, russian), QString::fromUtf8("понедельник, 9 марта 2026\u202fг."));
    EXPECT_EQ(ReminderText::when(day, english), QStringLiteral("Monday, March 9, 2026"));
    // An instant stored with Moscow's zone is shown in the device's zone (Berlin).
    const ItemTiming at = ItemTiming::at(*moscow().instant(2026, 3, 9, 11, 30), QStringLiteral("Europe/Moscow"));
    // 11:30 in Moscow (UTC+3) is 08:30 UTC, and Berlin is still on winter time (UTC+1) on 9 March,
    // hence 09:30.
    EXPECT_EQ(ReminderText::when(at, russian), QString::fromUtf8("Начало: 9 мар. 2026\u202fг., 09:30"));
    EXPECT_EQ(ReminderText::when(at, english), QString::fromUtf8("Starts: Mar 9, 2026, 9:30\u202fAM"));
}

TEST_F(ReminderTextTest, TriggerLabelOfAnExactInstantHasNoPrefix) {
    const Instant at = *berlin().instant(2026, 3, 10, 18, 5);
    EXPECT_EQ(ReminderText::triggerLabel(ReminderTrigger::at(at), russian),
              QString::fromUtf8("10 мар. 2026\u202fг., 18:05"));
    // An offset trigger is worded just like offsetLabel() does it, so both places show the same
    // text.
    EXPECT_EQ(ReminderText::triggerLabel(ReminderTrigger::offset(-60), english), QStringLiteral("1 hour before"));
}

// Labels depend on the state and, for a missing permission, on the channel as well. The language
// is passed as a bare code, since these texts hold no date that would need a zone.
TEST_F(ReminderTextTest, StatusLabels) {
    struct Case {
        AlertState state;
        const char* channel;
        const char* russian;
        const char* english;
    };
    // The channel is matched with its case: "Alarm" is not "alarm" and gets the notification
    // wording, as a channel of another name does.
    const Case cases[] = {
        {AlertState::armed, "alarm", "✓ Уведомление поставлено на этом компьютере",
         "✓ Notification set on this computer"},
        {AlertState::deferred, "notification", "Поставится ближе к сроку (откройте приложение за день)",
         "Will be set closer to the time (open the app a day before)"},
        {AlertState::dayOff, "alarm", "День отмечен выходным — будильник снят",
         "The day is marked as a day off — alarm removed"},
        {AlertState::noPermission, "alarm", "Не поставлен: нет разрешения на будильники",
         "Not set: alarms are not allowed"},
        {AlertState::noPermission, "notification", "Не поставлено: нет разрешения на уведомления",
         "Not set: notifications are not allowed"},
        {AlertState::noPermission, "Alarm", "Не поставлено: нет разрешения на уведомления",
         "Not set: notifications are not allowed"},
        {AlertState::limit, "alarm", "Не поставлен: достигнут предел системы", "Not set: the system limit was reached"},
        {AlertState::failed, "alarm", "Не удалось поставить — Velmora попробует ещё раз",
         "Could not be set — Velmora will try again"},
        {AlertState::fired, "alarm", "Будильник прозвенел", "The alarm rang"},
    };
    for (const Case& c : cases) {
        ReminderAlertStatus status;
        status.state = c.state;
        status.channel = QString::fromUtf8(c.channel);
        EXPECT_EQ(ReminderText::statusLabel(status, QStringLiteral("ru")), QString::fromUtf8(c.russian));
        EXPECT_EQ(ReminderText::statusLabel(status, QStringLiteral("en")), QString::fromUtf8(c.english));
    }
}

// The language is read at the time of the call: the same offset gives a different text right after
// choose(), with nothing kept from the earlier call.
TEST_F(ReminderTextTest, PlainOverloadsFollowTheChosenLanguage) {
    choose(AppLanguage::en);
    EXPECT_EQ(ReminderText::offsetLabel(0), QStringLiteral("At the start"));
    choose(AppLanguage::ru);
    EXPECT_EQ(ReminderText::offsetLabel(0), QStringLiteral("В момент начала"));
}

}  // namespace
}  // namespace tavlin
