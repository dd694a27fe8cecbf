/*
 * Each test starts a loopback server with a prepared answer, sends one request to it through
 * HttpExchange, and compares the body or the error with a row of a table. The exchange is a
 * coroutine, so await runs it to its end, and a failed exchange arrives as an exception, which
 * failure() or a try block turns into a value to compare. Servers, proxy and owner are made anew
 * for each row, so counts of connections and of request heads start at zero. The proxy tests set
 * the proxy variables before the exchange starts, then use those counts to tell which way the
 * request went.
 */
#include "support/await.h"
#include "support/core_application.h"
#include "support/logged_warnings.h"
#include "support/loopback_proxy.h"
#include "support/raw_answer_server.h"
#include "support/tls_server.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/http_exchange.h"

// The program's HTTP client on its own: how it reads answers, what it refuses to send, and how it goes through a
// proxy.

namespace tavlin {
namespace {

using testsupport::LoopbackProxy;
using testsupport::ProxyVariables;
using testsupport::RawAnswerServer;
using testsupport::TestIdentity;
using testsupport::TlsServer;

// Compared as a whole with the error caught, so an exchange that fails for another reason, such as
// a lost connection or a time-out, does not pass for a refusal.
const HttpError invalid(HttpError::Case::invalidAnswer);

// The error an exchange fails with; none when it succeeds (the test then fails).
template <class T>
std::optional<HttpError> failure(QCoro::Task<T>&& task) {
    // Handlers are tried in order, so HttpError has to stand before std::exception: the wider
    // handler placed first would also take errors derived from it and report an expected failure
    // as unexpected.
    try {
        // The parameter has a name and is therefore an lvalue here; a QCoro task cannot be copied,
        // so it is moved on. Its result is dropped, as only the failure matters.
        testsupport::await(std::move(task));
    } catch (const HttpError& error) {
        return error;
    } catch (const std::exception& other) {
        // ADD_FAILURE records the failure and goes on, which lets a function with a return value
        // use it; the ASSERT macros need a void function. The empty result then also differs from
        // the error the caller expects.
        ADD_FAILURE() << "unexpected error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the exchange succeeded";
    return std::nullopt;
}

// How answers whose framing or version leaves room for doubt are taken: refused, or read as the one answer
// they can only be.
TEST(HttpExchangeAnswerTest, AnAnswerOfDoubtfulFramingOrVersionIsRefused) {
    struct Case {
        const char* name;
        QByteArray answer;
        // An optional keeps a refusal apart from an accepted answer whose body is empty.
        std::optional<QByteArray> body;  // no value: refused as invalidResponse
        // Checked only for accepted answers. Rows that leave it out get 200; the 599 row sets it
        // to show that the highest status of three digits still taken comes through unchanged,
        // while 600 is refused.
        int status = 200;
    };
    // A byte array made from a plain literal ends at its first NUL, so the NUL rows are joined
    // from pieces around a '\0' character. Several chunk sizes would look right to a careless
    // reader: 10000000000000003 is 2^64 + 3 in hex and leaves 3 when cut to 64 bits, just the
    // length of "abc", and 0xA read up to the x is 0, a last chunk that would give an empty body.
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
        {"a chunk size read up to an x", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0xA\r\n\r\n",
         std::nullopt},
        {"a chunk size followed by letters that are no digits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2zz\r\nab\r\n0\r\n\r\n", std::nullopt},
        {"a chunk size followed by a blank and a word",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3 abc\r\nabc\r\n0\r\n\r\n", std::nullopt},
        {"a last chunk followed by letters",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0zz\r\n\r\n", std::nullopt},
        {"a chunk size of 17 digits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n00000000000000003\r\nabc\r\n0\r\n\r\n", std::nullopt},
        {"chunk data followed by more than its line end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc \r\n0\r\n\r\n", std::nullopt},
        {"chunk extensions",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;a=b\r\nabc\r\n1 ; c\r\nd\r\n0;e\r\n\r\n", "abcd"},
        {"chunks in both letter cases with a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\nX-Note: a\r\n\r\n",
         "0123456789abcdefghijk"},
        {"chunk lines ended by LF alone", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\nabc\n0\n\n", "abc"},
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
        RawAnswerServer server(c.answer);
        ASSERT_TRUE(server.start());
        // Declared after the server, so it is destroyed before it at the end of each round.
        QObject owner;
        HttpRequest request;
        request.method = "GET";
        request.url = server.baseUrl().resolved(QUrl(QStringLiteral("v1/account")));
        std::optional<HttpResult> answer;
        std::optional<HttpError> error;
        // failure() does not fit here, since some rows succeed and their answer is needed. Only
        // HttpError is caught; another exception leaves the test body and GoogleTest reports it.
        try {
            // 1 << 20 is 1048576 bytes, far more than any body in the table, so size is never the
            // cause of a refusal here.
            answer = testsupport::await(HttpExchange::perform(request, 1 << 20, std::chrono::seconds(5), &owner));
        } catch (const HttpError& failed) {
            error = failed;
        }
        if (c.body) {
            // Stops the test when there is no answer, because the next two lines dereference it.
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->response.status, c.status);
            EXPECT_EQ(answer->data, *c.body);
        } else {
            EXPECT_FALSE(answer.has_value());
            // An empty optional is unequal to any error, so this also fails when nothing was
            // thrown.
            EXPECT_EQ(error, invalid);
        }
    }
}

// A field value that came from outside (a token from a server answer) and would end its line or the text early is
// refused before anything is sent.
TEST(HttpExchangeAnswerTest, ARequestFieldHoldingALineBreakOrNulIsNeverSent) {
    // The NUL value needs its length of 3 given: without it the array would stop at "a", an
    // ordinary value that would be sent. The LF and CRLF values would put X-Extra on a line of its
    // own if they were written out unchanged.
    const std::vector<std::pair<const char*, QByteArray>> values{
        {"CR", "a\rb"}, {"LF", "a\nX-Extra: 1"}, {"CRLF", "a\r\nX-Extra: 1"}, {"NUL", QByteArray("a\0X", 3)}};
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        // A complete, valid answer: had the request gone out, the exchange would succeed and
        // failure() would report that.
        RawAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        ASSERT_TRUE(server.start());
        QObject owner;
        HttpRequest request;
        request.method = "GET";
        request.url = server.baseUrl();
        request.setHeader("Authorization", "Bearer " + value);
        EXPECT_EQ(failure(HttpExchange::perform(request, 1 << 20, std::chrono::seconds(5), &owner)), invalid);
        // No connection at all, so the field is checked before the client connects, not merely
        // before it writes the head.
        EXPECT_EQ(server.connections(), 0);
    }
}

// The program's requests beyond the server's API (map tiles, place search, updates) get the body of a 2xx answer,
// and fail with the client's own error otherwise: the status as the status, never as the sync server's error.
TEST(HttpExchangeAnswerTest, AGetFailsWithTheClientsOwnErrors) {
    struct Case {
        const char* name;
        QByteArray answer;
        qint64 limit;
        // Matched against the text of what(), so the wording of the client's errors is part of
        // what is tested.
        std::string failure;  // empty: the body "tile"
    };
    // The limit is inclusive: "tile" has 4 bytes and passes with 4 but fails with 3. The body of
    // the 404 row also fits its limit, which leaves the status as the only reason to fail.
    const Case cases[] = {
        {"200", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntile", 4, ""},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 4, "status(404)"},
        {"503", "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n", 4, "status(503)"},
        {"past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntile", 3, "invalidAnswer"},
        {"no HTTP", "SSH-2.0-OpenSSH\r\n", 4, "invalidAnswer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawAnswerServer server(c.answer);
        ASSERT_TRUE(server.start());
        QObject owner;
        // Stays empty when nothing is thrown, and so equals the empty failure text of the row that
        // succeeds.
        std::string failed;
        QByteArray body;
        try {
            body =
                testsupport::await(HttpExchange::get(server.baseUrl(), {}, c.limit, std::chrono::seconds(10), &owner));
        } catch (const std::exception& error) {
            failed = error.what();
        }
        EXPECT_EQ(failed, c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(body, "tile");
        }
    }
}

// A proxy that refuses to carry a request is told as the proxy's refusal with its status, whether it answers an http
// request in the server's place or refuses the tunnel to an https server, and logged without the credentials.
TEST(HttpExchangeProxyTest, AProxysRefusalIsToldAsSuchWithItsStatus) {
    // Made once and shared by all rows. The client is never given this certificate, which does not
    // matter here: the proxy refuses before a TLS handshake with the server can begin.
    const TestIdentity selfSigned = TestIdentity::make("127.0.0.1", "IP:127.0.0.1");
    struct Case {
        const char* name;
        bool secure;
        QByteArray userInfo;
        bool wantsCredentials;
        // Zero means that the proxy is not told to refuse tunnels; any other value is the status
        // it refuses them with.
        int tunnelRefusal;
        int status;
    };
    // In the last row no credentials are demanded, so the 403 can come only from the refused
    // tunnel. In the others the proxy wants ann and secret, and gets either nothing or a wrong
    // password.
    const Case cases[] = {
        {"http, no credentials", false, "", true, 0, 407},
        {"http, wrong credentials", false, "ann:wrong@", true, 0, 407},
        {"https, no credentials", true, "", true, 0, 407},
        {"https, wrong credentials", true, "ann:wrong@", true, 0, 407},
        {"https, tunnels refused", true, "ann:secret@", false, 403, 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawAnswerServer plain("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        TlsServer secure({selfSigned.sslCertificate()}, selfSigned.sslKey());
        // Both servers are constructed, but only the one the row asks for is started.
        ASSERT_TRUE(c.secure ? secure.start() : plain.start());
        LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        if (c.wantsCredentials) proxy.requireCredentials("ann", "secret");
        if (c.tunnelRefusal) proxy.refuseTunnels(c.tunnelRefusal);
        ProxyVariables variables;
        variables.set(c.secure ? "https_proxy" : "http_proxy", "http://" + c.userInfo + proxy.url().mid(7));
        // In place before the exchange starts, so that the warning about the refusal is caught.
        testsupport::LoggedWarnings warnings("velmora.http");
        QObject owner;
        HttpRequest request;
        request.method = "GET";
        request.url = (c.secure ? secure.baseUrl() : plain.baseUrl()).resolved(QUrl(QStringLiteral("v1/account")));
        EXPECT_EQ(failure(HttpExchange::perform(request, 1 << 20, std::chrono::seconds(10), &owner)),
                  HttpError::proxyRefused(c.status));
        // Exactly one request head: the client asked the proxy and did not try again after the
        // refusal.
        EXPECT_EQ(proxy.heads().size(), 1);
        // Nor did it go around the proxy and reach the server directly.
        EXPECT_EQ(c.secure ? secure.connections() : plain.connections(), 0);
        EXPECT_TRUE(testsupport::oneRefusalLogged(warnings.lines(), c.status, proxy));
    }
}

// The proxy settings are read once, by ProxySettings: libcurl is handed the decision. A range sends its addresses
// direct and no other, and an entry that is the end of the host's address ("0.1") is no domain of it.
TEST(HttpExchangeProxyTest, TheProxyReadingHereAloneDecidesWhatGoesDirect) {
    struct Case {
        QByteArray noProxy;
        bool direct;
    };
    const Case cases[] = {
        {"127.0.0.0/8", true},   {"10.0.0.0/8, 127.0.0.1/32", true},
        {"127.0.0.2/31", false}, {"0.0.0.0/1", true},
        {"example.com", false},  {"0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noProxy.toStdString());
        RawAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        ASSERT_TRUE(server.start());
        LoopbackProxy proxy;
        ASSERT_TRUE(proxy.start());
        ProxyVariables variables;
        // Set in every row, so the no_proxy entry alone makes the difference.
        variables.set("http_proxy", proxy.url());
        variables.set("no_proxy", c.noProxy);
        QObject owner;
        HttpRequest request;
        request.method = "GET";
        request.url = server.baseUrl();
        const HttpResult answer =
            testsupport::await(HttpExchange::perform(request, 1 << 20, std::chrono::seconds(10), &owner));
        EXPECT_EQ(answer.data, "ok");
        // The body is "ok" either way, so only the heads seen by the proxy tell the two routes
        // apart: none when direct, at least one otherwise.
        EXPECT_EQ(proxy.heads().isEmpty(), c.direct);
        // One connection on both routes, as the proxy opens its own to the server when it carries
        // the request.
        EXPECT_EQ(server.connections(), 1);
    }
}

}  // namespace
}  // namespace tavlin
