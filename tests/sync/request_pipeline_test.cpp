/*
 * Runs a TavlinClient against a local test server and checks which requests go out, what headers
 * they carry and which session is left in the store. Many tests store a session with signedIn(),
 * then move clientNow_ close to its expiry to force a refresh, or script a Fault that replaces the
 * server's answer to one matching request. The server's log is the evidence for what was sent, and
 * for what was not. The client reads the store on first use and then works from memory, so a test
 * that changes the stored session makes a new client to have it read.
 */
#include "server_fixture.h"

#include "sync/keychain_token_store.h"
#include "sync/server_address.h"

namespace tavlin {
namespace {

using testsupport::error;
using C = SyncError::Case;
using Fault = testing::TestServer::Fault;

class RequestPipelineTest : public testsupport::ServerFixture {};

TEST_F(RequestPipelineTest, TheStoreIsReadOnceAndTheBearerIsSent) {
    const AuthSession session = signedIn();
    EXPECT_EQ(await(client_->account()).userId, userId_);
    EXPECT_EQ(await(client_->account()).userId, userId_);
    // signedIn() writes to the store behind the client's back, so the first account() has to load
    // the session; the second must find it in memory.
    EXPECT_EQ(store_->loads, 1);
    ASSERT_EQ(server_.log().size(), 2u);
    for (const auto& request : server_.log()) {
        EXPECT_EQ(request.header("Authorization"), "Bearer " + session.accessToken.toUtf8());
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    }
}

TEST_F(RequestPipelineTest, ATokenIsRefreshedFirstWhenLessThanThirtySecondsRemain) {
    struct Case {
        double remaining;
        bool refreshes;
    };
    // The limit itself does not refresh: 30.0 seconds left is enough, 29.9 is not. The negative
    // value is a token that has already expired.
    for (const Case c : {Case{29.9, true}, Case{30.0, false}, Case{-5.0, true}, Case{31.0, false}}) {
        SCOPED_TRACE(c.remaining);
        server_.clearLog();
        const AuthSession session = signedIn();
        // The client of the previous round still holds that round's session in memory; a new one
        // reads the session just stored.
        makeClient(server_.baseUrl());
        clientNow_ = session.accessExpiresAt - c.remaining;
        await(client_->account());
        const std::vector<QString> expected = c.refreshes
                                                  ? std::vector<QString>{"POST v1/auth/refresh", "GET v1/account"}
                                                  : std::vector<QString>{"GET v1/account"};
        EXPECT_EQ(paths(), expected);
        const auto stored = store_->storedSession();
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->accessToken != session.accessToken, c.refreshes);
        // The last request is the account request in both cases, so it must carry whichever token
        // is now stored, rotated or not.
        EXPECT_EQ(server_.log().back().header("Authorization"), "Bearer " + stored->accessToken.toUtf8());
    }
}

TEST_F(RequestPipelineTest, RequestsThatFindTheSameStaleTokenShareOneRefresh) {
    const AuthSession session = signedIn();
    clientNow_ = session.accessExpiresAt - 10;
    // QCoro tasks start running when they are called, so all three requests are under way before
    // the first is awaited. Awaiting each one in turn would let the first finish its refresh alone
    // and prove nothing about sharing.
    auto first = client_->account();
    auto second = client_->providers();
    auto third = client_->pull(0, std::nullopt);
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    EXPECT_EQ(server_.requests("v1/auth/refresh").size(), 1u);
    const QString fresh = store_->storedSession()->accessToken;
    EXPECT_NE(fresh, session.accessToken);
    EXPECT_EQ(server_.requests("v1/account").front().header("Authorization"), "Bearer " + fresh.toUtf8());
    EXPECT_EQ(server_.requests("v1/sync/pull").front().header("Authorization"), "Bearer " + fresh.toUtf8());
}

TEST_F(RequestPipelineTest, AnInvalidIdTokenAnswerIsReturnedUntouched) {
    signedIn();
    // The code decides here, not the status alone: this 401 is about the identity proof, so the
    // client must neither refresh nor sign out. One request in the log and a session still in the
    // store show both.
    server_.script("POST", "v1/account/identities", Fault{401, "invalid_id_token"});
    EXPECT_EQ(failure(client_->linkIdentity(IdentityProof::google("x", "y"), std::nullopt)), error(C::invalidIdToken));
    EXPECT_EQ(paths(), std::vector<QString>{"POST v1/account/identities"});
    EXPECT_TRUE(store_->storedSession().has_value());
}

TEST_F(RequestPipelineTest, ASession401RefreshesAndSendsOnceMore) {
    const AuthSession session = signedIn();
    // A 401 with a session code and one whose body is not JSON at all must lead to the same
    // refresh and repeat.
    for (const Fault& fault : {Fault{401, "token_expired"}, Fault{401, {}, {}, QByteArray("<html>no</html>")}}) {
        server_.clearLog();
        server_.script("GET", "v1/account", fault);
        await(client_->account());
        EXPECT_EQ(paths(), (std::vector<QString>{"GET v1/account", "POST v1/auth/refresh", "GET v1/account"}));
    }
    EXPECT_NE(store_->storedSession()->accessToken, session.accessToken);
}

TEST_F(RequestPipelineTest, TwoRefusalsSignOutAndTheNextRequestSendsNothing) {
    signedIn();
    // One refusal for the first attempt and one for the repeat after the refresh. The second is
    // final: the client clears the session instead of refreshing again.
    server_.script("GET", "v1/account", Fault{401, "token_expired"});
    server_.script("GET", "v1/account", Fault{401, "token_expired"});
    EXPECT_EQ(failure(client_->account()), error(C::notSignedIn));
    EXPECT_EQ(store_->storedSession(), std::nullopt);
    EXPECT_EQ(await(client_->session()), std::nullopt);
    // The count is taken after the sign-out, so any request made by the next call would show as a
    // difference.
    const size_t sent = server_.log().size();
    EXPECT_EQ(failure(client_->account()), error(C::notSignedIn));
    EXPECT_EQ(server_.log().size(), sent);
}

TEST_F(RequestPipelineTest, ASignInDuringARefreshWins) {
    const AuthSession old = signedIn();
    clientNow_ = old.accessExpiresAt - 1;
    Fault hold;
    hold.hold = true;
    hold.passThrough = true;
    server_.script("POST", "v1/auth/refresh", hold);
    auto request = client_->account();
    // The login must happen while the refresh is in flight, so wait until the server really holds
    // it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.heldCount() == 1; }));
    const AuthSession fresh = await(client_->login("ann@example.com", "correct horse"));
    server_.releaseHeld();
    // The request that was waiting for the old session's refresh fails instead of going on under
    // the new sign-in, and the late answer must not overwrite the fresh session in the store or in
    // memory.
    EXPECT_EQ(failure(std::move(request)), error(C::notSignedIn));
    EXPECT_EQ(store_->storedSession(), fresh);
    EXPECT_EQ(await(client_->session()), fresh);
    EXPECT_TRUE(server_.requests("v1/account").empty());
}

TEST_F(RequestPipelineTest, ARefreshRefusedByTheServerKeepsTheOldSessionOrSignsOut) {
    const AuthSession old = signedIn();
    clientNow_ = old.accessExpiresAt - 1;
    // A server error says nothing about the refresh token, so the session stays and the error
    // reaches the caller. The clock is not moved, so the next call finds the same stale token and
    // refreshes again.
    server_.script("POST", "v1/auth/refresh", Fault{500, "boom"});
    EXPECT_EQ(failure(client_->account()), SyncError::server(500, "boom"));
    EXPECT_EQ(store_->storedSession(), old);
    await(client_->account());  // tries again, and succeeds
    EXPECT_EQ(server_.requests("v1/auth/refresh").size(), 2u);

    clientNow_ = store_->storedSession()->accessExpiresAt - 1;
    // Here the server refuses the refresh token itself, so nothing is left to retry with and the
    // client signs out.
    server_.script("POST", "v1/auth/refresh", Fault{401, "invalid_refresh_token"});
    EXPECT_EQ(failure(client_->account()), error(C::notSignedIn));
    EXPECT_EQ(store_->storedSession(), std::nullopt);
}

TEST_F(RequestPipelineTest, AFailedEarlyRefreshSendsNoRequest) {
    const AuthSession old = signedIn();
    clientNow_ = old.accessExpiresAt - 1;
    // Qt's HTTP layer sends once more when a reused connection closes unanswered: drop both.
    Fault drop;
    drop.drop = true;
    server_.script("POST", "v1/auth/refresh", drop);
    server_.script("POST", "v1/auth/refresh", drop);
    const auto failed = failure(client_->account());
    ASSERT_TRUE(failed.has_value());
    // Only the case is compared; which network code a dropped refresh gives is left open.
    EXPECT_EQ(failed->value(), C::network);
    // The old token still has one second to run, yet the request is not sent with it.
    EXPECT_TRUE(server_.requests("v1/account").empty());
}

TEST_F(RequestPipelineTest, ARedirectIsNeverFollowed) {
    signedIn();
    tavlin::testing::TestServer other;
    ASSERT_TRUE(other.start());
    QUrl elsewhere = other.baseUrl();
    // The target differs from the first server in host name as well as port, and it is a live
    // server, so a followed redirect would show in its log.
    elsewhere.setHost(QStringLiteral("localhost"));
    for (int status : {301, 302, 307}) {
        Fault redirect{status, {}};
        redirect.headers = {{"Location", elsewhere.resolved(QUrl("v1/account")).toEncoded()}};
        server_.script("GET", "v1/account", redirect);
        // The redirect comes back as an ordinary server error with its own status; its answer
        // carries no code, hence the empty string.
        EXPECT_EQ(failure(client_->account()), SyncError::server(status, "")) << status;
    }
    EXPECT_TRUE(other.log().empty());
}

TEST_F(RequestPipelineTest, AcceptLanguageFollowsTheLanguageOfTheMoment) {
    language_ = "ru";
    await(client_->providers());
    // The same client is used again: the language is asked for with each request, not fixed when
    // the client is made.
    language_ = "en";
    await(client_->providers());
    ASSERT_EQ(server_.log().size(), 2u);
    EXPECT_EQ(server_.log()[0].header("Accept-Language"), QByteArray("ru"));
    EXPECT_EQ(server_.log()[1].header("Accept-Language"), QByteArray("en"));
}

TEST_F(RequestPipelineTest, TransportFailuresCarryTheirOwnCodes) {
    Fault hold;
    hold.hold = true;
    server_.script("GET", "v1/auth/providers", hold);
    // The held answer never comes, so the request has to run into this cap; the fixture's own cap
    // of 30 seconds would only make the test slow.
    client_->setTimeoutCap(std::chrono::milliseconds(200));
    EXPECT_EQ(failure(client_->providers()), SyncError::network(NetworkCode::timedOut));

    Fault drop;
    drop.drop = true;
    server_.script("GET", "v1/auth/providers", drop);
    server_.script("GET", "v1/auth/providers", drop);
    EXPECT_EQ(failure(client_->providers()), SyncError::network(NetworkCode::networkConnectionLost));

    QUrl nowhere;
    {
        tavlin::testing::TestServer probe;  // nobody listens on its port once it is gone
        ASSERT_TRUE(probe.start());
        nowhere = probe.baseUrl();
    }
    makeClient(nowhere);
    EXPECT_EQ(failure(client_->providers()), SyncError::network(NetworkCode::cannotConnectToHost));
}

TEST_F(RequestPipelineTest, AnUndecodableSuccessIsAnInvalidResponse) {
    signedIn();
    // This body is valid JSON but lacks the account's data; the one below is not JSON. Both end in
    // the same error despite the status 200.
    server_.script("GET", "v1/account", Fault{200, {}, {}, QByteArray(R"({"user":{}})")});
    EXPECT_EQ(failure(client_->account()), error(C::invalidResponse));
    server_.script("GET", "v1/auth/providers", Fault{200, {}, {}, QByteArray("not json")});
    EXPECT_EQ(failure(client_->providers()), error(C::invalidResponse));
}

TEST_F(RequestPipelineTest, ASignInThatCannotBeSavedIsRevokedOnTheServer) {
    // signedIn() is not used in this test, so the device made by the login is the only one, and
    // the count of active devices below must fall to zero.
    store_->failSave = [] { throw KeychainError(7, "no keyring"); };
    bool threw = false;
    // EXPECT_THROW would check only the type; the code shows that the store's own error reaches
    // the caller, not one from the logout.
    try {
        await(client_->login("ann@example.com", "correct horse"));
    } catch (const KeychainError& e) {
        threw = e.code() == 7;
    }
    EXPECT_TRUE(threw);
    ASSERT_EQ(server_.requests("v1/auth/logout").size(), 1u);
    const auto logout = server_.requests("v1/auth/logout").front();
    // The logout goes out without a bearer token.
    EXPECT_FALSE(logout.header("Authorization").has_value());
    EXPECT_EQ(server_.activeDevices(userId_), 0);
    EXPECT_EQ(await(client_->session()), std::nullopt);
}

TEST_F(RequestPipelineTest, ARefreshThatCannotBeSavedKeepsTheRotatedSessionInForce) {
    const AuthSession old = signedIn();
    clientNow_ = old.accessExpiresAt - 1;
    // Set only after signedIn(), which saves through the same store and would throw too.
    store_->failSave = [] { throw KeychainError(7, "no keyring"); };
    EXPECT_THROW(await(client_->account()), KeychainError);
    const auto inForce = await(client_->session());
    ASSERT_TRUE(inForce.has_value());
    // The server has already rotated the token when saving fails, so the client must go on with
    // the new session in memory although the store still has the old one.
    EXPECT_NE(inForce->refreshToken, old.refreshToken);
    EXPECT_TRUE(server_.deviceByRefresh(inForce->refreshToken) != nullptr);
    // At this time the rotated token is far from expiry, so a refresh in the log would mean that
    // the client had lost it.
    clientNow_ = testsupport::kNow;
    server_.clearLog();
    await(client_->account());  // the rotated token works; no second refresh
    EXPECT_EQ(paths(), std::vector<QString>{"GET v1/account"});
}

TEST_F(RequestPipelineTest, ASessionIsSentOnlyToTheServerThatIssuedIt) {
    // Signed in on this server: the session carries its origin, and a refresh keeps it.
    const AuthSession issued = await(client_->login("ann@example.com", "correct horse"));
    EXPECT_EQ(issued.origin, ServerAddress::origin(server_.baseUrl()));
    clientNow_ = issued.accessExpiresAt - 1;
    await(client_->account());
    const std::optional<AuthSession> rotated = store_->storedSession();
    ASSERT_TRUE(rotated);
    EXPECT_NE(rotated->refreshToken, issued.refreshToken);
    EXPECT_EQ(rotated->origin, issued.origin);
    clientNow_ = testsupport::kNow;

    // The same stored session, and one stored without an origin, read by a client of another server.
    testing::TestServer other;
    other.setNow(testsupport::kNow);
    ASSERT_TRUE(other.start());
    AuthSession unknown = *rotated;
    unknown.origin.reset();
    for (const AuthSession& stored : {*rotated, unknown}) {
        // Saved before the client is made, because that client reads the store on its first use.
        await(store_->save(stored));
        makeClient(other.baseUrl());
        EXPECT_EQ(await(client_->session()), std::nullopt);
        EXPECT_EQ(failure(client_->account()), error(C::notSignedIn));
        // Kept in the store, never sent.
        EXPECT_EQ(store_->storedSession(), stored);
    }
    EXPECT_TRUE(other.log().empty());
    // Back on the issuing server the session works again.
    await(store_->save(*rotated));
    makeClient(server_.baseUrl());
    EXPECT_EQ(await(client_->account()).userId, userId_);
}

class BasePathPipelineTest : public testsupport::ServerFixture {
protected:
    QString basePath() const override { return QStringLiteral("api/v2/"); }
};

TEST_F(BasePathPipelineTest, PathsGoBelowTheBasePath) {
    // Both spellings must lead to the same place. Plain URL resolution of v1/auth/login against
    // /api/v2 would replace the last segment and give /api/v1/auth/login; only the form with the
    // final slash keeps v2.
    for (const QString& base : {QStringLiteral("api/v2"), QStringLiteral("api/v2/")}) {
        QUrl url = server_.baseUrl();
        url.setPath(QLatin1Char('/') + base);
        makeClient(url);
        const AuthSession session = await(client_->login("ann@example.com", "correct horse"));
        EXPECT_EQ(session.userId, userId_) << base.toStdString();
    }
    // The server logs paths relative to its base path, so both logins must look the same here.
    for (const auto& request : server_.log()) EXPECT_EQ(request.path, "v1/auth/login");
}

}  // namespace
}  // namespace tavlin
