/*
 * Signs users in and out. The e-mail flows take two calls, one that asks for a code and one that
 * sends it back through signInRaw, which yields the session and the raw answer; the password and
 * provider logins need just the second kind of call. The Telegram bot flow carries its verifier
 * from start to verify inside TelegramBotLogin. Signing out clears this device first and then
 * tells the server, and a refresh token that could not be delivered joins a stored queue that
 * retryPendingLogout works through.
 */
#include "sync/tavlin_client.h"

#include "records/decoding_error.h"
#include "sync/pkce.h"

namespace tavlin {

namespace {

// Callers see one error for any malformed answer: the DecodingError is replaced by
// invalidResponse, and other exceptions pass through.
template <class T>
T authDecoded(const QByteArray& data) {
    try {
        return T::decode(data);
    } catch (const DecodingError&) {
        throw SyncError(SyncError::Case::invalidResponse);
    }
}

QJsonObject emailBody(const QString& email) {
    return QJsonObject{{QString::fromLatin1("email"), email}};
}

// Shared by the three confirm calls, which differ in their path and in what they take from the
// answer.
QJsonObject codeBody(const QString& email, const QString& code) {
    return QJsonObject{{QString::fromLatin1("email"), email}, {QString::fromLatin1("code"), code}};
}

// The largest code length startTelegramBotLogin accepts: 12 passes, 13 is refused.
constexpr int64_t maxTelegramCodeLength = 12;

}  // namespace

// GCC 12 mishandles temporaries that live across a co_await (braced lists, literals, lambdas turned into
// std::function, tasks passed by value): every coroutine here starts its call in a statement of its own
// and then awaits the named task.
QCoro::Task<void> TavlinClient::requestSignUp(QString email) {
    auto sending = plain(QString::fromLatin1("v1/auth/register"), "POST", emailBody(email));
    co_await std::move(sending);
}

// signInRaw gives a pair: the session and the body it came from. The body is decoded a second time
// here for the generated password, which the session has no place for.
QCoro::Task<GeneratedPasswordSession> TavlinClient::confirmSignUp(QString email, QString code) {
    auto sending = signInRaw(QString::fromLatin1("v1/auth/register/confirm"), codeBody(email, code));
    const auto result = co_await std::move(sending);
    co_return GeneratedPasswordSession{result.first,
                                       authDecoded<GeneratedPasswordResponse>(result.second).generatedPassword};
}

QCoro::Task<void> TavlinClient::requestPasswordReset(QString email) {
    auto sending = plain(QString::fromLatin1("v1/auth/password/reset"), "POST", emailBody(email));
    co_await std::move(sending);
}

QCoro::Task<GeneratedPasswordSession> TavlinClient::confirmPasswordReset(QString email, QString code) {
    auto sending = signInRaw(QString::fromLatin1("v1/auth/password/reset/confirm"), codeBody(email, code));
    const auto result = co_await std::move(sending);
    co_return GeneratedPasswordSession{result.first,
                                       authDecoded<GeneratedPasswordResponse>(result.second).generatedPassword};
}

QCoro::Task<void> TavlinClient::requestLoginCode(QString email) {
    auto sending = plain(QString::fromLatin1("v1/auth/login/code"), "POST", emailBody(email));
    co_await std::move(sending);
}

// The answer's body is not needed beyond the session, so the second half of the pair is dropped,
// as in the logins below.
QCoro::Task<AuthSession> TavlinClient::confirmLoginCode(QString email, QString code) {
    auto sending = signInRaw(QString::fromLatin1("v1/auth/login/code/confirm"), codeBody(email, code));
    const auto result = co_await std::move(sending);
    co_return result.first;
}

QCoro::Task<AuthSession> TavlinClient::login(QString email, QString password) {
    auto sending =
        signInRaw(QString::fromLatin1("v1/auth/login"),
                  QJsonObject{{QString::fromLatin1("email"), email}, {QString::fromLatin1("password"), password}});
    const auto result = co_await std::move(sending);
    co_return result.first;
}

QCoro::Task<AuthSession> TavlinClient::signInWithGoogle(QString idToken, QString nonce) {
    auto sending =
        signInRaw(QString::fromLatin1("v1/auth/google"),
                  QJsonObject{{QString::fromLatin1("id_token"), idToken}, {QString::fromLatin1("nonce"), nonce}});
    const auto result = co_await std::move(sending);
    co_return result.first;
}

QCoro::Task<AuthSession> TavlinClient::signInWithApple(QString identityToken, QString nonce,
                                                       std::optional<QString> name) {
    QJsonObject body{{QString::fromLatin1("identity_token"), identityToken}, {QString::fromLatin1("nonce"), nonce}};
    // An empty name is treated like none, and the member is left out of the body.
    if (name && !name->isEmpty()) body.insert(QString::fromLatin1("name"), *name);
    auto sending = signInRaw(QString::fromLatin1("v1/auth/apple"), body);
    const auto result = co_await std::move(sending);
    co_return result.first;
}

QCoro::Task<AuthSession> TavlinClient::signInWithTelegram(QString code, QString verifier) {
    auto sending =
        signInRaw(QString::fromLatin1("v1/auth/telegram/exchange"),
                  QJsonObject{{QString::fromLatin1("code"), code}, {QString::fromLatin1("code_verifier"), verifier}});
    const auto result = co_await std::move(sending);
    co_return result.first;
}

// The verifier is made here and stays on the device for now: the server gets its challenge, and
// the verifier itself follows in verifyTelegramBotCode. It has to be returned with the token,
// because the second call cannot be made without it.
QCoro::Task<TelegramBotLogin> TavlinClient::startTelegramBotLogin(TelegramBotPurpose purpose) {
    const QString verifier = PKCE::randomToken();
    QString path = QString::fromLatin1("v1/auth/telegram/bot/start");
    QByteArray method("POST");
    QJsonObject body{{QString::fromLatin1("code_challenge"), PKCE::challenge(verifier)},
                     {QString::fromLatin1("purpose"), toText(purpose)},
                     {QString::fromLatin1("confirm"), QString::fromLatin1("code")},
                     {QString::fromLatin1("device"), deviceObject()}};
    auto sending = plain(std::move(path), std::move(method), std::move(body));
    const HttpResult answer = co_await std::move(sending);
    const auto start = authDecoded<TelegramBotStartResponse>(answer.data);
    // Schemes are compared as the server wrote them (the URL parser would lowercase them).
    auto link = [](const QString& text, QLatin1String scheme) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || text.section(QLatin1Char(':'), 0, 0) != scheme)
            throw SyncError(SyncError::Case::invalidResponse);
        return url;
    };
    const QUrl deepLink = link(start.deepLink, QLatin1String("tg"));
    const QUrl webLink = link(start.webLink, QLatin1String("https"));
    // The server may leave the length out, which means 4. A length it does send is checked below,
    // so 0 or 13 fails the login at its start.
    const int64_t codeLength = start.codeLength.value_or(4);
    // One input cell per digit: a length outside this range cannot be typed (or drawn).
    if (codeLength < 1 || codeLength > maxTelegramCodeLength) throw SyncError(SyncError::Case::invalidResponse);
    co_return TelegramBotLogin{start.token, verifier, purpose, deepLink, webLink, start.expiresAt, codeLength};
}

