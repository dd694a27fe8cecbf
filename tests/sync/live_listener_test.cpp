#include "server_fixture.h"

namespace tavlin {
namespace {


class LiveListenerTest : public testsupport::ServerFixture {
};

TEST_F(LiveListenerTest, TheOpeningRequestFollowsTheBaseURL) {
    const AuthSession session = signedIn();
    struct Case {
        QString base;
        QString expected;
    };
    const std::vector<Case> cases{
        {"http://127.0.0.1:8080", "ws://127.0.0.1:8080/v1/live"},
        {"http://127.0.0.1:8080/api/", "ws://127.0.0.1:8080/api/v1/live"},
        {"http://127.0.0.1:8080/api", "ws://127.0.0.1:8080/api/v1/live"},
        {"https://sync.example.com/", "wss://sync.example.com/v1/live"},
        {"https://sync.example.com:8443/base/", "wss://sync.example.com:8443/base/v1/live"},
    };
    for (const auto& c : cases) {
        makeClient(QUrl(c.base));
        const ApiRequest request = await(client_->liveRequest());
        EXPECT_EQ(request.url.toString(), c.expected);
        EXPECT_EQ(request.headers.size(), 1);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + session.accessToken.toUtf8());
        EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    }
    EXPECT_TRUE(server_.log().empty());
}

TEST_F(LiveListenerTest, AnAlmostExpiredTokenIsRefreshedBeforeOpening) {
    for (const double remaining : {29.0, 31.0}) {
        const AuthSession session = signedIn();
        makeClient(server_.baseUrl());
        clientNow_ = session.accessExpiresAt - remaining;
        server_.clearLog();
        const ApiRequest request = await(client_->liveRequest());
        EXPECT_EQ(server_.requests("v1/auth/refresh").size(), remaining < 30 ? 1u : 0u) << remaining;
        EXPECT_EQ(request.header("Authorization"), "Bearer " + store_->storedSession()->accessToken.toUtf8());
    }
}

}  // namespace
}  // namespace tavlin
