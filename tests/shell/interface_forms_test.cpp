// Every date and time text takes the interface language's own forms, whatever the system's region: a Russian
// interface on an English system writes 24-hour times, an English interface on a Russian system English ones.

#include "alarms/reminder_text.h"
#include "app/app_updater.h"
#include "app/time_texts.h"
#include "app/tray_panel_model.h"
#include "app/view_kit/form_group.h"
#include "items/item_row.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "schedule_editors/locale_texts.h"
#include "support/fixed_calendars.h"

#include <QTimeEdit>

#include <functional>

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::utcInstant;

// 15:30 in Berlin on Tuesday, 15 December 2026.
const Instant kAt = utcInstant(2026, 12, 15, 14, 30);

// Reads the locale at each call, so a text made after choose() follows the new language. The zone
// is fixed to Berlin, which keeps the expected hours independent of the machine's own zone.
TextContext shown() {
    return {LanguageState::shared().locale(), berlin()};
}

// The entry is timed and created at the same instant, so the rows that show its creation expect
// the same text as those that show its time. It is never stored, so one fixed id can serve every
// call.
Occurrence entryAt(Instant at) {
    Item item;
    item.id = *EntityID::fromString(QStringLiteral("018f0000-0000-7000-8000-000000000001"));
    item.kind = ItemKind::task;
    item.title = QStringLiteral("Созвон");
    item.timing = ItemTiming::at(at, QStringLiteral("Europe/Berlin"));
    item.createdAt = at;
    return Occurrence(item);
}

// One place that shows a date or time, with the text expected from it in each of the two mixed
// set-ups. `text` is a function because it must run after the test has chosen the language.
struct Path {
    const char* name;
    std::function<QString()> text;
    QString russianOnEnglish;
    QString englishOnRussian;
};

class InterfaceFormsTest : public testsupport::LanguageFixture {
protected:
    static std::vector<Path> paths() {
        return {
            {"list and Today rows", [] { return ItemRow::subtitle(entryAt(kAt), ItemRow::Detail::dateTime, shown()); },
             QStringLiteral("15 дек., 15:30"), QStringLiteral("Dec 15, 3:30\u202fPM")},
            {"month view's day list", [] { return ItemRow::subtitle(entryAt(kAt), ItemRow::Detail::time, shown()); },
             QStringLiteral("15:30"), QStringLiteral("3:30\u202fPM")},
            {"Inbox rows", [] { return ItemRow::subtitle(entryAt(kAt), ItemRow::Detail::created, shown()); },
             QStringLiteral("15 дек., 15:30"), QStringLiteral("Dec 15, 3:30\u202fPM")},
            {"tray panel, today",
             [] { return *TrayPanelModel::when(entryAt(kAt).timing, kAt, berlin(), LanguageState::shared().locale()); },
             QStringLiteral("15:30"), QStringLiteral("3:30\u202fPM")},
            {"tray panel, another day",
             [] {
                 // The panel's "now" is moved 48 hours on, to 17 December, while the entry stays
                 // on the 15th. As it is no longer today's, the day is expected in place of the
                 // time.
                 return *TrayPanelModel::when(entryAt(kAt).timing, kAt + 2 * 86400.0, berlin(),
                                              LanguageState::shared().locale());
             },
             QStringLiteral("15 дек."), QStringLiteral("Dec 15")},
            {"About",
             [] {
                 // The build number holds a UTC date and time: 202612151430 is 14:30 on 15
                 // December 2026, which reads 15:30 in Berlin, an hour ahead in winter.
                 QVariantMap values{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.4")},
                                    {QStringLiteral("CFBundleVersion"), QStringLiteral("202612151430")}};
                 return BuildInfo::versionText(Configuration(values), shown());
             },
             QStringLiteral("1.4, сборка от 15 декабря 2026\u202fг. в 15:30"),
             QStringLiteral("1.4, build of December 15, 2026 at 3:30\u202fPM")},
            {"alarm banner and notification", [] { return *ReminderText::when(entryAt(kAt).timing, shown()); },
             QStringLiteral("Начало: 15 дек. 2026\u202fг., 15:30"),
             QStringLiteral("Starts: Dec 15, 2026, 3:30\u202fPM")},
            {"review's free slot", [] { return slotDescription(kAt, 60, std::nullopt, shown()); },
             QStringLiteral("вт, 15 дек., 15:30–16:30"), QStringLiteral("Tue, Dec 15, 3:30\u2009–\u20094:30\u202fPM")},
            {"repeat end in the schedule editors", [] { return LocaleTexts::date("dMMMy", kAt, shown()); },
             QStringLiteral("15 дек. 2026\u202fг."), QStringLiteral("Dec 15, 2026")},
            {"habit's reminder time",
             [] {
                 // The field holds a plain clock time with no zone. localizeDatePicker is handed
                 // no locale either, unlike the rows that pass shown().
                 QTimeEdit field(QTime(15, 30));
                 FormGroup::localizeDatePicker(&field);
                 return field.text();
             },
             QStringLiteral("15:30"), QStringLiteral("3:30\u202fPM")},
            {"habit's weekdays",
             [] { return LocaleTexts::weekdayName(Weekday::tuesday, LocaleTexts::WeekdayStyle::abbreviated, shown()); },
             QStringLiteral("вт"), QStringLiteral("Tue")},
        };
    }
};

TEST_F(InterfaceFormsTest, RussianInterfaceOnAnEnglishSystem) {
    setSystem({QStringLiteral("en-US")}, QStringLiteral("en_US"));
    choose(AppLanguage::ru);
    // The interface gives the language and the system the region. Asserting the mixed locale first
    // makes sure the loop tests the mix: under plain ru_RU the same 24-hour texts would prove
    // little.
    ASSERT_EQ(LanguageState::shared().locale(), QStringLiteral("ru_US"));
    for (const Path& path : paths()) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(path.text(), path.russianOnEnglish);
    }
}

TEST_F(InterfaceFormsTest, EnglishInterfaceOnARussianSystem) {
    setSystem({QStringLiteral("ru-RU")}, QStringLiteral("ru_RU"));
    choose(AppLanguage::en);
    // The opposite mix: the region is Russian, yet 15:30 must read 3:30 PM, as the language
    // decides the form.
    ASSERT_EQ(LanguageState::shared().locale(), QStringLiteral("en_RU"));
    for (const Path& path : paths()) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(path.text(), path.englishOnRussian);
    }
}

TEST_F(InterfaceFormsTest, TheSystemsOwnLanguageKeepsItsRegion) {
    // An English interface on a British system writes British forms: the region is the language's own.
    setSystem({QStringLiteral("en-GB")}, QStringLiteral("en_GB"));
    // Interface and system now share a language, so the region does count: the entry that reads
    // "Dec 15, 3:30 PM" on the Russian system puts the day first here and uses the 24-hour clock.
    choose(AppLanguage::en);
    EXPECT_EQ(ItemRow::subtitle(entryAt(kAt), ItemRow::Detail::dateTime, shown()), QStringLiteral("15 Dec, 15:30"));
}

}  // namespace
}  // namespace tavlin
