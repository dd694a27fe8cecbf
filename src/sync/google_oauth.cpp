/*
 * Signs in through the browser: builds the authorisation URL, waits for the redirect and trades
 * its code for an identity token. `run` keeps the state in `state_`, opens the URL and sleeps;
 * `handleCallback` or `readLoopback` puts a matching redirect in `callback_` and emits `woke`,
 * which `cancel` and the timer emit too. The signal does not say what happened, so `run` looks at
 * the fields again after each wake. These fields serve one run at a time: a second one started
 * meanwhile would replace the state and clear the callback.
 */
#include "sync/google_oauth.h"

#include "sync/google_answers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include "sync/pkce.h"

namespace tavlin {

SocialAuthError::SocialAuthError(Case value)
    : std::runtime_error(value == Case::cancelled ? "cancelled" : "invalidCallback"), case_(value) {}

namespace {

// Encodes names and values before joining, so a separator inside a value cannot split it: "a&b=c"
// travels as "a%26b%3Dc". The list's order is kept.
QByteArray formEncoded(const QList<std::pair<QString, QString>>& items) {
    QByteArrayList pairs;
    for (const auto& [name, value] : items)
        pairs.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return pairs.join('&');
}

}  // namespace

bool GoogleOAuth::isConfigured() const {
    static const QRegularExpression pattern(QString::fromLatin1("^[0-9]+-[a-z0-9]+\\.apps\\.googleusercontent\\.com$"));
    return pattern.match(clientID).hasMatch();
}

QString GoogleOAuth::redirectScheme() const {
    // "12-ab.apps.googleusercontent.com" becomes "com.googleusercontent.apps.12-ab".
    QStringList parts = clientID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.'));
}

QString GoogleOAuth::redirectURI() const {
    if (loopbackRedirect) return *loopbackRedirect;
    return redirectScheme() + QString::fromLatin1(":/oauth2redirect");
}

QUrl GoogleOAuth::authorizationURL(const QString& state, const QString& verifier, const QString& nonce) const {
    QUrl url = authorizationEndpoint;
    // Only hashes of the verifier and the nonce go out here; the raw verifier follows in the token
    // request and the raw nonce in the proof. The query is already encoded ASCII, hence Latin-1
    // and strict parsing.
    url.setQuery(QString::fromLatin1(formEncoded({{"client_id", clientID},
                                                  {"redirect_uri", redirectURI()},
                                                  {"response_type", "code"},
                                                  {"scope", "openid email profile"},
                                                  {"state", state},
                                                  {"code_challenge", PKCE::challenge(verifier)},
                                                  {"code_challenge_method", "S256"},
                                                  {"nonce", PKCE::sha256Hex(nonce)},
                                                  {"prompt", "select_account"}})),
                 QUrl::StrictMode);
    return url;
}

QString GoogleOAuth::code(const QUrl& callback, const QString& state) const {
    // Split while still encoded and decoded item by item, so a "%26" within a value is not taken
    // for a separator.
    const QUrlQuery query(callback.query(QUrl::FullyEncoded));
    auto first = [&](const QString& name) -> std::optional<QString> {
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            if (key == name) return value;
        return std::nullopt;
    };
    // Any other "error" falls through, and without a code it ends below as invalidCallback.
    if (first(QString::fromLatin1("error")) == QString::fromLatin1("access_denied"))
        throw SocialAuthError(SocialAuthError::Case::cancelled);
    // A missing state is nullopt, which equals no string, not even an empty one.
    if (first(QString::fromLatin1("state")) != state) throw SocialAuthError(SocialAuthError::Case::invalidCallback);
    const auto code = first(QString::fromLatin1("code"));
    if (!code || code->isEmpty()) throw SocialAuthError(SocialAuthError::Case::invalidCallback);
    return *code;
}

QString GoogleAnswers::idToken(const QByteArray& body) {
    // A body that is not JSON gives a null document, whose object is empty, so the lookup yields
    // an undefined value and the one check below covers every bad shape.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue token = document.object().value(QString::fromLatin1("id_token"));
    if (!document.isObject() || !token.isString()) throw SocialAuthError(SocialAuthError::Case::invalidCallback);
    return token.toString();
}

std::optional<QUrl> GoogleAnswers::loopbackTarget(const QByteArray& requestLine) {
    // Trimming drops the line's CRLF. Two spaces in a row make an empty fourth part, so such a
    // line is refused.
    const QList<QByteArray> line = requestLine.trimmed().split(' ');
    if (line.size() != 3 || line[0] != "GET") return std::nullopt;
    QUrl target(QString::fromLatin1(line[1]), QUrl::StrictMode);
    if (!target.isValid()) return std::nullopt;
    return target;
}

// The token endpoint expects the redirect URI the authorisation URL carried, so `loopbackRedirect`
// must not change between the two calls.
ApiRequest GoogleOAuth::tokenRequest(const QString& code, const QString& verifier) const {
    ApiRequest request;
    request.method = "POST";
    request.url = tokenEndpoint;
    request.timeout = std::chrono::seconds(30);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    // Every byte outside the unreserved set is percent-encoded, so "+" already travels as %2B.
    request.body = formEncoded({{"code", code},
                                {"client_id", clientID},
                                {"redirect_uri", redirectURI()},
                                {"code_verifier", verifier},
                                {"grant_type", "authorization_code"}})
                       .replace("+", "%2B");
    return request;
}

GoogleSignIn::GoogleSignIn(GoogleOAuth oauth, OpenURL openURL, QObject* parent)
    : QObject(parent), oauth_(std::move(oauth)), openURL_(std::move(openURL)) {
    connect(this, &GoogleSignIn::woke, &wakeup_, &Wakeup::notify);
}

GoogleSignIn::~GoogleSignIn() = default;

QString GoogleSignIn::loopbackRedirect() const {
    // The stored redirect outlasts its run; the listener tells whether it still applies.
    return listener_ ? oauth_.loopbackRedirect.value_or(QString()) : QString();
}

// Parameters are taken by value because the coroutine's frame must own them while it is suspended.
QCoro::Task<QString> GoogleSignIn::exchange(GoogleOAuth oauth, QString code, QString verifier) {
    // The pipeline's transport (no redirects, no cookies, time-out tracked), without a session.
    TavlinClient transport(oauth.tokenEndpoint, std::make_shared<InMemoryTokenStore>(), DeviceInfo{});
    auto sending = transport.send(oauth.tokenRequest(code, verifier));
    const HttpResult answer = co_await std::move(sending);
    if (answer.response.status != 200) throw SocialAuthError(SocialAuthError::Case::invalidCallback);
    co_return GoogleAnswers::idToken(answer.data);
}

bool GoogleSignIn::handleCallback(const QUrl& url) {
    if (!running_ || callback_ || url.scheme() != oauth_.redirectScheme()) return false;
    // Checked before the URL is stored: a stray one leaves `run` waiting, where `code` would end
    // the sign-in with invalidCallback.
    if (QUrlQuery(url).queryItemValue(QString::fromLatin1("state"), QUrl::FullyDecoded) != state_) return false;
    callback_ = url;
    Q_EMIT woke();
    return true;
}

void GoogleSignIn::cancel() {
    // Holds for the current run only, since `run` clears it at its start. Once a callback is
    // stored, cancelling no longer changes the outcome.
    cancelled_ = true;
    Q_EMIT woke();
}

void GoogleSignIn::readLoopback() {
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // The request line may arrive in pieces, so a partial one waits for the next
            // readyRead, up to 8192 bytes.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 8192) socket->abort();
                return;
            }
            // An unusable line becomes an empty URL, which is invalid and so gets the 404 page.
            const QUrl target = GoogleAnswers::loopbackTarget(socket->readLine(8192)).value_or(QUrl());
            // Only the first match counts; a reload of the same address gets the 404, as does a
            // browser's request for an icon, and neither disturbs the wait.
            const bool ours =
                target.isValid() && target.path() == QLatin1String("/oauth2redirect") && !callback_ &&
                QUrlQuery(target).queryItemValue(QString::fromLatin1("state"), QUrl::FullyDecoded) == state_;
            const QByteArray page = ours ? "<!doctype html><meta charset=utf-8><p>Velmora: you can close this tab.</p>"
                                         : "<!doctype html><meta charset=utf-8><p>Not found.</p>";
            socket->write("HTTP/1.1 " + QByteArray(ours ? "200 OK" : "404 Not Found") +
                          "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
            // Closes only after the pending page has been written.
            socket->disconnectFromHost();
            if (ours) {
                callback_ = target;
                Q_EMIT woke();
            }
        });
    }
}

