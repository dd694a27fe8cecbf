#include "alarms/alarm_banners_view.h"
#include "alarms/alarm_delivery_monitor.h"
#include "alarms/alarms_screens.h"
#include "calendar/calendar_view.h"

#include "alarms/alert_banners.h"
#include "app/app_model.h"
#include "app/view_kit/palette.h"
#include "sheet_fixture.h"
#include "support/await.h"
#include "support/reading_contrast.h"
#include "support/schemes.h"
#include "support/screen_contrast.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

const QString kBannerPhone = QStringLiteral("phone-node");

// The calendar screen with the alarms folder's sections provided and a delivery monitor fed by hand.
class CalendarBannerTest : public testsupport::SheetFixture {
protected:
    void SetUp() override {
        SheetFixture::SetUp();
        settings_ =
            std::make_unique<QSettings>(sandbox_.root() + QStringLiteral("/velmora.conf"), QSettings::IniFormat);
        provideAlarmSections({settings_.get(), nullptr, nullptr, clock()});
        monitor_ = std::make_shared<AlarmDeliveryMonitor>(clock(), [] { return testsupport::berlin(); });
        model_->setDelivery(monitor_);
    }
    void TearDown() override {
        settings_.reset();
        SheetFixture::TearDown();
    }

    std::unique_ptr<CalendarView> open() {
        const auto now = now_;
        CalendarEnvironment environment{[] { return testsupport::berlin(); }, [now] { return *now; }};
        auto view = std::make_unique<CalendarView>(model_.get(), nullptr, environment, settings_.get());
        view->resize(900, 600);
        view->show();
        return view;
    }

    // An item at `start` with one alarm at its start.
    std::pair<Item, Reminder> important(int n, Instant start) {
        Item item;
        item.id = EntityID::nameBased(QStringLiteral("item %1").arg(n));
        item.title = QStringLiteral("Важное %1").arg(n);
        item.timing = ItemTiming::at(start, QStringLiteral("Europe/Berlin"));
        item.createdAt = *now_ - 86400;
        Reminder reminder;
        reminder.id = EntityID::nameBased(QStringLiteral("reminder %1").arg(n));
        reminder.itemId = item.id;
        reminder.trigger = ReminderTrigger::offset(0);
        reminder.level = ReminderLevel::alarm;
        return {item, reminder};
    }
    // A snapshot with a registered phone that armed the alarms of `armed`.
    void receive(const std::vector<std::pair<Item, Reminder>>& entries, const std::vector<int>& armed) {
        AlarmDeliveryInputs in;
        for (const auto& [item, reminder] : entries) {
            in.alerts.items.push_back(item);
            in.alerts.reminders.push_back(reminder);
        }
        in.alerts.settings.emplace(AlarmDelivery::deviceSettingKey(kBannerPhone),
                                   JSONValue::Object{{"platform", "ios"},
                                                     {"name", "Phone"},
                                                     {"created", AlarmDelivery::iso(*now_ - 1000)},
                                                     {"last_seen", AlarmDelivery::iso(*now_ - 60)}});
        for (int index : armed) {
            const auto& [item, reminder] = entries[size_t(index)];
            const Instant at = item.timing.asAt()->instant;
            in.acks.push_back(AlertAck(kBannerPhone, item.id, reminder.id, std::nullopt, at, AlertAckStatus::armed, {},
                                       *now_, *now_, false));
        }
        testsupport::await(monitor_->receive(std::move(in), *now_));
    }

    std::shared_ptr<AlarmDeliveryMonitor> monitor_;
    std::unique_ptr<QSettings> settings_;
};

TEST_F(CalendarBannerTest, BarShowsWhileAlarmsHaveNotReachedThePhone) {
    auto view = open();
    ASSERT_EQ(view->bannerSlot()->count(), 1);
    auto* banner = qobject_cast<UndeliveredAlarmsBannerView*>(view->bannerSlot()->itemAt(0)->widget());
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());  // no problem yet: no bar, no space

    const auto first = important(1, *now_ + 3600);
    const auto second = important(2, *now_ + 7200);
    receive({first, second}, {});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->headingText(), QStringLiteral("Важные записи ещё не дошли до iPhone: 2"));
    ASSERT_EQ(banner->rowButtons().size(), 2);
    EXPECT_EQ(banner->rowButtons()[0]->accessibleName(), QStringLiteral("Важное 1"));
    // A full-width bar between the mode picker and the calendar.
    QCoreApplication::processEvents();
    EXPECT_EQ(banner->width(), view->width());
    EXPECT_LE(banner->geometry().bottom(), view->stack()->geometry().top());
    EXPECT_GT(banner->geometry().top(), view->titleLabel()->geometry().bottom());

    // One alarm armed: the heading follows.
    receive({first, second}, {0});
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->headingText(), QStringLiteral("Важная запись ещё не дошла до iPhone"));
    ASSERT_EQ(banner->rowButtons().size(), 1);
    EXPECT_EQ(banner->rowButtons()[0]->accessibleName(), QStringLiteral("Важное 2"));

    // Both armed: the bar goes.
    receive({first, second}, {0, 1});
    EXPECT_FALSE(banner->isVisible());
}

// The bar's caption lies on the warning tint, not on the window its grey was made for: it still reads (it was
// the placeholder grey at 3.6:1 in dark and 3.9:1 in light).
TEST_F(CalendarBannerTest, TheBarsCaptionReadsOnItsTintInBothThemes) {
    const testsupport::DesktopSchemeReset reset;
    const auto entry = important(1, *now_ + 3600);
    for (const auto& [scheme, name] : testsupport::bothDesktopSchemes()) {
        SCOPED_TRACE(name);
        AppearanceState::shared().setDesktopScheme(scheme);
        auto view = open();
        receive({entry}, {});
        auto* banner = view->findChild<UndeliveredAlarmsBannerView*>();
        ASSERT_TRUE(banner && banner->isVisible());
        QCoreApplication::processEvents();
        const QString footnote = UndeliveredAlarmsBanner::footnote(QStringLiteral("ru"));
        QLabel* caption = nullptr;
        for (QLabel* label : banner->findChildren<QLabel*>())
            if (label->text() == footnote) caption = label;
        ASSERT_TRUE(caption);
        const QImage picture = view->grab().toImage().scaled(view->size());
        const QRect area(caption->mapTo(view.get(), QPoint(0, 0)), caption->size());
        EXPECT_GE(testsupport::readingContrast(picture, area), 4.5);
    }
}

// The bar's texts read on its tint in both schemes, and each entry it names is a link a person tells from the
// text around it (it was plain text in the text colour).
TEST_F(CalendarBannerTest, TheBarReadsAndItsEntriesAreLinks) {
    const auto entry = important(1, *now_ + 3600);
    testsupport::inBothSchemes([&] {
        auto view = open();
        receive({entry}, {});
        auto* banner = view->findChild<UndeliveredAlarmsBannerView*>();
        ASSERT_TRUE(banner && banner->isVisible());
        ASSERT_EQ(banner->rowButtons().size(), 1);
        QCoreApplication::processEvents();
        testsupport::expectNothingFaint(banner);
    });
}

TEST_F(CalendarBannerTest, NoMonitorNoBar) {
    model_->setDelivery(nullptr);
    auto view = open();
    auto* banner = view->findChild<UndeliveredAlarmsBannerView*>();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->isVisible());
}

}  // namespace
}  // namespace tavlin
