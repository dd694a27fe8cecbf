/*
 * Runs the tray icon and its panel over an in-memory store with a fixed clock. Most tests hand
 * overdue and upcoming lists straight to the panel model, let events settle, and read the result
 * from widgets found by object name, from the tooltip or from icon pixels. Capture tests go the
 * other way, from simulated keys and clicks to the store or the quick-entry router. Groups appear
 * and vanish with their lists, so they are looked up again after each change. The router is shared
 * by the whole process, so it is emptied before and after each test.
 */
#include "app/app_model.h"
#include "app/quick_entry_router.h"
#include "app/tray_panel_model.h"
#include "app/view_kit/palette.h"
#include "language_fixture.h"
#include "qt_environment.h"
#include "shell/interface_language.h"
#include "shell/tray_icon.h"
#include "shell/tray_panel.h"
#include "support/fixed_calendars.h"
#include "support/screen_contrast.h"
#include "support/wait_until.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

namespace tavlin {
namespace {

using testsupport::settle;
using testsupport::waitUntil;

// Builds an unstored entry whose id comes from its number, so equal numbers give equal ids. The
// number fills the last group, padded to twelve digits: 7 ends in 000000000007.
Occurrence occurrence(int n, const QString& title) {
    Item item;
    item.id = *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    item.kind = ItemKind::task;
    item.title = title;
    return Occurrence(item);
}

// Consecutive entries starting at `from`: numbered(2, 20) gives "entry 20" and "entry 21". A
// higher start keeps ids and titles apart from those of the other group.
std::vector<Occurrence> numbered(int count, int from = 1) {
    std::vector<Occurrence> list;
    for (int n = from; n < from + count; ++n) list.push_back(occurrence(n, QStringLiteral("entry %1").arg(n)));
    return list;
}

// Collects the labels at any depth under the named widget, hidden ones included. A missing widget
// gives an empty list, the same as one without labels.
QStringList visibleTexts(QWidget* root, const QString& objectName) {
    QStringList texts;
    QWidget* scope = root->findChild<QWidget*>(objectName);
    if (!scope) return texts;
    for (QLabel* label : scope->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

class TrayTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        QuickEntryRouter::uninstall();
        // The store asks for the time through this fixture on each call, so `now_` has to stay
        // alive as long as the store does.
        store_.emplace(TavlinStore::inMemory([this] { return now_; }));
    }
    void TearDown() override {
        // Pending events are delivered while the tray and the model still exist. The tray goes
        // first after that, because it was built on a reference to the model.
        settle();
        tray_.reset();
        model_.reset();
        QuickEntryRouter::uninstall();
        LanguageFixture::TearDown();
    }
    // Opens the model with either a store or a start-up message, never both, and then the tray on
    // top of it.
    void open(bool withStore = true) {
        const QString attachments = sandbox_.root() + QStringLiteral("/attachments");
        model_ = std::make_unique<AppModel>(AppModel::Opened{
            withStore ? store_ : std::nullopt, AttachmentFiles(attachments),
            withStore ? std::nullopt : std::optional<QString>(QStringLiteral("Не удалось открыть базу данных."))});
        // Swallows console output so that it does not mix with the test's own.
        model_->setConsole([](const QString&) {});
        // The callback stands for bringing up the main window; the tests only count how often it
        // is asked for.
        tray_ = std::make_unique<TrayIcon>(*model_, [this] { ++shown_; });
    }
    TrayPanel& panel() { return tray_->panel(); }
    void openPanel() {
        tray_->openPanel();
        settle();
    }

    Instant now_ = *testsupport::berlin().instant(2026, 3, 12, 8, 0);
    std::optional<TavlinStore> store_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<TrayIcon> tray_;
    int shown_ = 0;
};

TEST_F(TrayTest, PanelShowsGroupsOfFiveTheRestCountedAndTitlesAsTyped) {
    open();
    openPanel();
    EXPECT_TRUE(panel().findChild<QLabel*>(QStringLiteral("emptyNote"))->isVisible());
    EXPECT_EQ(panel().findChild<QLabel*>(QStringLiteral("emptyNote"))->text(),
              QStringLiteral("На сегодня больше ничего"));
    // An empty group is not built at all, so the lookup gives null rather than a hidden widget.
    EXPECT_EQ(panel().findChild<QWidget*>(QStringLiteral("overdueGroup")), nullptr);

    std::vector<Occurrence> overdue = numbered(6);
    overdue.push_back(occurrence(7, QStringLiteral("<img src=file:///etc/passwd> & <b>bold</b>")));
    std::rotate(overdue.begin(), overdue.end() - 1, overdue.end());  // the odd title first: among the five shown
    tray_->panelModel().setLists(overdue, numbered(2, 20));
    settle();
    EXPECT_FALSE(panel().findChild<QLabel*>(QStringLiteral("emptyNote"))->isVisible());
    const QStringList overdueTexts = visibleTexts(&panel(), QStringLiteral("overdueGroup"));
    // The second label is the full count, 7. Five titles follow, the odd one and entries 1 to 4,
    // and the last line counts the remaining 7 - 5 = 2.
    EXPECT_EQ(overdueTexts, (QStringList{"Просрочено", "7", "<img src=file:///etc/passwd> & <b>bold</b>", "entry 1",
                                         "entry 2", "entry 3", "entry 4", "и ещё 2"}));
    // By default a QLabel guesses the format and would render this title as markup. Plain text
    // shows it exactly as typed, so every label in the group is checked.
    for (QLabel* label : panel().findChild<QWidget*>(QStringLiteral("overdueGroup"))->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // Two entries are fewer than five, so there is no line for the rest.
    EXPECT_EQ(visibleTexts(&panel(), QStringLiteral("upcomingGroup")),
              (QStringList{"Сегодня дальше", "2", "entry 20", "entry 21"}));
    EXPECT_EQ(panel().width(), 320);
    // Lists that change while the panel is closed show when it opens again, and the old rows are gone.
    panel().hide();
    tray_->panelModel().setLists({}, numbered(1, 30));
    settle();
    openPanel();
    EXPECT_EQ(panel().findChild<QWidget*>(QStringLiteral("overdueGroup")), nullptr);
    EXPECT_EQ(visibleTexts(&panel(), QStringLiteral("upcomingGroup")),
              (QStringList{"Сегодня дальше", "1", "entry 30"}));
    panel().hide();
    tray_->panelModel().setLists({}, {});
    // The panel is opened straight after the change, without settling in between; openPanel()
    // settles afterwards.
    openPanel();
    EXPECT_EQ(panel().findChild<QWidget*>(QStringLiteral("upcomingGroup")), nullptr);
    EXPECT_TRUE(panel().findChild<QLabel*>(QStringLiteral("emptyNote"))->isVisible());
}

// The panel with overdue and upcoming entries reads in both schemes, its field and buttons stand out.
TEST_F(TrayTest, ThePanelReadsInBothSchemes) {
    open();
    // The body runs for each scheme. Six overdue entries are one more than the five shown, so the
    // line for the rest is checked for contrast too.
    testsupport::inBothSchemes([&] {
        openPanel();
        tray_->panelModel().setLists(numbered(6), numbered(2, 20));
        settle();
        testsupport::expectNothingFaint(&panel());
    });
}

TEST_F(TrayTest, CaptureFromTheFieldCreatesTheEntryAndConfirms) {
    open();
    openPanel();
    // The same field is used until the end of the test, across closing and reopening the panel.
    QLineEdit* field = panel().field();
    // Some test platforms never activate a window, and then no widget can have the focus; the
    // check applies only when there is an active one.
    EXPECT_TRUE(field->hasFocus() || !QApplication::activeWindow());
    EXPECT_FALSE(panel().sendButton()->isEnabled());

    // Spaces only: nothing to send; Return stores nothing.
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_FALSE(panel().sendButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(store_->inboxItems().empty());
    // The refused text stays in the field, unlike a stored one, which clears it.
    EXPECT_EQ(field->text(), QStringLiteral("   "));

    field->clear();
    QTest::keyClicks(field, QStringLiteral("buy milk"));
    EXPECT_TRUE(panel().sendButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    // Storing ends some time after the key press, so the test waits for the entry. The assertion
    // also protects the access to the first element below.
    ASSERT_TRUE(waitUntil([&] { return !store_->inboxItems().empty(); }));
    settle();
    ASSERT_EQ(store_->inboxItems().size(), 1u);
    // The first letter is capitalised on the way in: "buy milk" is stored as "Buy milk".
    EXPECT_EQ(store_->inboxItems()[0].title, QStringLiteral("Buy milk"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(panel().findChild<QWidget*>(QStringLiteral("saved"))->isVisible());
    EXPECT_TRUE(visibleTexts(&panel(), QStringLiteral("saved")).contains(QStringLiteral("Добавлено во Входящие")));

    // The next opening starts without the old confirmation; the send button captures as Return does.
    panel().hide();
    openPanel();
    EXPECT_FALSE(panel().findChild<QWidget*>(QStringLiteral("saved"))->isVisible());
    QTest::keyClicks(field, QStringLiteral("call Anna"));
    QTest::mouseClick(panel().sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return store_->inboxItems().size() == 2; }));
}

TEST_F(TrayTest, WithoutAStoreCaptureIsOffAndTheStartupMessageShows) {
    open(false);
    openPanel();
    EXPECT_FALSE(panel().field()->isEnabled());
    EXPECT_FALSE(panel().sendButton()->isEnabled());
    bool shown = false;
    // The message is searched for by its text, and a hidden label with that text does not count.
    for (QLabel* label : panel().findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QStringLiteral("Не удалось открыть базу данных.")) shown = true;
    EXPECT_TRUE(shown);
}

TEST_F(TrayTest, BottomButtonsReachTheWindowAndTheNewEntryRequest) {
    open();
    std::vector<QuickEntryMode> received;
    // The origin is checked inside the handler, so it also covers the voice request sent from the
    // menu further down.
    QuickEntryRouter::install([&](const QuickEntryRequest& request) {
        EXPECT_FALSE(request.fromLink);
        received.push_back(request.mode);
    });
    openPanel();
    // One click does three things: it sends a text request, asks for the window and closes the
    // panel.
    QTest::mouseClick(panel().findChild<QPushButton*>(QStringLiteral("newEntry")), Qt::LeftButton);
    EXPECT_EQ(received, std::vector<QuickEntryMode>{QuickEntryMode::text});
    EXPECT_EQ(shown_, 1);
    EXPECT_FALSE(panel().isVisible());
    openPanel();
    QTest::mouseClick(panel().findChild<QPushButton*>(QStringLiteral("openWindow")), Qt::LeftButton);
    EXPECT_EQ(shown_, 2);
    // Opening the window is not a request for an entry, so the count of received requests stays at
    // one.
    EXPECT_EQ(received.size(), 1u);

    // The menu's voice item asks for a voice entry as the person's own request.
    const QList<QAction*> items = tray_->menu().actions();
    ASSERT_GE(items.size(), 2);
    // The item is found by position, second after the inbox item, so reordering the menu breaks
    // this test.
    items[1]->trigger();
    EXPECT_EQ(received.back(), QuickEntryMode::voice);
    EXPECT_EQ(shown_, 3);
}

TEST_F(TrayTest, OverdueCountIsPaintedIntoTheIconAndNamedInTheTooltip) {
    open();
    EXPECT_EQ(tray_->trayIcon().toolTip(), QStringLiteral("Velmora"));
    // The badge sits in the lower right corner in the warning colour; without overdue entries it is absent.
    const auto corner = [](const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        return image.pixelColor(image.width() - 4, image.height() - 6);
    };
    const QColor warn = Palette::warn();
    EXPECT_NE(corner(TrayIcon::iconFor(0)).rgb(), warn.rgb());
    EXPECT_EQ(corner(TrayIcon::iconFor(3)).rgb(), warn.rgb());
    // The number itself is painted, so 3 and 4 must give different pictures.
    EXPECT_NE(TrayIcon::iconFor(3).pixmap(32, 32).toImage(), TrayIcon::iconFor(4).pixmap(32, 32).toImage());

    // There is no settling before the checks: the tooltip and the icon follow the lists within the
    // call.
    tray_->panelModel().setLists(numbered(3), {});
    EXPECT_EQ(tray_->trayIcon().toolTip(), QStringLiteral("Velmora — Просрочено: 3"));
    EXPECT_EQ(corner(tray_->trayIcon().icon()).rgb(), warn.rgb());
    // Upcoming entries do not count. With two of them and nothing overdue, both the number and the
    // badge go away.
    tray_->panelModel().setLists({}, numbered(2));
    EXPECT_EQ(tray_->trayIcon().toolTip(), QStringLiteral("Velmora"));
    EXPECT_NE(corner(tray_->trayIcon().icon()).rgb(), warn.rgb());

    // The badge follows the count and the scheme, also when the count stays the same across a scheme switch.
    testsupport::inBothSchemes([&] {
        tray_->panelModel().setLists(numbered(120), {});
        settle();
        // The warning colour is asked for again because the one read above belongs to the scheme
        // in force at that time.
        EXPECT_EQ(corner(tray_->trayIcon().icon()).rgb(), Palette::warn().rgb());
        // Large counts share one picture: 120 overdue entries look the same as 150.
        EXPECT_EQ(tray_->trayIcon().icon().pixmap(32, 32).toImage(), TrayIcon::iconFor(150).pixmap(32, 32).toImage());
    });
    // Back to a small count after the large ones, the icon shows the exact number again.
    tray_->panelModel().setLists(numbered(4), {});
    EXPECT_EQ(tray_->trayIcon().icon().pixmap(32, 32).toImage(), TrayIcon::iconFor(4).pixmap(32, 32).toImage());
}

TEST_F(TrayTest, LanguageSwitchRetitlesTheMenuThePanelAndTheTooltipAtOnce) {
    InterfaceLanguage language;
    open();
    tray_->panelModel().setLists(numbered(1), {});
    // The panel stays open during the switch, so its texts have to change without being opened
    // again.
    openPanel();
    // Reads the menu anew on each call, since the texts change in between. Separators carry no
    // text and are left out.
    const auto menuTexts = [this] {
        QStringList texts;
        for (QAction* action : tray_->menu().actions())
            if (!action->isSeparator()) texts << action->text();
        return texts;
    };
    EXPECT_EQ(menuTexts(),
              (QStringList{"Записать во Входящие…", "Голосовая запись…", "Открыть Velmora", "Завершить Velmora"}));
    model_->chooseLanguage(AppLanguage::en);
    settle();
    EXPECT_EQ(menuTexts(), (QStringList{"Add to Inbox…", "Voice note…", "Open Velmora", "Quit Velmora"}));
    EXPECT_EQ(panel().field()->placeholderText(), QStringLiteral("Add to Inbox…"));
    EXPECT_EQ(panel().findChild<QPushButton*>(QStringLiteral("newEntry"))->text(), QStringLiteral("New entry…"));
    // The first label of a group is its heading. value(0) gives an empty string if the group is
    // missing, so the test fails with a comparison instead of stopping on a bad index.
    EXPECT_EQ(visibleTexts(&panel(), QStringLiteral("overdueGroup")).value(0), QStringLiteral("Overdue"));
    EXPECT_EQ(tray_->trayIcon().toolTip(), QStringLiteral("Velmora — Overdue: 1"));
    // Switching back shows that the texts follow each change of language, not just the first.
    model_->chooseLanguage(AppLanguage::ru);
    settle();
    EXPECT_EQ(menuTexts().value(0), QStringLiteral("Записать во Входящие…"));
}

}  // namespace
}  // namespace tavlin
