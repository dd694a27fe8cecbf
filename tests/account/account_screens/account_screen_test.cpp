#include "account_screen_fixture.h"
#include "support/fake_window.h"
#include "support/logged_warnings.h"
#include "support/loopback_proxy.h"

#include "account/account_feedback.h"
#include "account/account_form_components.h"
#include "account/account_page_models.h"
#include "account/account_services.h"
#include "account/account_sheet_content.h"
#include "account/account_view.h"
#include "account/brand_marks.h"
#include "account/code_cells.h"
#include "account/email_sheets.h"
#include "account/password_field.h"
#include "account/password_sheets.h"
#include "account/sign_in_form.h"
#include "app/app_model.h"
#include "app/presented.h"
#include "app/screen_registry.h"
#include "app/view_kit/sheet_buttons.h"
#include "platform/manual_clock.h"
#include "support/application_font.h"
#include "sync/google_oauth.h"
#include "sync/sync_model.h"
#include "today/today_page_model.h"
#include "today/today_screens.h"
#include "today/today_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>

namespace tavlin {
namespace {

using Status = AccountModel::Status;
using testsupport::FakeWindow;

// An application model with an in-memory store, its account and sync services on the test server, and the
// registered account screens.
class AccountScreenAppTest : public testsupport::AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        AppModel::Opened opened;
        opened.store = TavlinStore::inMemory([] { return testsupport::kNow; });
        opened.files = AttachmentFiles(folder_.filePath(QStringLiteral("attachments")));
        app_ = std::make_unique<AppModel>(std::move(opened));
        defaults_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services_ = AccountServices::attach(*app_, store_, server_.baseUrl(), clock_, *defaults_);
        ASSERT_TRUE(services_);
        account().client()->setTimeoutCap(std::chrono::seconds(30));
        account().openURL = [this](const QUrl& url) { opened_.push_back(url); };
        account().hasSchemeHandler = [](const QString&) { return false; };
        services_->start();
        auto loading = services_->loadIfUnknown();
        ASSERT_TRUE(testsupport::spinUntil([&] { return account().status().kind == Status::Kind::signedOut; }));
        ScreenRegistry::shared().clear();
        registerAccountScreens(ScreenRegistry::shared());
    }
    void TearDown() override {
        ScreenRegistry::shared().clear();
        finishAllRequests();
        app_.reset();
        AccountScreenTest::TearDown();
    }
    // Those of the fixture's model and of the application's account services (which live as long as the
    // application model).
    void finishAllRequests() {
        if (app_ && services_) {
            finishRequests({services_->account().client()});
        } else {
            finishRequests();
        }
    }
    AccountModel& account() { return services_->account(); }
    // The account sheet as the main window makes it for the account request.
    std::unique_ptr<AccountSheet> makeSheet() {
        const ScreenRegistry::SheetFactory* factory =
            ScreenRegistry::shared().sheet(ScreenRegistry::SheetKind::account);
        EXPECT_TRUE(factory);
        auto* sheet = qobject_cast<AccountSheet*>((*factory)(*app_, Presented::account(), nullptr));
        EXPECT_TRUE(sheet);
        return std::unique_ptr<AccountSheet>(sheet);
    }
    void settle() {
        ASSERT_TRUE(testsupport::spinUntil([&] { return !account().isWorking() && !model_->isWorking(); }));
        drain();
    }

    QTemporaryDir folder_;
    std::unique_ptr<AppModel> app_;
    std::unique_ptr<QSettings> defaults_;
    ManualClock clock_{QDateTime::fromSecsSinceEpoch(1785000000, Qt::UTC), QTimeZone("Europe/Berlin")};
    AccountServices* services_ = nullptr;
};

