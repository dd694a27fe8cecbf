/*
 * Runs the account operations that wait for the user or the server: Telegram bot login, identity
 * proofs, re-authentication, linking, email change, password creation and account deletion. Two of
 * the waits are for the user: telegramBot waits on a shared result that finishTelegram completes,
 * and askReauth on one that answerReauth completes. Guarded operations go through runGuarded to
 * withReauth, which may prompt and repeat them; deleteAccount calls withReauth itself. The model
 * can be destroyed during a co_await, so a QPointer taken beforehand is tested before members are
 * used again. Where begin() is called, end() follows on the paths where the model still exists.
 */
#include "account/account_model.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>

#include "account/caught.h"
#include "app/localized.h"
#include "sync/sync_error.h"

namespace tavlin {

namespace {

// Whether the desktop names a handler for links of this scheme (xdg-mime, fixed arguments).
bool desktopHandles(const QString& scheme) {
    // The program gets its arguments as a list, so no shell interprets the scheme. The call blocks
    // its thread for up to three seconds while waiting for the process to finish.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // A missing xdg-mime, a timeout and an error exit all count as "no handler", which makes
    // openTelegram fall back to the web link. Empty output with exit code 0 means the same.
    if (!query.waitForFinished(3000) || query.exitCode() != 0) return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

// ---- Telegram bot sign-in

void AccountModel::openTelegram(const TelegramBotLogin& login) {
    // The two hooks, when set, replace the desktop query and the real opening of a link, so
    // neither a process nor a browser is started.
    const auto handles = hasSchemeHandler ? hasSchemeHandler : desktopHandles;
    const auto open = openURL ? openURL : [](const QUrl& url) { QDesktopServices::openUrl(url); };
    open(handles(login.deepLink.scheme()) ? login.deepLink : login.webLink);
}

// Starts a bot login and waits until it is answered. An empty result means the login was cancelled
// or the model went away; a failure to start, or one passed to finishTelegram later, reaches the
// caller as an exception.
QCoro::Task<std::optional<TelegramBotResult>> AccountModel::telegramBot(TelegramBotPurpose purpose) {
    QPointer<AccountModel> self = this;
    // An earlier login that still waits is answered with an empty result, so its coroutine ends
    // before the two members are filled for this one.
    cancelTelegram();
    begin();
    std::optional<TelegramBotLogin> login;
    auto starting = caught(client_->startTelegramBotLogin(purpose), login);
    const auto [failure] = co_await std::move(starting);
    if (!self) co_return std::nullopt;
    // The pair is closed before the rethrow, so a failed start does not leave begin() without its
    // end(). The long wait for the user below also lies outside the pair.
    end();
    if (failure) std::rethrow_exception(failure);
    // The answer is waited for before the sheet opens or Telegram is asked to: an answer that comes at
    // once is not lost.
    auto answer = std::make_shared<SharedResult<std::optional<TelegramBotResult>>>();
    telegramAnswer_ = answer;
    telegramWait_ = *login;
    Q_EMIT changed();
    openTelegram(*login);
    // The local pointer shares ownership of the result, which therefore outlives finishTelegram
    // taking it out of telegramAnswer_.
    auto waiting = SharedResult<std::optional<TelegramBotResult>>::wait(answer);
    co_return co_await std::move(waiting);
}

// Checks a code typed by the user against the login in progress and returns true when the server
// accepts it. A wrong code keeps the login open for another try; any other failure ends it and is
// handed to the coroutine waiting in telegramBot, so no alert is raised here.
QCoro::Task<bool> AccountModel::submitTelegramCode(QString code) {
    if (!telegramWait_) co_return false;
    QPointer<AccountModel> self = this;
    // A copy, because telegramWait_ can be reset by a cancellation while the server is being
    // asked.
    const TelegramBotLogin login = *telegramWait_;
    begin();
    std::optional<TelegramBotResult> result;
    auto verifying = caught(client_->verifyTelegramBotCode(login, code), result);
    const auto [failure] = co_await std::move(verifying);
    if (!self) co_return false;
    if (!failure) {
        finishTelegram(std::move(result));
        end();
        co_return true;
    }
    // Empty when the failure is not a SyncError; such a failure takes the same path as any
    // SyncError other than wrongCode.
    const std::optional<SyncError> error = errorOf<SyncError>(failure);
    if (error && error->value() == SyncError::Case::wrongCode) {
        // With two attempts left the text ends in "Осталось попыток: 2."; without a count from the
        // server that sentence is left out.
        const QString text = error->attemptsLeft()
                                 ? localized("Проверьте код в чате с ботом Velmora. Осталось попыток: %1.",
                                             QString::number(*error->attemptsLeft()))
                                 : localized("Проверьте код в чате с ботом Velmora.");
        alert_ = Alert{QUuid::createUuid(), localized("Неверный код"), text};
        Q_EMIT changed();
    } else {
        finishTelegram(std::nullopt, failure);
    }
    end();
    co_return false;
}

// Ends the login and completes its waiter with a result or an error. The members are emptied
// before changed() is emitted and before the waiter is completed, so code run by either can start
// a new login or call this again without completing the same answer twice.
void AccountModel::finishTelegram(std::optional<TelegramBotResult> result, std::exception_ptr error) {
    telegramWait_.reset();
    auto answer = std::move(telegramAnswer_);
    telegramAnswer_.reset();
    Q_EMIT changed();
    if (!answer) return;
    if (error)
        answer->fail(error);
    else
        answer->succeed(std::move(result));
}

// Does nothing, and emits nothing, when no login is open. The empty result makes the waiting
// caller return quietly, without an alert.
void AccountModel::cancelTelegram() {
    if (!telegramWait_ && !telegramAnswer_) return;
    finishTelegram(std::nullopt);
}

// A counter instead of a flag: two nudges in a row leave two different values, so a listener to
// changed() can tell them apart. Without an open login nothing is counted.
void AccountModel::telegramNudge() {
    if (!telegramWait_) return;
    ++telegramReturns_;
    Q_EMIT changed();
}

// Uses the bot login to obtain an identity proof, not a session. A cancelled login and an answer
// holding something other than a proof both give an empty result; errors pass through to the
// caller.
QCoro::Task<std::optional<IdentityProof>> AccountModel::telegramProof() {
    auto running = telegramBot(TelegramBotPurpose::link);
    const std::optional<TelegramBotResult> result = co_await std::move(running);
    if (!result) co_return std::nullopt;
    if (const auto* proof = std::get_if<TelegramBotResult::Proof>(&result->value)) co_return proof->proof;
    co_return std::nullopt;
}

// Signs in with the session the bot login brings. Unlike signInWith, there is no proof left to
// exchange, so the function given to authenticate simply returns that session. A cancelled login
// ends without a message.
QCoro::Task<void> AccountModel::signInWithTelegram() {
    QPointer<AccountModel> self = this;
    std::optional<TelegramBotResult> result;
    auto running = caught(telegramBot(TelegramBotPurpose::signIn), result);
    const auto [failure] = co_await std::move(running);
    if (!self) co_return;
    if (failure) {
        showAlert(failure);
        co_return;
    }
    if (!result) co_return;
    const auto* signedIn = std::get_if<TelegramBotResult::Session>(&result->value);
    if (!signedIn) co_return;
    const AuthSession session = signedIn->session;
    const QString name = signedIn->profile.display();
    auto authenticating = authenticate([session](TavlinClient&) -> QCoro::Task<AuthSession> { co_return session; });
    co_await std::move(authenticating);
    if (!self) co_return;
    showToast(name.isEmpty() ? localized("Вы вошли через Telegram") : localized("Вы вошли как %1", name),
              QStringLiteral("checkmark.circle.fill"));
    offerEmailIfNeeded(session.userId.string());
}

// Offers to add an email at most once for a user id on these settings. The mark is written before
// the sheet opens, so closing the sheet does not bring it back. When the user is not signed in or
// already has an email, no mark is written and a later call can still make the offer.
void AccountModel::offerEmailIfNeeded(const QString& userId) {
    const QString key = QStringLiteral("account.offeredEmail.") + userId;
    if (!defaults_ || status_.kind != Status::Kind::signedIn || status_.email) return;
    if (defaults_->value(key, false).toBool()) return;
    defaults_->setValue(key, true);
    setSheet(Sheet{Sheet::Kind::offerEmail, std::nullopt});
}

// ---- Re-authentication

bool AccountModel::sessionIsFresh() const {
    // Without loaded details the session counts as not fresh, which makes withReauth prompt before
    // its first attempt.
    if (!info_) return false;
    const double age = client_->now() - infoLoadedAt_;
    // The age runs from the moment the details were loaded, and five seconds are held back for the
    // request itself: with freshReauthSeconds at 300, an age of 294 is fresh and 295 is not.
    return age < double(info_->freshReauthSeconds) - 5.0;
}

// Passes the user's choice, or an empty one for a cancelled prompt, to askReauth. The callback is
// moved out first because resetting the request would destroy it, and the request is cleared
// before the callback runs so that a new prompt opened from there is not wiped.
void AccountModel::answerReauth(std::optional<ReauthChoice> choice) {
    if (!reauthRequest_) return;
    auto answer = std::move(reauthRequest_->answer);
    reauthRequest_.reset();
    Q_EMIT changed();
    if (answer) answer(std::move(choice));
}

// Shows the prompt, waits for the choice and turns it into a Reauth. Empty means no confirmation
// was obtained: cancelled, an empty password, or a provider that gave no proof. Errors from a
// provider's flow are not caught here.
QCoro::Task<std::optional<Reauth>> AccountModel::askReauth(QString purpose, QString title, QString confirmTitle,
                                                           bool destructive) {
    QPointer<AccountModel> self = this;
    // One prompt at a time: a prompt still open for another operation is answered as cancelled, so that
    // operation ends instead of waiting for ever.
    answerReauth(std::nullopt);
    ReauthRequest request;
    request.id = QUuid::createUuid();
    // When the details are not loaded, a password is assumed to exist and no provider is listed,
    // so the prompt still has one way to answer.
    request.hasPassword = info_ ? info_->hasPassword : true;
    // Only Telegram is offered among the linked identities: a Google proof needs the browser flow of the
    // account screen, and Apple has no counterpart here.
    // Linked identities in their order: Telegram always, Google with a configured Google flow, Apple never.
    if (info_)
        for (const LinkedIdentity& identity : info_->identities)
            if (identity.provider == IdentityProvider::telegram ||
                (identity.provider == IdentityProvider::google && google_))
                request.providers.push_back(identity.provider);
    request.title = title.isEmpty() ? localized("Подтвердите, что это вы") : title;
    request.purpose = purpose;
    request.confirmTitle = confirmTitle.isEmpty() ? localized("Продолжить") : confirmTitle;
    request.destructive = destructive;
    // The result is owned both by the callback and by this coroutine, so it stays alive after
    // answerReauth drops the request.
    auto answered = std::make_shared<SharedResult<std::optional<ReauthChoice>>>();
    request.answer = [answered](std::optional<ReauthChoice> choice) { answered->succeed(std::move(choice)); };
    reauthRequest_ = std::move(request);
    Q_EMIT changed();
    auto waiting = SharedResult<std::optional<ReauthChoice>>::wait(answered);
    const std::optional<ReauthChoice> choice = co_await std::move(waiting);
    if (!self || !choice) co_return std::nullopt;
    if (choice->password) {
        // An empty password proves nothing: nothing is sent.
        if (choice->password->isEmpty()) co_return std::nullopt;
        co_return Reauth::password(*choice->password);
    }
    if (choice->provider == IdentityProvider::google) {
        if (!google_) co_return std::nullopt;
        auto proving = googleProof();
        const std::optional<IdentityProof> proof = co_await std::move(proving);
        if (!proof) co_return std::nullopt;
        co_return Reauth::proof(*proof);
    }
    if (choice->provider == IdentityProvider::telegram) {
        // This starts a bot login of its own, which cancels a Telegram login that is still
        // waiting.
        auto proving = telegramProof();
        const std::optional<IdentityProof> proof = co_await std::move(proving);
        if (!proof) co_return std::nullopt;
        co_return Reauth::proof(*proof);
    }
    co_return std::nullopt;
}

// Runs the operation, asking for confirmation first when forced or when the session is not fresh.
// Returns true once the operation has finished and false when confirmation was not obtained;
// failures are thrown. The operation is kept as a parameter of this coroutine, so a lambda's
// captures last through both possible runs.
QCoro::Task<bool> AccountModel::withReauth(QString purpose, bool forced, Guarded operation, QString title,
                                           QString confirmTitle, bool destructive) {
    if (forced || !sessionIsFresh()) {
        auto asking = askReauth(purpose, title, confirmTitle, destructive);
        const std::optional<Reauth> reauth = co_await std::move(asking);
        if (!reauth) co_return false;
        auto running = operation(reauth);
        co_await std::move(running);
        co_return true;
    }
    // A session that looks fresh here may still be refused by the server, so this first attempt
    // goes without confirmation and its failure is inspected instead of thrown at once.
    auto running = caught(operation(std::nullopt));
    const auto [failure] = co_await std::move(running);
    if (!failure) co_return true;
    const std::optional<SyncError> error = errorOf<SyncError>(failure);
    // Just reauthRequired leads to a prompt; other failures would not be cured by one and go to
    // the caller unchanged.
    if (!error || error->value() != SyncError::Case::reauthRequired) std::rethrow_exception(failure);
    auto asking = askReauth(purpose, title, confirmTitle, destructive);
    const std::optional<Reauth> reauth = co_await std::move(asking);
    if (!reauth) co_return false;
    // The second run is not caught: if the server asks for confirmation again, that error goes to
    // the caller instead of opening another prompt.
    auto again = operation(reauth);
    co_await std::move(again);
    co_return true;
}

// ---- Provider sign-in and linking

namespace {

QString providerName(IdentityProvider provider) {
    switch (provider) {
        case IdentityProvider::google:
            return QStringLiteral("Google");
        case IdentityProvider::apple:
            return QStringLiteral("Apple");
        case IdentityProvider::telegram:
            return QStringLiteral("Telegram");
    }
    // Reached when the value matches none of the cases; the name is then empty. Leaving out a
    // default lets the compiler warn about an enumerator that has no case.
    return {};
}

}  // namespace

// As this is a coroutine, the exception for an unconfigured Google flow surfaces when the task is
// awaited, so obtainProof and withReauth's callers handle it like a failure of the flow itself.
QCoro::Task<std::optional<IdentityProof>> AccountModel::googleProof() {
    if (!google_) throw SocialAuthError(SocialAuthError::Case::invalidCallback);
    auto running = google_->run(googleRedirect_);
    co_return co_await std::move(running);
}

// Awaits a proof and shows an alert if that fails. Callers therefore treat an empty result as
// "stop quietly", whether the user cancelled, the flow failed or the model is gone.
QCoro::Task<std::optional<IdentityProof>> AccountModel::obtainProof(ProofOperation proof) {
    QPointer<AccountModel> self = this;
    std::optional<IdentityProof> obtained;
    auto proving = caught(proof(), obtained);
    const auto [failure] = co_await std::move(proving);
    if (!self) co_return std::nullopt;
    if (failure) {
        showAlert(failure);
        co_return std::nullopt;
    }
    co_return obtained;
}

// Obtains a proof first and then exchanges it for a session inside authenticate: Google gives an
// ID token with its nonce, Telegram a code with its verifier.
QCoro::Task<void> AccountModel::signInWith(ProofOperation proof) {
    QPointer<AccountModel> self = this;
    auto proving = obtainProof(std::move(proof));
    const std::optional<IdentityProof> obtained = co_await std::move(proving);
    if (!self || !obtained) co_return;
    const IdentityProof given = *obtained;
    auto authenticating = authenticate([given](TavlinClient& client) -> QCoro::Task<AuthSession> {
        if (const auto* google = std::get_if<IdentityProof::Google>(&given.value)) {
            auto signingIn = client.signInWithGoogle(google->idToken, google->nonce);
            co_return co_await std::move(signingIn);
        }
        if (const auto* telegram = std::get_if<IdentityProof::Telegram>(&given.value)) {
            auto signingIn = client.signInWithTelegram(telegram->code, telegram->verifier);
            co_return co_await std::move(signingIn);
        }
        // Sign in with Apple has no counterpart on this system.
        throw SocialAuthError(SocialAuthError::Case::invalidCallback);
    });
    co_await std::move(authenticating);
}

// Links another way of signing in. The proof of the new identity is obtained before runGuarded, so
// a confirmation prompt comes after it, and the same proof is used again if the operation has to
// be repeated.
QCoro::Task<void> AccountModel::link(IdentityProvider provider, ProofOperation proof) {
    QPointer<AccountModel> self = this;
    auto proving = obtainProof(std::move(proof));
    const std::optional<IdentityProof> obtained = co_await std::move(proving);
    if (!self || !obtained) co_return;
    TavlinClient* client = client_.get();
    const IdentityProof given = *obtained;
    auto running = runGuarded(localized("Подтвердите, что это вы, чтобы привязать новый способ входа."),
                              [client, given](std::optional<Reauth> reauth) -> QCoro::Task<void> {
                                  auto linking = client->linkIdentity(given, reauth);
                                  co_await std::move(linking);
                              });
    const bool done = co_await std::move(running);
    // False also covers a model destroyed during the wait, which is why the member calls below
    // need no check of their own.
    if (!done) co_return;
    showToast(localized("%1 привязан", providerName(provider)), QStringLiteral("checkmark.circle.fill"));
    auto refreshing = refreshDetails();
    co_await std::move(refreshing);
}

// Wraps withReauth for the screens: a failure becomes an alert and false, a cancelled prompt is
// false without an alert, and true means the operation finished.
QCoro::Task<bool> AccountModel::runGuarded(QString purpose, Guarded operation) {
    QPointer<AccountModel> self = this;
    bool ran = false;
    auto guarded = caught(withReauth(std::move(purpose), false, std::move(operation)), ran);
    const auto [failure] = co_await std::move(guarded);
    if (!self) co_return false;
    if (failure) {
        showAlert(failure);
        co_return false;
    }
    co_return ran;
}

// Follows the same steps as link without a proof to obtain: guarded request, toast, then a reload
// of the details, since the set of linked identities has changed.
QCoro::Task<void> AccountModel::unlink(IdentityProvider provider) {
    TavlinClient* client = client_.get();
    auto running = runGuarded(localized("Подтвердите, что это вы, чтобы отвязать способ входа."),
                              [client, provider](std::optional<Reauth> reauth) -> QCoro::Task<void> {
                                  auto unlinking = client->unlinkIdentity(provider, reauth);
                                  co_await std::move(unlinking);
                              });
    const bool done = co_await std::move(running);
    if (!done) co_return;
    showToast(localized("%1 отвязан", providerName(provider)), QStringLiteral("checkmark.circle.fill"));
    auto refreshing = refreshDetails();
    co_await std::move(refreshing);
}

// ---- Account changes

QCoro::Task<bool> AccountModel::requestEmailChange(QString email) {
    // The address is captured by value because the operation can run twice. Success means the code
    // was sent; the account keeps its old email until confirmEmailChange succeeds.
    TavlinClient* client = client_.get();
    auto running =
        runGuarded(localized("Подтвердите, что это вы, чтобы изменить почту аккаунта."),
                   [client, email](std::optional<Reauth> reauth) { return client->requestEmailChange(email, reauth); });
    const bool done = co_await std::move(running);
    if (!done) co_return false;
    showToast(localized("Код отправлен на %1", email), QStringLiteral("envelope.badge"));
    co_return true;
}

// Finishes the email change with the code from the letter, without going through runGuarded. An
// empty result means failure or a destroyed model; otherwise the caller receives the new email
// and, if the server made one, a generated password.
QCoro::Task<std::optional<EmailChangeResult>> AccountModel::confirmEmailChange(QString email, QString code) {
    QPointer<AccountModel> self = this;
    begin();
    std::optional<EmailChangeResult> result;
    auto confirming = caught(client_->confirmEmailChange(email, code), result);
    const auto [failure] = co_await std::move(confirming);
    if (!self) co_return std::nullopt;
    if (failure) {
        showAlert(failure, std::nullopt, localized("Проверьте код в письме."));
        end();
        co_return std::nullopt;
    }
    // The status is updated before the callback, so a listener that reads it there already sees
    // the new email.
    setStatus(Status::signedIn(result->email));
    if (onSessionChange) onSessionChange();
    auto refreshing = refreshDetails();
    co_await std::move(refreshing);
    if (!self) co_return std::nullopt;
    // With a generated password the toast is left out; the password goes back to the caller inside
    // the result.
    if (!result->generatedPassword) showToast(localized("Почта изменена"), QStringLiteral("checkmark.circle.fill"));
    end();
    co_return result;
}

// Does nothing unless the loaded details contain an email, because the final sheet shows the
// password together with it.
QCoro::Task<void> AccountModel::generatePassword() {
    if (!info_ || !info_->email) co_return;
    QPointer<AccountModel> self = this;
    const QString email = *info_->email;
    TavlinClient* client = client_.get();
    // A guarded operation returns no value, so the password comes out through a string shared with
    // the lambda, whichever copy of it runs.
    auto password = std::make_shared<QString>();
    auto running = runGuarded(localized("Подтвердите, что это вы, чтобы создать пароль."),
                              [client, password](std::optional<Reauth> reauth) -> QCoro::Task<void> {
                                  auto generating = client->generatePassword(reauth);
                                  *password = co_await std::move(generating);
                              });
    const bool done = co_await std::move(running);
    if (!done) co_return;
    auto refreshing = refreshDetails();
    co_await std::move(refreshing);
    if (!self) co_return;
    // Uses the email copied at the start, since the refresh above may have changed the details.
    setSheet(Sheet{Sheet::Kind::generatedPassword, GeneratedPassword{email, *password}});
}

// The server's count picks the message: 0 says there were no other devices, while 3 is shown as
// the number of devices signed out. No confirmation prompt is involved.
QCoro::Task<void> AccountModel::signOutOtherDevices() {
    QPointer<AccountModel> self = this;
    begin();
    int64_t count = 0;
    auto signingOut = caught(client_->signOutOtherDevices(), count);
    const auto [failure] = co_await std::move(signingOut);
    if (!self) co_return;
    if (failure) {
        showAlert(failure);
    } else if (count == 0) {
        showToast(localized("Других устройств в аккаунте нет"), QStringLiteral("checkmark.circle.fill"));
    } else {
        showToast(localized("Другие устройства вышли из аккаунта: %1", QString::number(count)),
                  QStringLiteral("checkmark.circle.fill"));
    }
    end();
}

// Deletes the account after a confirmation that is forced even for a fresh session. True means the
// account is gone from the server, including when clearing this device's session failed.
QCoro::Task<bool> AccountModel::deleteAccount() {
    QPointer<AccountModel> self = this;
    TavlinClient* client = client_.get();
    bool ran = false;
    auto guarded = caught(
        withReauth(
            localized("Аккаунт и все записи на сервере будут удалены навсегда. Записи на этом устройстве останутся."),
            true,
            [client](std::optional<Reauth> reauth) -> QCoro::Task<void> {
                // The forced path of withReauth calls the operation just with a confirmation in
                // hand, so the optional can be read without a test. Calling this with forced set
                // to false would break that.
                if (const auto* password = std::get_if<QString>(&reauth->value)) {
                    auto deleting = client->deleteAccount(*password);
                    co_await std::move(deleting);
                } else {
                    auto deleting = client->deleteAccount(std::get<IdentityProof>(reauth->value));
                    co_await std::move(deleting);
                }
            },
            localized("Удалить аккаунт?"), localized("Удалить"), true),
        ran);
    auto [failure] = co_await std::move(guarded);
    // Deleted on the server; only this device's copy of the session stayed behind.
    const bool cleanupFailed = failure && errorOf<AccountCleanupError>(failure);
    // The exception skipped the assignment of ran, so it is set here, and the failure is dropped
    // to let the code below continue as after a complete deletion.
    if (cleanupFailed) {
        ran = true;
        failure = nullptr;
    }
    if (!self) co_return false;
    if (failure) {
        alert_ = Alert{QUuid::createUuid(), localized("Аккаунт не удалён"),
                       message(failure, localized("Неверный пароль. Аккаунт не удалён."))};
        Q_EMIT changed();
        co_return false;
    }
    // No failure and not run: the user did not confirm, so no message is shown.
    if (!ran) co_return false;
    // Set before load() so that the flag is already in place while loading runs.
    if (cleanupFailed) clearOwed_ = true;
    auto loading = load();
    co_await std::move(loading);
    // The deletion has already happened, so the answer stays true even though no message can be
    // shown any more.
    if (!self) co_return true;
    showToast(localized("Аккаунт удалён. Записи остались на этом устройстве."),
              QStringLiteral("checkmark.circle.fill"));
    // The deletion is reported first as a success, and the failed local cleanup separately, so the
    // user does not take the account for still existing.
    if (cleanupFailed) {
        alert_ = Alert{QUuid::createUuid(), localized("Не получилось"),
                       localized("Не удалось сохранить вход на этом устройстве.")};
        Q_EMIT changed();
    }
    co_return true;
}

}  // namespace tavlin
