/*
 * Drives the client's sign-up, sign-in, Telegram bot and logout calls against the fixture's test
 * server and compares what went out, what the call returned and what the store then holds. The
 * fixture shares `server_`, `client_`, `store_` and `userId_` with the tests. An answer given to
 * `server_.script` has to be in place before the call it is meant for, and the server's own
 * handling answers otherwise. Tests that count requests clear the log first, so that earlier
 * traffic does not count.
 */
#include "server_fixture.h"

#include <QJsonDocument>

#include "sync/pkce.h"

namespace tavlin {
namespace {

using testsupport::error;
using C = SyncError::Case;
using Fault = testing::TestServer::Fault;

// Text that does not parse gives an empty object rather than an error. In the table of request
// bodies an empty object means "no body expected", so a typo in a literal shows up as a failed
// body check.
QJsonObject authObject(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Must match what the client under test sends as its device, field for field, since whole bodies
// are compared.
const QJsonObject kAuthDevice{{"platform", "linux"}, {"name", "Ann's desk"}};

// Takes the body by value, so the caller's object stays as it was. A "device" already in the body
// would be replaced.
QJsonObject withDevice(QJsonObject body) {
    body.insert("device", kAuthDevice);
    return body;
}

class AuthRequestsTest : public testsupport::ServerFixture {};

// One row per call: the lambda makes the request and the remaining fields say what the server must
// have logged. The results of the calls are not looked at here.
TEST_F(AuthRequestsTest, RequestBodiesAndHeaders) {
    struct Case {
        const char* name;
        std::function<void(TavlinClient&)> call;
        QByteArray method;
        QString path;
        QJsonObject body;  // empty: no body expected
    };
    const std::vector<Case> cases{
        {"sign-up", [](TavlinClient& c) { testsupport::wait(c.requestSignUp("new@example.com")); }, "POST",
         "v1/auth/register", authObject(R"({"email":"new@example.com"})")},
        {"reset", [](TavlinClient& c) { testsupport::wait(c.requestPasswordReset("ann@example.com")); }, "POST",
         "v1/auth/password/reset", authObject(R"({"email":"ann@example.com"})")},
        {"login code", [](TavlinClient& c) { testsupport::wait(c.requestLoginCode("ann@example.com")); }, "POST",
         "v1/auth/login/code", authObject(R"({"email":"ann@example.com"})")},
        {"login", [](TavlinClient& c) { testsupport::wait(c.login("ann@example.com", "correct horse")); }, "POST",
         "v1/auth/login", withDevice(authObject(R"({"email":"ann@example.com","password":"correct horse"})"))},
        {"apple without name",
         [](TavlinClient& c) {
             // The token ends in the SHA-256 of the nonce, while the body carries the nonce
             // itself, here "n".
             testsupport::wait(c.signInWithApple("aid.s1." + PKCE::sha256Hex("n"), "n", std::nullopt));
         },
         "POST", "v1/auth/apple",
         withDevice(QJsonObject{{"identity_token", "aid.s1." + PKCE::sha256Hex("n")}, {"nonce", "n"}})},
        {"apple with an empty name",
         [](TavlinClient& c) {
             // An empty name is left out of the body just like an absent one: the expected object
             // has no "name" key.
             testsupport::wait(c.signInWithApple("aid.s1." + PKCE::sha256Hex("n"), "n", QString("")));
         },
         "POST", "v1/auth/apple",
         withDevice(QJsonObject{{"identity_token", "aid.s1." + PKCE::sha256Hex("n")}, {"nonce", "n"}})},
        {"apple with a name",
         [](TavlinClient& c) {
             testsupport::wait(c.signInWithApple("aid.s1." + PKCE::sha256Hex("n"), "n", QString("Ann")));
         },
         "POST", "v1/auth/apple",
         withDevice(
             QJsonObject{{"identity_token", "aid.s1." + PKCE::sha256Hex("n")}, {"nonce", "n"}, {"name", "Ann"}})},
        {"google",
         [](TavlinClient& c) { testsupport::wait(c.signInWithGoogle("gid.s2." + PKCE::sha256Hex("m"), "m")); }, "POST",
         "v1/auth/google", withDevice(QJsonObject{{"id_token", "gid.s2." + PKCE::sha256Hex("m")}, {"nonce", "m"}})},
        {"telegram", [](TavlinClient& c) { testsupport::wait(c.signInWithTelegram("tg.77", "verifier")); }, "POST",
         "v1/auth/telegram/exchange", withDevice(authObject(R"({"code":"tg.77","code_verifier":"verifier"})"))},
        {"providers", [](TavlinClient& c) { testsupport::wait(c.providers()); }, "GET", "v1/auth/providers", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one server log. Without this, the size would grow with each row and
        // front() would be the first row's request.
        server_.clearLog();
        c.call(*client_);
        // Fatal on a mismatch, because front() below is undefined on an empty log.
        ASSERT_EQ(server_.log().size(), 1u);
        const auto& request = server_.log().front();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        // The rows share one client, so those after "login" run with a sign-in already made, and
        // still no bearer may go out.
        EXPECT_FALSE(request.header("Authorization").has_value());
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Accept-Language"), QByteArray("ru"));
        // A request without a body must not announce a content type either.
        if (c.body.isEmpty()) {
            EXPECT_TRUE(request.body.isEmpty());
            EXPECT_FALSE(request.header("Content-Type").has_value());
        } else {
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
            // Compares parsed objects, so the order of the keys on the wire does not matter.
            EXPECT_EQ(request.json(), c.body);
        }
    }
}

// Follows the mailed-code flows from request to confirmation. Each confirmation needs the code
// mailed by the request before it, so the pairs cannot be reordered.
TEST_F(AuthRequestsTest, ConfirmationsSignInAndCarryTheGeneratedPassword) {
    await(client_->requestSignUp("new@example.com"));
    const QString mailed = server_.mailedCode("new@example.com");
    ASSERT_FALSE(mailed.isEmpty());
    const auto created = await(client_->confirmSignUp("new@example.com", mailed));
    EXPECT_EQ(created.password, server_.lastGeneratedPassword());
    EXPECT_EQ(created.session.email, QStringLiteral("new@example.com"));
    EXPECT_EQ(store_->storedSession(), created.session);
    EXPECT_EQ(server_.requests("v1/auth/register/confirm").front().json(),
              withDevice(QJsonObject{{"email", "new@example.com"}, {"code", mailed}}));

    await(client_->requestPasswordReset("ann@example.com"));
    const auto reset = await(client_->confirmPasswordReset("ann@example.com", server_.mailedCode("ann@example.com")));
    EXPECT_EQ(reset.session.userId, userId_);
    // The reset takes effect on the server: the account's password is now the one handed back to
    // the caller.
    EXPECT_EQ(server_.account(userId_)->password, reset.password);

    await(client_->requestLoginCode("ann@example.com"));
    // A wrong code does not use up the mailed one, which still signs in on the next line.
    EXPECT_EQ(failure(client_->confirmLoginCode("ann@example.com", "000000")), SyncError::wrongCode(2));
    EXPECT_EQ(await(client_->confirmLoginCode("ann@example.com", server_.mailedCode("ann@example.com"))).userId,
              userId_);
}

// The answer holds a complete session but no password. The call must fail, yet the session is
// stored all the same, so the sign-in the server has already made is not lost.
TEST_F(AuthRequestsTest, AConfirmationWithoutPasswordFailsButKeepsItsSession) {
    // Signed in directly on the server, so the tokens in the scripted answer belong to a real
    // device while the client's store knows nothing of them yet.
    const auto device = server_.signIn(userId_);
    // The arg() call with several strings fills all places in one pass, so a "%1" inside a token
    // would not be replaced again.
    const QByteArray body =
        QStringLiteral(
            R"({"user":{"id":"%1"},"device_id":"%2","access_token":"%3","access_expires_at":"2026-08-01T00:00:00Z","refresh_token":"%4","refresh_expires_at":"2026-09-01T00:00:00Z"})")
            .arg(userId_.string(), device.deviceId.string(), device.accessToken, device.refreshToken)
            .toUtf8();
    server_.script("POST", "v1/auth/register/confirm", Fault{200, {}, {}, body});
    EXPECT_EQ(failure(client_->confirmSignUp("ann@example.com", "1")), error(C::invalidResponse));
    ASSERT_TRUE(store_->storedSession().has_value());
    EXPECT_EQ(store_->storedSession()->refreshToken, device.refreshToken);
    EXPECT_EQ(await(client_->session()), store_->storedSession());
}

// Covers refusals by the server's own checks and a scripted one. The store is checked once at the
// end, so a session left by any of the calls would show.
TEST_F(AuthRequestsTest, ErrorsOfSignInsMapAndStoreNothing) {
    EXPECT_EQ(failure(client_->login("ann@example.com", "wrong")), error(C::invalidCredentials));
    EXPECT_EQ(failure(client_->signInWithGoogle("gid.s.bad", "n")), error(C::invalidIdToken));
    EXPECT_EQ(failure(client_->requestSignUp("ann@example.com")), error(C::emailTaken));
    // The password used below is the right one, so the failure comes from this answer alone. The
    // wait of 30 is read from the Retry-After header.
    server_.script("POST", "v1/auth/login", Fault{429, "slow", "x", std::nullopt, {{"Retry-After", "30"}}});
    EXPECT_EQ(failure(client_->login("ann@example.com", "correct horse")), SyncError::rateLimited(30));
    EXPECT_EQ(store_->storedSession(), std::nullopt);
}

TEST_F(AuthRequestsTest, TelegramBotSignInRunsAgainstTheServer) {
    const TelegramBotLogin login = await(client_->startTelegramBotLogin(TelegramBotPurpose::signIn));
    const auto start = server_.requests("v1/auth/telegram/bot/start").front().json();
    // The start request carries only the challenge derived from the verifier. The verifier itself
    // goes out later, with the code, which ties both requests to the same client.
    EXPECT_EQ(start, (QJsonObject{{"code_challenge", PKCE::challenge(login.verifier)},
                                  {"purpose", "sign_in"},
                                  {"confirm", "code"},
                                  {"device", kAuthDevice}}));
    EXPECT_EQ(login.codeLength, 6);
    EXPECT_EQ(login.deepLink.scheme(), "tg");
    EXPECT_EQ(login.webLink.scheme(), "https");

    // A wrong code leaves the login usable: the same token and verifier succeed below.
    EXPECT_EQ(failure(client_->verifyTelegramBotCode(login, "nope")), SyncError::wrongCode(2));
    const QString code = server_.telegramBotCode(login.token);
    ASSERT_FALSE(code.isEmpty());
    const TelegramBotResult result = await(client_->verifyTelegramBotCode(login, code));
    // The wrong attempt was logged under the same path, so the successful request is the last one,
    // not the first.
    const auto verify = server_.requests("v1/auth/telegram/bot/verify").back().json();
    EXPECT_EQ(verify,
              (QJsonObject{
                  {"token", login.token}, {"code_verifier", login.verifier}, {"code", code}, {"device", kAuthDevice}}));
    // The pointer refers into `result` and is valid only as long as that lives. It is null if the
    // answer held another alternative.
    const auto* session = std::get_if<TelegramBotResult::Session>(&result.value);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(store_->storedSession(), session->session);
    // The text keeps "<b>" as it is, so code that shows it as rich text has to escape it.
    EXPECT_EQ(result.profile().display(), "Ann <b> (@ann_tg)");
}

// With the link purpose the verified code yields a proof to pass on, not a session, so the store
// must stay empty throughout.
TEST_F(AuthRequestsTest, TelegramLinkReturnsTheProofAndStoresNothing) {
    const TelegramBotLogin login = await(client_->startTelegramBotLogin(TelegramBotPurpose::link));
    const TelegramBotResult result = await(client_->verifyTelegramBotCode(login, server_.telegramBotCode(login.token)));
    const auto* proof = std::get_if<TelegramBotResult::Proof>(&result.value);
    ASSERT_NE(proof, nullptr);
    const auto* telegram = std::get_if<IdentityProof::Telegram>(&proof->proof.value);
    ASSERT_NE(telegram, nullptr);
    // The verifier is taken from the login started here and travels inside the proof.
    EXPECT_EQ(telegram->verifier, login.verifier);
    EXPECT_EQ(store_->storedSession(), std::nullopt);

    // The profile is optional: an answer with just a code is accepted and displays as empty text.
    server_.script("POST", "v1/auth/telegram/bot/verify", Fault{200, {}, {}, QByteArray(R"({"code":"c"})")});
    const auto bare = await(client_->verifyTelegramBotCode(login, "1"));
    EXPECT_EQ(bare.profile().display(), "");
    // The reverse is refused: a profile object without a code proves nothing, so the answer is
    // invalid.
    server_.script("POST", "v1/auth/telegram/bot/verify", Fault{200, {}, {}, QByteArray(R"({"telegram":{}})")});
    EXPECT_EQ(failure(client_->verifyTelegramBotCode(login, "1")), error(C::invalidResponse));
    EXPECT_EQ(store_->storedSession(), std::nullopt);
}

TEST_F(AuthRequestsTest, TelegramStartAnswersAreChecked) {
    struct Case {
        const char* deep;
        const char* web;
        const char* codeLength;           // nullptr: absent
        std::optional<int64_t> expected;  // none: invalidResponse
    };
    const std::vector<Case> cases{
        {"tg://resolve?domain=bot&start=x", "https://t.me/bot?start=x", nullptr, 4},
        {"tg://resolve?domain=bot", "https://t.me/bot", "null", 4},
        {"tg://resolve?domain=bot", "https://t.me/bot", "6", 6},
        {"tg://resolve?domain=bot", "https://t.me/bot", "1", 1},
        {"tg://resolve?domain=bot", "https://t.me/bot", "12", 12},
        {"tg://resolve?domain=bot", "https://t.me/bot", "0", std::nullopt},
        {"tg://resolve?domain=bot", "https://t.me/bot", "13", std::nullopt},
        {"tg://resolve?domain=bot", "https://t.me/bot", "-4", std::nullopt},
        {"https://t.me/bot", "https://t.me/bot", nullptr, std::nullopt},
        {"tg://resolve?domain=bot", "http://t.me/bot", nullptr, std::nullopt},
        {"tg://resolve?domain=bot", "HTTPS://t.me/bot", nullptr, std::nullopt},
        {"TG://resolve?domain=bot", "https://t.me/bot", nullptr, std::nullopt},
        {"tg://exa mple%%", "https://t.me/bot", nullptr, std::nullopt},
        {"", "https://t.me/bot", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The null check matters: appending a null char pointer to a std::string is undefined. An
        // absent length is traced as "-".
        SCOPED_TRACE(std::string(c.deep) + " " + c.web + " " + (c.codeLength ? c.codeLength : "-"));
        QJsonObject answer{
            {"token", "t"}, {"deep_link", c.deep}, {"web_link", c.web}, {"expires_at", "2026-08-01T00:00:00Z"}};
        QByteArray body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        // Splices the length in as raw JSON text, so that "null" and "-4" arrive exactly as
        // written. With "12", the closing brace is cut off and `,"code_length":12}` is put in its
        // place.
        if (c.codeLength) body.chop(1), body += ",\"code_length\":" + QByteArray(c.codeLength) + "}";
        server_.script("POST", "v1/auth/telegram/bot/start", Fault{200, {}, {}, body});
        if (c.expected) {
            const auto login = await(client_->startTelegramBotLogin(TelegramBotPurpose::signIn));
            EXPECT_EQ(login.codeLength, *c.expected);
            EXPECT_EQ(login.token, "t");
            EXPECT_EQ(login.purpose, TelegramBotPurpose::signIn);
        } else {
            EXPECT_EQ(failure(client_->startTelegramBotLogin(TelegramBotPurpose::signIn)), error(C::invalidResponse));
        }
    }
}

// Logout identifies itself by the refresh token in the body, so it works without a valid access
// token. Nothing may stay pending once the server has accepted it.
TEST_F(AuthRequestsTest, LogoutSignsOutLocallyThenTellsTheServerWithoutTheBearer) {
    const AuthSession session = signedIn();
    await(client_->account());
    server_.expireAccessToken(session.accessToken);  // an expired bearer must not spoil the revocation
    await(client_->logout());
    EXPECT_EQ(store_->storedSession(), std::nullopt);
    EXPECT_EQ(store_->storedPendingLogout(), std::nullopt);
    const auto logout = server_.requests("v1/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_FALSE(logout.front().header("Authorization").has_value());
    EXPECT_EQ(logout.front().json(), (QJsonObject{{"refresh_token", session.refreshToken}}));
    // The server no longer finds a device for this refresh token, so the session has ended there
    // too and not just in the local store.
    EXPECT_EQ(server_.deviceByRefresh(session.refreshToken), nullptr);
    EXPECT_EQ(failure(client_->account()), error(C::notSignedIn));
}

// With no session there is no token to revoke. The retry still reports true, because nothing is
// left pending.
TEST_F(AuthRequestsTest, LogoutWithoutSessionSendsNothing) {
    await(client_->logout());
    EXPECT_TRUE(server_.log().empty());
    EXPECT_TRUE(await(client_->retryPendingLogout()));
    EXPECT_TRUE(server_.log().empty());
}

// An outage keeps the refresh token for later. A retry answered with 200 or 204 clears it, as does
// 401, while 503 keeps it for another try.
TEST_F(AuthRequestsTest, AnOfflineLogoutLeavesAPendingLogoutThatARetryClearsOrKeeps) {
    struct Case {
        int retryStatus;
        bool cleared;
    };
    for (const Case c : {Case{204, true}, Case{401, true}, Case{503, false}, Case{200, true}}) {
        SCOPED_TRACE(c.retryStatus);
        const AuthSession session = signedIn();
        // A new client for each round, so nothing the last one held in memory after its logout
        // carries over.
        makeClient(server_.baseUrl());
        server_.script("POST", "v1/auth/logout", Fault{500, "down"});
        // The scripted 500 must not surface as a failure of logout: the local session is gone
        // either way, and the token moves to the pending item.
        await(client_->logout());
        EXPECT_EQ(store_->storedSession(), std::nullopt);
        EXPECT_EQ(store_->storedPendingLogout(), session.refreshToken);

        // Drops the failed logout from the log, so the single request counted below is the retry.
        server_.clearLog();
        server_.script("POST", "v1/auth/logout",
                       Fault{c.retryStatus, c.retryStatus == 204 ? QByteArray() : QByteArray("x")});
        EXPECT_EQ(await(client_->retryPendingLogout()), c.cleared);
        EXPECT_EQ(store_->storedPendingLogout().has_value(), !c.cleared);
        ASSERT_EQ(server_.log().size(), 1u);
        EXPECT_FALSE(server_.log().front().header("Authorization").has_value());
        EXPECT_EQ(server_.log().front().json(), (QJsonObject{{"refresh_token", session.refreshToken}}));
        // After the 503 round the token is still pending. Left there, the next round's logout
        // would send it first, use up the scripted 500 on it and spoil the checks of the new
        // token.
        if (!c.cleared) await(store_->savePendingLogout(std::nullopt));
    }
}

// Pending tokens queue up instead of replacing each other; losing the first would leave its device
// signed in on the server.
TEST_F(AuthRequestsTest, ASecondOfflineLogoutKeepsTheFirstTokenAndSendsTheOlderFirst) {
    const AuthSession first = signedIn();
    server_.script("POST", "v1/auth/logout", Fault{503, "down"});
    await(client_->logout());
    const AuthSession second = await(client_->login("ann@example.com", "correct horse"));
    server_.clearLog();
    // Two faults, because this logout sends two requests: the token still pending from the first
    // logout, then the current one.
    server_.script("POST", "v1/auth/logout", Fault{503, "down"});
    server_.script("POST", "v1/auth/logout", Fault{503, "down"});
    await(client_->logout());
    ASSERT_EQ(server_.log().size(), 2u);
    EXPECT_EQ(server_.log()[0].json()["refresh_token"], first.refreshToken);
    EXPECT_EQ(server_.log()[1].json()["refresh_token"], second.refreshToken);
    // Stored as one string, with a newline between the tokens and the oldest first. The retry
    // sends them in that order.
    EXPECT_EQ(store_->storedPendingLogout(), first.refreshToken + "\n" + second.refreshToken);
    server_.clearLog();
    // No faults are scripted any more, so the server handles both requests itself and both devices
    // end up signed out.
    EXPECT_TRUE(await(client_->retryPendingLogout()));
    ASSERT_EQ(server_.log().size(), 2u);
    EXPECT_EQ(server_.log()[0].json()["refresh_token"], first.refreshToken);
    EXPECT_EQ(server_.log()[1].json()["refresh_token"], second.refreshToken);
    EXPECT_EQ(server_.activeDevices(userId_), 0);
    EXPECT_EQ(store_->storedPendingLogout(), std::nullopt);
}

// A session that cannot be read must still be removable, or the user could never sign out. Loading
// fails throughout the logout here.
TEST_F(AuthRequestsTest, AnUnreadableSessionItemDoesNotBlockSigningOut) {
    signedIn();
    store_->failLoad = [] { throw std::runtime_error("corrupt item"); };
    // Unlike logout, session() passes the store's error on to the caller.
    EXPECT_THROW(await(client_->session()), std::runtime_error);
    await(client_->logout());
    EXPECT_EQ(store_->clears, 1);
    EXPECT_EQ(store_->storedSession(), std::nullopt);
    // Lets loading work again, so the empty result below comes from the cleared store and not from
    // the failure.
    store_->failLoad = nullptr;
    EXPECT_EQ(await(client_->session()), std::nullopt);
    // The refresh token could not be read, so there was nothing to send to the server.
    EXPECT_TRUE(server_.requests("v1/auth/logout").empty());
}

}  // namespace
}  // namespace tavlin
