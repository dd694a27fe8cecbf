/*
 * Runs the sign-in, sign-out, code and password operations against the one client and turns their
 * outcomes into the state the views read. Sign-ins go through authenticate(), which sets the
 * status, tells onSessionChange and fetches the details; after a failed sign-in or any sign-out,
 * load() takes the status from the token store instead of guessing it. begin() and end() bracket
 * the operations a person starts. A coroutine that needs the model after a wait checks a QPointer
 * first, because the model can be destroyed meanwhile; it then returns without end(), as there is
 * no counter left to lower.
 */
#include "account/account_model.h"

#include <QPointer>

#include "account/caught.h"
#include "app/localized.h"
#include "sync/keychain_token_store.h"
#include "sync/server_address.h"
#include "sync/sync_error.h"

namespace tavlin {

// The generated password is part of the identity, so a second generated password counts as another
// sheet, while the other kinds have one fixed identity each.
QString AccountModel::Sheet::identity() const {
    switch (kind) {
        case Kind::generatedPassword:
            return QStringLiteral("password-") + (generated ? generated->password : QString());
        case Kind::changePassword:
            return QStringLiteral("change-password");
        case Kind::email:
            return QStringLiteral("email");
        case Kind::offerEmail:
            return QStringLiteral("offer-email");
    }
    return {};
}

// The client is built from the member tokens_, not from the parameter, which is already moved
// from. This relies on tokens_ being declared before client_ in the class.
AccountModel::AccountModel(std::shared_ptr<TokenStore> tokens, QUrl baseURL, DeviceInfo device, TavlinClient::Clock now,
                           QObject* parent)
    : QObject(parent),
      tokens_(std::move(tokens)),
      client_(std::make_unique<TavlinClient>(std::move(baseURL), tokens_, std::move(device), std::move(now))) {
    tokens_->setOnChange([this] { tokensChanged(); });
}

// The store is shared and may outlive the model, so the callback that captured `this` has to be
// taken out here.
AccountModel::~AccountModel() {
    tokens_->setOnChange({});
}

// Views are told even when no field of the model changed, because signInUnsaved() asks the store
// directly. The load is started and not awaited; it handles its own failures.
void AccountModel::tokensChanged() {
    Q_EMIT changed();
    // A session the locked keyring hid may be readable now.
    if (lockedOut_) load();
}

std::optional<QUrl> AccountModel::configuredBaseURL(const QString& configured) {
    return ServerAddress::resolve(configured).url;
}

void AccountModel::setServerRefused() {
    serverRefused_ = true;
    Q_EMIT changed();
}

std::optional<QString> AccountModel::serverProblem() const {
    if (!serverRefused_) return std::nullopt;
    return localized(
        "Адрес сервера в настройках не принят: нужен https или сервер на этом компьютере. Синхронизация выключена, пока адрес не исправлен.");
}

// An equal status is dropped without a signal. load() relies on the assignment here when it
// compares the status before and after.
void AccountModel::setStatus(Status status) {
    if (status_ == status) return;
    status_ = std::move(status);
    Q_EMIT changed();
}

void AccountModel::clearAlert() {
    if (!alert_) return;
    alert_.reset();
    Q_EMIT changed();
}

void AccountModel::setSheet(std::optional<Sheet> sheet) {
    if (sheet_ == sheet) return;
    sheet_ = std::move(sheet);
    Q_EMIT changed();
}

// The fresh id makes a repeated failure a new alert even when both texts are the same as before.
void AccountModel::showAlert(const std::exception_ptr& error, const std::optional<QString>& wrongPassword,
                             const std::optional<QString>& wrongCode) {
    alert_ = Alert{QUuid::createUuid(), title(error), message(error, wrongPassword, wrongCode)};
    Q_EMIT changed();
}

void AccountModel::showToast(QString text, QString systemImage) {
    toast_ = Toast{QUuid::createUuid(), std::move(text), std::move(systemImage)};
    Q_EMIT changed();
}

// A delayed removal can arrive after another toast has taken the place; the id check keeps it from
// removing the newer one.
void AccountModel::clearToast(const QUuid& id) {
    if (!toast_ || toast_->id != id) return;
    toast_.reset();
    Q_EMIT changed();
}

void AccountModel::showAlertText(QString title, QString message) {
    alert_ = Alert{QUuid::createUuid(), std::move(title), std::move(message)};
    Q_EMIT changed();
}

// Operations may overlap, so this counts instead of setting a flag. With two at once the counter
// goes 1, 2, 1, 0, and changed() is sent at the first and the last step only. Each begin() needs
// exactly one end() while the model lives.
void AccountModel::begin() {
    if (working_++ == 0) Q_EMIT changed();
}

void AccountModel::end() {
    if (--working_ == 0) Q_EMIT changed();
}

// Settles the status from the stored session in three steps: an owed clear, the read, then the
// outcome. `before` is kept so that onSessionChange runs once at the end, and only if the status
// differs; the first move from unknown to signed out counts as well.
QCoro::Task<void> AccountModel::load() {
    QPointer<AccountModel> self = this;
    const Status before = status_;
    std::exception_ptr failure;
    std::optional<AuthSession> session;
    try {
        if (clearOwed_) {
            // The last sign-out left the session item in the keyring: clear it before reading. Failing
            // again changes nothing (the sign-out's alert stands): the next load tries once more.
            bool cleared = true;
            try {
                auto clearing = tokens_->clear();
                co_await std::move(clearing);
            } catch (...) {
                cleared = false;
            }
            if (!self) co_return;
            if (cleared) clearOwed_ = false;
        }
        auto reading = client_->session();
        session = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after both a finished and a failed read, so this one check covers both before any
    // member is touched.
    if (!self) co_return;
    // Reset on every load and set again only for a locked keyring. Other failures therefore do not
    // make tokensChanged() load again.
    lockedOut_ = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const KeychainError& error) {
            lockedOut_ = error.code() == KeychainError::locked;
        } catch (...) {
        }
        setStatus(Status::signedOut());
        showAlert(failure);
    } else {
        setStatus(session ? Status::signedIn(session->email) : Status::signedOut());
    }
    if (status_ != before && onSessionChange) onSessionChange();
    // Not awaited: an owed logout goes out in the background; its outcome does not matter here.
    [](QPointer<AccountModel> model) -> QCoro::Task<void> {
        // The pointer comes in as a parameter because parameters live in the coroutine frame; a
        // capture would sit in the lambda object, which is gone after the statement while the
        // retry still waits. The model may also have been destroyed by onSessionChange just
        // before.
        if (!model) co_return;
        try {
            auto retrying = model->client_->retryPendingLogout();
            co_await std::move(retrying);
        } catch (...) {
        }
    }(self);
}

