#pragma once

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "sync/api_messages.h"
#include "sync/google_oauth.h"
#include "sync/shared_result.h"
#include "sync/sync_model.h"
#include "sync/tavlin_client.h"
#include "sync/telegram_bot.h"
#include "sync/token_store.h"

namespace tavlin {

// The account state of the running application and every account operation, on the GUI thread. Owns the
// one server client of the run. Operations never throw: a failure ends in one `alert` (title and message
// by the kind of error), a success the person should notice in one `toast`. Views read the state and
// are told of changes through `changed()`.
class AccountModel : public QObject, public SyncAccount {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { unknown, signedOut, signedIn };
        Kind kind = Kind::unknown;
        std::optional<QString> email;  // signedIn only
        static Status signedOut() { return {Kind::signedOut, std::nullopt}; }
        static Status signedIn(std::optional<QString> email) { return {Kind::signedIn, std::move(email)}; }
        bool operator==(const Status&) const = default;
    };
    // Every alert and toast gets a fresh id, so two with the same texts are different values.
    struct Alert {
        QUuid id;
        QString title;
        QString message;
        bool operator==(const Alert&) const = default;
    };
    struct Toast {
        QUuid id;
        QString text;
        QString systemImage;
        bool operator==(const Toast&) const = default;
    };
    struct GeneratedPassword {
        QString email;
        QString password;
        bool operator==(const GeneratedPassword&) const = default;
    };
    struct Sheet {
        enum class Kind { generatedPassword, changePassword, email, offerEmail };
        Kind kind = Kind::changePassword;
        std::optional<GeneratedPassword> generated;  // generatedPassword only
        bool operator==(const Sheet&) const = default;
        // "change-password", "email", "offer-email", or "password-" and the generated password.
        QString identity() const;
    };
    enum class CodePurpose { signUp, reset, signIn };
    // The person's answer to a re-authentication prompt.
    struct ReauthChoice {
        std::optional<QString> password;           // typed password, or
        std::optional<IdentityProvider> provider;  // a linked identity to prove
    };
    // The pending re-authentication prompt; `answer` hands the choice (none: cancelled) to the waiting
    // operation.
    struct ReauthRequest {
        QUuid id;
        bool hasPassword = true;
        std::vector<IdentityProvider> providers;
        QString title;
        QString purpose;
        QString confirmTitle;
        bool destructive = false;
        std::function<void(std::optional<ReauthChoice>)> answer;
    };
    // A guarded operation, run with the re-authentication obtained (none when none was asked).
    using Guarded = std::function<QCoro::Task<void>(std::optional<Reauth>)>;

    // The client is made over `tokens` with `baseURL` and this device's description; `now` is the client's
    // clock (the system clock when left out).
    AccountModel(std::shared_ptr<TokenStore> tokens, QUrl baseURL, DeviceInfo device, TavlinClient::Clock now = {},
                 QObject* parent = nullptr);
    ~AccountModel() override;

    // The server base URL for a configured "TavlinServerURL" value: the built-in server for an empty
    // value; https any host, http only for this machine's loopback; none for anything else (refused).
    static std::optional<QUrl> configuredBaseURL(const QString& configured);
    // The configured server address was refused: sync stays off (no server is used, the stored session
    // is not read as signed in) and the settings' account section shows the sentence.
    void setServerRefused();
    // The sentence for a refused server address (in the chosen language); none while the address is fine.
    std::optional<QString> serverProblem() const;

    // The texts of an alert (in the chosen language). `wrongPassword` replaces the message of
    // SyncError::wrongPassword, `wrongCode` that of SyncError::wrongCode (the Telegram bot's by default).
    static QString title(const std::exception_ptr& error);
    static QString message(const std::exception_ptr& error, const std::optional<QString>& wrongPassword = std::nullopt,
                           const std::optional<QString>& wrongCode = std::nullopt);

    const Status& status() const { return status_; }
    bool isWorking() const { return working_ > 0; }
    const std::optional<Alert>& alert() const { return alert_; }
    void clearAlert();
    const std::optional<Toast>& toast() const { return toast_; }
    // A new toast (a fresh id) with a finished text; the views' own successes (a copied password) use it.
    void showToast(QString text, QString systemImage);
    // Removes the toast, but only while it is still the one with `id` (a newer toast stays).
    void clearToast(const QUuid& id);
    // A new alert (a fresh id) with finished texts.
    void showAlertText(QString title, QString message);
    // Whether a Google flow is configured (the Google tile and rows need one).
    bool hasGoogle() const { return !google_.isNull(); }
    const std::optional<Sheet>& sheet() const { return sheet_; }
    void setSheet(std::optional<Sheet> sheet);
    const std::optional<AccountInfo>& info() const { return info_; }
    const std::optional<AuthProviders>& providers() const { return providers_; }
    const std::optional<TelegramBotLogin>& telegramWait() const { return telegramWait_; }
    int telegramReturns() const { return telegramReturns_; }
    const std::optional<ReauthRequest>& reauthRequest() const { return reauthRequest_; }

    // The user defaults of the e-mail offer after a Telegram sign-in (none: never offered).
    void setDefaults(QSettings* defaults) { defaults_ = defaults; }
    // How links are opened, and whether the desktop has a handler for a URL scheme (tests replace both).
    std::function<void(const QUrl&)> openURL;
    std::function<bool(const QString& scheme)> hasSchemeHandler;

    // Called whenever `status` takes a new value (and after every successful sign-in).
    std::function<void()> onSessionChange;

