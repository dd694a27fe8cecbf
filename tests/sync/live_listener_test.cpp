#include "server_fixture.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTcpServer>

#include <cstring>
#include <mutex>

#include "support/logged_warnings.h"
#include "support/loopback_proxy.h"
#include "support/tls_server.h"
#include "sync/live_listener.h"
#include "sync/server_address.h"

namespace tavlin {
namespace {

using testsupport::error;
using C = SyncError::Case;

// Runs of the live channel against the test server. Every wait is bounded, so a run that never ends
// fails the test instead of hanging it.
class LiveListenerTest : public testsupport::ServerFixture {
protected:
    struct Run {
        bool connected = false;
        std::vector<std::optional<int64_t>> changed;
        bool finished = false;
        std::exception_ptr error;  // how the run ended
        std::optional<QCoro::Task<void>> driver;
    };

    static QCoro::Task<void> drive(LiveListener& listener, Run& run) {
        auto running = listener.run(
            [&run]() -> QCoro::Task<void> {
                run.connected = true;
                co_return;
            },
            [&run](std::optional<int64_t> seq) -> QCoro::Task<void> {
                run.changed.push_back(seq);
                co_return;
            });
        try {
            co_await std::move(running);
        } catch (...) {
            run.error = std::current_exception();
        }
        run.finished = true;
    }

    // Starts a run that records its callbacks and its end.
    void start(LiveListener& listener, Run& run) { run.driver.emplace(drive(listener, run)); }

    // Waits for the run to end and hands back the error it ended with (none: it ended normally, or not at all).
    std::exception_ptr ending(Run& run) {
        EXPECT_TRUE(testsupport::spinUntil([&] { return run.finished; })) << "the run did not end";
        return run.error;
    }

    // The error a run ended with, when it is a SyncError.
    std::optional<SyncError> syncFailure(Run& run) {
        try {
            if (const auto ended = ending(run)) std::rethrow_exception(ended);
        } catch (const SyncError& failed) {
            return failed;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "ended with " << other.what();
        }
        return std::nullopt;
    }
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
        // The session as that server would have issued it.
        AuthSession issued = session;
        issued.origin = ServerAddress::origin(QUrl(c.base));
        await(store_->save(issued));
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

TEST_F(LiveListenerTest, ChangedFramesReachTheCallerAndOthersAreSkipped) {
    const AuthSession session = signedIn();
    LiveListener listener(client_.get());
    Run run;
    start(listener, run);
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected; }));
    const auto opening = server_.requests("v1/live");
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening.front().header("Authorization"), "Bearer " + session.accessToken.toUtf8());
    EXPECT_FALSE(opening.front().header("Accept-Language").has_value());

    // All sent at once: the run wakes once for many frames and still takes each in order.
    server_.sendLiveFrame(R"({"type":"changed","seq":42})");
    server_.sendLiveFrame(R"({"type":"changed","seq":43})", true);
    server_.sendLiveFrame(R"({"type":"changed"})");
    server_.sendLiveFrame(R"({"type":"changed","seq":null,"extra":[1,2]})", true);
    server_.sendLiveFrame(R"({"type":"CHANGED","seq":1})");
    server_.sendLiveFrame(R"({"type":"hello","seq":2})");
    server_.sendLiveFrame("not json");
    server_.sendLiveFrame("not json either", true);
    server_.sendLiveFrame(R"([{"type":"changed"}])");
    server_.sendLiveFrame(R"({"seq":3})");
    server_.sendLiveFrame(R"({"type":"changed","seq":"4"})");
    server_.sendLiveFrame(R"({"type":"changed","seq":9007199254740993})", true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.changed.size() == 5; }));
    EXPECT_EQ(run.changed,
              (std::vector<std::optional<int64_t>>{42, 43, std::nullopt, std::nullopt, 9007199254740993LL}));

    // The skipped frames left the connection open: later frames still arrive on it.
    server_.sendLiveFrame(R"({"type":"changed","seq":44})");
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.changed.size() == 6; }));
    EXPECT_EQ(run.changed.back(), 44);
    EXPECT_EQ(server_.liveConnections(), 1);
    EXPECT_EQ(server_.requests("v1/live").size(), 1u);
    EXPECT_FALSE(run.finished);

    listener.cancel();
    const auto ended = ending(run);
    EXPECT_THROW(std::rethrow_exception(ended), LiveListener::Cancelled);
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.liveConnections() == 0; }));
    EXPECT_EQ(server_.lastLiveCloseCode(), 1001);
    EXPECT_FALSE(listener.isRunning());
}

