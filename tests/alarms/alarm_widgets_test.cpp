#include "alarms/alarm_panel.h"
#include "alarms/alarm_ringer.h"
#include "alarms/alert_banners.h"
#include "alarms/all_workspaces.h"
#include "alarms/carplay_setup_sheet.h"
#include "alarms/reminders_section.h"
#include "alarms/reminders_section_model.h"
#include "alarms/trigger_rows_model.h"

#include "app/app_model.h"
#include "app/localized.h"
#include "platform/manual_clock.h"
#include "sheet_fixture.h"

#include "support/screen_contrast.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

namespace tavlin {
namespace {

using namespace std::chrono_literals;

struct Here : Presence {
    bool inUse() const override { return true; }
};

class AlarmWidgetsTest : public testsupport::SheetFixture {
protected:
    ManualClock manual{QDateTime::fromMSecsSinceEpoch(qint64(now_->unixSeconds() * 1000), Qt::UTC),
                       QTimeZone("Europe/Berlin")};
    Here here;

    PlannedSignal alarm(const QString& title, ItemTiming timing, EntityID itemId) {
        PlannedSignal signal;
        signal.id = EntityID::generate(*now_);
        signal.level = ReminderLevel::alarm;
        signal.schedule = SignalSchedule::once(*now_ + 1);
        signal.source = SignalSource::reminder({EntityID::generate(*now_), itemId, title, timing, {}});
        return signal;
    }

    void TearDown() override {
        section_.reset();
        SheetFixture::TearDown();
    }
    // A dated task with an important reminder an hour before its start.
    Item itemWithAnAlarm() {
        const Item item = makeItem(QStringLiteral("A"), ItemKind::task, berlinTiming(3, 10, 9));
        store_->createReminder(Reminder{EntityID::generate(*now_), item.id, ReminderTrigger::offset(-60),
                                        ReminderLevel::alarm, *now_, false});
        return item;
    }
    // The item's reminders section as the editor makes it: the section is given its two models and owns them.
    RemindersSection& sectionFor(const Item& item) {
        reminders_ = new RemindersSectionModel(model_.get(), item.id, item.timing, std::nullopt, clock());
        triggers_ = new TriggerRowsModel(model_.get(), item.id, TriggerRowsModel::Mode::saved, defaults_, clock());
        section_ = std::make_unique<RemindersSection>(reminders_, triggers_);
        reminders_->setParent(section_.get());
        triggers_->setParent(section_.get());
        return *section_;
    }

    QSettings defaults_{sandbox_.root() + QStringLiteral("/w.ini"), QSettings::IniFormat};
    std::unique_ptr<RemindersSection> section_;
    RemindersSectionModel* reminders_ = nullptr;
    TriggerRowsModel* triggers_ = nullptr;
};

TEST_F(AlarmWidgetsTest, PanelShowsEveryRingAndReturnStopsThem) {
    DesktopAlarmRinger ringer(manual, here, nullptr, {});
    AlarmPanel panel(ringer, [] { return TextContext{QStringLiteral("ru_RU"), testsupport::berlin()}; });
    Item a;
    a.id = EntityID::generate(*now_);
    Item b = a;
    b.id = EntityID::generate(*now_);
    ringer.update(
        {alarm(QStringLiteral("Созвон"), berlinTiming(3, 9, 9, 0), a.id), alarm(QString(), ItemTiming::none(), b.id)},
        {a, b}, *now_);
    manual.advance(1s);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.lines(),
              (QStringList{QStringLiteral("Созвон"), QString::fromUtf8("Начало: 9 мар. 2026\u202fг., 09:00"),
                           QStringLiteral("Напоминание")}));
    EXPECT_TRUE(panel.stopButton()->isDefault());
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_TRUE(ringer.ringing().empty());
    EXPECT_FALSE(panel.isVisible());
    // Escape and closing the window do not end an alarm.
    ringer.update({alarm(QStringLiteral("Ещё"), ItemTiming::none(), a.id)}, {a, b}, *now_);
    manual.advance(1s);
    QTest::keyClick(&panel, Qt::Key_Escape);
    panel.close();
    EXPECT_TRUE(panel.isVisible());
    panel.snoozeButton()->click();
    EXPECT_FALSE(panel.isVisible());
}

// The panel is made (its window, polish and layout) while the first alarm is still ahead, without showing; the ring
// shows that same panel.
TEST_F(AlarmWidgetsTest, ThePanelIsReadyBeforeTheFirstRingAndTheRingShowsIt) {
    DesktopAlarmRinger ringer(manual, here, nullptr, {});
    AlarmPanel panel(ringer, [] { return TextContext{QStringLiteral("ru_RU"), testsupport::berlin()}; });
    Item a;
    a.id = EntityID::generate(*now_);
    PlannedSignal later = alarm(QStringLiteral("Созвон"), berlinTiming(3, 9, 9, 0), a.id);
    later.schedule = SignalSchedule::once(*now_ + 300);
    ringer.update({later}, {a}, *now_);
    manual.advance(0ms);
    EXPECT_FALSE(panel.prepared());
    EXPECT_FALSE(panel.testAttribute(Qt::WA_WState_Created));
    manual.advance(std::chrono::milliseconds(qint64((300 - DesktopAlarmRinger::prepareLead) * 1000)));
    EXPECT_TRUE(panel.prepared());
    EXPECT_TRUE(panel.testAttribute(Qt::WA_WState_Created)) << "its window is made";
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.lines().isEmpty());
    const WId window = panel.winId();
    manual.advance(std::chrono::milliseconds(qint64(DesktopAlarmRinger::prepareLead * 1000)));
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.winId(), window);
    EXPECT_EQ(panel.lines().value(0), QStringLiteral("Созвон"));
    panel.stopButton()->click();
    EXPECT_FALSE(panel.isVisible());
}

