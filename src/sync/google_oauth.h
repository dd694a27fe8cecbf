#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "platform/wakeup.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "sync/api_messages.h"
#include "sync/social_auth_error.h"
#include "sync/tavlin_client.h"

class QTcpServer;

namespace tavlin {

// Google sign-in of a native application: OAuth 2.0 authorisation code with PKCE (S256), no client
// secret, ending with Google's identity token. The endpoints default to Google's published ones.
struct GoogleOAuth {
    QString clientID;
    QUrl authorizationEndpoint = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    QUrl tokenEndpoint = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    // A loopback redirect (http://127.0.0.1:PORT/...) used instead of the custom scheme.
    std::optional<QString> loopbackRedirect;

    // digits "-" lowercase letters or digits ".apps.googleusercontent.com", exactly.
    bool isConfigured() const;
    // The client identifier's dot-separated parts, empty ones dropped, in reverse order.
    QString redirectScheme() const;
    // The loopback redirect when set, else redirectScheme() + ":/oauth2redirect".
    QString redirectURI() const;
    // The authorisation endpoint with client_id, redirect_uri, response_type, scope, state,
    // code_challenge, code_challenge_method, nonce (its SHA-256 hex) and prompt, in this order.
    QUrl authorizationURL(const QString& state, const QString& verifier, const QString& nonce) const;
    // The code of a callback: "error" "access_denied" throws cancelled; a missing or other "state", or a
    // missing or empty "code", throws invalidCallback. The first item of each name counts.
    QString code(const QUrl& callback, const QString& state) const;
    // POST of the form code, client_id, redirect_uri, code_verifier, grant_type (percent-encoded, "+" as
    // %2B), "Content-Type" "application/x-www-form-urlencoded", 30 s.
    ApiRequest tokenRequest(const QString& code, const QString& verifier) const;
};

// The whole Google flow on this desktop: the system browser opens the authorisation URL; the redirect
// comes back through the registered URL scheme (handed in with `handleCallback`) or to a listener on
// 127.0.0.1; the state is checked (a callback with another state is ignored); the code is exchanged at
// the token endpoint. A browser gives no cancel signal, so the flow also ends on `cancel()` and after
// a time-out, both without a proof and without an error.
class GoogleSignIn : public QObject {
    Q_OBJECT
public:
    enum class Redirect { scheme, loopback };
    // Opens a URL in the system browser; false when it could not.
    using OpenURL = std::function<bool(const QUrl&)>;

    GoogleSignIn(GoogleOAuth oauth, OpenURL openURL, QObject* parent = nullptr);
    ~GoogleSignIn() override;

    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // The Google proof (identity token and the raw nonce), or none when cancelled or timed out. Fails with
    // SocialAuthError (not configured, refused callback, unusable token answer) or SyncError::network.
    QCoro::Task<std::optional<IdentityProof>> run(Redirect redirect);
    // A URL that reached the application through its scheme: true when it is this flow's callback
    // (scheme and state match) and was taken.
    bool handleCallback(const QUrl& url);
    void cancel();
    bool isRunning() const { return running_; }
    // The loopback listener's redirect while a loopback run waits; empty otherwise.
    QString loopbackRedirect() const;

    // Exchanges a code for the identity token: status 200 with a JSON "id_token" text, else
    // invalidCallback; transport failures are SyncError::network.
    static QCoro::Task<QString> exchange(GoogleOAuth oauth, QString code, QString verifier);

Q_SIGNALS:
    void woke();

private:
    void readLoopback();

    GoogleOAuth oauth_;
    OpenURL openURL_;
    std::chrono::milliseconds timeout_{std::chrono::minutes(5)};
    QPointer<QTcpServer> listener_;
    QString state_;
    std::optional<QUrl> callback_;
    bool cancelled_ = false;
    bool running_ = false;
    Wakeup wakeup_;  // resumes `run` after `woke`
};

}  // namespace tavlin