// Behind a proxy the environment names (either letter case, with or without a scheme, with credentials), the
// channel opens through the proxy's tunnel: the proxy is told the host and, where it wants them, the credentials,
// and messages flow through the tunnel both ways.
TEST_F(LiveListenerTest, TheChannelOpensThroughTheProxyTheEnvironmentNames) {
    const AuthSession session = signedIn();
    struct Case {
        const char* name;
        const char* variable;
        QByteArray (*value)(const testsupport::LoopbackProxy&);
        bool wantsCredentials;
    };
    const Case cases[] = {
        {"lower case", "http_proxy", [](const testsupport::LoopbackProxy& p) { return p.url(); }, false},
        {"upper case", "HTTP_PROXY", [](const testsupport::LoopbackProxy& p) { return p.url(); }, false},
        {"without a scheme", "http_proxy", [](const testsupport::LoopbackProxy& p) { return p.url().mid(7); }, false},
        {"with credentials", "http_proxy",
         [](const testsupport::LoopbackProxy& p) { return "http://ann:p%40ss@" + p.url().mid(7); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        if (c.wantsCredentials) proxy.requireCredentials("ann", "p@ss");
        testsupport::ProxyVariables variables;
        variables.set(c.variable, c.value(proxy));
        LiveListener listener(client_.get());
        Run run;
        start(listener, run);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected || run.finished; }));
        ASSERT_TRUE(run.connected) << "the run ended before it opened";
        ASSERT_EQ(proxy.heads().size(), 1);
        const QByteArray head = proxy.heads().front();
        EXPECT_TRUE(
            head.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(server_.baseUrl().port()) + " HTTP/1.1\r\n"))
            << head.toStdString();
        EXPECT_FALSE(head.contains(session.accessToken.toUtf8())) << head.toStdString();
        EXPECT_EQ(head.toLower().contains("proxy-authorization:"), c.wantsCredentials) << head.toStdString();
        server_.sendLiveFrame(R"({"type":"changed","seq":7})");
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.changed.size() == 1; }));
        EXPECT_EQ(run.changed.front(), 7);
        listener.cancel();
        EXPECT_THROW(std::rethrow_exception(ending(run)), LiveListener::Cancelled);
        ASSERT_TRUE(testsupport::spinUntil([&] { return server_.liveConnections() == 0; }));
    }
}

// Over wss too the tunnel is asked for with the proxy's credentials; the server's certificate is checked at the far
// end of it.
TEST_F(LiveListenerTest, ASecureChannelAsksTheProxyForItsTunnelWithTheCredentials) {
    const testsupport::TestIdentity selfSigned = testsupport::TestIdentity::make("127.0.0.1", "IP:127.0.0.1");
    testsupport::TlsServer tls({selfSigned.sslCertificate()}, selfSigned.sslKey());
    ASSERT_TRUE(tls.start());
    AuthSession session = signedIn();
    session.origin = ServerAddress::origin(tls.baseUrl());
    await(store_->save(session));
    makeClient(tls.baseUrl());
    testsupport::LoopbackProxy proxy;
    ASSERT_TRUE(proxy.start());
    proxy.requireCredentials("ann", "secret");
    testsupport::ProxyVariables variables;
    variables.set("HTTPS_PROXY", "ann:secret@" + proxy.url().mid(7));
    LiveListener listener(client_.get());
    Run run;
    start(listener, run);
    EXPECT_EQ(syncFailure(run), SyncError::network(NetworkCode::secureConnectionFailed));
    ASSERT_EQ(proxy.heads().size(), 1);
    const QByteArray head = proxy.heads().front();
    EXPECT_TRUE(head.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(tls.serverPort()) + " HTTP/1.1\r\n"))
        << head.toStdString();
    EXPECT_TRUE(head.contains("Proxy-Authorization: Basic " + QByteArray("ann:secret").toBase64() + "\r\n"))
        << head.toStdString();
    EXPECT_EQ(tls.connections(), 1);
}

