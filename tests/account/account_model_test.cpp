#include <gtest/gtest.h>

#include "account/account_model.h"
#include "app/language_state.h"
#include "platform/xdg_sandbox.h"
#include "records/decoding_error.h"
#include "store/app_language.h"
#include "store/shared_container.h"
#include "sync/google_oauth.h"

#include <QNetworkReply>
#include <QUrlQuery>
#include "sync/keychain_token_store.h"
#include "sync/server_fixture.h"

namespace tavlin {
namespace {

using testsupport::kNow;
using C = SyncError::Case;
using Fault = testing::TestServer::Fault;
using Status = AccountModel::Status;

// Wraps an error in the exception_ptr that title() and message() take, without throwing it. The
// type is kept as passed, so the model can tell the error classes apart.
template <class E>
std::exception_ptr raise(E error) {
    return std::make_exception_ptr(std::move(error));
}

// The test server, an account on it, a token store in memory, Russian texts, and the model.
class AccountModelTest : public testsupport::ServerFixture {
protected:
    // The order counts: the bundle and the language are set before the base fixture and the model
    // come up. The system reports German while Russian is stored, and reload() makes the shared
    // language state take the stored choice.
    void SetUp() override {
        AppBundle bundle;
        bundle.info.insert(QStringLiteral("TavlinAppGroup"), QStringLiteral("group.velmora"));
        AppBundle::setMain(bundle);
        AppLanguage::setEnvironment(
            {[] { return QStringList{QStringLiteral("de-DE")}; }, [] { return QStringLiteral("de_DE"); }});
        AppLanguage::store(AppLanguage::ru);
        LanguageState::shared().reload();
        ServerFixture::SetUp();
        makeModel();
    }
    // The bundle and the language environment belong to the whole process, so they are put back
    // after the model is gone. model_ is already empty here when the Google fixture has dropped it
    // first.
    void TearDown() override {
        // A load's owed logout goes out in the background: it is answered before the model goes.
        if (model_) finishRequestsOf({model_->client()});
        model_.reset();
        AppLanguage::setEnvironment(AppLanguage::defaultEnvironment());
        AppBundle::setMain({});
    }
    // Builds the model on whatever store_ holds at this moment, so a test that swaps the store has
    // to call this again. The clock is a lambda over clientNow_, which lets a test move time under
    // a living model. sessionChanges_ is not reset; it runs on across models.
    void makeModel() {
        model_ = std::make_unique<AccountModel>(store_, server_.baseUrl(),
                                                DeviceInfo{QStringLiteral("linux"), QStringLiteral("desk")},
                                                [this] { return clientNow_; });
        model_->client()->setTimeoutCap(std::chrono::seconds(30));
        model_->onSessionChange = [this] { ++sessionChanges_; };
    }
    // Lets background work (the owed-logout retry) run.
    void drain() {
        // At most 50 rounds of about 5 ms each, so roughly a quarter of a second. There is no
        // condition to wait for: it serves the tests that assert that nothing happened. Where
        // something has to happen, spinUntil() is used.
        for (int n = 0; n < 50; ++n) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    testsupport::XdgSandbox sandbox_;
    std::unique_ptr<AccountModel> model_;
    // Counts the calls of onSessionChange. The first load already adds one, so tests compare with
    // an earlier value.
    int sessionChanges_ = 0;
};

TEST_F(AccountModelTest, FirstLoadWithNothingStoredSignsOutOnceAndSendsTheOwedLogout) {
    // Stored before the first load, because load() is what picks up an owed logout.
    await(store_->savePendingLogout(QStringLiteral("rt-owed")));
    EXPECT_EQ(model_->status().kind, Status::Kind::unknown);
    await(model_->load());
    EXPECT_EQ(model_->status(), Status::signedOut());
    // Going from unknown to signed out counts as one change; the second load below finds the same
    // state and must leave the count at 1.
    EXPECT_EQ(sessionChanges_, 1);
    // load() returns without waiting for the logout request, so the server's log is polled.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !server_.requests(QStringLiteral("v1/auth/logout")).empty(); }));
    EXPECT_FALSE(model_->alert());
    // The same state again: no call.
    await(model_->load());
    EXPECT_EQ(sessionChanges_, 1);
}

TEST_F(AccountModelTest, SignInAndWrongPassword) {
    await(model_->load());
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("wrong")));
    EXPECT_EQ(model_->status(), Status::signedOut());
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->title, QStringLiteral("Неверный пароль"));
    EXPECT_EQ(model_->alert()->message, QStringLiteral("Неверная почта или пароль."));
    EXPECT_FALSE(model_->isWorking());

    // Taken after the refused attempt, so the two successful sign-ins have to give exactly one and
    // two more, whatever was counted before.
    const int before = sessionChanges_;
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    EXPECT_EQ(model_->status(), Status::signedIn(QStringLiteral("ann@example.com")));
    EXPECT_EQ(sessionChanges_, before + 1);
    ASSERT_TRUE(model_->info());
    EXPECT_EQ(model_->info()->userId, userId_);
    // The account details and the list of providers are there as soon as signIn() has finished;
    // nobody has to ask for them separately.
    EXPECT_TRUE(model_->providers());
    // Signing in again into the same account still reports the session change.
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    EXPECT_EQ(sessionChanges_, before + 2);
}

