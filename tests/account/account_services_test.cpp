#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include "account/account_services.h"
#include "app/app_launcher.h"
#include "app/app_model.h"
#include "app/running_instance.h"
#include "platform/manual_clock.h"
#include "sync/server_fixture.h"

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using Status = AccountModel::Status;

// The services the application model makes: the sign-in state reaches synchronisation.
class AccountServicesTest : public testsupport::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        ASSERT_TRUE(folder_.isValid());
        settings_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        AppModel::Opened opened;
        opened.store = TavlinStore::inMemory([] { return testsupport::kNow; });
        opened.files = AttachmentFiles(folder_.filePath(QStringLiteral("attachments")));
        model_ = std::make_unique<AppModel>(std::move(opened), maker());
    }
    void TearDown() override { model_.reset(); }

    AppAccountMaker maker() {
        return [this](AppModel& model) {
            return AccountServices::attach(model, store_, server_.baseUrl(), clock_, *settings_);
        };
    }

    bool spin(const std::function<bool()>& done) { return testsupport::waitUntil(done, 10000); }

    QTemporaryDir folder_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<QSettings> settings_;
    ManualClock clock_{QDateTime::fromSecsSinceEpoch(1785000000, Qt::UTC), QTimeZone("Europe/Berlin")};
};

TEST_F(AccountServicesTest, MadeOnceWithTheModelLoadedByItsBootstrapAndSignInStartsASync) {
    AccountServices* services = AccountServices::of(*model_);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(model_->account(), services);
    EXPECT_EQ(AccountServices::attach(*model_, store_, server_.baseUrl(), clock_, *settings_), nullptr);
    ASSERT_NE(services->sync(), nullptr);

    EXPECT_EQ(services->account().status(), Status());
    QCoro::waitFor(model_->bootstrap());
    EXPECT_EQ(services->account().status(), Status::signedOut());
    services->start();
    services->sync()->setActive(true);
    clock_.advance(1s);
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/sync/pull")).empty());

    auto signingIn = services->account().signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"));
    ASSERT_TRUE(spin([&] { return !services->account().isWorking(); }));
    SyncModel& sync = *services->sync();
    EXPECT_TRUE(sync.lastSync() == std::nullopt);
    clock_.advance(300ms);
    ASSERT_TRUE(spin([&] { return sync.lastSync().has_value() && !sync.isSyncing(); }));
    EXPECT_FALSE(server_.requests(QStringLiteral("v1/sync/pull")).empty());
    // The live channel of the signed-in device opens. (Its client reads the system's clock, for which every token
    // here is about to expire: each request refreshes first, and an opening that met a token rotated meanwhile is
    // tried again after its back-off of a second.)
    ASSERT_TRUE(spin([&] {
        if (!sync.isLive()) clock_.advance(100ms);
        return sync.isLive();
    }));

    // Signing out stops it.
    auto signingOut = services->account().signOut();
    ASSERT_TRUE(spin([&] { return !services->account().isWorking(); }));
    EXPECT_FALSE(sync.isLive());
}

// "velmora open <link>" (carried out by the running instance, as a forwarded start's command is) counts a
// return of the person for the waiting Telegram sign-in, and only for the sign-in return links.
TEST_F(AccountServicesTest, SignInReturnLinkReachesTheWaitingTelegramSignIn) {
    AppLauncher::Environment environment;
    environment.mightMove = [] { return false; };
    environment.resolve = [] {};
    environment.makeModel = [this] { return std::move(model_); };
    environment.makeTimer = [] { return makeQtDelayTimer(); };
    AppLauncher launcher(std::move(environment));
    ASSERT_NE(launcher.model(), nullptr);
    AccountServices* services = AccountServices::of(*launcher.model());
    ASSERT_NE(services, nullptr);
    AccountModel& account = services->account();
    account.openURL = [](const QUrl&) {};
    account.hasSchemeHandler = [](const QString&) { return false; };
    RunningInstance instance(launcher, [] {});
    instance.setTelegramNudge(&AccountServices::nudgeTelegram);
    const auto open = [&](const char* url) {
        AppCommand command;
        command.kind = AppCommand::Kind::open;
        command.url = QString::fromUtf8(url);
        instance.run(command);
    };

    QCoro::waitFor(launcher.model()->bootstrap());
    ASSERT_EQ(account.status(), Status::signedOut());
    // No sign-in waits yet: a return link counts nothing.
    open("tavlin://auth");
    EXPECT_EQ(account.telegramReturns(), 0);

    auto signingIn = account.signInWithTelegram();
    ASSERT_TRUE(spin([&] { return account.telegramWait().has_value(); }));
    struct Case {
        const char* url;
        int returns;  // the count after following it
    };
    const Case cases[] = {
        {"tavlin://auth", 1},
        {"VELMORA://auth/telegram?code=1", 2},
        {"https://example.org/app/open?from=bot", 3},
        {"https://example.org/app/open/", 3},  // another page of the site: the path is exactly /app/open
        {"tavlin://app/open", 3},              // the web path under an own scheme is no return
        {"https://example.org/app", 3},
        {"tavlin://new", 3},  // another route
        {"tavlin://authx", 3},
        {"not a link", 3},
    };
    for (const Case& c : cases) {
        open(c.url);
        EXPECT_EQ(account.telegramReturns(), c.returns) << c.url;
    }
    // The wait cancelled: nothing more is counted.
    account.cancelTelegram();
    open("tavlin://auth");
    EXPECT_EQ(account.telegramReturns(), 3);
}

// Without a store the account is there all the same (synchronisation is not): its bootstrap learns the
// sign-in, and a return of the person reaches a waiting Telegram sign-in.
TEST_F(AccountServicesTest, WithoutAStoreTheAccountExistsAndTheTelegramReturnNudges) {
    AppModel failed(AppModel::failed(std::make_exception_ptr(std::runtime_error("no store"))), maker());
    failed.setConsole([](const QString&) {});
    AccountServices* services = AccountServices::of(failed);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->sync(), nullptr);
    QCoro::waitFor(failed.bootstrap());
    AccountModel& account = services->account();
    EXPECT_EQ(account.status(), Status::signedOut());

    account.openURL = [](const QUrl&) {};
    account.hasSchemeHandler = [](const QString&) { return false; };
    auto signingIn = account.signInWithTelegram();
    ASSERT_TRUE(spin([&] { return account.telegramWait().has_value(); }));
    AccountServices::nudgeTelegram(failed);
    EXPECT_EQ(account.telegramReturns(), 1);
    account.cancelTelegram();
}

}  // namespace
}  // namespace tavlin