QCoro::Task<std::optional<IdentityProof>> GoogleSignIn::run(Redirect redirect) {
    if (!oauth_.isConfigured()) throw SocialAuthError(SocialAuthError::Case::invalidCallback);
    const QString verifier = PKCE::randomToken();
    state_ = PKCE::randomToken();
    const QString nonce = PKCE::randomToken();
    callback_.reset();
    cancelled_ = false;
    running_ = true;
    // Runs on each way out, exceptions included. The listener is deleted later because `run` may
    // resume from within a signal of one of its sockets.
    struct Reset {
        GoogleSignIn* self;
        ~Reset() {
            self->running_ = false;
            if (self->listener_) self->listener_->deleteLater();
            self->listener_ = nullptr;
        }
    } reset{this};

    if (redirect == Redirect::loopback) {
        listener_ = new QTcpServer(this);
        // Port 0 lets the system pick a free port, so the redirect can be written only once
        // listening has begun.
        if (!listener_->listen(QHostAddress::LocalHost, 0)) throw SyncError::network(NetworkCode::cannotConnectToHost);
        oauth_.loopbackRedirect =
            QString::fromLatin1("http://127.0.0.1:%1/oauth2redirect").arg(listener_->serverPort());
        connect(listener_, &QTcpServer::newConnection, this, &GoogleSignIn::readLoopback);
    } else {
        // Drops the address left by an earlier loopback run, so that `redirectURI` falls back to
        // the scheme.
        oauth_.loopbackRedirect.reset();
    }
    if (!openURL_(oauth_.authorizationURL(state_, verifier, nonce))) co_return std::nullopt;

    bool timedOut = false;
    // Declared after `timedOut` and thus destroyed before it, so the lambda never writes to a dead
    // variable.
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&] {
        timedOut = true;
        Q_EMIT woke();
    });
    // Limits only the wait for the browser; the token request has its own 30 seconds.
    timer.start(timeout_);
    while (!callback_ && !cancelled_ && !timedOut) co_await wakeup_.wait();
    // Tests the callback alone, so one that arrived along with a cancel or time-out still wins.
    if (!callback_) co_return std::nullopt;

    // Access refused on Google's page throws cancelled here, whereas `cancel()` ends without an
    // error.
    const QString code = oauth_.code(*callback_, state_);
    auto exchanging = exchange(oauth_, code, verifier);
    const QString idToken = co_await std::move(exchanging);
    co_return IdentityProof::google(idToken, nonce);
}

}  // namespace tavlin