// Fixes the mapping from each error to its title and message. The two are chosen separately: a
// wrong password and invalid credentials share a title but not a message, while a full server and
// a busy one share the title "Не получилось".
TEST_F(AccountModelTest, TitlesAndMessagesOfEveryError) {
    // Here Case is one row of the table; the error kinds of SyncError are written with the alias
    // C.
    struct Case {
        std::exception_ptr error;
        const char* title;
        const char* message;
    };
    const char* general = "Сервер ответил ошибкой. Попробуйте позже.";
    // The server rows show how status and code work together. A 503 with provider_unavailable
    // speaks of the sign-in service and a 503 with busy of a busy server, but a 507 with
    // provider_unavailable speaks of full storage, so there the status wins over the code. A 500
    // with an empty code falls back to the general text, as does an exception of a foreign type in
    // the last row.
    const Case cases[] = {
        {raise(SyncError::rateLimited(30)), "Слишком много попыток",
         "Слишком много попыток. Подождите немного и попробуйте снова."},
        {raise(SyncError::network(-1009)), "Нет связи", "Нет связи с сервером. Проверьте интернет."},
        // A certificate that does not check out is no missing connection, in the title as in the message.
        {raise(SyncError::network(NetworkCode::serverCertificateUntrusted)), "Сертификат сервера не проверен",
         "Не удалось проверить сертификат сервера. Данные не отправлены."},
        {raise(SyncError::server(503, QStringLiteral("provider_unavailable"))), "Не получилось",
         "Сервис входа сейчас недоступен. Попробуйте позже."},
        {raise(SyncError::server(503, QStringLiteral("busy"))), "Не получилось",
         "Сервер сейчас занят. Попробуйте через минуту."},
        {raise(SyncError::server(507, QStringLiteral("provider_unavailable"))), "Не получилось",
         "На сервере закончилось место. Записи сохранены на этом устройстве."},
        {raise(SyncError::server(500, QString())), "Не получилось", general},
        {raise(SyncError::rejected(QStringLiteral("x"), 1)), "Не получилось", general},
        {raise(SyncError::wrongCode(2)), "Неверный код", "Проверьте код в чате с ботом Velmora."},
        {raise(SyncError(C::invalidCredentials)), "Неверный пароль", "Неверная почта или пароль."},
        {raise(SyncError(C::emailTaken)), "Проверьте почту", "Аккаунт с этой почтой уже есть — войдите в него."},
        {raise(SyncError(C::invalidEmail)), "Проверьте почту", "Проверьте адрес почты."},
        {raise(SyncError(C::weakPassword)), "Не получилось", "Пароль должен быть не короче 8 символов."},
        {raise(SyncError(C::wrongPassword)), "Неверный пароль", "Неверный пароль."},
        {raise(SyncError(C::notSignedIn)), "Не получилось", "Вход больше не действует. Войдите снова."},
        {raise(SyncError(C::invalidResponse)), "Не получилось", general},
        {raise(SyncError(C::invalidCode)), "Неверный код", "Код неверный или устарел. Запросите новый."},
        {raise(SyncError(C::mailUnavailable)), "Не получилось",
         "Сервер сейчас не может отправить письмо. Попробуйте позже."},
        {raise(SyncError(C::registrationClosed)), "Не получилось", "Регистрация новых аккаунтов сейчас закрыта."},
        {raise(SyncError(C::invalidIdToken)), "Не получилось", "Вход не подтверждён. Попробуйте ещё раз."},
        {raise(SyncError(C::linkRequired)), "Этот способ входа нельзя привязать",
         "Аккаунт с этой почтой уже есть. Войдите в него по почте (паролем или кодом из письма) и привяжите этот способ входа в «Аккаунте»."},
        {raise(SyncError(C::otherIdentityLinked)), "Этот способ входа нельзя привязать",
         "К аккаунту Velmora с этой почтой уже привязан другой аккаунт этого сервиса. Войдите им или по почте."},
        {raise(SyncError(C::identityTaken)), "Этот способ входа нельзя привязать",
         "Этот способ входа уже привязан к другому аккаунту Velmora."},
        {raise(SyncError(C::providerAlreadyLinked)), "Этот способ входа нельзя привязать",
         "К аккаунту уже привязан другой аккаунт этого сервиса. Сначала отвяжите его."},
        {raise(SyncError(C::lastSignInMethod)), "Не получилось",
         "Это единственный способ входа — сначала добавьте другой."},
        {raise(SyncError(C::noPassword)), "Не получилось", "У аккаунта нет пароля. Создайте его в «Аккаунте»."},
        {raise(SyncError(C::reauthFailed)), "Не удалось подтвердить",
         "Нужно заново войти способом, уже привязанным к этому аккаунту. Ничего не изменено."},
        {raise(SyncError(C::reauthRequired)), "Не удалось подтвердить",
         "Подтвердите, что это вы: паролем или входом через привязанный способ. Ничего не изменено."},
        {raise(SyncError(C::sameEmail)), "Проверьте почту", "Это и так почта вашего аккаунта."},
        {raise(SyncError(C::noEmail)), "Не получилось", "Сначала добавьте почту — пароль работает вместе с ней."},
        {raise(SyncError(C::hasPassword)), "Не получилось", "У аккаунта уже есть пароль — его можно сменить."},
        {raise(SyncError(C::upgradeRequired)), "Не получилось", "Эта версия Velmora устарела. Обновите приложение."},
        {raise(SyncError(C::signInConflict)), "Не получилось", "Вход не завершился. Попробуйте ещё раз."},
        {raise(SyncError(C::telegramLoginExpired)), "Вход через Telegram не завершён",
         "Код из Telegram больше не действует. Нажмите кнопку Telegram ещё раз."},
        {raise(SyncError(C::tooManyAttempts)), "Вход через Telegram не завершён",
         "Слишком много неверных кодов. Нажмите кнопку Telegram ещё раз — бот пришлёт новый код."},
        {raise(SocialAuthError(SocialAuthError::Case::invalidCallback)), "Не получилось",
         "Вход не удался. Попробуйте ещё раз."},
        {raise(SocialAuthError(SocialAuthError::Case::cancelled)), "Не получилось", general},
        {raise(KeychainError(-25300, QStringLiteral("missing"))), "Не получилось",
         "Не удалось сохранить вход на этом устройстве."},
        {raise(DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("corrupt session item"))),
         "Не получилось", "Не удалось сохранить вход на этом устройстве."},
        {raise(std::runtime_error("other")), "Не получилось", general},
    };
    for (const Case& c : cases) {
        // Many rows share a title, so the message is traced to show which row failed.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(AccountModel::title(c.error), QString::fromUtf8(c.title));
        EXPECT_EQ(AccountModel::message(c.error), QString::fromUtf8(c.message));
    }
    // The wrong-password text replaces only that case's message; the e-mail flows' own code text only
    // that of a wrong code.
    const QString own = QStringLiteral("Неверный текущий пароль.");
    // The second argument is the caller's own text for a wrong password. It replaces the message
    // here but not in the next check, although both errors carry the same title.
    EXPECT_EQ(AccountModel::message(raise(SyncError(C::wrongPassword)), own), own);
    EXPECT_EQ(AccountModel::message(raise(SyncError(C::invalidCredentials)), own),
              QStringLiteral("Неверная почта или пароль."));
    EXPECT_EQ(
        AccountModel::message(raise(SyncError::wrongCode(1)), std::nullopt, QStringLiteral("Проверьте код в письме.")),
        QStringLiteral("Проверьте код в письме."));
    // English texts come from the string table.
    LanguageState::shared().choose(AppLanguage::en);
    // The same functions are asked again after the switch, so the texts are looked up at each call
    // and not kept from the first one.
    EXPECT_EQ(AccountModel::message(raise(SyncError::network(-1004))),
              QStringLiteral("Cannot reach the server. Check your internet connection."));
    EXPECT_EQ(AccountModel::title(raise(SyncError(C::wrongPassword))), QStringLiteral("Wrong password"));
    EXPECT_EQ(AccountModel::title(raise(SyncError::network(NetworkCode::serverCertificateUntrusted))),
              QStringLiteral("Server certificate not verified"));
    // The language state is shared by the whole process, so the choice is put back.
    LanguageState::shared().choose(AppLanguage::ru);
}