// At a large text size the ringing panel grows to what it shows: the time line whole, a title that wraps to two
// lines with both of them.
TEST_F(AlarmWidgetsTest, AtALargeTextSizeThePanelShowsEveryLineWhole) {
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSize(22);
    QApplication::setFont(large);
    DesktopAlarmRinger ringer(manual, here, nullptr, {});
    AlarmPanel panel(ringer, [] { return TextContext{QStringLiteral("ru_RU"), testsupport::berlin()}; });
    Item a;
    a.id = EntityID::generate(*now_);
    ringer.update({alarm(QStringLiteral("Проверить сигнал перед выходом"), berlinTiming(3, 9, 9, 0), a.id)}, {a},
                  *now_);
    manual.advance(1s);
    testsupport::settle();
    const bool shown = panel.isVisible();
    std::vector<std::string> cut;
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(&panel)) continue;
        const bool whole = label->wordWrap() ? label->height() >= label->heightForWidth(label->width())
                                             : label->width() >= label->sizeHint().width();
        if (!whole)
            cut.push_back(label->text().toStdString() + " (" + std::to_string(label->width()) + "x" +
                          std::to_string(label->height()) + ")");
    }
    panel.stopButton()->click();
    QApplication::setFont(usual);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(cut.empty()) << "cut: " << cut.front();
}

// The ringing panel reads in both schemes and its buttons stand out.
TEST_F(AlarmWidgetsTest, ThePanelReadsInBothSchemes) {
    DesktopAlarmRinger ringer(manual, here, nullptr, {});
    Item a;
    a.id = EntityID::generate(*now_);
    testsupport::inBothSchemes([&] {
        AlarmPanel panel(ringer, [] { return TextContext{QStringLiteral("ru_RU"), testsupport::berlin()}; });
        ringer.update({alarm(QStringLiteral("Созвон"), berlinTiming(3, 9, 9, 0), a.id)}, {a}, *now_);
        manual.advance(1s);
        ASSERT_TRUE(panel.isVisible());
        testsupport::settle();
        testsupport::expectNothingFaint(&panel);
        panel.stopButton()->click();
    });
}

