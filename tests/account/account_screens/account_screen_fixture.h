#pragma once

// A QApplication (offscreen) must exist before the server fixture's core application: this comes first.
#include "app/qt_environment.h"

#include "account/account_form_components.h"
#include "account/account_model.h"
#include "account/account_services.h"
#include "account/account_sheet_content.h"
#include "account/account_view.h"
#include "account/code_cells.h"
#include "account/password_sheets.h"
#include "account/sign_in_form.h"
#include "app/app_model.h"
#include "app/language_state.h"
#include "app/screen_registry.h"
#include "platform/http_exchange.h"
#include "platform/manual_clock.h"
#include "platform/xdg_sandbox.h"
#include "store/app_language.h"
#include "store/shared_container.h"
#include "sync/server_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tavlin::testsupport {

// The test server with Ann's account, a token store in memory, the chosen language, and the account model
// the screens bind.
class AccountScreenTest : public ServerFixture {
protected:
    void SetUp() override {
        AppBundle bundle;
        bundle.info.insert(QStringLiteral("TavlinAppGroup"), QStringLiteral("group.velmora"));
        AppBundle::setMain(bundle);
        AppLanguage::setEnvironment(
            {[] { return QStringList{QStringLiteral("de-DE")}; }, [] { return QStringLiteral("de_DE"); }});
        AppLanguage::store(language());
        LanguageState::shared().reload();
        ServerFixture::SetUp();
        model_ = std::make_unique<AccountModel>(store_, server_.baseUrl(),
                                                DeviceInfo{QStringLiteral("linux"), QStringLiteral("desk")},
                                                [this] { return clientNow_; });
        model_->client()->setTimeoutCap(std::chrono::seconds(30));
        model_->openURL = [this](const QUrl& url) { opened_.push_back(url); };
        model_->hasSchemeHandler = [](const QString&) { return false; };
    }
    void TearDown() override {
        finishRequests();
        model_.reset();
        AppLanguage::setEnvironment(AppLanguage::defaultEnvironment());
        AppBundle::setMain({});
    }
    virtual AppLanguage language() const { return AppLanguage::ru; }

    // Requests still on their way (a screen refreshes each time it shows) are answered before the model goes.
    // `others` are further clients whose requests are waited for.
    void finishRequests(std::vector<TavlinClient*> others = {}) {
        if (model_) others.push_back(model_->client());
        finishRequestsOf(others);
    }

    // Runs queued work (replies, timers due now) for a short while.
    static void drain() {
        for (int n = 0; n < 20; ++n) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Keeps the next request of this method and path until releaseHeld(), then answers it normally.
    void hold(const char* method, const char* path) {
        tavlin::testing::TestServer::Fault fault;
        fault.hold = true;
        fault.passThrough = true;
        server_.script(method, QString::fromLatin1(path), fault);
    }
    // The requests of one path that reached the server so far.
    size_t count(const char* path) const { return server_.requests(QString::fromLatin1(path)).size(); }

    XdgSandbox sandbox_;
    std::unique_ptr<AccountModel> model_;
    std::vector<QUrl> opened_;
};

// Besides: an application model over an in-memory store with its account and sync services on the test server
// (the account read), and the registered account screens, so that the account sheet can be built as the window
// builds it.
class AccountAppScreenTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        AppModel::Opened opened;
        opened.store = TavlinStore::inMemory([] { return kNow; });
        opened.files = AttachmentFiles(folder_.filePath(QStringLiteral("attachments")));
        app_ = std::make_unique<AppModel>(std::move(opened));
        defaults_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services_ = AccountServices::attach(*app_, store_, server_.baseUrl(), clock_, *defaults_);
        ASSERT_TRUE(services_);
        services_->account().openURL = [](const QUrl&) {};
        services_->account().hasSchemeHandler = [](const QString&) { return false; };
        services_->start();
        await(services_->loadIfUnknown());
        ScreenRegistry::shared().clear();
        registerAccountScreens(ScreenRegistry::shared());
        await(model_->load());
    }
    // The account sheet as the window opens it, shown on its signed-out page; null when that page is missing.
    std::unique_ptr<AccountSheet> openSignedOutSheet() {
        auto sheet = std::make_unique<AccountSheet>(*app_, *model_, nullptr, false, nullptr);
        sheet->resize(520, 700);
        sheet->show();
        QTest::mouseClick(sheet->card(), Qt::LeftButton);
        AccountView* view = sheet->accountView();
        if (!view || !view->signedOut()) return nullptr;
        settle();
        return sheet;
    }
    // Signs up with `email` and the code from the letter (`whileCodeAsked` runs while the code cells wait for it):
    // the generated-password page the sheet then shows, or null when it does not come.
    GeneratedPasswordView* signUpToGeneratedPassword(AccountView* view, const QString& email,
                                                     const std::function<void()>& whileCodeAsked = {}) {
        SignInForm* form = view->signedOut()->form();
        QTest::mouseClick(form->signUpTab(), Qt::LeftButton);
        QTest::keyClicks(form->emailField(), email);
        QTest::mouseClick(form->mainButton(), Qt::LeftButton);
        if (!spinUntil([&] { return form->codeCells()->isVisible(); })) return nullptr;
        if (whileCodeAsked) whileCodeAsked();
        QTest::keyClicks(form->codeCells()->input(), server_.mailedCode(email));
        if (!spinUntil([&] { return view->sheets()->sheet() != nullptr; })) return nullptr;
        auto* shown = qobject_cast<GeneratedPasswordView*>(view->sheets()->sheet()->page());
        if (shown) settle();
        return shown;
    }

    void TearDown() override {
        ScreenRegistry::shared().clear();
        if (services_) finishRequests({services_->account().client()});
        model_.reset();
        app_.reset();
        AccountScreenTest::TearDown();
    }

    QTemporaryDir folder_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<QSettings> defaults_;
    ManualClock clock_{QDateTime::fromSecsSinceEpoch(1785000000, Qt::UTC), QTimeZone("Europe/Berlin")};
    AccountServices* services_ = nullptr;
};

}  // namespace tavlin::testsupport