TEST_F(AccountModelTest, SignUpConfirmShowsTheGeneratedPasswordThenSignsIn) {
    await(model_->load());
    EXPECT_TRUE(await(model_->requestCode(QStringLiteral("bob@example.com"), AccountModel::CodePurpose::signUp)));
    ASSERT_TRUE(model_->toast());
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Код отправлен на bob@example.com"));
    EXPECT_EQ(model_->toast()->systemImage, QStringLiteral("envelope.badge"));
    // Read from the server's record of sent mail. If it were empty, the confirmation below would
    // prove nothing, so the test stops there.
    const QString code = server_.mailedCode(QStringLiteral("bob@example.com"));
    ASSERT_FALSE(code.isEmpty());

    // A wrong code first: the e-mail's own text, not the Telegram bot's.
    server_.script("POST", QStringLiteral("v1/auth/signup/confirm"),
                   Fault(400, "wrong_code", "wrong", std::nullopt, {{"X-Attempts-Left", "2"}}));
    // This call gets the scripted 400 instead of the server's real answer, so the mailed code is
    // still unused afterwards.
    await(model_->confirmCode(QStringLiteral("bob@example.com"), QStringLiteral("000000"),
                              AccountModel::CodePurpose::signUp));
    // A wrong code leaves the sign-up open: no session and no password sheet, and the right code
    // is accepted on the next try.
    EXPECT_EQ(model_->status(), Status::signedOut());
    EXPECT_FALSE(model_->sheet());

    await(model_->confirmCode(QStringLiteral("bob@example.com"), code, AccountModel::CodePurpose::signUp));
    // The password is made by the server and shown in this sheet, so the sheet has to be up
    // although the model is already signed in.
    ASSERT_TRUE(model_->sheet());
    EXPECT_EQ(model_->sheet()->kind, AccountModel::Sheet::Kind::generatedPassword);
    EXPECT_EQ(model_->sheet()->generated->email, QStringLiteral("bob@example.com"));
    EXPECT_EQ(model_->sheet()->generated->password, server_.lastGeneratedPassword());
    EXPECT_EQ(model_->status(), Status::signedIn(QStringLiteral("bob@example.com")));
    EXPECT_TRUE(model_->info());
}

// The server reports two attempts left in a header, yet the e-mail text does not mention them. The
// Telegram test further down expects the number in its message.
TEST_F(AccountModelTest, WrongEmailCodeSpeaksOfTheLetter) {
    await(model_->load());
    await(model_->requestCode(QStringLiteral("ann@example.com"), AccountModel::CodePurpose::signIn));
    server_.script("POST", QStringLiteral("v1/auth/login-code/confirm"),
                   Fault(400, "wrong_code", "wrong", std::nullopt, {{"X-Attempts-Left", "2"}}));
    await(model_->confirmCode(QStringLiteral("ann@example.com"), QStringLiteral("000000"),
                              AccountModel::CodePurpose::signIn));
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->title, QStringLiteral("Неверный код"));
    EXPECT_EQ(model_->alert()->message, QStringLiteral("Проверьте код в письме."));
}