    // SyncAccount
    bool isSignedIn() const override { return status_.kind == Status::Kind::signedIn; }
    TavlinClient* client() const override { return client_.get(); }
    // Learns the signed-in state from the stored session; never fails (a store failure becomes an alert
    // and the signed-out state); then retries an owed logout in the background.
    QCoro::Task<void> load() override;
    QString failureMessage(const std::exception_ptr& error) const override { return message(error); }
    // Signed in, but the session could not be written to the keyring yet (it is kept and written when
    // the keyring unlocks).
    bool signInUnsaved() const { return isSignedIn() && tokens_->holdsUnsaved(); }

    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> signOut();
    // E-mail and password operations.
    QCoro::Task<bool> requestCode(QString email, CodePurpose purpose);
    QCoro::Task<void> confirmCode(QString email, QString code, CodePurpose purpose);
    QCoro::Task<bool> changePassword(QString current, QString newPassword);
    // Shared web credentials have no counterpart on this system: does nothing.
    void savePasswordToKeychain(const GeneratedPassword& generated);
    QCoro::Task<void> refreshDetails();

    // Telegram bot sign-in: one wait at a time; the result is none when the wait was cancelled.
    QCoro::Task<std::optional<TelegramBotResult>> telegramBot(TelegramBotPurpose purpose);
    void openTelegram(const TelegramBotLogin& login);
    QCoro::Task<bool> submitTelegramCode(QString code);
    void cancelTelegram();
    // The window became active, or the sign-in return address was opened.
    void telegramNudge();
    QCoro::Task<std::optional<IdentityProof>> telegramProof();
    QCoro::Task<void> signInWithTelegram();

    // Re-authentication.
    bool sessionIsFresh() const;
    // Runs `operation` (asking first when forced or not fresh; once more after reauthRequired); false when
    // the person cancelled or gave no proof. Errors of the operation and of the proofs are thrown.
    QCoro::Task<bool> withReauth(QString purpose, bool forced, Guarded operation, QString title = {},
                                 QString confirmTitle = {}, bool destructive = false);
    void answerReauth(std::optional<ReauthChoice> choice);
    // `withReauth` (not forced) with its error shown as the alert: true only when the operation ran, the
    // model still exists and nothing failed.
    QCoro::Task<bool> runGuarded(QString purpose, Guarded operation);

    // Provider sign-in and linking. A proof operation gives an identity proof, or none when the person
    // stopped.
    using ProofOperation = std::function<QCoro::Task<std::optional<IdentityProof>>()>;
    // The Google flow of the account views (none: Google is not configured, and not offered).
    void setGoogle(GoogleSignIn* flow, GoogleSignIn::Redirect redirect = GoogleSignIn::Redirect::loopback) {
        google_ = flow;
        googleRedirect_ = redirect;
    }
    QCoro::Task<std::optional<IdentityProof>> googleProof();
    QCoro::Task<void> signInWith(ProofOperation proof);
    QCoro::Task<void> link(IdentityProvider provider, ProofOperation proof);
    QCoro::Task<void> unlink(IdentityProvider provider);

    // Account changes.
    QCoro::Task<bool> requestEmailChange(QString email);
    QCoro::Task<std::optional<EmailChangeResult>> confirmEmailChange(QString email, QString code);
    QCoro::Task<void> generatePassword();
    QCoro::Task<void> signOutOtherDevices();
    QCoro::Task<bool> deleteAccount();

Q_SIGNALS:
    void changed();

private:
    using SignInCall = std::function<QCoro::Task<AuthSession>(TavlinClient&)>;
    QCoro::Task<void> authenticate(SignInCall call, std::optional<QString> wrongCode = std::nullopt);
    void setStatus(Status status);
    void tokensChanged();
    void showAlert(const std::exception_ptr& error, const std::optional<QString>& wrongPassword = std::nullopt,
                   const std::optional<QString>& wrongCode = std::nullopt);
    void begin();
    void end();
    void finishTelegram(std::optional<TelegramBotResult> result, std::exception_ptr error = nullptr);
    void offerEmailIfNeeded(const QString& userId);
    // The proof the operation obtains; none when it was cancelled, or when it failed (then shown as the alert).
    QCoro::Task<std::optional<IdentityProof>> obtainProof(ProofOperation proof);
    QCoro::Task<std::optional<Reauth>> askReauth(QString purpose, QString title, QString confirmTitle,
                                                 bool destructive);

    std::shared_ptr<TokenStore> tokens_;
    std::unique_ptr<TavlinClient> client_;
    Status status_;
    int working_ = 0;
    std::optional<Alert> alert_;
    std::optional<Toast> toast_;
    std::optional<Sheet> sheet_;
    std::optional<AccountInfo> info_;
    Instant infoLoadedAt_{-1e12};
    std::optional<AuthProviders> providers_;
    // A sign-out whose keyring clear failed: the next load clears again.
    bool clearOwed_ = false;
    // The last load failed because the keyring is locked: it is tried again when the keyring changes.
    bool lockedOut_ = false;
    bool serverRefused_ = false;
    QSettings* defaults_ = nullptr;
    std::optional<TelegramBotLogin> telegramWait_;
    int telegramReturns_ = 0;
    std::shared_ptr<SharedResult<std::optional<TelegramBotResult>>> telegramAnswer_;
    std::optional<ReauthRequest> reauthRequest_;
    QPointer<GoogleSignIn> google_;
    GoogleSignIn::Redirect googleRedirect_ = GoogleSignIn::Redirect::loopback;
};

}  // namespace tavlin
