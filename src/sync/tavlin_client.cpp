/*
 * Carries the client's HTTP calls and keeps the session they run under. A call builds its request
 * with makeRequest and passes it to send, directly when no token is needed or by way of
 * authorized, which takes the session, renews it near its expiry and resends after a 401. Requests
 * that need a new token at the same moment share one refresh through refreshing_. Sign-in,
 * sign-out and refresh change the cached session before they write to the store. Since other
 * operations run during each wait, generation_ is compared afterwards to tell whether the session
 * was replaced meanwhile.
 */
#include "sync/tavlin_client.h"

#include <QDateTime>
#include <QJsonDocument>

#include "platform/http_exchange.h"
#include "records/decoding_error.h"
#include "store/app_language.h"
#include "sync/server_address.h"

namespace tavlin {

QByteArray compactJSON(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An empty `now` selects the system clock, whose milliseconds become fractional seconds: 1500 ms
// gives 1.5. The language is kept as a function, not as a value, so a later change of language
// reaches the next request.
TavlinClient::TavlinClient(QUrl baseURL, std::shared_ptr<TokenStore> tokens, DeviceInfo device, Clock now,
                           QObject* parent)
    : QObject(parent),
      baseURL_(std::move(baseURL)),
      tokens_(std::move(tokens)),
      device_(std::move(device)),
      now_(now ? std::move(now)
               : Clock([] { return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0); })),
      acceptLanguage_([] { return AppLanguage::acceptLanguage(); }) {}

TavlinClient::~TavlinClient() = default;

// Joins with exactly one slash between base and path: a base path of "/api" or "/api/" with
// "v1/live" gives "/api/v1/live". A query or fragment of the base URL is not carried over.
QUrl TavlinClient::urlFor(const QString& path) const {
    QUrl url = baseURL_;
    QString joined = url.path();
    if (!joined.endsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
    joined += path;
    url.setPath(joined);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

ApiRequest TavlinClient::makeRequest(const QString& path, const QByteArray& method) const {
    ApiRequest request;
    request.method = method;
    request.url = urlFor(path);
    request.setHeader("Accept", "application/json");
    request.setHeader("Accept-Language", acceptLanguage_().toUtf8());
    request.timeout = std::chrono::seconds(30);
    return request;
}

namespace {

// The longest answer body taken from each kind of endpoint, whatever the status. A longer answer (by its
// Content-Length, or by what arrives) is cut off and reported as invalidResponse, so that a server cannot make
// the application hold more than this in memory for one request.
namespace AnswerLimit {
// A shift by 20 counts in MiB: 4 << 20 is 4,194,304 bytes.
constexpr qint64 json = qint64(1) << 20;    // authentication and account answers, error bodies
constexpr qint64 push = qint64(4) << 20;    // one short result per pushed change (at most 500)
constexpr qint64 pull = qint64(64) << 20;   // one page of pulled records
constexpr qint64 file = qint64(512) << 20;  // one attachment, held whole in memory
}  // namespace AnswerLimit

// Picks the limit from the path below the base URL. With base path "/api", "/api/v1/sync/pull" is
// reduced to "v1/sync/pull" and gets 64 MiB. The query is not part of path(), so pull parameters
// do not disturb the match. A path that matches nothing gets the smallest limit, so a new endpoint
// with large answers needs a case here.
qint64 answerLimit(const QUrl& base, const ApiRequest& request) {
    QString path = request.url.path();
    const QString root = base.path().endsWith(QLatin1Char('/')) ? base.path() : base.path() + QLatin1Char('/');
    if (!path.startsWith(root)) return AnswerLimit::json;
    path = path.mid(root.size());
    if (path == QLatin1String("v1/sync/push")) return AnswerLimit::push;
    if (path == QLatin1String("v1/sync/pull")) return AnswerLimit::pull;
    // Only a GET brings the file back; the answer to any other method on the same path keeps the 1
    // MiB limit.
    if (path.startsWith(QLatin1String("v1/files/")) && request.method == "GET") return AnswerLimit::file;
    return AnswerLimit::json;
}

}  // namespace

QCoro::Task<HttpResult> TavlinClient::send(ApiRequest request) {
    return send(std::move(request), nullptr);
}

QCoro::Task<HttpResult> TavlinClient::send(ApiRequest request, std::shared_ptr<BodySink> sink) {
    if (!request.url.isValid() || request.url.isRelative()) throw SyncError::network(NetworkCode::badURL);
    // The time-out and the limit are taken from the request before it is moved into the exchange.
    // The cap can only shorten: with a 30 s request, a cap of 10 s gives 10 s and a cap of 60 s
    // leaves 30 s.
    auto timeout = request.timeout;
    if (timeoutCap_ && *timeoutCap_ < timeout) timeout = *timeoutCap_;
    const qint64 limit = answerLimit(baseURL_, request);
    auto exchanging = HttpExchange::perform(std::move(request), limit, timeout, this, std::move(sink));
    // Success leaves from inside the try, so the rethrow below is reached only with a translated
    // HttpError. Exceptions of other types pass through as they are.
    std::exception_ptr failure;
    try {
        co_return co_await std::move(exchanging);
    } catch (const HttpError& error) {
        failure = syncFailureOf(error);
    }
    std::rethrow_exception(failure);
}

// The task library moves from an lvalue given to co_return: members are returned as copies.
QCoro::Task<std::optional<AuthSession>> TavlinClient::session() {
    // A loaded cache without a session means signed out, and that answer is also given without
    // reading the store again.
    if (cached_.loaded) co_return std::optional<AuthSession>(cached_.session);
    auto loading = tokens_->load();
    auto loaded = co_await std::move(loading);
    // A sign-in or sign-out that finished while the store was read is newer than what it held.
    if (cached_.loaded) co_return std::optional<AuthSession>(cached_.session);
    // A session issued by another server (or of unknown origin) is never sent here: signed out.
    if (loaded && loaded->origin != ServerAddress::origin(baseURL_)) loaded.reset();
    // A session dropped for its origin is only hidden by the cache; the store itself is not
    // cleared here.
    cached_ = Cache{true, loaded};
    co_return loaded;
}

QCoro::Task<void> TavlinClient::signOutLocally() {
    // Both changes come before the first wait. A request that starts while the store is still
    // clearing already finds no session, and a refresh in flight finds its generation outdated. If
    // clearing fails, the sign-out in memory still stands.
    ++generation_;
    cached_ = Cache{true, std::nullopt};
    auto clearing = tokens_->clear();
    co_await std::move(clearing);
}

QCoro::Task<HttpResult> TavlinClient::authorized(RequestBuilder build) {
    return authorized(std::move(build), nullptr);
}

QCoro::Task<HttpResult> TavlinClient::authorized(RequestBuilder build, std::shared_ptr<BodySink> sink) {
    auto current = co_await session();
    if (!current) throw SyncError(SyncError::Case::notSignedIn);
    // A refresh leaves generation_ unchanged, so a different value later means that a sign-in or a
    // local sign-out took place.
    const int64_t started = generation_;
    AuthSession session = *current;
    // With expiry at second 1000, a request at 971 has 29 s left and refreshes first; at 970 it
    // has exactly 30 s and is sent as it is.
    if (session.accessExpiresAt - now_() < 30) {
        auto refreshing = refreshed(session);
        session = co_await std::move(refreshing);
    }

    // A 401 brings no body to the sink: only a 2xx does, and then there is no second send.
    auto sendingFirst = send(build(session.accessToken), sink);
    HttpResult first = co_await std::move(sendingFirst);
    if (first.response.status != 401) co_return first;
    const auto body = ServerErrors::errorBody(first.data);
    if (body && body->code == QLatin1String("invalid_id_token")) co_return first;

    // The session passed in tells refreshed which token was refused. If another request has
    // already replaced it, the newer one comes back without a second refresh.
    auto refreshing = refreshed(session);
    session = co_await std::move(refreshing);
    auto sendingSecond = send(build(session.accessToken), sink);
    HttpResult second = co_await std::move(sendingSecond);
    if (second.response.status != 401) co_return second;
    if (generation_ == started) co_await signOutLocally();
    throw SyncError(SyncError::Case::notSignedIn);
}

// Takes the session the caller found unusable and returns one to use instead. If two requests fail
// with token A, the first starts a refresh; the second joins it or, arriving after its end, finds
// token B in the cache and takes that.
QCoro::Task<AuthSession> TavlinClient::refreshed(AuthSession old) {
    auto current = co_await session();
    if (!current) throw SyncError(SyncError::Case::notSignedIn);
    if (current->accessToken != old.accessToken) co_return *current;
    if (refreshing_) {
        auto waiting = SharedResult<AuthSession>::wait(refreshing_);
        co_return co_await std::move(waiting);
    }
    auto shared = std::make_shared<SharedResult<AuthSession>>();
    // Set before the refresh starts, because a QCoro task runs at once up to its first wait and
    // may reset refreshing_ within this call. The local pointer keeps the result reachable in that
    // case.
    refreshing_ = shared;
    // Runs to its end even when every waiter is gone; its result is stored all the same.
    performRefresh(shared, old.refreshToken, generation_);
    auto waiting = SharedResult<AuthSession>::wait(shared);
    co_return co_await std::move(waiting);
}

// Nobody awaits this task, so its outcome, including every exception, has to reach the waiters
// through `result`.
QCoro::Task<void> TavlinClient::performRefresh(std::shared_ptr<SharedResult<AuthSession>> result, QString refreshToken,
                                               int64_t generation) {
    try {
        if (generation_ != generation) throw SyncError(SyncError::Case::notSignedIn);
        ApiRequest request = makeRequest(QString::fromLatin1("v1/auth/refresh"), "POST");
        request.setHeader("Content-Type", "application/json");
        request.body = compactJSON(QJsonObject{{QString::fromLatin1("refresh_token"), refreshToken}});
        auto sending = send(std::move(request));
        const HttpResult answer = co_await std::move(sending);
        // If a sign-in or sign-out ran during the request, the answer belongs to an older session.
        // It is dropped before its 401 could sign out the newer session or its tokens could
        // replace it.
        if (generation_ != generation) throw SyncError(SyncError::Case::notSignedIn);
        // A 401 here refuses the refresh token itself, so the session is over. Other failures go
        // to check and leave the session in place for a later try.
        if (answer.response.status == 401) {
            co_await signOutLocally();
            throw SyncError(SyncError::Case::notSignedIn);
        }
        check(answer.response, answer.data);
        AuthSession fresh;
        try {
            fresh = AuthResponse::decode(answer.data).session();
        } catch (const DecodingError&) {
            throw SyncError(SyncError::Case::invalidResponse);
        }
        // session() discards a stored session whose origin differs from the base URL's, so the
        // origin must be set before saving.
        fresh.origin = ServerAddress::origin(baseURL_);
        // The server has rotated the tokens: the new pair is the only one that works from now on, so it
        // stays in force even when the store cannot save it; the store's error is still reported.
        cached_ = Cache{true, fresh};
        std::exception_ptr saveError;
        try {
            auto saving = tokens_->saveRotated(fresh);
            co_await std::move(saving);
        } catch (...) {
            saveError = std::current_exception();
        }
        // The slot is freed before the waiters get their outcome, so that one of them can start a
        // new refresh. After a failed save they get the error, but the cache already holds the new
        // pair for the next request.
        if (refreshing_ == result) refreshing_.reset();
        if (saveError)
            result->fail(saveError);
        else
            result->succeed(fresh);
        co_return;
    } catch (...) {
        if (refreshing_ == result) refreshing_.reset();
        // The check keeps a result that was already delivered from being completed twice.
        if (!result->isDone()) result->fail(std::current_exception());
    }
}

QCoro::Task<AuthSession> TavlinClient::adopt(AuthSession fresh) {
    fresh.origin = ServerAddress::origin(baseURL_);
    // Raising the generation before the save makes a refresh begun under the earlier session
    // discard its answer.
    ++generation_;
    const int64_t mine = generation_;
    const Cache previous = cached_;
    cached_ = Cache{true, fresh};
    std::exception_ptr saveError;
    try {
        auto saving = tokens_->save(fresh);
        co_await std::move(saving);
    } catch (...) {
        saveError = std::current_exception();
    }
    if (saveError) {
        // The earlier cache returns only if no other sign-in or sign-out happened during the save.
        // If it was not loaded yet, the next session() reads the store.
        if (generation_ == mine) cached_ = previous;
        // The server has issued a sign-in this device cannot keep: revoke it rather than leave it alive.
        auto revoking = sendLogout(fresh.refreshToken);
        co_await std::move(revoking);
        std::rethrow_exception(saveError);
    }
    co_return fresh;
}

// The status is checked before decoding, so an error body is not read as a session. The raw answer
// is returned beside the session for callers that need further members of it.
QCoro::Task<std::pair<AuthSession, QByteArray>> TavlinClient::signInRaw(QString path, QJsonObject body) {
    body.insert(QString::fromLatin1("device"), deviceObject());
    ApiRequest request = makeRequest(path, "POST");
    request.setHeader("Content-Type", "application/json");
    request.body = compactJSON(body);
    auto sending = send(std::move(request));
    const HttpResult answer = co_await std::move(sending);
    check(answer.response, answer.data);
    AuthSession fresh;
    try {
        fresh = AuthResponse::decode(answer.data).session();
    } catch (const DecodingError&) {
        throw SyncError(SyncError::Case::invalidResponse);
    }
    auto adopting = adopt(fresh);
    AuthSession adopted = co_await std::move(adopting);
    co_return std::make_pair(std::move(adopted), answer.data);
}

QJsonObject TavlinClient::deviceObject() const {
    return QJsonObject{{QString::fromLatin1("platform"), device_.platform},
                       {QString::fromLatin1("name"), device_.name}};
}

// For endpoints without an access token; an error status is thrown by check, not returned.
QCoro::Task<HttpResult> TavlinClient::plain(QString path, QByteArray method, std::optional<QJsonObject> body) {
    ApiRequest request = makeRequest(path, method);
    if (body) {
        request.setHeader("Content-Type", "application/json");
        request.body = compactJSON(*body);
    }
    auto sending = send(std::move(request));
    HttpResult answer = co_await std::move(sending);
    check(answer.response, answer.data);
    co_return answer;
}

QCoro::Task<HttpResult> TavlinClient::authorizedJSON(QString path, QByteArray method, std::optional<QJsonObject> body) {
    // The body is serialised once, since the builder may run twice: the resend after a 401 carries
    // the same bytes with a new token.
    const std::optional<QByteArray> bytes = body ? std::optional(compactJSON(*body)) : std::nullopt;
    const RequestBuilder build = [this, path, method, bytes](const QString& token) {
        ApiRequest request = makeRequest(path, method);
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        if (bytes) {
            request.setHeader("Content-Type", "application/json");
            request.body = *bytes;
        }
        return request;
    };
    auto sending = authorized(build);
    HttpResult answer = co_await std::move(sending);
    check(answer.response, answer.data);
    co_return answer;
}

// Only builds the request and does not pass through authorized, so a refusal of the opening
// request is not retried here.
QCoro::Task<ApiRequest> TavlinClient::liveRequest() {
    auto current = co_await session();
    if (!current) throw SyncError(SyncError::Case::notSignedIn);
    AuthSession session = *current;
    if (session.accessExpiresAt - now_() < 30) {
        auto refreshing = refreshed(session);
        session = co_await std::move(refreshing);
    }
    QUrl url = urlFor(QString::fromLatin1("v1/live"));
    // Only "http" becomes "ws"; any other scheme becomes "wss", so an unexpected one ends up on
    // the encrypted side.
    url.setScheme(url.scheme() == QLatin1String("http") ? QString::fromLatin1("ws") : QString::fromLatin1("wss"));
    ApiRequest request;
    request.method = "GET";
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    request.setHeader("Authorization", "Bearer " + session.accessToken.toUtf8());
    co_return request;
}

}  // namespace tavlin