TEST_F(AccountModelTest, FailedSignInAfterWhichASessionIsStoredShowsSignedIn) {
    await(model_->load());
    // The session is stored, then the operation fails (as a confirm whose answer could not be used).
    const AuthSession session = signedIn();
    // A fresh model on the same store finds the session in its own load(), as after a restart of
    // the application.
    makeModel();
    model_->onSessionChange = [this] { ++sessionChanges_; };
    await(model_->load());
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("wrong")));
    EXPECT_TRUE(model_->alert());
    // The alert tells of the failed attempt, while the status follows the session that is stored.
    // Falling back to signed out would hide an account that is still usable.
    EXPECT_EQ(model_->status(), Status::signedIn(session.email));
}

TEST_F(AccountModelTest, ChangePasswordWrongCurrentPassword) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    // The refusal uses the text for the current password, not the general wrong-password message
    // of the table above.
    EXPECT_FALSE(await(model_->changePassword(QStringLiteral("nope"), QStringLiteral("new password 1"))));
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->title, QStringLiteral("Неверный пароль"));
    EXPECT_EQ(model_->alert()->message, QStringLiteral("Неверный текущий пароль."));
    // The refused attempt leaves nothing behind: the same call with the right password goes
    // through.
    EXPECT_TRUE(await(model_->changePassword(QStringLiteral("correct horse"), QStringLiteral("new password 1"))));
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Пароль изменён"));
}

TEST_F(AccountModelTest, RequestCodeRefusedShowsAnAlertAndNoToast) {
    server_.script("POST", QStringLiteral("v1/auth/password-reset/request"), Fault(400, "invalid_email"));
    // requestCode() reports the refusal twice, as a false result for the caller and as an alert
    // for the user. The toast that confirms a sent code must stay away.
    EXPECT_FALSE(await(model_->requestCode(QStringLiteral("not an address"), AccountModel::CodePurpose::reset)));
    EXPECT_FALSE(model_->toast());
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->message, QStringLiteral("Проверьте адрес почты."));
    // Two alerts with the same texts are different values.
    const auto first = *model_->alert();
    // The first alert was copied beforehand because this second request replaces it in the model.
    await(model_->requestCode(QStringLiteral("not an address"), AccountModel::CodePurpose::reset));
    // Only the id tells a repeated alert from the one before; with equal texts nothing else would
    // show that a new one was raised.
    EXPECT_NE(model_->alert()->id, first.id);
}

// Signing out locally does not depend on the server. A failed logout request leaves its token in
// the store as owed, and the user hears nothing of it.
TEST_F(AccountModelTest, SignOutOfflineKeepsTheLogoutOwedAndShowsNoAlert) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    // The 503 plays the part of an unreachable server for the one logout request that signOut()
    // makes.
    server_.script("POST", QStringLiteral("v1/auth/logout"), Fault(503, "busy"));
    await(model_->signOut());
    EXPECT_EQ(model_->status(), Status::signedOut());
    EXPECT_FALSE(model_->alert());
    EXPECT_TRUE(await(store_->loadPendingLogout()).has_value());
    // The next load sends it.
    await(model_->load());
    // The owed token leaves the store after the background request, not within load(), so the
    // store itself is polled.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !await(store_->loadPendingLogout()).has_value(); }));
}

// A token store whose clear fails until allowed.
class StubbornStore : public testsupport::ScriptedTokenStore {
public:
    // Can be changed while a model holds the store, so a test decides between two steps whether
    // clearing works.
    bool refuseClear = true;
    QCoro::Task<void> clear() override {
        // Thrown inside a coroutine, so the error reaches the caller when the task is awaited and
        // not at the call itself.
        if (refuseClear) throw KeychainError(-25308, QStringLiteral("locked"));
        auto clearing = ScriptedTokenStore::clear();
        co_await std::move(clearing);
    }
};

TEST_F(AccountModelTest, SignOutWhoseKeyringClearFailsStillRevokesAndClearsOnTheNextLoad) {
    // SetUp() has already built a model on the ordinary store, hence the new one after the swap.
    auto stubborn = std::make_shared<StubbornStore>();
    store_ = stubborn;
    makeModel();
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    // A baseline of one device, so that the zero below can come only from the sign-out.
    EXPECT_EQ(server_.activeDevices(userId_), 1);
    await(model_->signOut());
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->message,
              QStringLiteral("Не удалось завершить выход на этом устройстве. Попробуйте ещё раз."));
    // The server was told all the same: the token left in the keyring no longer works there.
    EXPECT_EQ(server_.activeDevices(userId_), 0);
    // The session is still in the keyring, although the server has ended it. That leftover is what
    // the next load has to remove.
    EXPECT_TRUE(await(stubborn->load()).has_value());
    // The next load clears it.
    stubborn->refuseClear = false;
    await(model_->load());
    EXPECT_FALSE(await(stubborn->load()).has_value());
    EXPECT_EQ(model_->status(), Status::signedOut());
}

// An empty setting gives the built-in https address. A set one has to use https, except that plain
// http is accepted for the loopback address. A private network address over http is refused like a
// public one, and so are other schemes and text that is no URL.
TEST_F(AccountModelTest, ServerAddressRules) {
    const std::optional<QUrl> builtIn = AccountModel::configuredBaseURL(QString());
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(builtIn->scheme(), QStringLiteral("https"));
    // Refused: no server at all, never the built-in one in its place.
    for (const char* configured :
         {"::garbage::", "http://example.com/api/", "ftp://example.com/", "http://10.0.0.1/"}) {
        EXPECT_EQ(AccountModel::configuredBaseURL(QString::fromUtf8(configured)), std::nullopt) << configured;
    }
    EXPECT_EQ(AccountModel::configuredBaseURL(QStringLiteral("http://127.0.0.1:8080/")),
              QUrl(QStringLiteral("http://127.0.0.1:8080/")));
    EXPECT_EQ(AccountModel::configuredBaseURL(QStringLiteral("https://sync.example.org/v/")),
              QUrl(QStringLiteral("https://sync.example.org/v/")));
}

