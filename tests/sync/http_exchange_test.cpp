/*
 * Checks which answers HttpExchange accepts, which requests it refuses to send, and how it behaves
 * with TLS and proxies. The first tests call perform() directly against a server that plays back
 * fixed bytes. The later ones go through the signed-in client of the server fixture, so that a
 * real bearer is at stake, and then look at what the TLS server or the proxy has recorded. Sign-in
 * comes before the proxy variables are set and before warnings are captured, so that the records
 * hold only the request under test.
 */
#include "server_fixture.h"
#include "support/logged_warnings.h"
#include "support/loopback_proxy.h"
#include "support/raw_answer_server.h"
#include "support/tls_server.h"

#include <QtGlobal>

#include <cstring>
#include <mutex>

#include "sync/http_exchange.h"

namespace tavlin {
namespace {

using C = SyncError::Case;
using testsupport::LoopbackProxy;
using testsupport::ProxyVariables;
using testsupport::RawAnswerServer;
using testsupport::TestIdentity;
using testsupport::TlsServer;

// How answers whose framing or version leaves room for doubt are taken: refused, or read as the one answer
// they can only be.
TEST(HttpExchangeAnswerTest, AnAnswerOfDoubtfulFramingOrVersionIsRefused) {
    struct Case {
        const char* name;
        // The whole answer as raw bytes. Where a NUL is wanted it is joined on as a single
        // character, because a QByteArray made from a plain literal would end at it.
        QByteArray answer;
        std::optional<QByteArray> body;  // no value: refused as invalidResponse
        // Only the last row sets this. Together the status rows fix the bounds: 599 is passed on
        // to the caller, while 600, 999 and 099 are refused.
        int status = 200;
    };
    // A row with a body has only one possible reading: a length of 3 given twice is still 3, and
    // an HTTP/1.0 answer without a length ends at the close. Chunk sizes are hexadecimal and try
    // the edges of the number type: 10000000000000003 is 2^64 + 3, which cut to 64 bits would be 3
    // and fit "abc" exactly, and FFFFFFFFFFFFFFFF is 2^64 - 1, where adding the 2 bytes of the
    // CRLF would wrap round to 1.
    const std::vector<Case> cases{
        {"two differing lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"two differing lengths in one field", "HTTP/1.1 200 OK\r\nContent-Length: 3, 2\r\n\r\nabc", std::nullopt},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc", std::nullopt},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", "abc"},
        {"a coding that only contains chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: xchunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", std::nullopt},
        {"chunked not the last coding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, x-other\r\n\r\n3\r\nabc\r\n0\r\n\r\n", std::nullopt},
        {"chunked, then another field naming a coding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         std::nullopt},
        {"chunked as the last coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "abc"},
        {"HTTP/1.2", "HTTP/1.2 200 OK\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"HTTP/1.9", "HTTP/1.9 200 OK\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"HTTP/2 on an HTTP/1.1 connection", "HTTP/2 200\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"HTTP/1.0 read to its close", "HTTP/1.0 200 OK\r\n\r\nabc", "abc"},
        {"a NUL inside a field",
         QByteArray("HTTP/1.1 200 OK\r\nX-Note: a") + '\0' + "b\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"a folded field line", "HTTP/1.1 200 OK\r\nX-Note: a\r\n b\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"a NUL inside the status line", QByteArray("HTTP/1.1 200 O") + '\0' + "K\r\nContent-Length: 3\r\n\r\nabc",
         std::nullopt},
        {"a NUL inside a trailer",
         QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Note: a") + '\0' +
             "b\r\n\r\n",
         std::nullopt},
        {"a field line without a colon", "HTTP/1.1 200 OK\r\nX-Note\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"a field name holding a blank", "HTTP/1.1 200 OK\r\nX Note: a\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"a trailer name holding a blank",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX Note: a\r\n\r\n", std::nullopt},
        {"a CR inside a field", "HTTP/1.1 200 OK\r\nX-Note: a\rb\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        // Broken on the server's side: refused as an invalid answer, never told as a lost connection.
        {"a length together with chunks",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         std::nullopt},
        {"a negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-3\r\nabc\r\n0\r\n\r\n",
         std::nullopt},
        {"a chunk size past 64 bits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000003\r\nabc\r\n0\r\n\r\n", std::nullopt},
        {"a chunk size that overflows",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n", std::nullopt},
        {"a chunk size written with 0x", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0x3\r\nabc\r\n0\r\n\r\n",
         std::nullopt},
        {"chunk data without its CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcd0\r\n\r\n",
         std::nullopt},
        {"chunks without the last one", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
         std::nullopt},
        {"a body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", std::nullopt},
        {"status 999", "HTTP/1.1 999 Odd\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"status 600", "HTTP/1.1 600 Odd\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"status 099", "HTTP/1.1 099 Odd\r\nContent-Length: 3\r\n\r\nabc", std::nullopt},
        {"status 599", "HTTP/1.1 599 Odd\r\nContent-Length: 3\r\n\r\nabc", "abc", 599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row, so that no connection or leftover byte of one answer can
        // reach the next.
        RawAnswerServer server(c.answer);
        ASSERT_TRUE(server.start());
        QObject owner;
        ApiRequest request;
        request.method = "GET";
        request.url = server.baseUrl().resolved(QUrl(QStringLiteral("v1/account")));
        // Exactly one of these two is set after the call: the answer when perform() returns, the
        // error when it throws.
        std::optional<HttpResult> answer;
        std::optional<SyncError> error;
        try {
            answer = testsupport::wait(HttpExchange::perform(request, 1 << 20, std::chrono::seconds(5), &owner));
        } catch (const SyncError& failed) {
            error = failed;
        }
        if (c.body) {
            // Has to stop the test on failure, since the next lines dereference the optional.
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->response.status, c.status);
            EXPECT_EQ(answer->data, *c.body);
        } else {
            EXPECT_FALSE(answer.has_value());
            // The exact error matters: a time-out or a lost connection would also leave no answer,
            // but would tell the caller to blame the network and not the server.
            EXPECT_EQ(error, SyncError(C::invalidResponse));
        }
    }
}

// A field value that came from outside (a token from a server answer) and would end its line or the text early is
// refused before anything is sent.
TEST(HttpExchangeAnswerTest, ARequestFieldHoldingALineBreakOrNulIsNeverSent) {
    // Unless refused, the LF and CRLF values would add a header line X-Extra of their own. The NUL
    // value is given its length of 3, since the literal would otherwise be cut after its first
    // letter.
    const std::vector<std::pair<const char*, QByteArray>> values{
        {"CR", "a\rb"}, {"LF", "a\nX-Extra: 1"}, {"CRLF", "a\r\nX-Extra: 1"}, {"NUL", QByteArray("a\0X", 3)}};
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        // This server would answer correctly, so an error can only come from the check of the
        // request.
        RawAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        ASSERT_TRUE(server.start());
        QObject owner;
        ApiRequest request;
        request.method = "GET";
        request.url = server.baseUrl();
        request.setHeader("Authorization", "Bearer " + value);
        std::optional<SyncError> error;
        try {
            testsupport::wait(HttpExchange::perform(request, 1 << 20, std::chrono::seconds(5), &owner));
        } catch (const SyncError& failed) {
            error = failed;
        }
        // The same error as for a malformed answer, although here it is the request that is at
        // fault.
        EXPECT_EQ(error, SyncError(C::invalidResponse));
        // No connection at all: the fields are checked before the exchange connects, not merely
        // before it writes.
        EXPECT_EQ(server.connections(), 0);
    }
}

// One server identity that the client must refuse, with the certificates it presents and the key
// that belongs to them.
struct UntrustedServer {
    const char* name;
    QList<QSslCertificate> chain;
    QSslKey key;
    const char* reason;  // a word of the logged reason
};
std::vector<UntrustedServer> untrustedServers() {
    // The address matches the host the client connects to, so the missing trust is the only thing
    // wrong with this one.
    const TestIdentity selfSigned = TestIdentity::make("127.0.0.1", "IP:127.0.0.1");
    // Signs the next two certificates but is left out of the chains returned below, so the client
    // cannot find their issuer.
    const TestIdentity authority = TestIdentity::make("Unknown Authority", nullptr, nullptr, true);
    const TestIdentity issued = TestIdentity::make("127.0.0.1", "IP:127.0.0.1", &authority);
    // Wrong in two ways, the host name and the issuer. The test still expects a single log line,
    // and that line has to name the issuer.
    const TestIdentity otherHost = TestIdentity::make("example.com", "DNS:example.com", &authority);
    return {
        {"self-signed", {selfSigned.sslCertificate()}, selfSigned.sslKey(), "self-signed"},
        {"issued by an unknown authority", {issued.sslCertificate()}, issued.sslKey(), "issuer"},
        {"issued to another host by an unknown authority", {otherHost.sslCertificate()}, otherHost.sslKey(), "issuer"},
    };
}

// Adds sign-in towards a TLS server to the server fixture.
class HttpExchangeTest : public testsupport::ServerFixture {
protected:
    // Signs in with `server` as the session's origin and makes the client that talks to it.
    AuthSession signedInWith(const TlsServer& server) {
        // The sign-in itself runs against the plain server of the fixture, because a server with a
        // refused certificate could never complete one. Only afterwards is the session moved over
        // to the TLS server.
        AuthSession session = signedIn();
        session.origin = ServerAddress::origin(server.baseUrl());
        // The stored session and the client made next must name the same server, so the changed
        // origin is saved before the client is replaced.
        await(store_->save(session));
        makeClient(server.baseUrl());
        return session;
    }
};

// A server whose certificate does not check out is told apart from a missing connection, its reason logged, and it
// never sees a byte of the request (the bearer included).
TEST_F(HttpExchangeTest, AnUntrustedCertificateIsReportedAsSuchAndLoggedBeforeAnyByteIsSent) {
    // Without TLS support in Qt the requests would fail for a different reason and say nothing
    // about certificates.
    ASSERT_TRUE(QSslSocket::supportsSsl());
    for (const UntrustedServer& c : untrustedServers()) {
        SCOPED_TRACE(c.name);
        TlsServer server(c.chain, c.key);
        ASSERT_TRUE(server.start());
        signedInWith(server);
        // Created after the sign-in, so that the count of lines below covers the refused request
        // alone.
        testsupport::LoggedWarnings warnings("velmora.sync.http");
        EXPECT_EQ(failure(client_->account()), SyncError::network(NetworkCode::serverCertificateUntrusted));
        // One connection shows that the server was reached, which sets this apart from a missing
        // network, and that the client did not try again.
        EXPECT_EQ(server.connections(), 1);
        EXPECT_EQ(server.received(), 0);
        const QStringList logged = warnings.lines();
        // Stops on any other count, because front() below needs a line to be there.
        ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
        EXPECT_TRUE(logged.front().contains(QLatin1String("127.0.0.1"))) << logged.front().toStdString();
        EXPECT_TRUE(logged.front().contains(QLatin1String(c.reason))) << logged.front().toStdString();
    }
}

// The proxy variables as curl and most tools read them: lower or upper case, with or without a scheme, with
// credentials the proxy is given.
TEST_F(HttpExchangeTest, RequestsGoThroughTheProxyTheEnvironmentNames) {
    // Done before any proxy is named, so that the sign-in goes direct and the proxy records only
    // the account request.
    signedIn();
    struct Case {
        const char* name;
        const char* variable;
        // A function and not a fixed value, because the address of the proxy is known only once it
        // has started.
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
        // The decoded form of what the variable holds, so the row passes only if the escape was
        // resolved.
        if (c.wantsCredentials) proxy.requireCredentials("ann", "p@ss:w");
        ProxyVariables variables;
        variables.set(c.variable, c.value(proxy));
        const AccountInfo account = await(client_->account());
        EXPECT_EQ(account.email, QStringLiteral("ann@example.com"));
        // One head in every row, the one with credentials included.
        ASSERT_EQ(proxy.heads().size(), 1);
        // A proxy is given the full address in the request line and not just the path. The blank
        // at the end makes sure that the address stops there.
        const QByteArray expected =
            "GET " + server_.baseUrl().resolved(QUrl(QStringLiteral("v1/account"))).toEncoded() + " ";
        EXPECT_TRUE(proxy.heads().front().startsWith(expected)) << proxy.heads().front().toStdString();
    }
}

// An exempted host must win over a proxy that is set and running.
TEST_F(HttpExchangeTest, AHostTheEnvironmentExemptsIsReachedDirectly) {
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
        // The account would arrive through the proxy as well; only the empty record shows that the
        // request went direct.
        EXPECT_TRUE(proxy.heads().isEmpty());
    }
}

// https goes through a tunnel the proxy cannot read: the proxy is told the host and nothing of the request, and the
// server's certificate is still checked at the far end.
TEST_F(HttpExchangeTest, SecureRequestsTunnelThroughTheProxyWithoutTheirFields) {
    const TestIdentity selfSigned = TestIdentity::make("127.0.0.1", "IP:127.0.0.1");
    TlsServer server({selfSigned.sslCertificate()}, selfSigned.sslKey());
    ASSERT_TRUE(server.start());
    // Kept for its access token, which is searched for in what the proxy saw.
    const AuthSession session = signedInWith(server);
    LoopbackProxy proxy;
    ASSERT_TRUE(proxy.start());
    ProxyVariables variables;
    variables.set("https_proxy", proxy.url());
    testsupport::LoggedWarnings warnings("velmora.sync.http");
    // The same error as without a proxy: the tunnel must neither hide the certificate check nor
    // turn its failure into a proxy error.
    EXPECT_EQ(failure(client_->account()), SyncError::network(NetworkCode::serverCertificateUntrusted));
    ASSERT_EQ(proxy.heads().size(), 1);
    const QByteArray head = proxy.heads().front();
    // The proxy gets the host and port it needs to open the tunnel, and no path.
    EXPECT_TRUE(head.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(server.serverPort()) + " HTTP/1.1\r\n"))
        << head.toStdString();
    // Searched in lower case, which covers both Authorization and Proxy-Authorization in any
    // spelling.
    EXPECT_FALSE(head.toLower().contains("authorization")) << head.toStdString();
    EXPECT_FALSE(head.contains(session.accessToken.toUtf8())) << head.toStdString();
    // The tunnel did reach the server, so the zero below means that the request was held back, not
    // that nothing got through.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.received(), 0);
}

}  // namespace
}  // namespace tavlin
