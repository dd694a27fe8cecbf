/*
 * Runs the client's account operations against the test server and checks both ends: the request
 * that went out, read from the server's log, and what stays behind in the session store and in the
 * server's account. Each test signs in first through the fixture and then awaits the client's
 * calls. Mostly the server answers by its own rules; where a test needs a particular answer, it
 * scripts one for that method and path before making the call.
 */
#include "server_fixture.h"

#include <QJsonDocument>

#include "sync/pkce.h"

namespace tavlin {
namespace {

using testsupport::error;
using C = SyncError::Case;
using Fault = testing::TestServer::Fault;

// Text that does not parse, or is not an object, becomes an empty object, so a typing error in an
// expected body shows up as a mismatch with {}.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

class AccountRequestsTest : public testsupport::ServerFixture {};

TEST_F(AccountRequestsTest, RequestBodiesAsTheServerReceivesThem) {
    const AuthSession session = signedIn();
    // The token ends in the SHA-256 of the value passed beside it, so the two have to be changed
    // together.
    const IdentityProof google = IdentityProof::google("gid.s9." + PKCE::sha256Hex("n"), "n");
    const IdentityProof apple = IdentityProof::apple("aid.s8." + PKCE::sha256Hex("a"), "a", std::nullopt);
    struct Case {
        const char* name;
        std::function<void(TavlinClient&)> call;
        QByteArray method;
        QString path;
        QJsonObject body;
    };
    // The rows share one account and their order counts: the first links Google and the second
    // removes it, and the password changes only after the rows that still give "correct horse".
    const std::vector<Case> cases{
        {"link with a password",
         [&](TavlinClient& c) { testsupport::wait(c.linkIdentity(google, Reauth::password("correct horse"))); }, "POST",
         "v1/account/identities",
         QJsonObject{{"proof", google.fields()}, {"reauth", QJsonObject{{"password", "correct horse"}}}}},
        {"unlink without re-authentication",
         [](TavlinClient& c) { testsupport::wait(c.unlinkIdentity(IdentityProvider::google, std::nullopt)); }, "DELETE",
         "v1/account/identities/google", QJsonObject{}},
        {"request an e-mail change",
         [](TavlinClient& c) {
             testsupport::wait(c.requestEmailChange("bob@example.com", Reauth::password("correct horse")));
         },
         "POST", "v1/account/email", object(R"({"email":"bob@example.com","reauth":{"password":"correct horse"}})")},
        {"sign out others", [](TavlinClient& c) { testsupport::wait(c.signOutOtherDevices()); }, "POST",
         "v1/account/logout-others", QJsonObject{}},
        {"change the password",
         [](TavlinClient& c) { testsupport::wait(c.changePassword("correct horse", "battery staple")); }, "POST",
         "v1/account/password", object(R"({"current_password":"correct horse","new_password":"battery staple"})")},
        {"generate a password", [](TavlinClient& c) { testsupport::wait(c.generatePassword(std::nullopt)); }, "POST",
         "v1/account/password/generate", QJsonObject{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the log emptied before each call, a size of 1 below shows that the call sent
        // exactly one request, with no refresh or repeat beside it.
        server_.clearLog();
        c.call(*client_);
        ASSERT_EQ(server_.log().size(), 1u);
        const auto& request = server_.log().front();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + session.accessToken.toUtf8());
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Accept-Language"), QByteArray("ru"));
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(), c.body);
        // An empty body also parses to an empty object and would pass the comparison above; this
        // line demands that a real {} was sent.
        EXPECT_TRUE(QJsonDocument::fromJson(request.body).isObject());
    }
    // Re-authentication with a proof carries that proof's own fields, "provider" included.
    server_.clearLog();
    // The answer is fixed because only the request matters here: whether the server would accept
    // either proof plays no part.
    server_.script("POST", "v1/account/identities", Fault{200, {}, {}, QByteArray(R"({"identities":[]})")});
    await(client_->linkIdentity(apple, Reauth::proof(google)));
    EXPECT_EQ(server_.log().front().json(), (QJsonObject{{"proof", apple.fields()}, {"reauth", google.fields()}}));
    EXPECT_EQ(server_.log().front().json()["reauth"].toObject()["provider"], "google");
}

TEST_F(AccountRequestsTest, AccountIsAPlainAuthorisedGet) {
    signedIn();
    const AccountInfo info = await(client_->account());
    EXPECT_EQ(info.userId, userId_);
    EXPECT_EQ(info.email, QStringLiteral("ann@example.com"));
    EXPECT_TRUE(info.hasPassword);
    // The first entry of the log has to be the account request, so this relies on signing in
    // leaving none there.
    const auto& request = server_.log().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_FALSE(request.header("Content-Type").has_value());
}

// The same proof is sent twice: the first call returns the one linked identity, the second is
// refused as already linked. Unlinking returns the identities that remain, here none.
TEST_F(AccountRequestsTest, LinkingAndUnlinkingChangeTheIdentities) {
    signedIn();
    const IdentityProof google = IdentityProof::google("gid.s9." + PKCE::sha256Hex("n"), "n");
    const auto linked = await(client_->linkIdentity(google, std::nullopt));
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].provider, IdentityProvider::google);
    EXPECT_EQ(failure(client_->linkIdentity(google, std::nullopt)), error(C::providerAlreadyLinked));
    EXPECT_TRUE(await(client_->unlinkIdentity(IdentityProvider::google, std::nullopt)).empty());
}