TEST_F(AccountModelTest, ARefusedServerAddressKeepsSyncOffAndSaysWhy) {
    // A usable session is stored first, so staying signed out below can come only from the refused
    // address and not from an empty store.
    const AuthSession stored = signedIn();
    EXPECT_FALSE(model_->serverProblem());
    // Built by hand and not with makeModel(), because the model needs an empty server URL.
    model_ =
        std::make_unique<AccountModel>(store_, QUrl(), DeviceInfo{QStringLiteral("linux"), QStringLiteral("desk")});
    model_->setServerRefused();
    ASSERT_TRUE(model_->serverProblem());
    // The text has to name https, so the user learns what kind of address is accepted.
    EXPECT_TRUE(model_->serverProblem()->contains(QStringLiteral("https")));
    await(model_->load());
    EXPECT_EQ(model_->status(), Status::signedOut());
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(model_->alert());
    // An attempt to sign in answers with the same text that serverProblem() gives, so the reason
    // is the same wherever it is shown.
    EXPECT_EQ(model_->alert()->message, *model_->serverProblem());
    EXPECT_EQ(model_->status(), Status::signedOut());
    // Gives background work time to send something before the empty log is checked.
    drain();
    EXPECT_TRUE(server_.log().empty());
    // The session is neither used nor cleared: the status says signed out, but the stored copy
    // stays as it was.
    EXPECT_EQ(store_->storedSession(), stored);
}

TEST_F(AccountModelTest, ALockedKeyringSaysSoAndIsReadAgainWhenItChanges) {
    const AuthSession stored = signedIn();
    bool locked = true;
    // Runs at each read of the store. It looks at `locked` by reference, so changing that flag
    // later is enough to let reads succeed.
    store_->failLoad = [&] {
        if (locked) throw KeychainError(KeychainError::locked, QStringLiteral("locked"));
    };
    await(model_->load());
    EXPECT_EQ(model_->status(), Status::signedOut());
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->message, QStringLiteral("Не удалось сохранить вход на этом устройстве."));
    // Unlocked: the store says so, and the session shows without anyone asking.
    locked = false;
    // The model has to have installed its callback before the test may call it; the test then
    // plays the store that reports a change.
    ASSERT_TRUE(store_->onChange);
    store_->onChange();
    // The callback starts a new read and does not wait for it, so the status is polled.
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->status() == Status::signedIn(stored.email); }));
    // A rotated session the keyring could not take yet is not called saved.
    EXPECT_FALSE(model_->signInUnsaved());
    store_->unsaved = true;
    store_->onChange();
    // No polling here: the unsaved mark is expected right after the callback, while a new session
    // needs a read first.
    EXPECT_TRUE(model_->signInUnsaved());
    // Another keyring failure is not read again on a change.
    store_->failLoad = [] { throw KeychainError(7, QStringLiteral("broken")); };
    // The old model goes first. makeModel() builds the new one before the assignment drops the
    // old, and for that moment both would be attached to the same store.
    model_.reset();
    makeModel();
    await(model_->load());
    // Counted after the failed load, so one more read caused by the change would show. Only a
    // locked keyring is worth reading again; this failure has another code.
    const int loads = store_->loads;
    store_->onChange();
    drain();
    EXPECT_EQ(store_->loads, loads);
}

// ---- Telegram, re-authentication, account changes

TEST_F(AccountModelTest, TelegramSignInWithTwoWrongCodesThenTheRightOne) {
    std::vector<QUrl> opened;
    // Collects the links instead of opening them, so the test can see which one was chosen.
    model_->openURL = [&](const QUrl& url) { opened.push_back(url); };
    model_->hasSchemeHandler = [](const QString&) { return false; };
    await(model_->load());
    bool done = false;
    // The coroutine's captures live in this lambda object, not in the coroutine's frame, so the
    // lambda has a name and outlives the task. A temporary lambda called on the spot would leave
    // the captures dangling at the first suspension.
    auto run = [&]() -> QCoro::Task<void> {
        auto signingIn = model_->signInWithTelegram();
        co_await std::move(signingIn);
        done = true;
    };
    auto task = run();
    // The sign-in now waits for a code from the user. Awaiting it directly would block the test,
    // as the code is entered further down.
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->telegramWait().has_value(); }));
    // No handler for the Telegram scheme: the web link.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().scheme(), QStringLiteral("https"));
    model_->telegramNudge();
    // A nudge counts one return from Telegram while a wait is open; the end of the test checks
    // that it counts nothing once the wait is over.
    EXPECT_EQ(model_->telegramReturns(), 1);

    // The first wrong code leaves two attempts and the second leaves one, so the right code below
    // is entered on the last attempt.
    for (const char* expected : {"Проверьте код в чате с ботом Velmora. Осталось попыток: 2.",
                                 "Проверьте код в чате с ботом Velmora. Осталось попыток: 1."}) {
        EXPECT_FALSE(await(model_->submitTelegramCode(QStringLiteral("0000"))));
        ASSERT_TRUE(model_->alert());
        EXPECT_EQ(model_->alert()->title, QStringLiteral("Неверный код"));
        EXPECT_EQ(model_->alert()->message, QString::fromUtf8(expected));
        // A wrong code must not close the wait, or the next one could not be entered.
        EXPECT_TRUE(model_->telegramWait().has_value());
    }
    // The wait's token tells the server which exchange with the bot is meant.
    const QString code = server_.telegramBotCode(model_->telegramWait()->token);
    EXPECT_TRUE(await(model_->submitTelegramCode(code)));
    // Accepting the code and finishing the sign-in are two steps: submitTelegramCode() may return
    // before the waiting coroutine has run to its end.
    ASSERT_TRUE(testsupport::spinUntil([&] { return done; }));
    EXPECT_FALSE(model_->telegramWait());
    EXPECT_EQ(model_->status().kind, Status::Kind::signedIn);
    ASSERT_TRUE(model_->toast());
    // Returns while no wait is open count nothing.
    model_->telegramNudge();
    EXPECT_EQ(model_->telegramReturns(), 1);
}

