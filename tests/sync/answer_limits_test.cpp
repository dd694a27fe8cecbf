#include "server_fixture.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/instance_channel.h"
#include "sync/live_listener.h"
#include "sync/push_batching.h"

namespace tavlin {
namespace {

using C = SyncError::Case;

// What each kind of endpoint takes at most.
namespace AnswerLimit {
constexpr qint64 json = qint64(1) << 20;
constexpr qint64 push = qint64(4) << 20;
constexpr qint64 pull = qint64(64) << 20;
constexpr qint64 file = qint64(512) << 20;
}  // namespace AnswerLimit

// A server on 127.0.0.1 that answers every request with 200 and a JSON array that goes on for `total`
// bytes, written as fast as the client takes it; with `declare` the head announces that length, otherwise
// the body ends when the connection closes. Counts the body bytes it managed to write.
class EndlessAnswer : public QObject {
public:
    EndlessAnswer(qint64 total, bool declare) : total_(total), declare_(declare) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    bool start() { return server_.listen(QHostAddress::LocalHost, 0); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    qint64 written() const { return written_; }
    int connections() const { return connections_; }

private:
    void serve(QTcpSocket* socket) {
        ++connections_;
        auto head = std::make_shared<QByteArray>();
        auto sent = std::make_shared<qint64>(0);
        const auto feed = [this, socket, sent] {
            static const QByteArray chunk = [] {
                QByteArray bytes;
                while (bytes.size() < 256 * 1024) bytes += R"({"change_id":"c","status":"applied"},)";
                return bytes;
            }();
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024 &&
                   *sent < total_) {
                const QByteArray piece = chunk.left(qsizetype(std::min<qint64>(chunk.size(), total_ - *sent)));
                socket->write(piece);
                *sent += piece.size();
                written_ += piece.size();
            }
            if (*sent >= total_ && socket->bytesToWrite() == 0) socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, feed] {
            if (head->endsWith("\r\n\r\n")) return;
            *head += socket->readAll();
            if (!head->contains("\r\n\r\n")) return;
            QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            answer += declare_ ? "Content-Length: " + QByteArray::number(total_ + 1) + "\r\n" : "Connection: close\r\n";
            socket->write(answer + "\r\n[");
            *head = "\r\n\r\n";
            feed();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
    qint64 total_;
    bool declare_;
    qint64 written_ = 0;
    int connections_ = 0;
};

class AnswerLimitsTest : public testsupport::ServerFixture {
protected:
    // Points the client at `base` with a session issued there.
    void useServer(const QUrl& base) {
        AuthSession session = signedIn();
        session.origin = ServerAddress::origin(base);
        await(store_->save(session));
        makeClient(base);
        client_->setTimeoutCap(std::chrono::seconds(20));
    }
};

// The requests whose answers are cut off, one per kind of endpoint.
QByteArray oneChange() { return PushBatching::body({QByteArray("{}")}); }
QCoro::Task<void> pushOne(TavlinClient& client) {
    auto pushing = client.push(oneChange());
    co_await std::move(pushing);
}
QCoro::Task<void> pullFirst(TavlinClient& client) {
    auto calling = client.pull(0, std::nullopt);
    co_await std::move(calling);
}
QCoro::Task<void> readAccount(TavlinClient& client) {
    auto calling = client.account();
    co_await std::move(calling);
}
QCoro::Task<void> readProviders(TavlinClient& client) {
    auto calling = client.providers();
    co_await std::move(calling);
}
QCoro::Task<void> downloadOne(TavlinClient& client) {
    auto calling = client.downloadFile(QString(64, QLatin1Char('a')));
    co_await std::move(calling);
}

TEST_F(AnswerLimitsTest, AnAnswerLongerThanItsEndpointTakesIsRefusedWithoutReadingIt) {
    struct Case {
        const char* endpoint;
        qint64 limit;
        bool declare;
        QCoro::Task<void> (*call)(TavlinClient&);
    };
    const std::vector<Case> cases{
        {"push, streamed", AnswerLimit::push, false, pushOne},
        {"push, declared", AnswerLimit::push, true, pushOne},
        {"pull, streamed", AnswerLimit::pull, false, pullFirst},
        {"account, streamed", AnswerLimit::json, false, readAccount},
        {"providers (no session), declared", AnswerLimit::json, true, readProviders},
        {"file download, declared", AnswerLimit::file, true, downloadOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        // A declared answer four times what the endpoint takes (never more than 1 GiB); a streamed one of
        // 1 GiB, so that what the sender gets out before the abort is measured against far more than it
        // could send on a busy machine.
        const qint64 whole = c.declare ? std::min<qint64>(4 * c.limit, qint64(1) << 30) : qint64(1) << 30;
        EndlessAnswer server(whole, c.declare);
        ASSERT_TRUE(server.start());
        useServer(server.baseUrl());
        EXPECT_EQ(failure(c.call(*client_)), SyncError(C::invalidResponse));
        EXPECT_EQ(server.connections(), 1);
        // A declared length is refused before the body is read; a streamed one right after the limit (what
        // the sockets' buffers and the reply's queued chunks hold on the way comes on top, and on a busy
        // machine the sender gets tens of MiB further before the abort reaches it: still a small part of
        // the whole answer).
        if (c.declare)
            EXPECT_LT(server.written(), 8 << 20);
        else
            EXPECT_LT(server.written(), c.limit + (192 << 20));
    }
}

TEST_F(AnswerLimitsTest, AnAnswerWithinItsLimitIsTakenWhole) {
    // The last byte a push answer may have: a valid answer padded with blanks up to the limit.
    QByteArray body = R"({"results":[{"change_id":"c1","status":"applied","seq":1}],"server_seq":1})";
    body += QByteArray(qsizetype(AnswerLimit::push) - body.size(), ' ');
    signedIn();
    server_.script("POST", "v1/sync/push", testing::TestServer::Fault{200, {}, {}, body});
    const PushResponse answer = await(client_->push(oneChange()));
    ASSERT_EQ(answer.results.size(), 1u);
    EXPECT_EQ(answer.serverSeq, 1);

    server_.script("POST", "v1/sync/push", testing::TestServer::Fault{200, {}, {}, body + ' '});
    EXPECT_EQ(failure(client_->push(oneChange())), SyncError(C::invalidResponse));
}

// An answer takes memory for what arrived, not for what its endpoint would take: a short answer from an endpoint
// that takes up to 512 MiB is held in a buffer of about its own size.
TEST_F(AnswerLimitsTest, AShortAnswerIsHeldInMemoryOfItsOwnSize) {
    struct Case {
        QByteArray method;
        QString path;
    };
    const std::vector<Case> cases{
        {"GET", QStringLiteral("v1/files/") + QString(64, QLatin1Char('a'))},
        {"GET", QStringLiteral("v1/sync/pull")},
        {"POST", QStringLiteral("v1/sync/push")},
        {"GET", QStringLiteral("v1/account")},
    };
    const QByteArray body = R"({"results":[],"server_seq":1})";
    signedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        server_.script(c.method, c.path, testing::TestServer::Fault{200, {}, {}, body});
        ApiRequest request = client_->makeRequest(c.path, c.method);
        if (c.method == "POST") request.body = oneChange();
        const HttpResult answer = await(client_->send(request));
        EXPECT_EQ(answer.response.status, 200);
        EXPECT_EQ(answer.data, body);
        EXPECT_LT(answer.data.capacity(), 64 * 1024);
    }
}

TEST_F(AnswerLimitsTest, TheInstanceKeepsAnsweringWhileAHugeAnswerIsRefused) {
    QTemporaryDir folder;
    InstanceServer instance(InstanceServer::defaultEnvironment());
    const QString socket = folder.filePath(QStringLiteral("instance.sock"));
    ASSERT_TRUE(instance.listen(socket));
    instance.setHandler([](const QJsonObject&, InstanceServer::Reply reply) {
        reply(QJsonObject{{QStringLiteral("ok"), true}});
        return true;
    });

    EndlessAnswer server(qint64(1) << 30, false);
    ASSERT_TRUE(server.start());
    useServer(server.baseUrl());

    // Commands from another process's side, one after another, each given one second for its answer.
    std::atomic<bool> stop = false;
    std::atomic<bool> stopped = false;
    std::atomic<int> answered = 0;
    std::atomic<int> unanswered = 0;
    std::thread commands([&] {
        while (!stop) {
            const auto result = InstanceClient::send(socket, QJsonObject{{QStringLiteral("command"), QStringLiteral("x")}}, 1000);
            (result.status == InstanceClient::Result::Status::answered ? answered : unanswered) += 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stopped = true;
    });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(failure(client_->push(oneChange())), SyncError(C::invalidResponse));
    // Some more commands after the refusals, answered by this thread's event loop as the application's is.
    const int before = answered;
    EXPECT_TRUE(testsupport::spinUntil([&] { return answered >= before + 3; }));
    stop = true;
    EXPECT_TRUE(testsupport::spinUntil([&] { return bool(stopped); }));
    commands.join();
    EXPECT_GE(answered, 3);
    EXPECT_EQ(unanswered, 0);
    // Each refused after its limit and what was on the way (see above): a small part of the three 1 GiB answers.
    EXPECT_LT(server.written(), qint64(3) * (AnswerLimit::push + (192 << 20)));
}

TEST_F(AnswerLimitsTest, ALiveFrameOverTheLimitClosesTheChannelWithoutAChange) {
    signedIn();
    LiveListener listener(client_.get());
    bool connected = false;
    bool finished = false;
    int changes = 0;
    std::exception_ptr ended;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto running = listener.run(
                [&]() -> QCoro::Task<void> {
                    connected = true;
                    co_return;
                },
                [&](std::optional<int64_t>) -> QCoro::Task<void> {
                    ++changes;
                    co_return;
                });
            co_await std::move(running);
        } catch (...) {
            ended = std::current_exception();
        }
        finished = true;
    };
    auto driver = run();
    ASSERT_TRUE(testsupport::spinUntil([&] { return connected; }));
    // A "changed" message padded to 1 MiB, far beyond what a message of the channel may hold.
    QByteArray frame = R"({"type":"changed","seq":1,"pad":")";
    frame += QByteArray(1 << 20, 'x') + "\"}";
    server_.sendLiveFrame(frame, true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished; }));
    EXPECT_EQ(changes, 0);
    try {
        std::rethrow_exception(ended);
    } catch (const LiveListener::Closed& closed) {
        EXPECT_EQ(closed.code, 1009);  // too much data
    } catch (const std::exception& other) {
        ADD_FAILURE() << "ended with " << other.what();
    }
}

}  // namespace
}  // namespace tavlin