// The shared path of every sign-in here: `call` makes the request and gives the session. `call`
// stays in this coroutine's frame until the end, which keeps the captures of a coroutine lambda
// such as confirmCode()'s alive across its waits.
QCoro::Task<void> AccountModel::authenticate(SignInCall call, std::optional<QString> wrongCode) {
    QPointer<AccountModel> self = this;
    // Checked before begin(), so a refused address ends in an alert without the working state and
    // without a request.
    if (const std::optional<QString> problem = serverProblem()) {
        showAlertText(localized("Не получилось"), *problem);
        co_return;
    }
    begin();
    std::optional<AuthSession> session;
    auto signingIn = caught(call(*client_), session);
    const auto [failure] = co_await std::move(signingIn);
    if (!self) co_return;
    if (!failure) {
        // The status is set before the callback, so the callback already sees the signed-in state.
        // It runs even when the same account signs in again and the status stays equal.
        setStatus(Status::signedIn(session->email));
        if (onSessionChange) onSessionChange();
        auto refreshing = refreshDetails();
        co_await std::move(refreshing);
        if (!self) co_return;
    } else {
        showAlert(failure, std::nullopt, wrongCode);
        // The client may hold a session all the same (a sign-up confirmed whose answer then failed):
        // the screen shows what is really stored.
        auto loading = load();
        co_await std::move(loading);
        if (!self) co_return;
    }
    end();
}

QCoro::Task<void> AccountModel::signIn(QString email, QString password) {
    auto running = authenticate([email, password](TavlinClient& client) { return client.login(email, password); });
    co_await std::move(running);
}

// A failed logout still goes on to load(), so the status shown is the one the store supports.
// After a keyring failure clearOwed_ is already set, and that load repeats the clear at once.
QCoro::Task<void> AccountModel::signOut() {
    QPointer<AccountModel> self = this;
    begin();
    auto loggingOut = caught(client_->logout());
    const auto [failure] = co_await std::move(loggingOut);
    if (!self) co_return;
    if (failure) {
        if (errorOf<KeychainError>(failure)) {
            // The server was told (or the logout is owed); only this device's copy could not be removed.
            clearOwed_ = true;
            alert_ = Alert{QUuid::createUuid(), localized("Не получилось"),
                           localized("Не удалось завершить выход на этом устройстве. Попробуйте ещё раз.")};
            Q_EMIT changed();
        } else {
            showAlert(failure);
        }
    }
    auto loading = load();
    co_await std::move(loading);
    if (!self) co_return;
    end();
}