TEST_F(AccountModelTest, CancelledTelegramWaitGivesNothing) {
    model_->openURL = [](const QUrl&) {};
    model_->hasSchemeHandler = [](const QString&) { return true; };
    // The outer optional says whether the coroutine has finished, the inner one whether it brought
    // a result. A cancelled wait has to set the outer and leave the inner empty.
    std::optional<std::optional<TelegramBotResult>> result;
    auto run = [&]() -> QCoro::Task<void> {
        auto waiting = model_->telegramBot(TelegramBotPurpose::signIn);
        result = co_await std::move(waiting);
    };
    auto task = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->telegramWait().has_value(); }));
    model_->cancelTelegram();
    ASSERT_TRUE(testsupport::spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(model_->alert());
    // Without an open wait there is nothing to submit to, so the code is turned down.
    EXPECT_FALSE(await(model_->submitTelegramCode(QStringLiteral("1234"))));
}

TEST_F(AccountModelTest, FreshnessOfTheLoadedDetails) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(model_->info());
    // The allowance comes from the server's account details. The table below rests on this 300, so
    // the test stops if it differs.
    ASSERT_EQ(model_->info()->freshReauthSeconds, 300);
    const Instant loaded = clientNow_;
    struct Case {
        double after;
        bool fresh;
    };
    // The session counts as fresh up to 5 seconds short of the server's 300, which leaves room for
    // a request on its way: 294.9 is still fresh, 295 no longer. The clock has not moved since the
    // sign-in, so the seconds count from there.
    for (const Case c : {Case{0, true}, Case{294.9, true}, Case{295, false}, Case{400, false}}) {
        clientNow_ = loaded + c.after;
        EXPECT_EQ(model_->sessionIsFresh(), c.fresh) << c.after;
    }
    clientNow_ = loaded;
}

TEST_F(AccountModelTest, ReauthRequiredRaisesExactlyOnePromptThenSendsAgain) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    ASSERT_TRUE(model_->sessionIsFresh());
    // The model still thinks the session fresh and sends the request at once. The server refuses,
    // and that refusal brings up the prompt.
    server_.setRequireReauth(true);
    // The changed signal may fire several times while one prompt is open. A set of ids counts the
    // prompts, not the signals.
    QSet<QUuid> prompts;
    QObject::connect(model_.get(), &AccountModel::changed, model_.get(), [&] {
        if (model_->reauthRequest()) prompts.insert(model_->reauthRequest()->id);
    });
    std::optional<bool> sent;
    auto run = [&]() -> QCoro::Task<void> {
        auto requesting = model_->requestEmailChange(QStringLiteral("ann.new@example.com"));
        sent = co_await std::move(requesting);
    };
    auto task = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->reauthRequest().has_value(); }));
    EXPECT_TRUE(model_->reauthRequest()->hasPassword);
    model_->answerReauth(AccountModel::ReauthChoice{QStringLiteral("correct horse"), std::nullopt});
    ASSERT_TRUE(testsupport::spinUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(*sent);
    EXPECT_EQ(prompts.size(), 1u);
    // Two requests: the one refused for lack of a proof and the one repeated after it.
    EXPECT_EQ(server_.requests(QStringLiteral("v1/account/email")).size(), 2u);

    // The e-mailed code confirms the change.
    const QString code = server_.mailedCode(QStringLiteral("ann.new@example.com"));
    const auto changed = await(model_->confirmEmailChange(QStringLiteral("ann.new@example.com"), code));
    ASSERT_TRUE(changed);
    // The status takes on the new address as soon as the change is confirmed, without another
    // sign-in.
    EXPECT_EQ(model_->status(), Status::signedIn(QStringLiteral("ann.new@example.com")));
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Почта изменена"));

    // A second refusal after the proof is not answered with a new prompt: one alert.
    prompts.clear();
    clientNow_ = clientNow_ + 1000;  // no longer fresh: asks first
    std::optional<bool> again;
    auto second = [&]() -> QCoro::Task<void> {
        auto requesting = model_->requestEmailChange(QStringLiteral("ann.third@example.com"));
        again = co_await std::move(requesting);
    };
    auto secondTask = second();
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->reauthRequest().has_value(); }));
    // A wrong password at the prompt ends the operation with one alert. The count of 1 below shows
    // that no second prompt was opened for it.
    model_->answerReauth(AccountModel::ReauthChoice{QStringLiteral("wrong"), std::nullopt});
    ASSERT_TRUE(testsupport::spinUntil([&] { return again.has_value(); }));
    EXPECT_FALSE(*again);
    EXPECT_EQ(prompts.size(), 1u);
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->title, QStringLiteral("Не удалось подтвердить"));
}