// The car-trigger help at its opening size and at its least size: every step's text has the height its lines need
// (the long third steps are not clipped at the top and bottom); what does not fit scrolls.
TEST_F(AlarmWidgetsTest, TheCarHelpShowsEveryStepWhole) {
    CarPlaySetupSheet sheet({});
    sheet.show();
    for (const bool least : {false, true}) {
        SCOPED_TRACE(least ? "least size" : "opening size");
        if (least) sheet.resize(sheet.minimumSize());
        QApplication::processEvents();
        QApplication::processEvents();
        int wrapped = 0;
        for (QLabel* label : sheet.findChildren<QLabel*>()) {
            if (!label->wordWrap() || !label->isVisibleTo(&sheet)) continue;
            ++wrapped;
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        EXPECT_GE(wrapped, 10);  // the introduction, eight steps and the footer
    }
}

// The car-trigger help in both schemes: its steps and its footer read, its button stands out.
TEST_F(AlarmWidgetsTest, TheCarHelpReadsInBothSchemes) {
    testsupport::inBothSchemes([&] {
        CarPlaySetupSheet sheet({});
        sheet.show();
        testsupport::settle();
        testsupport::expectNothingFaint(&sheet);
    });
}

TEST(AllWorkspaces, NothingIsAskedWithoutAnX11Display) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    EXPECT_FALSE(showOnAllWorkspaces(nullptr));
    QWidget window;
    window.winId();
    EXPECT_FALSE(showOnAllWorkspaces(window.windowHandle()));
    window.show();
    EXPECT_FALSE(showOnAllWorkspaces(window.windowHandle()));
    EXPECT_TRUE(window.isVisible());
}

TEST_F(AlarmWidgetsTest, AddMenuOffersOffsetsOnlyForADatedItem) {
    RemindersSection& section = sectionFor(makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::none()));
    const auto entries = [&] {
        QStringList texts;
        for (QAction* action : section.addMenu()->menu()->actions()) texts << action->text();
        return texts;
    };
    EXPECT_EQ(entries(), QStringList{QStringLiteral("Точная дата и время…")});
    reminders_->setTiming(berlinTiming(3, 10, 9));
    EXPECT_EQ(entries(),
              (QStringList{QStringLiteral("В момент начала"), QStringLiteral("За 5 мин"), QStringLiteral("За 15 мин"),
                           QStringLiteral("За 30 мин"), QStringLiteral("За 1 час"), QStringLiteral("За 1 день"),
                           QStringLiteral("Точная дата и время…")}));
    EXPECT_TRUE(section.snoozeMenu()->isHidden());
    EXPECT_TRUE(section.exactEditor()->isHidden());
    section.addMenu()->menu()->actions().last()->trigger();
    EXPECT_FALSE(section.exactEditor()->isHidden());
}

// The footer says what an important reminder does on this computer: it rings the alarm panel here.
TEST_F(AlarmWidgetsTest, TheFooterSaysThisComputerRingsItsOwnAlarm) {
    RemindersSection& section = sectionFor(makeItem(QStringLiteral("A"), ItemKind::task, ItemTiming::none()));
    const QLabel* footer = section.findChild<QLabel*>(QStringLiteral("remindersFooter"));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(),
              QStringLiteral("«Важно» на этом компьютере звонит будильником: панель поверх окон и звук, "
                             "пока вы её не остановите или не отложите."));
    choose(AppLanguage::en);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&section, &change);
    EXPECT_EQ(footer->text(),
              QStringLiteral("“Important” rings an alarm on this computer: a panel over your windows with "
                             "a sound, until you stop or snooze it."));
}