TEST_F(AccountScreenAppTest, TheAvatarButtonDoesNothingWhileAnotherSheetIsShown) {
    const ScreenRegistry::ToolbarFactory* factory = ScreenRegistry::shared().accountButton();
    ASSERT_TRUE(factory);
    std::unique_ptr<QWidget> button((*factory)(*app_, nullptr));
    auto* avatar = qobject_cast<QToolButton*>(button.get());
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->accessibleName(), QStringLiteral("Аккаунт"));
    EXPECT_EQ(avatar->toolTip(), QStringLiteral("Аккаунт и настройки"));
    app_->setPresented(Presented::newEntry(std::nullopt, std::nullopt, false));
    QTest::mouseClick(avatar, Qt::LeftButton);
    EXPECT_EQ(ScreenRegistry::kindOf(*app_->presented()), ScreenRegistry::SheetKind::newEntry);
    app_->setPresented(std::nullopt);
    QTest::mouseClick(avatar, Qt::LeftButton);
    ASSERT_TRUE(app_->presented());
    EXPECT_EQ(ScreenRegistry::kindOf(*app_->presented()), ScreenRegistry::SheetKind::account);
}

// The avatar grows with the desktop's text size as the text does: when its toolbar's symbols grow with the text,
// its icon and the picture drawn for it grow too.
TEST_F(AccountScreenAppTest, TheAvatarButtonGrowsWithTheText) {
    QToolBar toolbar;
    std::unique_ptr<QWidget> button((*ScreenRegistry::shared().accountButton())(*app_, &toolbar));
    auto* avatar = qobject_cast<QToolButton*>(button.get());
    ASSERT_TRUE(avatar);
    testsupport::ApplicationFont font(13);
    toolbar.setIconSize(QSize(24, 24));
    const auto measure = [&] {
        const QSize drawn = avatar->icon().availableSizes().value(0);
        return std::pair{avatar->iconSize().height(), drawn.height() / avatar->devicePixelRatioF()};
    };
    const double normalText = QFontMetricsF(QApplication::font()).height();
    const auto [normalIcon, normalDrawn] = measure();
    font.set(22);
    toolbar.setIconSize(QSize(40, 40));  // as the window sets it at a font change
    const double growth = QFontMetricsF(QApplication::font()).height() / normalText;
    ASSERT_GT(growth, 1.5);
    const auto [largeIcon, largeDrawn] = measure();
    EXPECT_GE(largeIcon, normalIcon * growth - 1);
    EXPECT_GE(largeDrawn, normalDrawn * growth - 1);
}

TEST_F(AccountScreenAppTest, TheSheetOpensOnTheSettingsPageAndTheCardLeadsToTheAccountScreen) {
    {
        auto sheet = makeSheet();
        sheet->show();
        EXPECT_FALSE(sheet->showsDetails());
        EXPECT_EQ(sheet->card()->firstLine()->text(), QStringLiteral("Войти в Velmora"));
        // This configuration has no Google client, and no system here has Sign in with Apple.
        EXPECT_EQ(sheet->card()->secondLine()->text(), QStringLiteral("Почта или Telegram"));
        QTest::mouseClick(sheet->card(), Qt::LeftButton);
        ASSERT_TRUE(sheet->showsDetails());
        EXPECT_STREQ(sheet->accountView()->titleKey(), "Вход");
        EXPECT_TRUE(sheet->accountView()->signedOut());
    }
    // Every new opening starts on the settings page, whatever was shown when the last one closed.
    auto again = makeSheet();
    again->show();
    EXPECT_FALSE(again->showsDetails());
}