TEST_F(AccountModelTest, SecondGuardedOperationAnswersTheFirstPromptAsCancelled) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    // 1000 seconds are far past the 300 allowed, so both operations have to ask before they send
    // anything.
    clientNow_ = clientNow_ + 1000;
    std::optional<bool> first;
    auto run = [&]() -> QCoro::Task<void> {
        auto requesting = model_->requestEmailChange(QStringLiteral("x@example.com"));
        first = co_await std::move(requesting);
    };
    auto task = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->reauthRequest().has_value(); }));
    // Kept to show below that the open prompt is a new one and not the first one left standing.
    const QUuid firstPrompt = model_->reauthRequest()->id;
    // QCoro tasks start running when called, so this already asks for its own prompt. It pushes
    // out the first one, whose operation then ends with false.
    auto generating = model_->generatePassword();
    ASSERT_TRUE(testsupport::spinUntil([&] { return first.has_value(); }));
    EXPECT_FALSE(*first);
    // Being pushed out counts as a cancellation and not as a failure, so no alert appears.
    EXPECT_FALSE(model_->alert());
    ASSERT_TRUE(model_->reauthRequest());
    EXPECT_NE(model_->reauthRequest()->id, firstPrompt);
    // Answers the second prompt as well, so generatePassword() is not left waiting when the test
    // ends.
    model_->answerReauth(std::nullopt);
    EXPECT_TRUE(server_.requests(QStringLiteral("v1/account/email")).empty());
}

TEST_F(AccountModelTest, DeleteAccountAlwaysAsksAndAnEmptyPasswordSendsNothing) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    // Other guarded operations would go ahead with a fresh session. Deletion has to ask even now,
    // so the test first makes sure that the session is fresh.
    ASSERT_TRUE(model_->sessionIsFresh());
    // Runs one deletion up to its prompt, checks the prompt, gives the answer and returns the
    // outcome. It uses EXPECT and not ASSERT, because ASSERT works only in functions that return
    // nothing. A deletion that does not finish in time counts as false.
    auto attempt = [&](std::optional<AccountModel::ReauthChoice> choice) {
        std::optional<bool> deleted;
        auto run = [&]() -> QCoro::Task<void> {
            auto deleting = model_->deleteAccount();
            deleted = co_await std::move(deleting);
        };
        auto task = run();
        EXPECT_TRUE(testsupport::spinUntil([&] { return model_->reauthRequest().has_value(); }));
        EXPECT_TRUE(model_->reauthRequest()->destructive);
        EXPECT_EQ(model_->reauthRequest()->title, QStringLiteral("Удалить аккаунт?"));
        EXPECT_EQ(model_->reauthRequest()->confirmTitle, QStringLiteral("Удалить"));
        model_->answerReauth(choice);
        EXPECT_TRUE(testsupport::spinUntil([&] { return deleted.has_value(); }));
        return deleted.value_or(false);
    };
    // An empty password and a closed prompt both end quietly: no request to the server and no
    // alert.
    EXPECT_FALSE(attempt(AccountModel::ReauthChoice{QString(), std::nullopt}));
    EXPECT_FALSE(attempt(std::nullopt));
    auto deletions = [&] {
        int count = 0;
        // The same path also serves other methods, so just the DELETE requests are counted; each
        // comparison adds 1 or 0.
        for (const auto& request : server_.requests(QStringLiteral("v1/account"))) count += request.method == "DELETE";
        return count;
    };
    EXPECT_EQ(deletions(), 0);
    EXPECT_FALSE(model_->alert());

    EXPECT_FALSE(attempt(AccountModel::ReauthChoice{QStringLiteral("wrong"), std::nullopt}));
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->title, QStringLiteral("Аккаунт не удалён"));

    // Removes the alert of the failed attempt, so the check after the successful one cannot meet
    // the old one.
    model_->clearAlert();
    EXPECT_TRUE(attempt(AccountModel::ReauthChoice{QStringLiteral("correct horse"), std::nullopt}));
    EXPECT_EQ(model_->status(), Status::signedOut());
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Аккаунт удалён. Записи остались на этом устройстве."));
    EXPECT_FALSE(model_->alert());
    EXPECT_EQ(server_.account(userId_), nullptr);
}

TEST_F(AccountModelTest, DeletedOnTheServerButNotClearedHereIsReportedAsDeleted) {
    auto stubborn = std::make_shared<StubbornStore>();
    // Clearing works until the account is signed in and is refused only from just before the
    // deletion, so the failure falls on that step alone.
    stubborn->refuseClear = false;
    store_ = stubborn;
    makeModel();
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    stubborn->refuseClear = true;
    std::optional<bool> deleted;
    auto run = [&]() -> QCoro::Task<void> {
        auto deleting = model_->deleteAccount();
        deleted = co_await std::move(deleting);
    };
    auto task = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return model_->reauthRequest().has_value(); }));
    model_->answerReauth(AccountModel::ReauthChoice{QStringLiteral("correct horse"), std::nullopt});
    ASSERT_TRUE(testsupport::spinUntil([&] { return deleted.has_value(); }));
    // The account is gone on the server, which decides the result. The keyring failure is told
    // beside it, as an alert next to the toast, and the status is signed out all the same.
    EXPECT_TRUE(*deleted);
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Аккаунт удалён. Записи остались на этом устройстве."));
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->message, QStringLiteral("Не удалось сохранить вход на этом устройстве."));
    EXPECT_EQ(model_->status(), Status::signedOut());
}

TEST_F(AccountModelTest, SignOutOtherDevicesToasts) {
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    await(model_->signOutOtherDevices());
    // This device does not count as another one, so right after the first sign-in there is nothing
    // to sign out.
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Других устройств в аккаунте нет"));
    // Two more sessions are opened directly on the server, without the model knowing; the 2 in the
    // toast therefore comes from the server.
    server_.signIn(userId_, QStringLiteral("phone"));
    server_.signIn(userId_, QStringLiteral("laptop"));
    await(model_->signOutOtherDevices());
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Другие устройства вышли из аккаунта: 2"));
}

