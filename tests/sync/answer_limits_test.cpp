#include "server_fixture.h"
#include "support/hostile_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/http_exchange.h"
#include "platform/instance_channel.h"
#include "store/attachment_files.h"
#include "store/tavlin_store.h"
#include "sync/live_listener.h"
#include "sync/push_batching.h"
#include "sync/sync_engine.h"

namespace tavlin {
namespace {

using C = SyncError::Case;
using testsupport::HostileServer;
using testsupport::residentMiB;
using Mode = HostileServer::Mode;

// What each kind of endpoint takes at most.
namespace AnswerLimit {
constexpr qint64 json = qint64(1) << 20;
constexpr qint64 push = qint64(4) << 20;
constexpr qint64 pull = qint64(64) << 20;
constexpr qint64 file = qint64(512) << 20;
}  // namespace AnswerLimit

// Commands sent to an instance socket that this thread's event loop serves (as the application's does), one after
// another from another thread as `velmora add` sends them, each given one second for its answer; records how long
// the answers took.
class CommandProbe {
public:
    CommandProbe() : instance_(InstanceServer::defaultEnvironment()) {
        socket_ = folder_.filePath(QStringLiteral("instance.sock"));
        listening_ = instance_.listen(socket_);
        instance_.setHandler([](const QJsonObject&, InstanceServer::Reply reply) {
            reply(QJsonObject{{QStringLiteral("ok"), true}});
            return true;
        });
        sender_ = std::thread([this] {
            while (!stop_) {
                QElapsedTimer took;
                took.start();
                const auto result =
                    InstanceClient::send(socket_, QJsonObject{{QStringLiteral("command"), QStringLiteral("x")}}, 1000);
                const int64_t ms = took.elapsed();
                if (ms > longestMs_) longestMs_ = ms;
                (result.status == InstanceClient::Result::Status::answered ? answered_ : unanswered_) += 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            exited_ = true;
        });
    }
    ~CommandProbe() { finish(); }
    bool listening() const { return listening_; }

    // Lets three more commands be answered, then stops sending; prints what was measured.
    void finish(const char* during = nullptr) {
        if (!sender_.joinable()) return;
        const int before = answered_;
        EXPECT_TRUE(testsupport::spinUntil([&] { return answered_ >= before + 3; }));
        stop_ = true;
        // The last command may still wait for this thread's answer.
        while (!exited_) testsupport::waitForEventOrTick();
        sender_.join();
        if (during)
            std::cout << during << ": " << answered_ << " commands answered, longest answer " << longestMs_ << " ms, "
                      << unanswered_ << " unanswered\n";
        EXPECT_GE(answered_, 3);
        EXPECT_EQ(unanswered_, 0);
    }

private:
    QTemporaryDir folder_;
    InstanceServer instance_;
    QString socket_;
    bool listening_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> exited_ = false;
    std::atomic<int> answered_ = 0;
    std::atomic<int> unanswered_ = 0;
    std::atomic<int64_t> longestMs_ = 0;
    std::thread sender_;
};

// The SyncError an ended run failed with; no value for any other end.
std::optional<SyncError> syncError(const std::exception_ptr& ended) {
    try {
        if (ended) std::rethrow_exception(ended);
    } catch (const SyncError& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// One run of a live listener to its end.
struct LiveRun {
    bool connected = false;
    bool finished = false;
    int changes = 0;
    std::exception_ptr ended;
};
QCoro::Task<void> runLive(LiveListener& listener, LiveRun& run) {
    try {
        auto running = listener.run(
            [&run]() -> QCoro::Task<void> {
                run.connected = true;
                co_return;
            },
            [&run](std::optional<int64_t>) -> QCoro::Task<void> {
                ++run.changes;
                co_return;
            });
        co_await std::move(running);
    } catch (...) {
        run.ended = std::current_exception();
    }
    run.finished = true;
}

class AnswerLimitsTest : public testsupport::ServerFixture {
protected:
    // Points the client at `base` with a session issued there.
    void useServer(const QUrl& base) {
        AuthSession session = signedIn();
        session.origin = ServerAddress::origin(base);
        await(store_->save(session));
        makeClient(base);
        // The program's own deadlines (30 s for a request, 60 s for a file): an answer of 1 GiB reaches its limit
        // long before them, also on a busy computer.
        client_->setTimeoutCap(std::nullopt);
    }
};

// The requests whose answers are cut off, one per kind of endpoint.
QByteArray oneChange() {
    return PushBatching::body({QByteArray("{}")});
}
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

// The largest size the kernel grows a TCP socket's buffer to on its own (the last of the three sizes in `file`);
// 16 MiB when it cannot be read.
qint64 largestTcpBuffer(const char* file) {
    QFile sizes(QString::fromLatin1(file));
    if (!sizes.open(QIODevice::ReadOnly)) return qint64(16) << 20;
    const QList<QByteArray> fields = sizes.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 largest = fields.size() == 3 ? fields[2].toLongLong(&ok) : 0;
    return ok && largest > 0 ? largest : qint64(16) << 20;
}

// What the loopback sockets hold on the way when the client stops reading: the client's receive buffer and the
// server's send buffer, each at the largest size this computer lets them grow to, and the server's own queue (one
// piece of 64 KiB, with room). Written beyond what the client read.
const qint64 inFlight = largestTcpBuffer("/proc/sys/net/ipv4/tcp_rmem") +
                        largestTcpBuffer("/proc/sys/net/ipv4/tcp_wmem") + (qint64(1) << 20);

TEST_F(AnswerLimitsTest, AnAnswerLongerThanItsEndpointTakesIsRefusedWithoutReadingIt) {
    struct Case {
        const char* endpoint;
        qint64 limit;
        Mode mode;
        QCoro::Task<void> (*call)(TavlinClient&);
    };
    const std::vector<Case> cases{
        {"push, streamed", AnswerLimit::push, Mode::untilClose, pushOne},
        {"push, declared", AnswerLimit::push, Mode::declared, pushOne},
        {"push, chunked", AnswerLimit::push, Mode::chunked, pushOne},
        {"pull, streamed", AnswerLimit::pull, Mode::untilClose, pullFirst},
        {"pull, chunked", AnswerLimit::pull, Mode::chunked, pullFirst},
        {"account, streamed", AnswerLimit::json, Mode::untilClose, readAccount},
        {"providers (no session), declared", AnswerLimit::json, Mode::declared, readProviders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        // 1 GiB, far more than any endpoint takes; the server writes it as fast as it is read.
        HostileServer server(c.mode, qint64(1) << 30);
        ASSERT_TRUE(server.start());
        useServer(server.baseUrl());
        const double before = residentMiB();
        testsupport::resetPeakResident();
        EXPECT_EQ(failure(c.call(*client_)), SyncError(C::invalidResponse));
        EXPECT_EQ(server.connections(), 1);
        std::cout << c.endpoint << ": " << (server.written() >> 10) << " KiB written, resident " << before << " -> "
                  << residentMiB() << " MiB (peak " << residentMiB("VmHWM:") << " MiB)\n";
        // A declared length is refused before the body is read; otherwise reading stops at the limit.
        EXPECT_LT(server.written(), (c.mode == Mode::declared ? 0 : c.limit) + inFlight);
    }
}

// A file download goes to a temporary file in the attachments folder as it arrives: a hostile answer of 1 GiB costs
// little memory whatever its framing, is refused at the file limit (a declared length before any of it is read), and
// leaves nothing behind.
TEST_F(AnswerLimitsTest, AHostileDownloadIsRefusedAtItsLimitWithLittleMemoryAndNoFileLeft) {
    // Far below the 512 MiB a download may take: what the transfer holds at a time, and the allocator's slack.
    constexpr double bound = 64;
    for (const Mode mode : {Mode::chunked, Mode::untilClose, Mode::declared}) {
        SCOPED_TRACE(int(mode));
        HostileServer server(mode, qint64(1) << 30);
        ASSERT_TRUE(server.start());
        useServer(server.baseUrl());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        SyncEngine engine(TavlinStore::inMemory([] { return testsupport::kNow; }), client_.get(),
                          AttachmentFiles(folder.path()), std::nullopt, 500);
        const double before = residentMiB();
        testsupport::resetPeakResident();
        EXPECT_EQ(failure(engine.download(QString(64, QLatin1Char('a')))), SyncError(C::invalidResponse));
        const double peak = residentMiB("VmHWM:");
        std::cout << "file download, "
                  << (mode == Mode::chunked    ? "chunked"
                      : mode == Mode::declared ? "declared"
                                               : "streamed")
                  << ": " << (server.written() >> 10) << " KiB written, resident " << before << " -> " << residentMiB()
                  << " MiB (peak " << peak << " MiB)\n";
        EXPECT_LT(peak - before, bound);
        EXPECT_LT(server.written(), (mode == Mode::declared ? 0 : AnswerLimit::file) + inFlight);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

// Heads that never end, and one that trickles in forever, with how a request or an opening that meets them ends:
// with an error after at most 64 KiB of head (or at its deadline), whatever keeps arriving.
struct EndlessHead {
    const char* name;
    Mode mode;
    SyncError expected;
};
const std::vector<EndlessHead> endlessHeads{
    {"endless header lines", Mode::headerLines, SyncError(C::invalidResponse)},
    {"one endless header line", Mode::oneHeaderLine, SyncError(C::invalidResponse)},
    {"header lines every 50 ms", Mode::slowHeaders, SyncError::network(NetworkCode::timedOut)},
};

TEST_F(AnswerLimitsTest, AnEndlessHeadIsRefusedAtItsBoundAndATricklingOneAtTheDeadline) {
    for (const EndlessHead& c : endlessHeads) {
        SCOPED_TRACE(c.name);
        HostileServer server(c.mode, qint64(1) << 30);
        ASSERT_TRUE(server.start());
        useServer(server.baseUrl());
        client_->setTimeoutCap(std::chrono::seconds(1));
        const double before = residentMiB();
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(failure(pushOne(*client_)), c.expected);
        std::cout << c.name << ": ended after " << took.elapsed() << " ms, " << (server.written() >> 10)
                  << " KiB written, resident " << before << " -> " << residentMiB() << " MiB (peak "
                  << residentMiB("VmHWM:") << " MiB)\n";
        EXPECT_LT(server.written(), 64 * 1024 + inFlight);
    }
}

// A server that never answers, and one whose body stops arriving while the connection stays open: the exchange ends
// as timed out at the request's time-out, and not before it (a slow server has the whole of it to answer).
TEST_F(AnswerLimitsTest, AnAnswerThatStopsArrivingEndsAtTheRequestsTimeOut) {
    constexpr auto deadline = std::chrono::seconds(4);
    // Far above the time-out, with room for a busy computer.
    constexpr auto bound = std::chrono::seconds(60);
    const struct {
        const char* name;
        Mode mode;
    } cases[] = {{"never answering", Mode::silent}, {"a body that stops after 64 KiB", Mode::stalled}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A declared length of 1 MiB, well within the limit.
        testsupport::HostileServerThread server(c.mode, qint64(1) << 20);
        ASSERT_TRUE(server.started());
        QObject owner;
        ApiRequest request;
        request.method = "GET";
        request.url = server.baseUrl().resolved(QUrl(QStringLiteral("v1/files/a")));
        QElapsedTimer took;
        took.start();
        std::optional<HttpError> error;
        try {
            testsupport::wait(HttpExchange::perform(request, AnswerLimit::file, deadline, &owner));
        } catch (const HttpError& failed) {
            error = failed;
        }
        EXPECT_EQ(error, HttpError::transportFailed(HttpError::Transport::timedOut));
        std::cout << c.name << ": ended after " << took.elapsed() << " ms\n";
        EXPECT_GE(took.elapsed(), std::chrono::milliseconds(deadline).count());
        EXPECT_LT(took.elapsed(), std::chrono::milliseconds(bound).count());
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

TEST_F(AnswerLimitsTest, TheInstanceKeepsAnsweringWhileHugeAnswersAreRefused) {
    for (const Mode mode : {Mode::untilClose, Mode::chunked, Mode::headerLines}) {
        testsupport::HostileServerThread server(mode, qint64(1) << 30);
        ASSERT_TRUE(server.started());
        useServer(server.baseUrl());
        CommandProbe commands;
        ASSERT_TRUE(commands.listening());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(failure(client_->push(oneChange())), SyncError(C::invalidResponse));
        commands.finish(mode == Mode::headerLines ? "three endless heads" : "three 1 GiB bodies");
        std::cout << "  " << (server.written() >> 10) << " KiB written, resident " << residentMiB() << " MiB\n";
        // Each refused at its limit.
        EXPECT_LT(server.written(), qint64(3) * (AnswerLimit::push + inFlight));
    }
}

// The live channel's opening against a server whose answer never ends: refused within 64 KiB of head, or at the
// opening's deadline, on the channel's own thread while commands keep being answered.
TEST_F(AnswerLimitsTest, TheLiveOpeningIsBoundedInItsHeadAndItsTime) {
    for (const EndlessHead& c : endlessHeads) {
        SCOPED_TRACE(c.name);
        testsupport::HostileServerThread server(c.mode, qint64(1) << 30);
        ASSERT_TRUE(server.started());
        useServer(server.baseUrl());
        CommandProbe commands;
        ASSERT_TRUE(commands.listening());
        LiveListener listener(client_.get());
        listener.setOpenTimeout(std::chrono::seconds(1));
        LiveRun run;
        auto driver = runLive(listener, run);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.finished; }));
        commands.finish((std::string("live opening, ") + c.name).c_str());
        std::cout << "  " << (server.written() >> 10) << " KiB written, resident " << residentMiB() << " MiB (peak "
                  << residentMiB("VmHWM:") << " MiB)\n";
        EXPECT_FALSE(run.connected);
        EXPECT_EQ(syncError(run.ended), c.expected);
        EXPECT_LT(server.written(), 64 * 1024 + inFlight);
    }
}

// A server that floods the channel with small "changed" messages: the channel's thread takes them, the listener
// hands on at most a few dozen at a time, and commands keep being answered.
TEST_F(AnswerLimitsTest, AFloodOfLiveMessagesLeavesCommandsAnswered) {
    testsupport::HostileServerThread server(Mode::liveFlood, qint64(256) << 20);
    ASSERT_TRUE(server.started());
    useServer(server.baseUrl());
    CommandProbe commands;
    ASSERT_TRUE(commands.listening());
    LiveListener listener(client_.get());
    LiveRun run;
    auto driver = runLive(listener, run);
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.changes >= 1000 || run.finished; }));
    EXPECT_TRUE(run.connected);
    EXPECT_FALSE(run.finished);
    commands.finish("a flood of live messages");
    std::cout << "  " << (server.written() >> 10) << " KiB of frames written, " << run.changes << " handed on\n";
    listener.cancel();
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.finished; }));
    EXPECT_THROW(std::rethrow_exception(run.ended), LiveListener::Cancelled);
}

// A server that sends pings as fast as it can and never reads what comes back: the pongs are written one at a
// time, so once the server's side holds what it will hold its further pings stay unread, and the channel ends when
// its keep-alive ping goes unanswered. What the server wrote stays near what the sockets hold, however long the
// flood lasts.
TEST_F(AnswerLimitsTest, APingFloodFromAServerThatNeverReadsIsNotTakenIntoMemory) {
    testsupport::HostileServerThread server(Mode::pingFlood, qint64(1) << 30);
    ASSERT_TRUE(server.started());
    useServer(server.baseUrl());
    LiveListener listener(client_.get());
    listener.setKeepAlive(std::chrono::seconds(2), std::chrono::seconds(2));
    const double before = residentMiB();
    const bool peakReset = testsupport::resetPeakResident();
    LiveRun run;
    auto driver = runLive(listener, run);
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.finished; }));
    std::cout << "ping flood: " << (server.written() >> 10) << " KiB of pings written, resident " << before << " -> "
              << residentMiB() << " MiB (peak " << (peakReset ? residentMiB("VmHWM:") : 0) << " MiB)\n";
    EXPECT_TRUE(run.connected);
    EXPECT_EQ(syncError(run.ended), SyncError::network(NetworkCode::timedOut));
    EXPECT_LT(server.written(), 2 * inFlight);
}

