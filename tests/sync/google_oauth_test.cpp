/*
 * Checks a Google sign-in from its single parts up to the whole flow. The first tests build
 * redirect names, the authorisation URL, callback answers and the token request as plain values,
 * with no network. The fixture then points the same settings at the test server: the opener lambda
 * captures the authorisation URL, browse() plays the browser, and the redirect it returns is
 * handed back through handleCallback() or loaded from the loopback listener. The task from run()
 * is awaited only after that, since the callback is what completes it. Its proof, an identity
 * token with a nonce, then signs the client in.
 */
#include "server_fixture.h"

#include <QNetworkReply>
#include <QUrlQuery>

#include "sync/google_oauth.h"
#include "sync/pkce.h"

namespace tavlin {
namespace {

// The accepted shape: digits, a hyphen, lower-case letters and digits, then the fixed ending. The
// table of the next test departs from it to find what is refused.
const QString kClient = QStringLiteral("1234567890-abc123def.apps.googleusercontent.com");

// Sets the identifier alone, so the endpoints keep their defaults; the authorisation URL test
// relies on those being Google's.
GoogleOAuth withClient(const QString& id) {
    GoogleOAuth oauth;
    oauth.clientID = id;
    return oauth;
}

// The redirect scheme is the identifier with its dot-separated labels in reverse order, and it is
// derived even when the identifier is refused: 1234567890-abc.apps.example.com gives
// com.example.apps.1234567890-abc. The doubled dot in the last row leaves an empty label, which
// does not show up in the scheme.
TEST(GoogleOAuthTest, ClientIdentifiersAndRedirects) {
    struct Case {
        QString id;
        // Upper case, a missing hyphen, another domain, a leading blank, an empty identifier and a
        // doubled dot must each make this false.
        bool configured;
        QString scheme;
    };
    const std::vector<Case> cases{
        {kClient, true, "com.googleusercontent.apps.1234567890-abc123def"},
        {"1234567890-ABC.apps.googleusercontent.com", false, "com.googleusercontent.apps.1234567890-ABC"},
        {"1234567890abc.apps.googleusercontent.com", false, "com.googleusercontent.apps.1234567890abc"},
        {"1234567890-abc.apps.example.com", false, "com.example.apps.1234567890-abc"},
        {" " + kClient, false, "com.googleusercontent.apps. 1234567890-abc123def"},
        {"", false, ""},
        {"1-a..apps.googleusercontent.com", false, "com.googleusercontent.apps.1-a"},
    };
    for (const auto& c : cases) {
        const GoogleOAuth oauth = withClient(c.id);
        EXPECT_EQ(oauth.isConfigured(), c.configured) << c.id.toStdString();
        EXPECT_EQ(oauth.redirectScheme(), c.scheme) << c.id.toStdString();
    }
    // One slash after the colon: this URI has a path but no host, unlike the loopback redirect,
    // which has both.
    EXPECT_EQ(withClient(kClient).redirectURI(), "com.googleusercontent.apps.1234567890-abc123def:/oauth2redirect");
}

TEST(GoogleOAuthTest, AuthorizationURLCarriesItsItemsInOrder) {
    const GoogleOAuth oauth = withClient(kClient);
    // The state holds a plus so that the comparison below shows it survives encoding and decoding
    // without turning into a blank.
    const QUrl url = oauth.authorizationURL("st+ate", "verifier-1", "nonce-1");
    EXPECT_EQ(url.host(), "accounts.google.com");
    EXPECT_EQ(url.path(), "/o/oauth2/v2/auth");
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // The verifier and the nonce travel only in derived form, as the PKCE challenge and as a
    // SHA-256 in hex. The verifier itself is sent later, in the token request.
    const QList<std::pair<QString, QString>> expected{
        {"client_id", kClient},
        {"redirect_uri", oauth.redirectURI()},
        {"response_type", "code"},
        {"scope", "openid email profile"},
        {"state", "st+ate"},
        {"code_challenge", PKCE::challenge("verifier-1")},
        {"code_challenge_method", "S256"},
        {"nonce", PKCE::sha256Hex("nonce-1")},
        {"prompt", "select_account"},
    };
    // Stops here on a differing count, because the loop indexes the expected list by the length of
    // the actual one.
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].first, expected[i].first);
        EXPECT_EQ(items[i].second, expected[i].second) << expected[i].first.toStdString();
    }
}

