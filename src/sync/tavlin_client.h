#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/http_message.h"
#include "records/instant.h"
#include "sync/api_messages.h"
#include "sync/auth_session.h"
#include "sync/device_info.h"
#include "sync/shared_result.h"
#include "sync/sync_error.h"
#include "sync/telegram_bot.h"
#include "sync/token_store.h"

namespace tavlin {

class BodySink;

// One HTTP request as the client builds it (the HTTP client's request).
using ApiRequest = HttpRequest;

// The server deleted the account, but this device's session could not be cleared afterwards; `cause` is
// the token store's error.
struct AccountCleanupError : std::runtime_error {
    explicit AccountCleanupError(std::exception_ptr cause)
        : std::runtime_error("the account was deleted; its session on this device could not be cleared"),
          cause(std::move(cause)) {}
    std::exception_ptr cause;
};

// The one object through which the application talks to the server's HTTP API. Lives on the GUI
// thread; its operations are coroutines that give way at every wait, so requests, one shared token
// refresh and sign-ins interleave. The session is read from the token store at most once per run
// (unless that read fails) and kept in memory; a sign-in generation, raised by every sign-in and local
// sign-out, keeps a refresh or a 401 sign-out begun under an older session from touching a newer one.
//
// Each request is one HttpExchange on a connection of its own, ended by its time-out whatever arrives, its
// head and body bounded. Redirects are never followed (a 3xx is an error status: a bearer token must not
// reach another host); cookies and the HTTP cache are not used. Tokens, request bodies and Authorization
// fields are never logged.
class TavlinClient : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Instant()>;
    // Builds the request for the access token about to be used; called once per send.
    using RequestBuilder = std::function<ApiRequest(const QString& accessToken)>;

    // `now` is read by the early-refresh rule only (the system clock when left out). Performs no input or
    // output.
    TavlinClient(QUrl baseURL, std::shared_ptr<TokenStore> tokens, DeviceInfo device, Clock now = {},
                 QObject* parent = nullptr);
    ~TavlinClient() override;

    const QUrl& baseURL() const { return baseURL_; }
    const DeviceInfo& device() const { return device_; }
    TokenStore& tokens() const { return *tokens_; }
    Instant now() const { return now_(); }

    // The "Accept-Language" value, read anew for every request (the application language by default).
    void setAcceptLanguage(std::function<QString()> acceptLanguage) { acceptLanguage_ = std::move(acceptLanguage); }
    // Tests only: no request waits longer than this, whatever its nominal time-out.
    void setTimeoutCap(std::optional<std::chrono::milliseconds> cap) { timeoutCap_ = cap; }

    // The session in force: the cached one, else the token store's (then cached). A store failure is
    // thrown and leaves the cache unloaded.
    QCoro::Task<std::optional<AuthSession>> session();

    // Runs one authorised request: no session throws notSignedIn and sends nothing; a token expiring
    // within 30 s is refreshed first; a 401 (unless its code is "invalid_id_token") leads to one shared
    // refresh and one resend; a second 401 signs out locally (when no sign-in or sign-out happened
    // meanwhile) and throws notSignedIn. Returns the final answer whatever its status.
    QCoro::Task<HttpResult> authorized(RequestBuilder build);
    // As authorized(), a 2xx answer's body going to `sink`.
    QCoro::Task<HttpResult> authorized(RequestBuilder build, std::shared_ptr<BodySink> sink);

    // The error mapping and the reading of a refused push.
    static void check(const HttpResponse& response, const QByteArray& data) { ServerErrors::check(response, data); }
    static std::optional<int64_t> changeIndex(const QString& message) { return ServerErrors::changeIndex(message); }

    // A request to `path` (appended to the base URL's path as segments) with "Accept" JSON, the
    // current "Accept-Language" and a 30 s time-out; no body, no "Content-Type".
    ApiRequest makeRequest(const QString& path, const QByteArray& method) const;
    // Performs a request; transport failures throw SyncError::network with their code (timedOut when the
    // time-out ends it, whatever has arrived by then), an answer longer than its endpoint takes (head over
    // 64 KiB, or body) throws invalidResponse; every status is returned. The HTTP client's other failures are
    // passed on unchanged (HttpError: proxyRefused, unavailable).
    QCoro::Task<HttpResult> send(ApiRequest request);
    // As send(), a 2xx answer's body going to `sink` instead of `data`.
    QCoro::Task<HttpResult> send(ApiRequest request, std::shared_ptr<BodySink> sink);

