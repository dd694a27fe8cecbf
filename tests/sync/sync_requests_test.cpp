/*
 * Drives the client's push, pull and file calls against a test server and checks both what is sent
 * and how the answers are read. A test that needs a session calls signedIn first, then awaits
 * calls on client_ and reads the server's log. Refusals come from faults scripted for a method and
 * path before the call, and failure() turns the resulting error into a value to compare.
 */
#include "server_fixture.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include "platform/http_exchange.h"
#include "sync/push_batching.h"

namespace tavlin {
namespace {

using testsupport::error;
using C = SyncError::Case;
using Fault = testing::TestServer::Fault;

// Shared by every change built here, so pushed changes differ only in their ids and titles.
const QString kHlc = QStringLiteral("2026-07-25T10:00:00.000Z|0000|0190a1b2-0000-7000-8000-000000000001");

QByteArray change(const QString& changeId, const QString& id, const QString& title) {
    // The values are put in as they stand, without JSON escaping, so a title must hold no quote or
    // backslash. The title fills %3 and the id %4, the reverse of the parameter order.
    return QStringLiteral(
               R"({"change_id":"%1","entity":"item","fields":{"title":{"hlc":"%2","value":"%3"}},"id":"%4"})")
        .arg(changeId, kHlc, title, id)
        .toUtf8();
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class SyncRequestsTest : public testsupport::ServerFixture {
protected:
    // A downloaded file's bytes, gathered in memory.
    QCoro::Task<QByteArray> downloaded(QString sha256) {
        // Appending copies each piece, so the bytes outlive the buffer passed to write.
        struct Gathered : BodySink {
            QByteArray bytes;
            void write(QByteArrayView piece) override { bytes += piece; }
        };
        // Shared ownership lets the sink be handed to the download while this coroutine keeps it
        // to read the bytes afterwards.
        auto gathered = std::make_shared<Gathered>();
        co_await client_->downloadFile(sha256, gathered);
        co_return gathered->bytes;
    }
};

TEST_F(SyncRequestsTest, PushedChangesComeBackInPulledPages) {
    const AuthSession session = signedIn();
    const QByteArray body = PushBatching::body({change("c1", "a", "One"), change("c2", "b", "Two")});
    const PushResponse pushed = await(client_->push(body));
    ASSERT_EQ(pushed.results.size(), 2u);
    EXPECT_EQ(pushed.results[0].status, PushResponse::Result::Status::applied);
    EXPECT_EQ(pushed.serverSeq, 2);
    EXPECT_EQ(server_.log().back().body, body);
    EXPECT_EQ(server_.log().back().header("Content-Type"), QByteArray("application/json"));

    // The same change ids go out again, so the second change is answered as a duplicate instead of
    // being applied twice.
    const PushResponse again = await(client_->push(body));
    EXPECT_EQ(again.results[1], (PushResponse::Result{"c2", PushResponse::Result::Status::duplicate, std::nullopt}));

    const PullPage first = await(client_->pull(0, 1));
    ASSERT_EQ(first.records.size(), 1u);
    EXPECT_EQ(first.records[0].id, "a");
    EXPECT_TRUE(first.hasMore);
    // Continues from the first page's nextAfter; without a limit the one remaining record fits, so
    // hasMore turns false.
    const PullPage second = await(client_->pull(first.nextAfter, std::nullopt));
    ASSERT_EQ(second.records.size(), 1u);
    EXPECT_EQ(second.records[0].id, "b");
    EXPECT_FALSE(second.hasMore);
    Q_UNUSED(session);
}

TEST_F(SyncRequestsTest, PullQueryAndHeaders) {
    const AuthSession session = signedIn();
    struct Case {
        int64_t after;
        std::optional<int64_t> limit;
        QString query;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a cursor passed through one would
    // come out ending in 992. A negative cursor is sent unchanged.
    const std::vector<Case> cases{
        {0, std::nullopt, "after=0"},
        {0, 200, "after=0&limit=200"},
        {9007199254740993LL, 100, "after=9007199254740993&limit=100"},
        {-1, std::nullopt, "after=-1"},
    };
    for (const auto& c : cases) {
        // Drops the previous case's request, so the count of one speaks for this pull alone.
        server_.clearLog();
        await(client_->pull(c.after, c.limit));
        ASSERT_EQ(server_.log().size(), 1u);
        const auto& request = server_.log().front();
        EXPECT_EQ(request.path, "v1/sync/pull");
        EXPECT_EQ(request.query, c.query);
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Authorization"), "Bearer " + session.accessToken.toUtf8());
        // Qt's HTTP layer adds a language header of its own when none is set; ours is never sent.
        EXPECT_NE(request.header("Accept-Language"), QByteArray("ru"));
    }
}

TEST_F(SyncRequestsTest, RefusedPushesBecomeRejections) {
    signedIn();
    struct Case {
        Fault fault;
        SyncError expected;
    };
    // A 400 becomes a rejection whose index is read from the message: "changes[3]: unknown entity"
    // gives 3, "too many" gives none. An absent or unreadable body leaves the code empty. 413 and
    // 503 stay server errors, and 429 carries its Retry-After seconds.
    const std::vector<Case> cases{
        {Fault{400, "invalid_change", "changes[3]: unknown entity"}, SyncError::rejected("invalid_change", 3)},
        {Fault{400, "too_many_changes", "too many"}, SyncError::rejected("too_many_changes", std::nullopt)},
        {Fault{400, "invalid_code", "changes[1]"}, SyncError::rejected("invalid_code", 1)},
        {Fault{400, {}}, SyncError::rejected("", std::nullopt)},
        {Fault{400, {}, {}, QByteArray("not json")}, SyncError::rejected("", std::nullopt)},
        {Fault{413, "payload_too_large"}, SyncError::server(413, "payload_too_large")},
        {Fault{429, "slow", "x", std::nullopt, {{"Retry-After", "7"}}}, SyncError::rateLimited(7)},
        {Fault{503, "busy"}, SyncError::server(503, "busy")},
    };
    for (const auto& c : cases) {
        server_.script("POST", "v1/sync/push", c.fault);
        // The body holds a single change, yet index 3 is expected above: the index is taken from
        // the answer, not checked against the batch.
        EXPECT_EQ(failure(client_->push(PushBatching::body({change("x", "y", "z")}))), c.expected)
            << c.expected.description().toStdString();
    }
}

TEST_F(SyncRequestsTest, APushRefusedWith401IsSentAgainWithTheSameBody) {
    signedIn();
    // One fault answers one request, so the second attempt gets through.
    server_.script("POST", "v1/sync/push", Fault{401, "token_expired"});
    const QByteArray body = PushBatching::body({change("c1", "a", "One")});
    await(client_->push(body));
    const auto pushes = server_.requests("v1/sync/push");
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].body, body);
    EXPECT_EQ(pushes[1].body, body);
    // Differing headers show that the access token was renewed between the attempts.
    EXPECT_NE(pushes[0].header("Authorization"), pushes[1].header("Authorization"));
}

TEST_F(SyncRequestsTest, FilesTravelByTheirHash) {
    signedIn();
    // The explicit length keeps the zero bytes; without it the array would end at the first one
    // and be empty.
    QByteArray bytes("\x00\x01\xff binary \r\n\x00", 14);
    const QString hash = sha256(bytes);
    EXPECT_TRUE(await(client_->uploadFile(hash, bytes)));
    EXPECT_FALSE(await(client_->uploadFile(hash, bytes)));  // 200: already there
    const auto put = server_.requests("v1/files/" + hash).front();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.header("Content-Type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(put.header("Accept-Language"), QByteArray("ru"));
    EXPECT_EQ(server_.file(hash), bytes);

    server_.clearLog();
    EXPECT_EQ(await(downloaded(hash)), bytes);
    EXPECT_EQ(server_.log().front().header("Accept"), QByteArray("application/octet-stream"));

    // The stored file would otherwise be answered as already there; the scripted conflict must
    // surface as an error, not as false.
    server_.script("PUT", "v1/files/" + hash, Fault{409, "conflict"});
    EXPECT_EQ(failure(client_->uploadFile(hash, bytes)), SyncError::server(409, "conflict"));
    // A well-formed hash that was never uploaded passes the client's check, so the 404 comes from
    // the server.
    EXPECT_EQ(failure(downloaded(sha256("missing"))), SyncError::server(404, "not_found"));
}

TEST_F(SyncRequestsTest, AHashThatIsNotLowercaseHexIsNeverSent) {
    signedIn();
    // Wrong case, a path, 63 digits instead of 64, and an empty hash.
    for (const QString& bad : {sha256("x").toUpper(), QStringLiteral("../account"), sha256("x").left(63), QString()}) {
        EXPECT_EQ(failure(client_->uploadFile(bad, "x")), error(C::invalidResponse)) << bad.toStdString();
        EXPECT_EQ(failure(downloaded(bad)), error(C::invalidResponse)) << bad.toStdString();
    }
    // Signing in leaves no entry in this log, so even one refused call that got out would show.
    EXPECT_TRUE(server_.log().empty());
}

TEST_F(SyncRequestsTest, WithoutASessionNothingIsSent) {
    EXPECT_EQ(failure(client_->pull(0, std::nullopt)), error(C::notSignedIn));
    // The missing session is reported before anything is sent, whatever the body holds.
    EXPECT_EQ(failure(client_->push("{}")), error(C::notSignedIn));
    EXPECT_TRUE(server_.log().empty());
}

}  // namespace
}  // namespace tavlin