// The purpose chosen at the start decides how the answer is read. For linking it holds a code,
// which is paired with the verifier as a proof for a later call, and the current session stays as
// it is. Otherwise it holds a full sign-in, which is adopted as the session of this client.
QCoro::Task<TelegramBotResult> TavlinClient::verifyTelegramBotCode(TelegramBotLogin login, QString code) {
    QString path = QString::fromLatin1("v1/auth/telegram/bot/verify");
    QByteArray method("POST");
    QJsonObject body{{QString::fromLatin1("token"), login.token},
                     {QString::fromLatin1("code_verifier"), login.verifier},
                     {QString::fromLatin1("code"), code},
                     {QString::fromLatin1("device"), deviceObject()}};
    auto sending = plain(std::move(path), std::move(method), std::move(body));
    const HttpResult answer = co_await std::move(sending);
    // The profile is optional in the answer: without one, the result carries a default-made
    // profile and the login still goes ahead.
    const TelegramProfile profile =
        authDecoded<TelegramProfileResponse>(answer.data).telegram.value_or(TelegramProfile{});
    if (login.purpose == TelegramBotPurpose::link) {
        const auto linking = authDecoded<TelegramBotCodeResponse>(answer.data);
        co_return TelegramBotResult{
            TelegramBotResult::Proof{IdentityProof::telegram(linking.code, login.verifier), profile}};
    }
    const AuthSession fresh = authDecoded<AuthResponse>(answer.data).session();
    auto adopting = adopt(fresh);
    // The result carries what adopt returns, not the decoded session, whose origin is still unset.
    AuthSession adopted = co_await std::move(adopting);
    co_return TelegramBotResult{TelegramBotResult::Session{std::move(adopted), profile}};
}

QCoro::Task<AuthProviders> TavlinClient::providers() {
    auto sending = plain(QString::fromLatin1("v1/auth/providers"), "GET", std::nullopt);
    const HttpResult answer = co_await std::move(sending);
    co_return authDecoded<AuthProviders>(answer.data);
}