// No text says this computer will not ring, or names the phone as the only place, where this computer rings the
// alarm or posts the notification itself; the phone's own status stays where it speaks of the phone.
TEST_F(AlarmWidgetsTest, TextsOfWhereRemindersFireAgreeWithThisComputer) {
    const Item item = itemWithAnAlarm();
    RemindersSection& section = sectionFor(item);
    reminders_->observe();
    triggers_->observe();
    triggers_->helpShown();
    triggers_->addCarPlay(TriggerEvent::carplayConnect);
    triggers_->addCarPlay(TriggerEvent::carplayDisconnect);
    TriggerReminder place;
    place.id = EntityID::generate(*now_);
    place.itemId = item.id;
    place.event = TriggerEvent::arrive;
    place.placeName = QStringLiteral("Дом");
    place.latitude = 52.5;
    place.longitude = 13.4;
    place.radius = 100;
    place.updatedAt = *now_;
    triggers_->addPlace(place);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return section.findChild<QCheckBox*>(QStringLiteral("importantToggle")); }));
    // The line under each saved trigger's text.
    const auto triggerLines = [&] {
        QStringList lines;
        for (const QLabel* text : section.findChildren<QLabel*>(QStringLiteral("triggerText")))
            for (const QLabel* line : text->parentWidget()->findChildren<QLabel*>())
                if (line != text && !line->text().isEmpty()) lines << line->text();
        return lines;
    };

    struct Case {
        AppLanguage language;
        QString code;
        QString phone;          // the phone's name in the language
        QString thisComputer;   // this computer's name in the language
        QString notOnThePhone;  // "will not ring" said of the phone only
    };
    const Case cases[] = {
        {AppLanguage::ru, QStringLiteral("ru"), QStringLiteral("iPhone"), QStringLiteral("этом компьютере"),
         QStringLiteral("не зазвонит на iPhone")},
        {AppLanguage::en, QStringLiteral("en"), QStringLiteral("iPhone"), QStringLiteral("this computer"),
         QStringLiteral("will not ring on the iPhone")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        choose(c.language);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&section, &change);
        reminders_->observe();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto* label = section.findChild<QLabel*>(QStringLiteral("importantLabel"));
            return label && label->text() == localized("Важно (звонить будильником)");
        }));
        // The important switch: this computer rings it too, so it names no phone.
        const auto* label = section.findChild<QLabel*>(QStringLiteral("importantLabel"));
        const auto* toggle = section.findChild<QCheckBox*>(QStringLiteral("importantToggle"));
        EXPECT_FALSE(label->text().contains(c.phone)) << label->text().toStdString();
        EXPECT_FALSE(toggle->accessibleName().contains(c.phone)) << toggle->accessibleName().toStdString();
        // The banner about alarms the phone has not set: it will not ring there, which says nothing of here.
        const QString footnote = UndeliveredAlarmsBanner::footnote(c.code);
        EXPECT_TRUE(footnote.contains(c.notOnThePhone)) << footnote.toStdString();
        // The saved triggers' rows: car reminders also come to this computer, through the command of their event;
        // places only to the phone.
        ASSERT_TRUE(testsupport::waitUntil([&] { return triggerLines().size() == 3; }));
        const QStringList lines = triggerLines();
        for (const char* command : {"velmora car connect", "velmora car disconnect"}) {
            const auto found = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
                return line.contains(c.thisComputer) &&
                       line.endsWith(QLatin1String(command) + QString(c.language == AppLanguage::ru ? u'»' : u'”'));
            });
            EXPECT_NE(found, lines.end()) << command << " in " << lines.join(u'|').toStdString();
        }
        EXPECT_EQ(lines.count(localized("Сработает на iPhone")), 1) << lines.join(u'|').toStdString();
    }
}

// A reminder's "Важно" switch stands on a row of its own with its label, at the trailing edge of the section's
// rows where every switch of the form stands, and not on the trigger's line.
TEST_F(AlarmWidgetsTest, TheImportantSwitchHasALabelledRowAtTheTrailingEdge) {
    RemindersSection& section = sectionFor(itemWithAnAlarm());
    reminders_->observe();
    section.resize(420, 400);
    section.show();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return section.findChild<QCheckBox*>(QStringLiteral("importantToggle")); }));
    testsupport::settle();
    const auto rectOf = [&](const QWidget* widget) { return QRect(widget->mapTo(&section, QPoint()), widget->size()); };
    const auto* toggle = section.findChild<QCheckBox*>(QStringLiteral("importantToggle"));
    const auto* label = section.findChild<QLabel*>(QStringLiteral("importantLabel"));
    const auto* trigger = section.findChild<QLabel*>(QStringLiteral("triggerLabel"));
    ASSERT_TRUE(label && trigger);
    EXPECT_EQ(label->text(), QStringLiteral("Важно (звонить будильником)"));
    const QRect box = rectOf(toggle), title = rectOf(label), when = rectOf(trigger);
    EXPECT_TRUE(title.top() < box.center().y() && box.center().y() < title.bottom()) << "beside its label";
    EXPECT_GT(box.top(), when.bottom()) << "below the trigger's line";
    EXPECT_LT(title.right(), box.left());
    // The rows' trailing inset, 10 inside the section's frame.
    const QWidget* frame = toggle->parentWidget()->parentWidget();
    EXPECT_EQ(box.right(), rectOf(frame).right() - frame->contentsRect().left() - 10);
}

}  // namespace
}  // namespace tavlin
