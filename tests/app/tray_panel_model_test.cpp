/*
 * Drives the tray panel's model on top of a real AppModel and checks its grouped lists, tool tip,
 * quick capture and requests for the main window. The fixture builds the model on an in-memory
 * store, puts the panel on it and holds the clock of both at 08:00 Berlin time on 12 March 2026; a
 * test that needs another store calls open() again. Capture finishes later than the call that
 * starts it, so the fixture's save() waits for captureFinished before a test looks at the result.
 * QuickEntryRouter is reached through static functions, so it is uninstalled before and after each
 * test.
 */
#include "app/tray_panel_model.h"
#include "alerts/reminder_engine.h"
#include "app/app_model.h"
#include "app/quick_entry_router.h"
#include "db/database_suspension.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "store/shared_container.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

namespace tavlin {
namespace {

using testsupport::berlin;
using testsupport::waitUntil;

// The number is padded to twelve digits to complete the id, so 7 ends in 000000000007 and
// different numbers give different entries. The parsed id is dereferenced directly, so the text
// has to stay well formed; a negative number would put a minus sign into it.
Occurrence occurrence(int n, ItemTiming timing = ItemTiming::none()) {
    Item item;
    item.id = *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    item.kind = ItemKind::task;
    item.title = QStringLiteral("entry %1").arg(n);
    item.timing = std::move(timing);
    return Occurrence(item);
}

class TrayPanelModelTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        QuickEntryRouter::uninstall();
        open(AppModel::Opened{TavlinStore::inMemory([this] { return now_; }),
                              AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
    }
    // Pending work settles while the panel and the model still exist; then the panel goes before
    // the model it was built on.
    void TearDown() override {
        testsupport::settle();
        panel_.reset();
        model_.reset();
        QuickEntryRouter::uninstall();
        LanguageFixture::TearDown();
    }
    void open(AppModel::Opened opened) {
        // The panel goes first, because assigning model_ destroys the AppModel the panel was built
        // on.
        panel_.reset();
        model_ = std::make_unique<AppModel>(std::move(opened));
        model_->setConsole([this](const QString& line) { console_ << line; });
        // The calendar is Berlin's whatever the machine's time zone, and the last callback only
        // counts how often the window is asked for.
        panel_ = std::make_unique<TrayPanelModel>(
            *model_,
            TrayPanelModel::Environment{[] { return berlin(); }, [this] { return now_; }, [this] { ++shown_; }});
    }
    // Saves and waits for the write to finish.
    // The connection ends with this call: a later save's signal must not write to this frame's flag.
    void save() {
        bool finished = false;
        // Connected before the save starts, so a signal sent during that call is seen as well.
        const QMetaObject::Connection connection =
            QObject::connect(panel_.get(), &TrayPanelModel::captureFinished, [&] { finished = true; });
        panel_->save();
        const bool done = waitUntil([&] { return finished; });
        // This comes before the assertion, which returns from the helper on failure and would
        // leave the lambda with a reference to a dead local.
        QObject::disconnect(connection);
        ASSERT_TRUE(done);
    }

    // Berlin is one hour ahead of UTC on this date, so this is 07:00 UTC.
    Instant now_ = *berlin().instant(2026, 3, 12, 8, 0);
    testsupport::FakeNotificationCentre centre_;  // outlives the model's reminder engine
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<TrayPanelModel> panel_;
    QStringList console_;
    int shown_ = 0;
};

TEST_F(TrayPanelModelTest, GroupsOfFiveWithTheRestCounted) {
    EXPECT_TRUE(panel_->groups().empty());
    EXPECT_TRUE(panel_->showsEmptyNote());
    EXPECT_EQ(panel_->toolTip(), QStringLiteral("Velmora"));

    // Seven entries against five rows: the group counts 7, shows entries 1 to 5 in the order given
    // and leaves 7 - 5 = 2 for the "more" line.
    std::vector<Occurrence> overdue;
    for (int n = 1; n <= 7; ++n) overdue.push_back(occurrence(n));
    panel_->setLists(overdue, {occurrence(20), occurrence(21)});
    const auto groups = panel_->groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_STREQ(groups[0].titleKey, "Просрочено");
    EXPECT_TRUE(groups[0].overdue);
    EXPECT_EQ(groups[0].count, 7);
    ASSERT_EQ(groups[0].rows.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(groups[0].rows[size_t(i)].title, QStringLiteral("entry %1").arg(i + 1));
    EXPECT_EQ(groups[0].more, QStringLiteral("и ещё 2"));
    EXPECT_STREQ(groups[1].titleKey, "Сегодня дальше");
    EXPECT_EQ(groups[1].count, 2);
    EXPECT_FALSE(groups[1].more);
    EXPECT_FALSE(panel_->showsEmptyNote());
    EXPECT_EQ(panel_->overdueCount(), 7);
    // The tool tip counts the overdue entries alone: 7, not 7 + 2 = 9.
    EXPECT_EQ(panel_->toolTip(), QStringLiteral("Velmora — Просрочено: 7"));

    // Exactly five: no "more" line.
    overdue.resize(5);
    // The empty second list gives no group at all, rather than a group with a count of 0.
    panel_->setLists(overdue, {});
    ASSERT_EQ(panel_->groups().size(), 1u);
    EXPECT_FALSE(panel_->groups()[0].more);
    // The lists are not set again after the switch, so the tool tip has to follow the language by
    // itself.
    choose(AppLanguage::en);
    EXPECT_EQ(panel_->toolTip(), QStringLiteral("Velmora — Overdue: 5"));
}

TEST_F(TrayPanelModelTest, ShortTimeOrDate) {
    struct Case {
        const char* name;
        ItemTiming timing;
        std::optional<QString> expected;
    };
    // The calendar passed in decides what today is, not the item's own zone: 21:30 in Berlin is
    // 05:30 the next day in Tokyo, yet it is shown as a time. A whole day is shown as a date even
    // when it is today.
    const Case cases[] = {
        {"an instant today", ItemTiming::at(*berlin().instant(2026, 3, 12, 21, 30), QStringLiteral("Asia/Tokyo")),
         QStringLiteral("21:30")},
        {"an instant on another day",
         ItemTiming::at(*berlin().instant(2026, 3, 11, 9, 0), QStringLiteral("Europe/Berlin")),
         QStringLiteral("11 мар.")},
        {"late tonight in Berlin, already tomorrow in UTC",
         ItemTiming::at(*berlin().instant(2026, 3, 12, 23, 45), QStringLiteral("UTC")), QStringLiteral("23:45")},
        {"a whole day", ItemTiming::allDay({2026, 3, 12}), QStringLiteral("12 мар.")},
        {"none", ItemTiming::none(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayPanelModel::when(c.timing, now_, berlin(), QStringLiteral("ru_DE")), c.expected);
    }
    // English on a German system writes English forms.
    EXPECT_EQ(TrayPanelModel::when(ItemTiming::allDay({2026, 3, 12}), now_, berlin(), QStringLiteral("en_DE")),
              QStringLiteral("Mar 12"));
}

TEST_F(TrayPanelModelTest, CaptureCreatesTheEntryAndConfirms) {
    panel_->setText(QStringLiteral("   "));
    EXPECT_FALSE(panel_->canSend());
    panel_->setText(QStringLiteral("\n\n"));
    EXPECT_TRUE(panel_->canSend());  // newlines are not trimmed for the button
    panel_->save();                  // ... but nothing is stored
    EXPECT_EQ(panel_->text(), QStringLiteral("\n\n"));

    // From here the waiting helper is used, since this phrase does lead to a write.
    panel_->setText(QStringLiteral("купить молоко"));
    save();
    EXPECT_TRUE(panel_->text().isEmpty());
    EXPECT_EQ(panel_->saved(), QStringLiteral("Добавлено во Входящие"));
    const auto inbox = model_->store()->inboxItems();
    // A size of one also shows that the attempt with newlines alone left no entry behind.
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_TRUE(inbox[0].title.contains(QStringLiteral("молоко")));

    // Opening the panel again clears the confirmation of the earlier capture.
    panel_->opened();
    EXPECT_FALSE(panel_->saved());
}

TEST_F(TrayPanelModelTest, ATimedPhraseLetsTheEngineAskWhetherToNotify) {
    centre_.authorization = NotificationCentre::Authorization::notDetermined;
    model_->attachNotifications(centre_);
    const auto mayAsk = [] { return SharedContainer::standardDefaults()->value(ReminderEngine::mayAskKey).toBool(); };
    struct Case {
        const char* phrase;
        bool mayAsk;
    };
    const Case cases[] = {
        {"купить молоко", false},
        {"позвонить маме завтра в 10", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        // Removed before each phrase, so that a flag set by one case cannot decide the next.
        SharedContainer::standardDefaults()->remove(ReminderEngine::mayAskKey);
        panel_->setText(QString::fromUtf8(c.phrase));
        save();
        ASSERT_TRUE(panel_->saved());
        EXPECT_EQ(mayAsk(), c.mayAsk);
    }
}

TEST_F(TrayPanelModelTest, AFailedWriteGivesThePhraseBack) {
    open(AppModel::Opened{TavlinStore(sandbox_.root() + QStringLiteral("/data/tavlin.sqlite"), [this] { return now_; }),
                          AttachmentFiles(sandbox_.root() + QStringLiteral("/attachments")), std::nullopt});
    DatabaseSuspension::post(DatabaseSuspension::suspendNotification);
    panel_->setText(QStringLiteral("позвонить маме"));
    save();
    // Resumed before the checks, so the suspension does not reach into the reads below or into
    // later tests.
    DatabaseSuspension::post(DatabaseSuspension::resumeNotification);
    EXPECT_EQ(panel_->text(), QStringLiteral("позвонить маме"));
    EXPECT_FALSE(panel_->saved());
    EXPECT_TRUE(model_->errorMessage());
    // One failed write is reported once on the console, besides the message kept in the model.
    ASSERT_EQ(console_.size(), 1);
    EXPECT_TRUE(console_[0].startsWith(QStringLiteral("Tavlin error: ")));
    EXPECT_TRUE(model_->store()->inboxItems().empty());
}

TEST_F(TrayPanelModelTest, WithoutAStoreCaptureIsOffAndTheStartUpMessageShows) {
    open(AppModel::failed(std::make_exception_ptr(std::runtime_error("disk gone"))));
    EXPECT_FALSE(panel_->captureEnabled());
    EXPECT_EQ(panel_->startupMessage(), model_->startupError());
    panel_->setText(QStringLiteral("купить молоко"));
    // The same phrase can be sent when there is a store, so here it is the missing store that
    // keeps the button off.
    EXPECT_FALSE(panel_->canSend());
    // Saving past the disabled button changes nothing: the phrase stays and no second message
    // joins the start-up one.
    panel_->save();
    EXPECT_EQ(panel_->text(), QStringLiteral("купить молоко"));
    EXPECT_FALSE(model_->errorMessage());
}

TEST_F(TrayPanelModelTest, NewEntryAsksForTheSheetAndBringsTheWindow) {
    // With the router installed on this model, the request reaches quickEntryRequest() at once
    // instead of staying pending.
    QuickEntryRouter::installFor(*model_);
    panel_->newEntry();
    EXPECT_EQ(model_->quickEntryRequest(), QuickEntryMode::text);
    EXPECT_FALSE(model_->quickEntryFromLink());
    EXPECT_EQ(shown_, 1);
    panel_->openWindow();
    EXPECT_EQ(shown_, 2);
}

}  // namespace
}  // namespace tavlin