// The state is compared with the one the run began with, and a code must be there and not be
// empty. Of a repeated name the first counts: state=S&state=T passes for S, while state=T&state=S
// fails.
TEST(GoogleOAuthTest, CallbacksYieldTheirCodeOrFail) {
    const GoogleOAuth oauth = withClient(kClient);
    using E = SocialAuthError::Case;
    struct Case {
        QString query;
        std::optional<QString> code;
        std::optional<E> failure;
    };
    // access_denied wins over a code that comes with it and means cancelled. Another error does
    // not: server_error with code=abc still yields abc, and it is an invalid callback only when no
    // code is there.
    const std::vector<Case> cases{
        {"code=abc&state=S", QString("abc"), std::nullopt},
        {"state=S&code=a%2Bb", QString("a+b"), std::nullopt},
        {"code=first&code=second&state=S", QString("first"), std::nullopt},
        {"error=access_denied&code=abc&state=S", std::nullopt, E::cancelled},
        {"error=server_error&code=abc&state=S", QString("abc"), std::nullopt},
        {"error=server_error&state=S", std::nullopt, E::invalidCallback},
        {"code=abc&state=T", std::nullopt, E::invalidCallback},
        {"code=abc", std::nullopt, E::invalidCallback},
        {"code=&state=S", std::nullopt, E::invalidCallback},
        {"state=S&state=T&code=abc", QString("abc"), std::nullopt},
        {"state=T&state=S&code=abc", std::nullopt, E::invalidCallback},
        {"", std::nullopt, E::invalidCallback},
    };
    for (const auto& c : cases) {
        QUrl callback(oauth.redirectURI());
        callback.setQuery(c.query);
        try {
            const QString code = oauth.code(callback, "S");
            // Both branches check the row. A code returned where a failure was expected is
            // compared with an empty optional and fails, and so is an exception where a code was
            // expected.
            EXPECT_EQ(code, c.code) << c.query.toStdString();
        } catch (const SocialAuthError& failed) {
            EXPECT_EQ(failed.value(), c.failure) << c.query.toStdString();
        }
    }
}

// In a form body a bare plus reads as a blank, so a plus in the code has to be sent as %2B and a
// blank as %20: the code 4/a+b c becomes 4%2Fa%2Bb%20c.
TEST(GoogleOAuthTest, TheTokenRequestIsAFormWithPlusEncoded) {
    const GoogleOAuth oauth = withClient(kClient);
    const ApiRequest request = oauth.tokenRequest("4/a+b c", "ver+ifier");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, oauth.tokenEndpoint);
    // The content type is the only header the request carries.
    EXPECT_EQ(request.headers.size(), 1);
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(request.timeout, std::chrono::seconds(30));
    EXPECT_EQ(*request.body, "code=4%2Fa%2Bb%20c&client_id=" + QUrl::toPercentEncoding(kClient) +
                                 "&redirect_uri=" + QUrl::toPercentEncoding(oauth.redirectURI()) +
                                 "&code_verifier=ver%2Bifier&grant_type=authorization_code");
    EXPECT_FALSE(request.body->contains('+'));
}

// Runs the flow against the server of the fixture, so that codes, tokens and the final sign-in all
// come from one place.
class GoogleSignInTest : public testsupport::ServerFixture {
protected:
    GoogleOAuth oauth() const {
        GoogleOAuth oauth = withClient(kClient);
        oauth.authorizationEndpoint = server_.googleAuthorizationEndpoint();
        oauth.tokenEndpoint = server_.googleTokenEndpoint();
        return oauth;
    }

    // A browser: loads the authorisation URL and hands back where its redirect points.
    QUrl browse(const QUrl& url) {
        QNetworkRequest request(url);
        // Without this Qt could follow the redirect itself. The tests need the address unvisited,
        // to deliver it when they choose and also with a changed state.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = http_.get(request);
        testsupport::spinUntil([&] { return reply->isFinished(); });
        // Parsed as encoded text, so that an escape such as %2B in the code stays an escape
        // instead of becoming a bare plus.
        const QUrl location = QUrl::fromEncoded(reply->rawHeader("Location"));
        // The header is read first; the network manager does not delete finished replies by
        // itself, so each caller has to.
        reply->deleteLater();
        return location;
    }