// Tells whether the token needs no further attempt. Any 2xx counts, and so does 401, since the
// server then no longer accepts the token: 204 and 401 give true, 500 gives false. A SyncError
// also gives false, so the caller keeps the token for later; other exceptions pass through.
QCoro::Task<bool> TavlinClient::sendLogout(QString refreshToken) {
    // Never with the bearer: an expired access token would get a 401 that reads as "already revoked"
    // while the refresh token stayed valid.
    ApiRequest request = makeRequest(QString::fromLatin1("v1/auth/logout"), "POST");
    request.setHeader("Content-Type", "application/json");
    request.body = compactJSON(QJsonObject{{QString::fromLatin1("refresh_token"), refreshToken}});
    try {
        auto sending = send(std::move(request));
        const HttpResult answer = co_await std::move(sending);
        const int status = answer.response.status;
        co_return (status >= 200 && status <= 299) || status == 401;
    } catch (const SyncError&) {
        co_return false;
    }
}

// The pending logouts are kept one per line, oldest first, so that a second sign-out while the server
// is out of reach does not lose the first one's token.
QCoro::Task<void> TavlinClient::logout() {
    // These two describe three cases: a session to revoke, no session at all, and a stored item
    // that could not be read, which has to be cleared although its token is unknown.
    std::optional<AuthSession> current;
    bool unreadable = false;
    if (cached_.loaded) {
        current = cached_.session;
    } else {
        try {
            auto loading = tokens_->load();
            // Another call may have filled the cache while this one was suspended. The cached
            // session then wins over the loaded one, which may be out of date by now.
            current = co_await std::move(loading);
            if (!cached_.loaded)
                cached_ = Cache{true, current};
            else
                current = cached_.session;
        } catch (...) {
            // A session item that cannot be read would block signing out for good: clear it all the same.
            unreadable = true;
        }
    }
    // Nobody is signed in, so the generation, the store and the pending logouts are left alone.
    if (!current && !unreadable) co_return;
    // Done before the next suspension, so code that runs while the store is being cleared already
    // finds no session. current keeps its own copy, whose refresh token is needed below.
    ++generation_;
    cached_ = Cache{true, std::nullopt};
    // A session item the keyring will not clear still has its token revoked on the server: the copy left
    // on this device is then worthless. The clear's error is reported after that.
    std::exception_ptr clearFailure;
    try {
        auto clearing = tokens_->clear();
        co_await std::move(clearing);
    } catch (...) {
        // Kept instead of thrown, so that the server is still told.
        clearFailure = std::current_exception();
    }
    // The item was unreadable, so there is no token to send; the outcome of the clear is all that
    // is left to report.
    if (!current) {
        if (clearFailure) std::rethrow_exception(clearFailure);
        co_return;
    }

    // Older pending logouts go first.
    auto retrying = retryPendingLogout();
    // Has to finish before the list is read below, because it rewrites that list. With A and B
    // stored and only A delivered, it leaves B; if the current token C then fails as well, the
    // list becomes B, C.
    co_await std::move(retrying);
    auto telling = sendLogout(current->refreshToken);
    const bool told = co_await std::move(telling);
    if (!told) {
        auto reading = tokens_->loadPendingLogout();
        const auto pending = co_await std::move(reading);
        // Starts from an empty list when nothing is stored. Empty lines are dropped, so they do
        // not turn into tokens to send.
        QStringList tokens = pending ? pending->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
        tokens.append(current->refreshToken);
        auto saving = tokens_->savePendingLogout(tokens.join(QLatin1Char('\n')));
        co_await std::move(saving);
    }
    if (clearFailure) std::rethrow_exception(clearFailure);
}

// Returns true when no token is left to deliver, which includes having had none, and false when
// some remain stored.
QCoro::Task<bool> TavlinClient::retryPendingLogout() {
    auto reading = tokens_->loadPendingLogout();
    const auto pending = co_await std::move(reading);
    if (!pending) co_return true;
    QStringList left;
    // Tokens are sent one at a time in stored order. One that fails is kept and does not stop the
    // ones after it, so the remaining list keeps its order.
    for (const QString& token : pending->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        auto telling = sendLogout(token);
        if (!co_await std::move(telling)) left.append(token);
    }
    if (left.isEmpty()) {
        // With everything delivered the entry is removed, not stored as an empty text.
        auto removing = tokens_->savePendingLogout(std::nullopt);
        co_await std::move(removing);
        co_return true;
    }
    const QString remaining = left.join(QLatin1Char('\n'));
    // Skips the write when the list is unchanged, as when the server is out of reach and every
    // token failed. After a partial success the shorter list must be saved, or delivered tokens
    // would be sent again.
    if (remaining != *pending) {
        auto saving = tokens_->savePendingLogout(remaining);
        co_await std::move(saving);
    }
    co_return false;
}

}  // namespace tavlin