// The sheet's window title follows a language switch on both of its pages.
TEST_F(AccountScreenAppTest, TheSheetTitleFollowsTheLanguage) {
    auto sheet = makeSheet();
    sheet->show();
    const auto switchTo = [](AppLanguage language) {
        LanguageState::shared().choose(language);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
        drain();
    };
    struct Step {
        AppLanguage language;
        bool details;
        const char* title;
    };
    const Step steps[] = {
        {AppLanguage::ru, false, "Аккаунт"}, {AppLanguage::en, false, "Account"}, {AppLanguage::ru, false, "Аккаунт"},
        {AppLanguage::ru, true, "Вход"},     {AppLanguage::en, true, "Sign in"},  {AppLanguage::ru, true, "Вход"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        if (step.details && !sheet->showsDetails()) QTest::mouseClick(sheet->card(), Qt::LeftButton);
        switchTo(step.language);
        EXPECT_EQ(sheet->windowTitle(), QString::fromUtf8(step.title));
    }
    switchTo(AppLanguage::ru);
}

TEST_F(AccountScreenAppTest, TheScreenRefreshesOnEveryShowingAndIsDisabledWhileWorkingWithoutASheet) {
    AccountView view(account(), services_->sync());
    const size_t before = count("v1/auth/providers");
    view.show();
    view.hide();
    view.show();
    EXPECT_EQ(view.refreshes(), 2);
    ASSERT_TRUE(testsupport::spinUntil([&] { return count("v1/auth/providers") >= before + 2; }));
    settle();
    EXPECT_TRUE(view.contentEnabled());
    hold("POST", "v1/auth/login");
    auto signingIn = account().signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"));
    EXPECT_FALSE(view.contentEnabled());
    AccountModel::Sheet sheet;
    sheet.kind = AccountModel::Sheet::Kind::changePassword;
    account().setSheet(sheet);
    EXPECT_TRUE(view.contentEnabled());  // a sheet is up: the screen behind it stays enabled
    account().setSheet(std::nullopt);
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    server_.releaseHeld();
    await(std::move(signingIn));
    settle();
    EXPECT_STREQ(view.titleKey(), "Профиль");
    ASSERT_TRUE(view.signedIn());
    EXPECT_EQ(view.signedIn()->headerTitle()->toolTip(), QStringLiteral("ann@example.com"));
}

// A proxy that refuses the sync's requests (it wants credentials, and was given none or others) is told in the sync
// section as the proxy's refusal, not as the server's error, and the footer promises no next sync that cannot come.
TEST_F(AccountScreenAppTest, AProxyThatRefusesTheSyncIsToldAsTheProxysRefusal) {
    await(account().signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    settle();
    SyncModel& sync = *services_->sync();
    for (const char* userInfo : {"", "ann:wrong@"}) {
        SCOPED_TRACE(*userInfo ? "wrong credentials" : "no credentials");
        testsupport::LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        proxy.requireCredentials("ann", "secret");
        testsupport::ProxyVariables variables;
        variables.set("http_proxy", "http://" + QByteArray(userInfo) + proxy.url().mid(7));
        testsupport::LoggedWarnings warnings("velmora.http");
        await(sync.syncNow());
        EXPECT_FALSE(proxy.heads().isEmpty());
        const SyncStatusRows rows = SyncStatusRows::of(sync, clock_.now());
        EXPECT_EQ(rows.lastError.value_or(QString()).toStdString(),
                  "Прокси-сервер не пропускает связь с сервером: он просит имя и пароль (407).");
        EXPECT_EQ(rows.footer.toStdString(),
                  "Записи с других устройств придут, когда прокси-сервер пропустит связь с сервером.");
        const QString logged = warnings.lines().join(QLatin1Char('\n'));
        EXPECT_TRUE(logged.contains(QLatin1String("407"))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(QLatin1String("wrong"))) << logged.toStdString();
    }
    // Through again: the sync goes and the footer is the usual one.
    await(sync.syncNow());
    const SyncStatusRows rows = SyncStatusRows::of(sync, clock_.now());
    EXPECT_FALSE(rows.lastError.has_value());
    EXPECT_EQ(rows.footer, QStringLiteral("Записи с других устройств придут при следующей синхронизации."));
}

// Signing the other devices out is asked first, and the question's default is "Отмена": Return and Escape send
// nothing to the server.
TEST_F(AccountScreenAppTest, TheSignOutOthersQuestionDefaultsToCancel) {
    AccountView view(account(), services_->sync());
    view.show();
    await(account().signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    settle();
    ASSERT_TRUE(view.signedIn());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        QTest::mouseClick(view.signedIn()->signOutOthersButton(), Qt::LeftButton);
        auto* box = qobject_cast<QMessageBox*>(view.signedIn()->signOutOthersDialog());
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->objectName(), QStringLiteral("cancel"));
        QTest::keyClick(box, key);
        settle();
        EXPECT_EQ(count("v1/account/logout-others"), 0u);
        EXPECT_EQ(account().status().kind, Status::Kind::signedIn);
    }
}

TEST_F(AccountScreenAppTest, TilesSayWhyAProviderIsNotAvailable) {
    SocialSignInTiles tiles(account());
    // Offline: the providers never loaded.
    ASSERT_FALSE(account().providers());
    tiles.press(IdentityProvider::telegram);
    ASSERT_TRUE(account().alert());
    EXPECT_EQ(account().alert()->title, QStringLiteral("Вход через Telegram пока недоступен"));
    EXPECT_EQ(
        account().alert()->message,
        QStringLiteral(
            "Не удалось узнать у сервера, какие способы входа доступны. Проверьте интернет и попробуйте ещё раз."));
    // Sign in with Apple does not exist here: no tile offers it.
    EXPECT_FALSE(tiles.tile(IdentityProvider::apple));
    EXPECT_EQ(tiles.findChildren<LogoTile*>().size(), 2);
    EXPECT_EQ(tiles.tile(IdentityProvider::google)->accessibleName(), QStringLiteral("Войти через Google"));
    // No Google client identifier in this configuration: the tile says so at once.
    ASSERT_FALSE(account().hasGoogle());
    account().clearAlert();
    QTest::mouseClick(tiles.tile(IdentityProvider::google), Qt::LeftButton);
    ASSERT_TRUE(account().alert());
    EXPECT_EQ(account().alert()->title, QStringLiteral("Вход через Google не настроен"));
}

TEST_F(AccountScreenAppTest, TheTodaySignInHintFollowsTheAccountAndOpensTheAccountScreen) {
    ScreenRegistry::shared().clear();
    registerTodayScreens(ScreenRegistry::shared());
    registerAccountScreens(ScreenRegistry::shared());
    FakeWindow window(*app_);
    const ScreenRegistry::SectionFactory* today = ScreenRegistry::shared().section(WindowSection::Kind::today);
    ASSERT_TRUE(today);
    std::unique_ptr<QWidget> widget((*today)(window, nullptr));
    auto* view = qobject_cast<TodayView*>(widget.get());
    ASSERT_TRUE(view);
    view->resize(600, 500);
    view->show();
    // Signed out (loaded at start): the hint shows.
    EXPECT_TRUE(view->page()->showsSignInHint());
    // A click on it asks for the account sheet, which opens on the account screen.
    QTest::mouseClick(view->signInHint(), Qt::LeftButton, {}, QPoint(60, 10));
    ASSERT_TRUE(app_->presented());
    EXPECT_EQ(ScreenRegistry::kindOf(*app_->presented()), ScreenRegistry::SheetKind::account);
    auto sheet = makeSheet();
    EXPECT_TRUE(sheet->showsDetails());
    // The flag is spent: the next opening is the settings page again.
    EXPECT_FALSE(makeSheet()->showsDetails());
    // Signed in: the hint goes.
    await(account().signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    EXPECT_FALSE(view->page()->showsSignInHint());
}

// A person, through the widgets, against the test server: signs up with an e-mail code and sees the
// generated password, signs out, signs in with the password, links Google, changes the e-mail and deletes
// the account.
class AccountDriveTest : public AccountScreenAppTest {
protected:
    void SetUp() override {
        AccountScreenAppTest::SetUp();
        await(model_->load());
        GoogleOAuth oauth;
        oauth.clientID = QStringLiteral("1234567890-abc123def.apps.googleusercontent.com");
        oauth.authorizationEndpoint = server_.googleAuthorizationEndpoint();
        oauth.tokenEndpoint = server_.googleTokenEndpoint();
        google_ = std::make_unique<GoogleSignIn>(oauth, [this](const QUrl& url) {
            googlePage_ = url;
            return true;
        });
        model_->setGoogle(google_.get());
    }
    void TearDown() override {
        finishAllRequests();
        model_.reset();
        app_.reset();
        google_.reset();
        AccountScreenAppTest::TearDown();
    }
    // The browser on Google's page: consents and follows the redirect to the loopback listener.
    void consent() {
        ASSERT_TRUE(testsupport::spinUntil([&] { return googlePage_.isValid(); }));
        QNetworkRequest request(googlePage_);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = http_.get(request);
        ASSERT_TRUE(testsupport::spinUntil([&] { return reply->isFinished(); }));
        const QUrl callback = QUrl::fromEncoded(reply->rawHeader("Location"));
        reply->deleteLater();
        googlePage_ = QUrl();
        QNetworkReply* back = http_.get(QNetworkRequest(callback));
        ASSERT_TRUE(testsupport::spinUntil([&] { return back->isFinished(); }));
        back->deleteLater();
    }
    AccountSheetContent* accountSheet(AccountView* view) { return view->sheets()->sheet(); }
    // The account sheet shown (window-modal over `parent`, when given) and its card pressed, as the avatar's click
    // does: the account's view.
    AccountView* openAccount(std::unique_ptr<AccountSheet>& sheet, QWidget* parent = nullptr) {
        sheet = std::make_unique<AccountSheet>(*app_, *model_, nullptr, false, parent);
        if (parent) sheet->setWindowModality(Qt::WindowModal);
        sheet->resize(520, 700);
        sheet->show();
        QTest::mouseClick(sheet->card(), Qt::LeftButton);
        return sheet->accountView();
    }

    std::unique_ptr<GoogleSignIn> google_;
    QUrl googlePage_;
};

TEST_F(AccountDriveTest, SignUpSeePasswordSignOutSignInLinkGoogleChangeEmailDelete) {
    const QString email = QStringLiteral("zoe@example.com");
    std::unique_ptr<AccountSheet> sheet;
    AccountView* view = openAccount(sheet);
    ASSERT_TRUE(view && view->signedOut());
    settle();
    EXPECT_FALSE(view->signedOut()->findChild<QWidget*>(QStringLiteral("syncSection")));

    // Sign up: "Регистрация", the e-mail, "Получить код", the code from the letter.
    SignInForm* form = view->signedOut()->form();
    QTest::mouseClick(form->signUpTab(), Qt::LeftButton);
    QTest::keyClicks(form->emailField(), email);
    QTest::mouseClick(form->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return form->codeCells()->isVisible(); }));
    EXPECT_EQ(form->mainButton()->text(), QStringLiteral("Создать аккаунт"));
    QTest::keyClicks(form->codeCells()->input(), server_.mailedCode(email));

    // The generated password, once, in the account sheet.
    ASSERT_TRUE(testsupport::spinUntil([&] { return accountSheet(view) != nullptr; }));
    auto* shown = qobject_cast<GeneratedPasswordView*>(accountSheet(view)->page());
    ASSERT_TRUE(shown);
    const QString password = server_.lastGeneratedPassword();
    ASSERT_FALSE(password.isEmpty());
    EXPECT_EQ(shown->passwordLabel()->text(), password);
    settle();
    EXPECT_EQ((*model_).status(), Status::signedIn(email));
    QTest::mouseClick(shown->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return accountSheet(view) == nullptr; }));
    EXPECT_FALSE((*model_).sheet());
    ASSERT_TRUE(view->signedIn());
    EXPECT_EQ(sheet->card()->toolTip(), email);

    // Sign out: straight away, back to a fresh sign-in form.
    QTest::mouseClick(view->signedIn()->signOutButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->signedOut() != nullptr; }));
    settle();
    EXPECT_EQ((*model_).status(), Status::signedOut());

    // Sign in with the password.
    form = view->signedOut()->form();
    EXPECT_TRUE(form->emailField()->text().isEmpty());
    QTest::keyClicks(form->emailField(), email);
    QTest::keyClicks(form->passwordField()->edit(), password);
    QTest::keyClick(form->passwordField()->edit(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->signedIn() != nullptr; }));
    settle();
    ASSERT_TRUE((*model_).info());

    // Link Google from the sign-in methods section (the session is fresh: no prompt).
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return view->signedIn()->methodButton(IdentityProvider::google) != nullptr; }));
    EXPECT_EQ(view->signedIn()->methodButton(IdentityProvider::google)->text(), QStringLiteral("Привязать Google"));
    QTest::mouseClick(view->signedIn()->methodButton(IdentityProvider::google), Qt::LeftButton);
    consent();
    ASSERT_TRUE(testsupport::spinUntil([&] {
        QPushButton* button = view->signedIn() ? view->signedIn()->methodButton(IdentityProvider::google) : nullptr;
        return button && button->text() == QStringLiteral("Отвязать");
    }));
    EXPECT_EQ(view->feedback()->model().toast()->text, QStringLiteral("Google привязан"));
    EXPECT_TRUE(view->feedback()->banner()->isVisibleTo(view));

    // Change the e-mail: the row opens the e-mail sheet; address, code, closed.
    const QString newEmail = QStringLiteral("zoe.new@example.com");
    QTest::mouseClick(view->signedIn()->emailRow(), Qt::LeftButton);
    ASSERT_TRUE(accountSheet(view));
    auto* flow = qobject_cast<EmailFlowView*>(accountSheet(view)->page());
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->bar()->titleLabel()->text(), QStringLiteral("Сменить почту"));
    QTest::keyClicks(flow->emailField(), newEmail);
    settle();
    ASSERT_TRUE(flow->sendButton()->isEnabled());
    QTest::keyClick(flow->emailField(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return flow->model().phase() == EmailFlowModel::Phase::code; }));
    QTest::keyClicks(flow->cells()->input(), server_.mailedCode(newEmail));
    ASSERT_TRUE(testsupport::spinUntil([&] { return accountSheet(view) == nullptr; }));
    settle();
    EXPECT_EQ((*model_).status(), Status::signedIn(newEmail));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return view->signedIn() && view->signedIn()->headerTitle()->toolTip() == newEmail; }));

    // Delete the account: the destructive prompt asks for the password.
    const EntityID user = (*model_).info()->userId;
    QTest::mouseClick(view->signedIn()->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->feedback()->promptDialog() != nullptr; }));
    QTest::keyClicks(view->feedback()->promptPassword(), password);
    QTest::mouseClick(view->feedback()->promptDialog()->findChild<QPushButton*>(QStringLiteral("confirm")),
                      Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->signedOut() != nullptr; }));
    settle();
    EXPECT_EQ((*model_).status(), Status::signedOut());
    EXPECT_EQ(server_.account(user), nullptr);
    EXPECT_EQ(sheet->card()->toolTip(), QStringLiteral("Войти в Velmora"));
}