// Each refusal has its own error: no re-authentication given, a wrong password given as
// re-authentication, and a wrong current password when changing it. The correct password then
// succeeds in the same session.
TEST_F(AccountRequestsTest, GuardedOperationsAreRefusedWithoutSigningOut) {
    signedIn();
    server_.setRequireReauth(true);
    EXPECT_EQ(failure(client_->generatePassword(std::nullopt)), error(C::reauthRequired));
    EXPECT_EQ(failure(client_->generatePassword(Reauth::password("wrong"))), error(C::reauthFailed));
    EXPECT_EQ(failure(client_->changePassword("wrong", "battery staple")), error(C::wrongPassword));
    const QString generated = await(client_->generatePassword(Reauth::password("correct horse")));
    EXPECT_EQ(generated, server_.lastGeneratedPassword());
    EXPECT_FALSE(generated.isEmpty());
    EXPECT_TRUE(store_->storedSession().has_value());
    // No refresh may follow the refusals: the client must not take them for an expired access
    // token.
    EXPECT_TRUE(server_.requests("v1/auth/refresh").empty());
}

TEST_F(AccountRequestsTest, ConfirmingAnEmailChangeUpdatesTheStoredSession) {
    const AuthSession session = signedIn();
    await(client_->requestEmailChange("bob@example.com", std::nullopt));
    const auto result = await(client_->confirmEmailChange("bob@example.com", server_.mailedCode("bob@example.com")));
    EXPECT_EQ(result, (EmailChangeResult{"bob@example.com", std::nullopt}));
    // Only the address may differ from the session of the sign-in; comparing whole sessions also
    // catches a token lost on the way.
    AuthSession expected = session;
    expected.email = QStringLiteral("bob@example.com");
    EXPECT_EQ(store_->storedSession(), expected);
    EXPECT_EQ(await(client_->session()), expected);

    // An answer without the address keeps the one confirmed.
    server_.script("POST", "v1/account/email/confirm",
                   Fault{200, {}, {}, QByteArray(R"({"user":{},"generated_password":"g"})")});
    // The code "1" was never mailed; the scripted answer accepts it. Its "user" is empty, so the
    // address has to come from the call's own argument, while the generated password is passed on
    // from the answer.
    EXPECT_EQ(await(client_->confirmEmailChange("carol@example.com", "1")),
              (EmailChangeResult{"carol@example.com", QString("g")}));
    EXPECT_EQ(store_->storedSession()->email, QStringLiteral("carol@example.com"));
}

TEST_F(AccountRequestsTest, DeletingTheAccountSignsOutWithoutALogout) {
    const AuthSession session = signedIn();
    // A logout left over from an earlier session is planted first, to show that deleting the
    // account clears it along with the session instead of sending it.
    await(store_->savePendingLogout(QStringLiteral("older")));
    await(client_->deleteAccount(QStringLiteral("correct horse")));
    EXPECT_EQ(server_.log().back().json(), (QJsonObject{{"password", "correct horse"}}));
    EXPECT_EQ(server_.log().back().method, "DELETE");
    EXPECT_EQ(store_->storedSession(), std::nullopt);
    EXPECT_EQ(store_->storedPendingLogout(), std::nullopt);
    EXPECT_EQ(await(client_->session()), std::nullopt);
    EXPECT_EQ(server_.account(userId_), nullptr);
    EXPECT_TRUE(server_.requests("v1/auth/logout").empty());
    Q_UNUSED(session);
}

// Linking nests the proof under "proof"; here the proof's fields are the whole body. The scripted
// 204 settles the server's side, leaving the body and the local sign-out to check.
TEST_F(AccountRequestsTest, DeletingWithAProofSendsItsFieldsAtTheTop) {
    signedIn();
    const IdentityProof proof = IdentityProof::telegram("code", "verifier");
    server_.script("DELETE", "v1/account", Fault{204, {}});
    await(client_->deleteAccount(proof));
    EXPECT_EQ(server_.log().back().json(), proof.fields());
    EXPECT_EQ(store_->storedSession(), std::nullopt);
}

}  // namespace
}  // namespace tavlin