// Gives true only when the request succeeded. The failure is kept until after the check of `self`,
// since showing it needs the model.
QCoro::Task<bool> AccountModel::requestCode(QString email, CodePurpose purpose) {
    QPointer<AccountModel> self = this;
    begin();
    std::exception_ptr failure;
    try {
        switch (purpose) {
            case CodePurpose::signUp: {
                auto requesting = client_->requestSignUp(email);
                co_await std::move(requesting);
                break;
            }
            case CodePurpose::reset: {
                auto requesting = client_->requestPasswordReset(email);
                co_await std::move(requesting);
                break;
            }
            case CodePurpose::signIn: {
                auto requesting = client_->requestLoginCode(email);
                co_await std::move(requesting);
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return false;
    if (failure) {
        showAlert(failure);
    } else {
        showToast(localized("Код отправлен на %1", email), QStringLiteral("envelope.badge"));
    }
    end();
    co_return !failure;
}

QCoro::Task<void> AccountModel::confirmCode(QString email, QString code, CodePurpose purpose) {
    QPointer<AccountModel> self = this;
    // Signing in by code gives a session alone; sign-up and reset also give a generated password.
    // That password goes into the sheet before the session is returned, so the sheet is set while
    // the status is still the old one. If the model is gone, the sheet is skipped.
    SignInCall call = [self, email, code, purpose](TavlinClient& client) -> QCoro::Task<AuthSession> {
        if (purpose == CodePurpose::signIn) {
            auto confirming = client.confirmLoginCode(email, code);
            co_return co_await std::move(confirming);
        }
        std::optional<GeneratedPasswordSession> result;
        if (purpose == CodePurpose::signUp) {
            auto confirming = client.confirmSignUp(email, code);
            result = co_await std::move(confirming);
        } else {
            auto confirming = client.confirmPasswordReset(email, code);
            result = co_await std::move(confirming);
        }
        if (self) self->setSheet(Sheet{Sheet::Kind::generatedPassword, GeneratedPassword{email, result->password}});
        co_return result->session;
    };
    // A wrong e-mailed code is not the Telegram bot's: the alert points to the letter.
    auto running = authenticate(std::move(call), localized("Проверьте код в письме."));
    co_await std::move(running);
}

QCoro::Task<bool> AccountModel::changePassword(QString current, QString newPassword) {
    QPointer<AccountModel> self = this;
    begin();
    auto changing = caught(client_->changePassword(current, newPassword));
    const auto [failure] = co_await std::move(changing);
    if (!self) co_return false;
    if (failure) {
        showAlert(failure, localized("Неверный текущий пароль."));
    } else {
        showToast(localized("Пароль изменён"), QStringLiteral("checkmark.circle.fill"));
    }
    end();
    co_return !failure;
}

void AccountModel::savePasswordToKeychain(const GeneratedPassword&) {}

// Providers and account details are read separately: a failure of one is swallowed, keeps the last
// known value and does not stop the other. Providers are asked for when signed out too, because
// the sign-in choices depend on them.
QCoro::Task<void> AccountModel::refreshDetails() {
    QPointer<AccountModel> self = this;
    try {
        auto asking = client_->providers();
        AuthProviders providers = co_await std::move(asking);
        if (!self) co_return;
        if (providers_ != providers) {
            providers_ = std::move(providers);
            Q_EMIT changed();
        }
    } catch (...) {
    }
    // A failed request skips the check inside the try block, so the model is checked again here.
    if (!self) co_return;
    if (!isSignedIn()) {
        if (info_) {
            info_.reset();
            Q_EMIT changed();
        }
        co_return;
    }
    try {
        auto reading = client_->account();
        AccountInfo info = co_await std::move(reading);
        if (!self) co_return;
        // Records the time of the last successful read by the client's clock, even when the
        // details came back unchanged and no signal follows.
        infoLoadedAt_ = client_->now();
        if (info_ != info) {
            info_ = std::move(info);
            Q_EMIT changed();
        }
    } catch (...) {
    }
}

}  // namespace tavlin