// A proxy that refuses the tunnel (it wants credentials it was not given, or others, or it does not let the tunnel
// through) ends the run with its status, logged without the credentials.
TEST_F(LiveListenerTest, ATunnelTheProxyRefusesEndsTheRunWithItsStatus) {
    signedIn();
    struct Case {
        const char* name;
        QByteArray userInfo;
        bool wantsCredentials;
        int refusal;
        int status;
    };
    const Case cases[] = {{"no credentials", "", true, 0, 407},
                          {"wrong credentials", "ann:wrong@", true, 0, 407},
                          {"tunnels refused", "ann:secret@", false, 403, 403}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        if (c.wantsCredentials) proxy.requireCredentials("ann", "secret");
        if (c.refusal) proxy.refuseTunnels(c.refusal);
        testsupport::ProxyVariables variables;
        variables.set("http_proxy", "http://" + c.userInfo + proxy.url().mid(7));
        testsupport::LoggedWarnings warnings("velmora.sync.live");
        LiveListener listener(client_.get());
        Run run;
        start(listener, run);
        try {
            if (const auto ended = ending(run)) std::rethrow_exception(ended);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& refused) {
            EXPECT_EQ(refused, HttpError::proxyRefused(c.status));
        } catch (const std::exception& other) {
            ADD_FAILURE() << "ended with " << other.what();
        }
        EXPECT_FALSE(run.connected);
        EXPECT_EQ(server_.requests("v1/live").size(), 0u);
        EXPECT_TRUE(testsupport::oneRefusalLogged(warnings.lines(), c.status, proxy));
    }
}

// An address range in no_proxy is read alike for both halves: behind a proxy that lets no tunnel through, a server
// in the range is reached directly by the exchange's requests and by the live channel.
TEST_F(LiveListenerTest, AnAddressRangeTheEnvironmentExemptsSendsBothHalvesDirect) {
    signedIn();
    for (const char* noProxy : {"127.0.0.0/8", "example.com, 127.0.0.1/24"}) {
        SCOPED_TRACE(noProxy);
        testsupport::LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        proxy.refuseTunnels(403);
        testsupport::ProxyVariables variables;
        variables.set("http_proxy", proxy.url());
        variables.set("no_proxy", noProxy);
        EXPECT_EQ(await(client_->account()).email, QStringLiteral("ann@example.com"));
        LiveListener listener(client_.get());
        Run run;
        start(listener, run);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected || run.finished; }));
        EXPECT_TRUE(run.connected) << "the run ended before it opened";
        EXPECT_TRUE(proxy.heads().isEmpty()) << proxy.heads().join("\n").toStdString();
        listener.cancel();
        EXPECT_THROW(std::rethrow_exception(ending(run)), LiveListener::Cancelled);
        ASSERT_TRUE(testsupport::spinUntil([&] { return server_.liveConnections() == 0; }));
    }
}

TEST_F(LiveListenerTest, ServerCloseCodesReachTheCaller) {
    signedIn();
    for (const int code : {1000, 1011, 4000, 4401}) {
        LiveListener listener(client_.get());
        Run run;
        start(listener, run);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected; })) << code;
        server_.closeLive(code);
        try {
            if (const auto ended = ending(run)) std::rethrow_exception(ended);
            ADD_FAILURE() << "no error for " << code;
        } catch (const LiveListener::Closed& closed) {
            EXPECT_EQ(closed.code, code);
        } catch (const std::exception& other) {
            ADD_FAILURE() << code << " ended with " << other.what();
        }
        ASSERT_TRUE(testsupport::spinUntil([&] { return server_.liveConnections() == 0; }));
    }
}

// A close code no one defines (past the codes for private use, 4000-4999) breaks the protocol: the run ends as a
// protocol error, not with the server's code.
TEST_F(LiveListenerTest, ACloseCodePast4999IsAProtocolError) {
    signedIn();
    for (const int code : {5000, 65535}) {
        SCOPED_TRACE(code);
        LiveListener listener(client_.get());
        Run run;
        start(listener, run);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected; }));
        server_.closeLive(code);
        try {
            if (const auto ended = ending(run)) std::rethrow_exception(ended);
            ADD_FAILURE() << "no error";
        } catch (const LiveListener::Closed& closed) {
            EXPECT_EQ(closed.code, 1002);
        } catch (const std::exception& other) {
            ADD_FAILURE() << "ended with " << other.what();
        }
        ASSERT_TRUE(testsupport::spinUntil([&] { return server_.liveConnections() == 0; }));
    }
}