// The close code a run ended with; no value for any other end.
std::optional<int> closeCode(const std::exception_ptr& ended) {
    try {
        if (ended) std::rethrow_exception(ended);
    } catch (const LiveListener::Closed& closed) {
        return closed.code;
    } catch (...) {
    }
    return std::nullopt;
}

// A frame's head with a 64-bit length.
QByteArray longFrameHead(char first, quint64 length) {
    QByteArray head(1, first);
    head += char(127);
    for (int shift = 56; shift >= 0; shift -= 8) head += char((length >> shift) & 0xff);
    return head;
}

// Openings and frames that break the protocol, each ending the channel without a change: the client fails the
// connection with the code the protocol gives (a frame's length is checked against what the message already holds
// without wrapping), sends its close with that code and, whether or not the server then hangs up, drops the
// connection within its close grace (2 s), the run ending with that code; an opening without "Connection: Upgrade"
// is refused.
TEST_F(AnswerLimitsTest, LiveOpeningsAndFramesThatBreakTheProtocolEndTheChannel) {
    const QByteArray changed = R"({"type":"changed","seq":1})";
    const QByteArray mask("\x11\x22\x33\x44", 4);
    QByteArray masked = "\x81" + QByteArray(1, char(0x80 | changed.size())) + mask;
    for (int i = 0; i < changed.size(); ++i) masked += char(changed[i] ^ mask[i % 4]);
    struct Case {
        const char* name;
        QByteArray frames;
        bool withoutConnectionField;
        std::optional<int> closedWith;
        std::optional<SyncError> failedWith;
    };
    const std::vector<Case> cases{
        {"a continuation whose length wraps the size of the message held",
         "\x01\x04" + changed.left(4) + longFrameHead('\x80', ~quint64(0) - 3) + changed.mid(4),
         false,
         1009,
         {}},
        {"a 64-bit length with its top bit set",
         longFrameHead('\x81', (quint64(1) << 63) + changed.size()) + changed,
         false,
         1009,
         {}},
        {"a close code that is never sent (1005)", QByteArray("\x88\x02\x03\xed", 4), false, 1002, {}},
        {"a close code below every range (999)", QByteArray("\x88\x02\x03\xe7", 4), false, 1002, {}},
        {"a close frame of one byte", QByteArray("\x88\x01\x03", 3), false, 1002, {}},
        {"a text message that is not UTF-8", "\x81\x22" + changed.left(25) + ",\"x\":\"\xff\"}", false, 1007, {}},
        {"reserved bits set", "\xc1" + QByteArray(1, char(changed.size())) + changed, false, 1002, {}},
        {"an unknown opcode", "\x83" + QByteArray(1, char(changed.size())) + changed, false, 1002, {}},
        {"a ping of 200 bytes", QByteArray("\x89\x7e\x00\xc8", 4) + QByteArray(200, 'p'), false, 1002, {}},
        {"a masked frame", masked, false, 1002, {}},
        {"a length in more bytes than it needs",
         QByteArray("\x81\x7e\x00", 3) + QByteArray(1, char(changed.size())) + changed,
         false,
         1002,
         {}},
        {"a continuation first", "\x80" + QByteArray(1, char(changed.size())) + changed, false, 1002, {}},
        {"an opening without Connection: Upgrade",
         "\x81" + QByteArray(1, char(changed.size())) + changed,
         true,
         {},
         SyncError::network(NetworkCode::cannotConnectToHost)},
    };
    for (const bool hangsUp : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (hangsUp ? ", the server hangs up" : ", the server never hangs up"));
            testsupport::HostileServerThread server(Mode::liveFrames, 0);
            ASSERT_TRUE(server.started());
            server.setLiveFrames(c.frames, c.withoutConnectionField, hangsUp);
            useServer(server.baseUrl());
            LiveListener listener(client_.get());
            listener.setOpenTimeout(std::chrono::seconds(2));
            LiveRun run;
            auto driver = runLive(listener, run);
            ASSERT_TRUE(testsupport::spinUntil([&] { return run.finished; }));
            EXPECT_EQ(run.changes, 0);
            EXPECT_EQ(run.connected, !c.withoutConnectionField);
            EXPECT_EQ(closeCode(run.ended), c.closedWith);
            EXPECT_EQ(syncError(run.ended), c.failedWith);
            if (c.closedWith) {
                EXPECT_EQ(server.closeCodeReceived(), *c.closedWith);
            }
        }
    }
}

