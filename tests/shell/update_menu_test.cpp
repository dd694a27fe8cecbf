/*
 * Exercises the help menu that a window gets on its menu bar, with and without an updater behind
 * it. Each test builds the menu on a fresh window, then triggers its actions or emits the
 * updater's signals by hand, and looks for the resulting message boxes among the window's children
 * by object name. The updater is a real one pointed at a local address that refuses connections,
 * so a check runs its whole path and ends in a failure without leaving the machine. Boxes appear
 * through the event loop, which is why the tests settle or wait before they look.
 */
#include "shell/update_menu.h"
#include "app/app_updater.h"
#include "language_fixture.h"
#include "platform/http_exchange.h"
#include "platform/update_controller.h"
#include "qt_environment.h"
#include "shell/interface_language.h"
#include "support/wait_until.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>

namespace tavlin {
namespace {

using testsupport::settle;
using testsupport::waitUntil;

// Hidden boxes are passed over, because a closed one may still be a child of the window; nullptr
// therefore means that none of that name is on display.
QMessageBox* shown(QWidget& window, const QString& name) {
    for (QMessageBox* box : window.findChildren<QMessageBox*>(name))
        if (box->isVisible()) return box;
    return nullptr;
}

class UpdateMenuTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        // A feed address on 127.0.0.1 where nothing answers: every check fails at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        // The port has to be read while the probe still listens, since a closed server reports 0.
        const quint16 port = probe.serverPort();
        probe.close();
        UpdateController::Settings settings;
        settings.publicKey = QStringLiteral("not a key");
        settings.feedUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port));
        settings.currentVersion = QStringLiteral("1.0");
        settings.currentBuild = QStringLiteral("202601010000");
        settings.console = [](const QString&) {};
        settings.fetch = &HttpExchange::get;
        updater_ = std::make_unique<UpdateController>(settings);
        window_ = std::make_unique<QMainWindow>();
        window_->show();
    }
    void TearDown() override {
        // The window goes first and takes its message boxes with it while the updater still
        // exists.
        window_.reset();
        updater_.reset();
        settle();
        LanguageFixture::TearDown();
    }
    std::unique_ptr<UpdateController> updater_;
    std::unique_ptr<QMainWindow> window_;
};

TEST_F(UpdateMenuTest, WithoutAnUpdaterOnlyAboutIsOffered) {
    UpdateMenu menu(*window_->menuBar(), nullptr, window_.get());
    EXPECT_EQ(menu.checkAction(), nullptr);
    // A separator would count as an action too, so a size of 1 also rules out a stray one beside
    // the About item.
    ASSERT_EQ(menu.menu()->actions().size(), 1);
    EXPECT_EQ(menu.aboutAction()->text(), QStringLiteral("О Velmora"));
    menu.aboutAction()->trigger();
    settle();
    QMessageBox* about = shown(*window_, QStringLiteral("about"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("О Velmora"));
    EXPECT_TRUE(about->text().startsWith(QStringLiteral("Velmora\n")));
    EXPECT_EQ(about->text(), QStringLiteral("Velmora\n") + BuildInfo::versionText());
}

TEST_F(UpdateMenuTest, APersonsCheckThatFailsSaysSoAndTheItemFollowsTheUpdater) {
    UpdateMenu menu(*window_->menuBar(), updater_.get(), window_.get());
    ASSERT_NE(menu.checkAction(), nullptr);
    EXPECT_TRUE(menu.checkAction()->isEnabled());
    menu.checkAction()->trigger();
    // Looked at before the event loop runs again: the failure arrives through it and enables the
    // item once more.
    EXPECT_FALSE(menu.checkAction()->isEnabled());  // a check runs
    ASSERT_TRUE(waitUntil([&] { return shown(*window_, QStringLiteral("updateMessage")) != nullptr; }));
    QMessageBox* message = shown(*window_, QStringLiteral("updateMessage"));
    EXPECT_EQ(message->icon(), QMessageBox::Warning);
    // The text after the colon is the reason for the failure, so the prefix alone is compared.
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("Не удалось проверить обновления: ")))
        << message->text().toStdString();
    EXPECT_TRUE(menu.checkAction()->isEnabled());
    // Closed here because the lookup below uses the same name and would otherwise find this box.
    message->close();
    settle();

    // "Up to date" is told only for a check the person asked for, not for the updater's own.
    Q_EMIT updater_->upToDate();
    settle();
    EXPECT_EQ(shown(*window_, QStringLiteral("updateMessage")), nullptr);
}

TEST_F(UpdateMenuTest, AnOfferAsksBeforeInstallingAndShowsItsNotesAsText) {
    UpdateMenu menu(*window_->menuBar(), updater_.get(), window_.get());
    UpdateOffer offer;
    offer.version = QStringLiteral("2.1");
    // The tags must come back from the box exactly as given, neither stripped nor escaped.
    offer.notes = QStringLiteral("<b>Исправления</b>");
    Q_EMIT updater_->offered(offer);
    settle();
    QMessageBox* box = shown(*window_, QStringLiteral("updateOffer"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Доступна Velmora 2.1"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("<b>Исправления</b>"));
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    // Sorting frees the comparison from the order in which the box lists its buttons.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Позже", "Установить"}));
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Позже")) button->click();
    settle();
    EXPECT_EQ(shown(*window_, QStringLiteral("updateOffer")), nullptr);
    EXPECT_TRUE(updater_->canCheckForUpdates());  // nothing was installed
}

TEST_F(UpdateMenuTest, LanguageSwitchRetitlesTheMenu) {
    InterfaceLanguage language;
    UpdateMenu menu(*window_->menuBar(), updater_.get(), window_.get());
    EXPECT_EQ(menu.menu()->title(), QStringLiteral("Справка"));
    choose(AppLanguage::en);
    settle();
    // The same menu object is read before and after the switch, so its texts have to change in
    // place.
    EXPECT_EQ(menu.menu()->title(), QStringLiteral("Help"));
    EXPECT_EQ(menu.aboutAction()->text(), QStringLiteral("About Velmora"));
    EXPECT_EQ(menu.checkAction()->text(), QStringLiteral("Check for updates…"));
}

}  // namespace
}  // namespace tavlin