    // ---- authentication (no access token needed)
    QCoro::Task<void> requestSignUp(QString email);
    QCoro::Task<GeneratedPasswordSession> confirmSignUp(QString email, QString code);
    QCoro::Task<void> requestPasswordReset(QString email);
    QCoro::Task<GeneratedPasswordSession> confirmPasswordReset(QString email, QString code);
    QCoro::Task<void> requestLoginCode(QString email);
    QCoro::Task<AuthSession> confirmLoginCode(QString email, QString code);
    QCoro::Task<AuthSession> login(QString email, QString password);
    QCoro::Task<AuthSession> signInWithGoogle(QString idToken, QString nonce);
    QCoro::Task<AuthSession> signInWithApple(QString identityToken, QString nonce, std::optional<QString> name);
    QCoro::Task<AuthSession> signInWithTelegram(QString code, QString verifier);
    // Starts a bot login; the answer's links must be "tg" and "https" URLs and its code length 1 to 12
    // (4 when absent), else invalidResponse.
    QCoro::Task<TelegramBotLogin> startTelegramBotLogin(TelegramBotPurpose purpose);
    // Verifies the typed code: a sign-in stores the session, a link returns the proof and stores nothing.
    QCoro::Task<TelegramBotResult> verifyTelegramBotCode(TelegramBotLogin login, QString code);
    QCoro::Task<AuthProviders> providers();
    // Signs out locally at once, then tells the server; a token the server could not be told about stays
    // as the pending logout. A session item that cannot be read is cleared all the same.
    QCoro::Task<void> logout();
    // Sends the pending logouts again; true when none is left.
    QCoro::Task<bool> retryPendingLogout();

    // ---- account (authorised)
    QCoro::Task<void> changePassword(QString current, QString newPassword);
    QCoro::Task<std::vector<LinkedIdentity>> linkIdentity(IdentityProof proof, std::optional<Reauth> reauth);
    QCoro::Task<std::vector<LinkedIdentity>> unlinkIdentity(IdentityProvider provider, std::optional<Reauth> reauth);
    QCoro::Task<void> requestEmailChange(QString email, std::optional<Reauth> reauth);
    QCoro::Task<EmailChangeResult> confirmEmailChange(QString email, QString code);
    QCoro::Task<QString> generatePassword(std::optional<Reauth> reauth);
    QCoro::Task<int64_t> signOutOtherDevices();
    QCoro::Task<AccountInfo> account();
    QCoro::Task<void> deleteAccount(QString password);
    QCoro::Task<void> deleteAccount(IdentityProof proof);

    // ---- synchronisation and files (authorised)
    // A 400 is rejected(code, change index); other statuses go through check().
    QCoro::Task<PushResponse> push(QByteArray body);
    QCoro::Task<PullPage> pull(int64_t after, std::optional<int64_t> limit);
    // True for 201, false for any other 2xx.
    QCoro::Task<bool> uploadFile(QString sha256, QByteArray data);
    // The file's bytes go to `sink` as they arrive (never held whole in memory); a failure status goes
    // through check().
    QCoro::Task<void> downloadFile(QString sha256, std::shared_ptr<BodySink> sink);

    // ---- live channel: the WebSocket opening request (ws for http, wss otherwise), refreshed first
    // when the token expires within 30 s.
    QCoro::Task<ApiRequest> liveRequest();

private:
    struct Cache {
        bool loaded = false;
        std::optional<AuthSession> session;
    };

    QUrl urlFor(const QString& path) const;
    QCoro::Task<AuthSession> refreshed(AuthSession old);
    QCoro::Task<void> performRefresh(std::shared_ptr<SharedResult<AuthSession>> result, QString refreshToken,
                                     int64_t generation);
    QCoro::Task<void> signOutLocally();
    QCoro::Task<std::pair<AuthSession, QByteArray>> signInRaw(QString path, QJsonObject body);
    // Makes a session from a sign-in answer the one in force and stores it.
    QCoro::Task<AuthSession> adopt(AuthSession session);
    QCoro::Task<HttpResult> plain(QString path, QByteArray method, std::optional<QJsonObject> body);
    QCoro::Task<HttpResult> authorizedJSON(QString path, QByteArray method, std::optional<QJsonObject> body);
    QCoro::Task<bool> sendLogout(QString refreshToken);
    QCoro::Task<void> deleteAccountWith(QJsonObject body);
    QJsonObject deviceObject() const;

    QUrl baseURL_;
    std::shared_ptr<TokenStore> tokens_;
    DeviceInfo device_;
    Clock now_;
    std::function<QString()> acceptLanguage_;
    std::optional<std::chrono::milliseconds> timeoutCap_;
    Cache cached_;
    std::shared_ptr<SharedResult<AuthSession>> refreshing_;
    int64_t generation_ = 0;
};

// Compact JSON bytes of a request body.
QByteArray compactJSON(const QJsonObject& object);

}  // namespace tavlin