    // Fetches the page the loopback listener answers with; loading the genuine redirect is also
    // what delivers the callback in a loopback run.
    QByteArray load(const QUrl& url) {
        QNetworkReply* reply = http_.get(QNetworkRequest(url));
        testsupport::spinUntil([&] { return reply->isFinished(); });
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
};

TEST_F(GoogleSignInTest, TheWholeFlowThroughTheRegisteredScheme) {
    QUrl opened;
    // Returning true tells the flow that the page was opened. The lambda writes to a local of the
    // test, so that local has to outlive the flow.
    GoogleSignIn flow(oauth(), [&](const QUrl& url) {
        opened = url;
        return true;
    });
    // The opener must have been called by the time run() returns, as the next line already uses
    // the captured URL.
    auto run = flow.run(GoogleSignIn::Redirect::scheme);
    const QUrl callback = browse(opened);
    ASSERT_EQ(callback.scheme(), oauth().redirectScheme());

    // The same callback and code under another state. It has to be turned away without ending the
    // run, or the genuine one below would no longer be accepted.
    QUrl foreign = callback;
    QUrlQuery query(foreign);
    query.removeAllQueryItems("state");
    query.addQueryItem("state", PKCE::randomToken());
    foreign.setQuery(query);
    EXPECT_FALSE(flow.handleCallback(foreign));
    EXPECT_TRUE(flow.handleCallback(callback));

    const auto proof = await(std::move(run));
    ASSERT_TRUE(proof.has_value());
    const auto* google = std::get_if<IdentityProof::Google>(&proof->value);
    ASSERT_NE(google, nullptr);
    // The code held a "+": it reached the token endpoint intact, or no identity token would have come.
    EXPECT_EQ(server_.requests("google/token").size(), 1u);
    // The escaped plus in the request shows that the code was encoded again after having been
    // decoded from the callback.
    EXPECT_TRUE(server_.requests("google/token").front().body.contains("%2B"));
    const AuthSession session = await(client_->signInWithGoogle(google->idToken, google->nonce));
    // Signing in through the client also stores the session, so the store must hold the very one
    // that was returned.
    EXPECT_EQ(store_->storedSession(), session);
}

TEST_F(GoogleSignInTest, TheWholeFlowThroughALoopbackListener) {
    QUrl opened;
    GoogleSignIn flow(oauth(), [&](const QUrl& url) {
        opened = url;
        return true;
    });
    auto run = flow.run(GoogleSignIn::Redirect::loopback);
    const QUrl callback = browse(opened);
    EXPECT_EQ(callback.host(), "127.0.0.1");
    EXPECT_EQ(callback.path(), "/oauth2redirect");

    QUrl foreign = callback;
    QUrlQuery query(foreign);
    query.removeAllQueryItems("state");
    query.addQueryItem("state", "other");
    foreign.setQuery(query);
    // A wrong state gets a plain "Not found" page and leaves the listener running for the genuine
    // callback.
    EXPECT_TRUE(load(foreign).contains("Not found"));
    EXPECT_FALSE(flow.handleCallback(callback));  // not the scheme of a scheme run
    EXPECT_TRUE(load(callback).contains("close this tab"));

    const auto proof = await(std::move(run));
    ASSERT_TRUE(proof.has_value());
    const auto* google = std::get_if<IdentityProof::Google>(&proof->value);
    ASSERT_NE(google, nullptr);
    EXPECT_EQ(await(client_->signInWithGoogle(google->idToken, google->nonce)).userId == EntityID(), false);
}

// Three ways to end without a proof and without an exception: cancel(), the time limit, and an
// opener that reports it could not open the page.
TEST_F(GoogleSignInTest, CancelAndTimeOutEndWithoutAProof) {
    GoogleSignIn flow(oauth(), [](const QUrl&) { return true; });
    auto cancelled = flow.run(GoogleSignIn::Redirect::loopback);
    flow.cancel();
    EXPECT_EQ(await(std::move(cancelled)), std::nullopt);
    // The same flow object is used again after its cancelled run, so a cancelled run must leave it
    // ready for the next one.
    flow.setTimeout(std::chrono::milliseconds(50));
    EXPECT_EQ(await(flow.run(GoogleSignIn::Redirect::scheme)), std::nullopt);
    GoogleSignIn unopened(oauth(), [](const QUrl&) { return false; });
    EXPECT_EQ(await(unopened.run(GoogleSignIn::Redirect::scheme)), std::nullopt);
}

TEST_F(GoogleSignInTest, ADeclinedOrUnusableAnswerFails) {
    QUrl opened;
    GoogleSignIn flow(oauth(), [&](const QUrl& url) {
        opened = url;
        return true;
    });
    auto run = flow.run(GoogleSignIn::Redirect::scheme);
    QUrl denied(oauth().redirectURI());
    // The state is taken from the captured URL, because a refusal under a foreign state would not
    // be accepted as belonging to this run.
    denied.setQuery("error=access_denied&state=" + QUrlQuery(opened).queryItemValue("state"));
    // True means that the callback belonged to this run, not that the sign-in worked; the refusal
    // comes out of the task as an exception.
    EXPECT_TRUE(flow.handleCallback(denied));
    EXPECT_THROW(await(std::move(run)), SocialAuthError);

    // An identifier that is not well formed has to fail the run with an error, not end it quietly
    // as a cancel does.
    GoogleOAuth unconfigured = oauth();
    unconfigured.clientID = "not-a-client";
    GoogleSignIn refused(unconfigured, [](const QUrl&) { return true; });
    EXPECT_THROW(await(refused.run(GoogleSignIn::Redirect::scheme)), SocialAuthError);

    // A 200 answer that has an access token but no identity token: the status alone does not make
    // the exchange succeed.
    server_.script("POST", "google/token",
                   testing::TestServer::Fault{200, {}, {}, QByteArray(R"({"access_token":"x"})")});
    try {
        await(GoogleSignIn::exchange(oauth(), "c", "v"));
        // Reached only when nothing was thrown; without it a successful exchange would pass
        // unnoticed.
        ADD_FAILURE() << "exchanged";
    } catch (const SocialAuthError& failed) {
        EXPECT_EQ(failed.value(), SocialAuthError::Case::invalidCallback);
    }
}

}  // namespace
}  // namespace tavlin
