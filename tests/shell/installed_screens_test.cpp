/*
 * Installs the screens into an emptied shared registry and checks two results: the registry
 * returns an entry for the sections, inspector, item sheet and list editor asked for, and ItemRow
 * can put a repeating entry's rule into words. The screens are only looked up, not opened. The
 * registry and the repeat summary are shared, so the fixture resets both after the test.
 */
#include "shell/installed_screens.h"
#include "app/screen_registry.h"
#include "items/item_row.h"
#include "language_fixture.h"
#include "support/fixed_calendars.h"

#include <QSettings>

namespace tavlin {
namespace {

class InstalledScreensTest : public testsupport::LanguageFixture {
protected:
    void TearDown() override {
        ScreenRegistry::shared().clear();
        ItemRow::setRepeatSummary({});
        LanguageFixture::TearDown();
    }
};

TEST_F(InstalledScreensTest, ItemsScreensAreRegisteredAndSeriesRowsSummariseTheirRule) {
    // Without this, a screen left by an earlier test could satisfy the null checks below.
    ScreenRegistry::shared().clear();
    QSettings defaults(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
    installScreens(ScreenRegistry::shared(), {&defaults, nullptr, nullptr});
    for (auto kind : {WindowSection::Kind::lists, WindowSection::Kind::allNotes, WindowSection::Kind::list}) {
        EXPECT_NE(ScreenRegistry::shared().section(kind), nullptr);
    }
    EXPECT_NE(ScreenRegistry::shared().inspector(), nullptr);
    EXPECT_NE(ScreenRegistry::shared().sheet(ScreenRegistry::SheetKind::item), nullptr);
    EXPECT_NE(ScreenRegistry::shared().listEditor(), nullptr);

    Item daily;
    daily.id = *EntityID::fromString(QStringLiteral("018f0000-0000-7000-8000-000000000001"));
    daily.title = QStringLiteral("Зарядка");
    daily.timing = ItemTiming::allDay(LocalDate{2026, 3, 6});
    daily.rrule = QStringLiteral("FREQ=DAILY");
    const TextContext ru{QStringLiteral("ru_RU"), testsupport::berlin()};
    // An Occurrence made from the item alone has no start of its own and stands for the series, so
    // FREQ=DAILY is described instead of 6 March.
    EXPECT_EQ(ItemRow::subtitle(Occurrence(daily), ItemRow::Detail::dateTime, ru), QStringLiteral("Каждый день"));
    // An occurrence of the series is dated instead.
    EXPECT_EQ(ItemRow::subtitle(Occurrence(daily, OccurrenceStart::date(LocalDate{2026, 3, 6})),
                                ItemRow::Detail::dateTime, ru),
              QStringLiteral("6 мар."));
}

}  // namespace
}  // namespace tavlin