// Google's sign-in refused at the loopback callback, "OK" on its alert, then "Регистрация", a new e-mail and
// "Получить код", with the window's toolbar avatar and the sheet over the window as the application has them. The
// account's tracking of the pointers to it stays whole through the Google flow: a pointer released twice there left
// the ones the code request makes on freed memory (which the avatar's next icon could take over).
TEST_F(AccountDriveTest, GoogleRefusedThenSignUpAsksForItsCode) {
    QMainWindow window;
    QToolBar* toolbar = window.addToolBar(QStringLiteral("main"));
    toolbar->addWidget((*ScreenRegistry::shared().accountButton())(*app_, toolbar));
    window.resize(900, 700);
    window.show();
    std::unique_ptr<AccountSheet> sheet;
    AccountView* view = openAccount(sheet, &window);
    ASSERT_TRUE(view && view->signedOut());
    settle();

    // The browser comes back to the loopback listener with Google's refusal. The tile starts the flow once the
    // server's list of sign-in methods, asked for when the card appears, has arrived.
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->providers().has_value(); }));
    QTest::mouseClick(view->signedOut()->tiles()->tile(IdentityProvider::google), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return googlePage_.isValid(); }));
    const QUrlQuery asked(googlePage_);
    QUrl callback(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    QUrlQuery refusal;
    refusal.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    refusal.addQueryItem(QStringLiteral("state"), asked.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    callback.setQuery(refusal);
    QNetworkReply* back = http_.get(QNetworkRequest(callback));
    ASSERT_TRUE(testsupport::spinUntil([&] { return back->isFinished(); }));
    back->deleteLater();
    ASSERT_TRUE(testsupport::spinUntil([&] { return view->feedback()->alertBox() != nullptr; }));
    EXPECT_EQ(view->feedback()->alertBox()->text(), QStringLiteral("Не получилось"));
    QTest::mouseClick(view->feedback()->alertBox()->buttons().constFirst(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !model_->alert(); }));
    settle();

    // Sign-up: "Регистрация", a new e-mail, "Получить код": the code step.
    const QString email = QStringLiteral("new.person@example.com");
    SignInForm* form = view->signedOut()->form();
    QTest::mouseClick(form->signUpTab(), Qt::LeftButton);
    QTest::keyClicks(form->emailField(), email);
    QTest::mouseClick(form->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::spinUntil([&] { return form->codeCells()->isVisible(); }));
    EXPECT_FALSE(server_.mailedCode(email).isEmpty());
    settle();
    EXPECT_EQ(view->signedOut()->form(), form);
}

}  // namespace
}  // namespace tavlin