// An opening answered with anything but 101 ends as soon as the answer's head is read, its status told: the body,
// however long and however it is sent, is not read.
TEST_F(AnswerLimitsTest, ALiveOpeningAnsweredWithoutAnUpgradeEndsAtItsHeadWithoutReadingTheBody) {
    struct Case {
        const char* name;
        Mode mode;
    };
    const Case cases[] = {{"a declared body of 1 GiB", Mode::declared},
                          {"a chunked body of 1 GiB", Mode::chunked},
                          {"a body of 1 GiB up to the close", Mode::untilClose}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::HostileServerThread server(c.mode, qint64(1) << 30);
        ASSERT_TRUE(server.started());
        useServer(server.baseUrl());
        LiveListener listener(client_.get());  // the opening's own deadline: 60 s
        const bool peakReset = testsupport::resetPeakResident();
        QElapsedTimer took;
        took.start();
        LiveRun run;
        auto driver = runLive(listener, run);
        ASSERT_TRUE(testsupport::spinUntil([&] { return run.finished; }));
        std::cout << "live opening, " << c.name << ": ended after " << took.elapsed() << " ms, "
                  << (server.written() >> 10) << " KiB written, peak " << (peakReset ? residentMiB("VmHWM:") : 0)
                  << " MiB\n";
        EXPECT_FALSE(run.connected);
        EXPECT_EQ(syncError(run.ended), SyncError::server(200, QString()));
        EXPECT_LT(server.written(), inFlight);
    }
}

TEST_F(AnswerLimitsTest, ALiveFrameOverTheLimitClosesTheChannelWithoutAChange) {
    signedIn();
    LiveListener listener(client_.get());
    LiveRun run;
    auto driver = runLive(listener, run);
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.connected; }));
    // A "changed" message padded to 1 MiB, far beyond what a message of the channel may hold.
    QByteArray frame = R"({"type":"changed","seq":1,"pad":")";
    frame += QByteArray(1 << 20, 'x') + "\"}";
    server_.sendLiveFrame(frame, true);
    ASSERT_TRUE(testsupport::spinUntil([&] { return run.finished; }));
    EXPECT_EQ(run.changes, 0);
    try {
        std::rethrow_exception(run.ended);
    } catch (const LiveListener::Closed& closed) {
        EXPECT_EQ(closed.code, 1009);  // too much data
    } catch (const std::exception& other) {
        ADD_FAILURE() << "ended with " << other.what();
    }
}

}  // namespace
}  // namespace tavlin