// ---- Google sign-in and linking through the test server's endpoints

class GoogleAccountTest : public AccountModelTest {
protected:
    void SetUp() override {
        // The base fixture comes first: it starts the server whose endpoints are used here and
        // makes the model that receives the flow.
        AccountModelTest::SetUp();
        GoogleOAuth oauth;
        oauth.clientID = QStringLiteral("1234567890-abc123def.apps.googleusercontent.com");
        oauth.authorizationEndpoint = server_.googleAuthorizationEndpoint();
        oauth.tokenEndpoint = server_.googleTokenEndpoint();
        // Takes the place of opening a browser: the address is kept for consent(), and true tells
        // the flow that the page was opened.
        flow_ = std::make_unique<GoogleSignIn>(oauth, [this](const QUrl& url) {
            opened_ = url;
            return true;
        });
        model_->setGoogle(flow_.get());
    }
    // The model holds a plain pointer to the flow, so it has to go before flow_ does.
    void TearDown() override {
        model_.reset();
        flow_.reset();
        AccountModelTest::TearDown();
    }
    // The browser: loads a URL and gives where its redirect points, or the page.
    QUrl browse(const QUrl& url) {
        QNetworkRequest request(url);
        // Redirects are not followed, because consent() wants the callback address itself, to
        // change it before anything is sent there. A page without a redirect gives an empty URL.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = http_.get(request);
        testsupport::spinUntil([&] { return reply->isFinished(); });
        const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
        reply->deleteLater();
        return location;
    }
    // Actually visits the address, so a callback reaches the flow that is listening for it.
    QByteArray load(const QUrl& url) {
        QNetworkReply* reply = http_.get(QNetworkRequest(url));
        testsupport::spinUntil([&] { return reply->isFinished(); });
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
    // Goes through the Google page: a callback with a foreign state first (refused, no token request),
    // then the real one.
    void consent() {
        // A failed ASSERT in a helper ends only the helper; the calling test goes on and fails at
        // its next wait.
        ASSERT_TRUE(testsupport::spinUntil([&] { return opened_.isValid(); }));
        const QUrl callback = browse(opened_);
        // Emptied so that a second consent() in the same test waits for a new page and does not
        // take the old one.
        opened_ = QUrl();
        QUrl foreign = callback;
        QUrlQuery query(foreign);
        // Only the state is exchanged; the rest of the callback stays genuine. The refusal
        // therefore has to come from comparing the state.
        query.removeAllQueryItems(QStringLiteral("state"));
        query.addQueryItem(QStringLiteral("state"), QStringLiteral("other"));
        foreign.setQuery(query);
        // Compared with a count taken just before, since an earlier consent in the same test has
        // left token requests in the log.
        const size_t tokenRequests = server_.requests(QStringLiteral("google/token")).size();
        load(foreign);
        EXPECT_EQ(server_.requests(QStringLiteral("google/token")).size(), tokenRequests);
        // The foreign callback must not have ended the flow: the genuine one is still accepted
        // after it.
        load(callback);
    }

    std::unique_ptr<GoogleSignIn> flow_;
    QUrl opened_;
};

TEST_F(GoogleAccountTest, SignInWithGoogleThenLinkAndUnlink) {
    await(model_->load());
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        // The model gets a function that fetches the proof, not the proof itself, so the page
        // opens when the model asks for it.
        auto signingIn = model_->signInWith([this] { return model_->googleProof(); });
        co_await std::move(signingIn);
        done = true;
    };
    auto task = run();
    // Has to run while the task is suspended, as the sign-in waits for the callback this sends.
    consent();
    ASSERT_TRUE(testsupport::spinUntil([&] { return done; }));
    EXPECT_FALSE(model_->alert());
    EXPECT_EQ(model_->status().kind, Status::Kind::signedIn);

    // Ann signs in by e-mail and links Google (another Google subject is made by each consent).
    await(model_->signOut());
    await(model_->signIn(QStringLiteral("ann@example.com"), QStringLiteral("correct horse")));
    bool linked = false;
    auto linking = [&]() -> QCoro::Task<void> {
        auto running = model_->link(IdentityProvider::google, [this] { return model_->googleProof(); });
        co_await std::move(running);
        linked = true;
    };
    auto linkTask = linking();
    consent();
    ASSERT_TRUE(testsupport::spinUntil([&] { return linked; }));
    ASSERT_TRUE(model_->toast());
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Google привязан"));
    ASSERT_TRUE(model_->info());
    // Exactly one identity: the Google account of the first sign-in belongs to a different account
    // and must not turn up here.
    ASSERT_EQ(model_->info()->identities.size(), 1u);
    EXPECT_EQ(model_->info()->identities.front().provider, IdentityProvider::google);

    // The account still has its password, so Google is not its last way to sign in and may be
    // removed.
    await(model_->unlink(IdentityProvider::google));
    EXPECT_EQ(model_->toast()->text, QStringLiteral("Google отвязан"));
    EXPECT_TRUE(model_->info()->identities.empty());
}

TEST_F(GoogleAccountTest, WithoutAConfiguredFlowGoogleFailsBeforeAnyPage) {
    // Takes the flow away again after SetUp(), leaving the model without Google.
    model_->setGoogle(nullptr);
    await(model_->signInWith([this] { return model_->googleProof(); }));
    ASSERT_TRUE(model_->alert());
    EXPECT_EQ(model_->alert()->message, QStringLiteral("Вход не удался. Попробуйте ещё раз."));
    // No address was handed over, so the attempt failed before a page could open.
    EXPECT_FALSE(opened_.isValid());
}

}  // namespace
}  // namespace tavlin