TEST_F(LiveListenerTest, CancelBeforeTheChannelOpensEndsTheRun) {
    signedIn();
    LiveListener listener(client_.get());
    Run run;
    start(listener, run);
    // The opening request (a refresh-free token read) is under way; nothing is connected yet.
    listener.cancel();
    EXPECT_THROW(std::rethrow_exception(ending(run)), LiveListener::Cancelled);
    EXPECT_FALSE(run.connected);
    ASSERT_TRUE(testsupport::spinUntil([&] { return server_.liveConnections() == 0; }));
}

TEST_F(LiveListenerTest, WithoutASessionNoSocketIsOpened) {
    LiveListener listener(client_.get());
    Run run;
    start(listener, run);
    EXPECT_EQ(syncFailure(run), error(C::notSignedIn));
    EXPECT_FALSE(run.connected);
    EXPECT_TRUE(server_.log().empty());
}

TEST_F(LiveListenerTest, AWrongBearerIsRefused) {
    // The server no longer knows the token (the client's clock still thinks it valid): it takes the
    // upgrade and drops the socket, so the opening ping is never answered.
    const AuthSession session = signedIn();
    server_.expireAccessToken(session.accessToken);
    LiveListener listener(client_.get());
    Run run;
    start(listener, run);
    const auto failed = syncFailure(run);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->value(), C::network);
    EXPECT_FALSE(run.connected);
    EXPECT_TRUE(run.changed.empty());
    EXPECT_EQ(server_.liveConnections(), 0);
    const auto opening = server_.requests("v1/live");
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening.front().header("Authorization"), "Bearer " + session.accessToken.toUtf8());
}

TEST_F(LiveListenerTest, APortWithoutAServerFailsTheOpening) {
    AuthSession session = signedIn();
    quint16 port = 0;
    {
        QTcpServer probe;  // a port that was free a moment ago, and is closed again
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    session.origin = ServerAddress::origin(base);
    await(store_->save(session));
    makeClient(base);
    LiveListener listener(client_.get());
    Run run;
    start(listener, run);
    EXPECT_EQ(syncFailure(run), SyncError::network(NetworkCode::cannotConnectToHost));
    EXPECT_FALSE(run.connected);
}

TEST_F(LiveListenerTest, ADeadPeerIsGivenUpAfterAnUnansweredPing) {
    signedIn();
    LiveListener listener(client_.get());
    listener.setKeepAlive(std::chrono::milliseconds(50), std::chrono::milliseconds(200));
    Run run;
    start(listener, run);
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected; }));
    // Answered keep-alive pings keep the channel: several intervals pass without an end.
    QElapsedTimer alive;
    alive.start();
    ASSERT_FALSE(testsupport::spinUntil([&] { return run.finished || alive.elapsed() > 400; }) && run.finished);
    server_.sendLiveFrame(R"({"type":"changed","seq":7})");
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.changed.size() == 1; }));

    // The server's side stops reading: no pong comes back, and nothing closes the connection.
    server_.freezeLive();
    EXPECT_EQ(syncFailure(run), SyncError::network(NetworkCode::timedOut));
    EXPECT_EQ(run.changed, (std::vector<std::optional<int64_t>>{7}));
}

class LiveListenerUnderABasePathTest : public LiveListenerTest {
protected:
    QString basePath() const override { return QStringLiteral("api/v2/"); }
};

TEST_F(LiveListenerUnderABasePathTest, TheChannelOpensBelowTheBasePath) {
    signedIn();
    for (const QString& base : {QStringLiteral("/api/v2"), QStringLiteral("/api/v2/")}) {
        QUrl url = server_.baseUrl();
        url.setPath(base);
        makeClient(url);
        server_.clearLog();
        LiveListener listener(client_.get());
        Run run;
        start(listener, run);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected; })) << base.toStdString();
        server_.sendLiveFrame(R"({"type":"changed","seq":1})", true);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.changed.size() == 1; }));
        ASSERT_EQ(paths(), std::vector<QString>{"GET v1/live"});
        listener.cancel();
        EXPECT_THROW(std::rethrow_exception(ending(run)), LiveListener::Cancelled);
        ASSERT_TRUE(testsupport::spinUntil([&] { return server_.liveConnections() == 0; }));
    }

    // The server refuses a channel outside its base path.
    QUrl outside = server_.baseUrl();
    outside.setPath(QStringLiteral("/"));
    makeClient(outside);
    LiveListener listener(client_.get());
    Run run;
    start(listener, run);
    const auto failed = syncFailure(run);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->value(), C::network);
    EXPECT_FALSE(run.connected);
}

}  // namespace
}  // namespace tavlin
