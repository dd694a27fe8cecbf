#include "server_fixture.h"
#include "support/logged_warnings.h"
#include "support/loopback_proxy.h"
#include "support/tls_server.h"

#include <QtGlobal>

#include "platform/http_exchange.h"

// The server client's requests as they go out through the HTTP client: certificates, proxies and how their failures
// are told.
namespace tavlin {
namespace {

using C = SyncError::Case;
using testsupport::LoopbackProxy;
using testsupport::ProxyVariables;
using testsupport::TestIdentity;
using testsupport::TlsServer;

struct UntrustedServer {
    const char* name;
    QList<QSslCertificate> chain;
    QSslKey key;
    const char* reason;  // a word of the logged reason
};
std::vector<UntrustedServer> untrustedServers() {
    const TestIdentity selfSigned = TestIdentity::make("127.0.0.1", "IP:127.0.0.1");
    const TestIdentity authority = TestIdentity::make("Unknown Authority", nullptr, nullptr, true);
    const TestIdentity issued = TestIdentity::make("127.0.0.1", "IP:127.0.0.1", &authority);
    const TestIdentity otherHost = TestIdentity::make("example.com", "DNS:example.com", &authority);
    return {
        {"self-signed", {selfSigned.sslCertificate()}, selfSigned.sslKey(), "self-signed"},
        {"issued by an unknown authority", {issued.sslCertificate()}, issued.sslKey(), "issuer"},
        {"issued to another host by an unknown authority", {otherHost.sslCertificate()}, otherHost.sslKey(), "issuer"},
    };
}

class ClientTransportTest : public testsupport::ServerFixture {
protected:
    // Signs in with `server` as the session's origin and makes the client that talks to it.
    AuthSession signedInWith(const TlsServer& server) {
        AuthSession session = signedIn();
        session.origin = ServerAddress::origin(server.baseUrl());
        await(store_->save(session));
        makeClient(server.baseUrl());
        return session;
    }
};

// A server whose certificate does not check out is told apart from a missing connection, its reason logged, and it
// never sees a byte of the request (the bearer included).
TEST_F(ClientTransportTest, AnUntrustedCertificateIsReportedAsSuchAndLoggedBeforeAnyByteIsSent) {
    ASSERT_TRUE(QSslSocket::supportsSsl());
    for (const UntrustedServer& c : untrustedServers()) {
        SCOPED_TRACE(c.name);
        TlsServer server(c.chain, c.key);
        ASSERT_TRUE(server.start());
        signedInWith(server);
        testsupport::LoggedWarnings warnings("velmora.http");
        EXPECT_EQ(failure(client_->account()), SyncError::network(NetworkCode::serverCertificateUntrusted));
        EXPECT_EQ(server.connections(), 1);
        EXPECT_EQ(server.received(), 0);
        const QStringList logged = warnings.lines();
        ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
        EXPECT_TRUE(logged.front().contains(QLatin1String("127.0.0.1"))) << logged.front().toStdString();
        EXPECT_TRUE(logged.front().contains(QLatin1String(c.reason))) << logged.front().toStdString();
    }
}

// The proxy variables as curl and most tools read them: lower or upper case, with or without a scheme, with
// credentials the proxy is given.
TEST_F(ClientTransportTest, RequestsGoThroughTheProxyTheEnvironmentNames) {
    signedIn();
    struct Case {
        const char* name;
        const char* variable;
        QByteArray (*value)(const LoopbackProxy&);
        bool wantsCredentials;
    };
    const Case cases[] = {
        {"lower case", "http_proxy", [](const LoopbackProxy& p) { return p.url(); }, false},
        {"upper case", "HTTP_PROXY", [](const LoopbackProxy& p) { return p.url(); }, false},
        {"without a scheme", "http_proxy", [](const LoopbackProxy& p) { return p.url().mid(7); }, false},
        {"for every scheme", "ALL_PROXY", [](const LoopbackProxy& p) { return p.url(); }, false},
        {"with credentials", "http_proxy",
         [](const LoopbackProxy& p) { return "http://ann:p%40ss:w@" + p.url().mid(7); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        if (c.wantsCredentials) proxy.requireCredentials("ann", "p@ss:w");
        ProxyVariables variables;
        variables.set(c.variable, c.value(proxy));
        const AccountInfo account = await(client_->account());
        EXPECT_EQ(account.email, QStringLiteral("ann@example.com"));
        ASSERT_EQ(proxy.heads().size(), 1);
        const QByteArray expected =
            "GET " + server_.baseUrl().resolved(QUrl(QStringLiteral("v1/account"))).toEncoded() + " ";
        EXPECT_TRUE(proxy.heads().front().startsWith(expected)) << proxy.heads().front().toStdString();
    }
}

TEST_F(ClientTransportTest, AHostTheEnvironmentExemptsIsReachedDirectly) {
    signedIn();
    struct Case {
        const char* variable;
        QByteArray value;
    };
    const Case cases[] = {{"no_proxy", "localhost,127.0.0.1"},
                          {"no_proxy", "*"},
                          {"NO_PROXY", "example.com 127.0.0.1:9"},
                          {"no_proxy", "[::1], 127.0.0.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable + (" = " + c.value.toStdString()));
        LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        ProxyVariables variables;
        variables.set("http_proxy", proxy.url());
        variables.set(c.variable, c.value);
        const AccountInfo account = await(client_->account());
        EXPECT_EQ(account.email, QStringLiteral("ann@example.com"));
        EXPECT_TRUE(proxy.heads().isEmpty());
    }
}

// https goes through a tunnel the proxy cannot read: the proxy is told the host and nothing of the request, and the
// server's certificate is still checked at the far end.
TEST_F(ClientTransportTest, SecureRequestsTunnelThroughTheProxyWithoutTheirFields) {
    const TestIdentity selfSigned = TestIdentity::make("127.0.0.1", "IP:127.0.0.1");
    TlsServer server({selfSigned.sslCertificate()}, selfSigned.sslKey());
    ASSERT_TRUE(server.start());
    const AuthSession session = signedInWith(server);
    LoopbackProxy proxy;
    ASSERT_TRUE(proxy.start());
    ProxyVariables variables;
    variables.set("https_proxy", proxy.url());
    testsupport::LoggedWarnings warnings("velmora.http");
    EXPECT_EQ(failure(client_->account()), SyncError::network(NetworkCode::serverCertificateUntrusted));
    ASSERT_EQ(proxy.heads().size(), 1);
    const QByteArray head = proxy.heads().front();
    EXPECT_TRUE(head.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(server.serverPort()) + " HTTP/1.1\r\n"))
        << head.toStdString();
    EXPECT_FALSE(head.toLower().contains("authorization")) << head.toStdString();
    EXPECT_FALSE(head.contains(session.accessToken.toUtf8())) << head.toStdString();
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.received(), 0);
}

// A proxy's refusal of the client's requests is passed on as the proxy's refusal with its status, over http (the
// proxy answers in the server's place) as over https (it refuses the tunnel), never as the server's error or a
// missing connection.
TEST_F(ClientTransportTest, AProxysRefusalIsPassedOnAsSuch) {
    const TestIdentity selfSigned = TestIdentity::make("127.0.0.1", "IP:127.0.0.1");
    TlsServer tls({selfSigned.sslCertificate()}, selfSigned.sslKey());
    ASSERT_TRUE(tls.start());
    struct Case {
        const char* name;
        bool secure;
        int tunnelRefusal;
        const char* expected;
    };
    const Case cases[] = {{"http, credentials wanted", false, 0, "proxyRefused(407)"},
                          {"https, credentials wanted", true, 0, "proxyRefused(407)"},
                          {"https, tunnels refused", true, 403, "proxyRefused(403)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.secure)
            signedInWith(tls);
        else
            signedIn();
        LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        if (c.tunnelRefusal)
            proxy.refuseTunnels(c.tunnelRefusal);
        else
            proxy.requireCredentials("ann", "secret");
        ProxyVariables variables;
        variables.set(c.secure ? "https_proxy" : "http_proxy", proxy.url());
        std::string failed = "nothing";
        try {
            await(client_->account());
        } catch (const std::exception& error) {
            failed = error.what();
        }
        EXPECT_EQ(failed, c.expected);
        EXPECT_EQ(server_.requests("v1/account").size(), 0u);
        EXPECT_EQ(tls.received(), 0);
    }
}

}  // namespace
}  // namespace tavlin
