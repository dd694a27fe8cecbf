#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include "account/account_services.h"
#include "app/app_model.h"
#include "platform/manual_clock.h"
#include "sync/server_fixture.h"

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using Status = AccountModel::Status;

// The services made for an application model with a store: the sign-in state reaches synchronisation.
class AccountServicesTest : public testsupport::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        ASSERT_TRUE(folder_.isValid());
        AppModel::Opened opened;
        opened.store = TavlinStore::inMemory([] { return testsupport::kNow; });
        opened.files = AttachmentFiles(folder_.filePath(QStringLiteral("attachments")));
        model_ = std::make_unique<AppModel>(std::move(opened));
        settings_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    }
    void TearDown() override { model_.reset(); }

    bool spin(const std::function<bool()>& done) {
        QTimer tick;
        tick.start(5);
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    QTemporaryDir folder_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<QSettings> settings_;
    ManualClock clock_{QDateTime::fromSecsSinceEpoch(1785000000, Qt::UTC), QTimeZone("Europe/Berlin")};
};

TEST_F(AccountServicesTest, AttachedOnceLoadedAtStartAndSignInStartsASync) {
    AccountServices* services = AccountServices::attach(*model_, store_, server_.baseUrl(), clock_, *settings_);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(AccountServices::of(*model_), services);
    EXPECT_EQ(AccountServices::attach(*model_, store_, server_.baseUrl(), clock_, *settings_), nullptr);

    services->start();
    ASSERT_TRUE(spin([&] { return services->account().status() == Status::signedOut(); }));
    services->sync().setActive(true);
    clock_.advance(1s);
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/sync/pull")).empty());

    auto signingIn = services->account().signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"));
    ASSERT_TRUE(spin([&] { return !services->account().isWorking(); }));
    EXPECT_TRUE(services->sync().lastSync() == std::nullopt);
    clock_.advance(300ms);
    ASSERT_TRUE(spin([&] { return services->sync().lastSync().has_value() && !services->sync().isSyncing(); }));
    EXPECT_FALSE(server_.requests(QStringLiteral("v1/sync/pull")).empty());
    // The live channel of the signed-in device opened.
    ASSERT_TRUE(spin([&] { return services->sync().isLive(); }));

    // Signing out stops it.
    auto signingOut = services->account().signOut();
    ASSERT_TRUE(spin([&] { return !services->account().isWorking(); }));
    EXPECT_FALSE(services->sync().isLive());
}

TEST_F(AccountServicesTest, NothingWithoutAStore) {
    AppModel failed(AppModel::failed(std::make_exception_ptr(std::runtime_error("no store"))));
    EXPECT_EQ(AccountServices::attach(failed, store_, server_.baseUrl(), clock_, *settings_), nullptr);
    EXPECT_EQ(AccountServices::of(failed), nullptr);
}

}  // namespace
}  // namespace tavlin
