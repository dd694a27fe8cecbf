#include "platform/instance_channel.h"
#include "platform/instance_lock.h"
#include "platform/private_folder.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <future>
#include <thread>

namespace tavlin {
namespace {

class QtCore : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "platform-tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};
::testing::Environment* const qtCore = ::testing::AddGlobalTestEnvironment(new QtCore);

// Runs a blocking client on its own thread while this thread serves the server's events.
template <class F>
auto whileServing(F&& client) {
    auto future = std::async(std::launch::async, std::forward<F>(client));
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        testsupport::waitForEventOrTick();
    QCoreApplication::processEvents();
    return future.get();
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = *PrivateFolder::ensure(root_.path(), QStringLiteral("velmora"));
        socket_ = folder_ + QStringLiteral("/instance.sock");
    }
    std::unique_ptr<InstanceServer> server(std::function<std::optional<unsigned>(qintptr)> peerUid = socketPeerUid,
                                           int timeoutMs = 2000) {
        InstanceServer::Environment environment = InstanceServer::defaultEnvironment();
        environment.peerUid = std::move(peerUid);
        environment.limits.timeoutMs = timeoutMs;
        environment.log = [this](const QString& line) { log_ << line; };
        environment.dropLogInterval = dropLogInterval_;
        auto made = std::make_unique<InstanceServer>(environment);
        made->setHandler([this](const QJsonObject& message, InstanceServer::Reply reply) {
            if (message.value(QStringLiteral("command")) == QStringLiteral("unknown")) return false;
            received_.push_back(message);
            reply(QJsonObject{{QStringLiteral("exit"), 0}, {QStringLiteral("echo"), message}});
            return true;
        });
        QObject::connect(made.get(), &InstanceServer::dropped, [this](const QString& reason) { dropped_ << reason; });
        return made;
    }
    InstanceClient::Result sendRaw(const QByteArray& bytes, int timeoutMs = 5000) {
        return whileServing([&] { return InstanceClient::sendRaw(socket_, bytes, timeoutMs); });
    }

    QTemporaryDir root_;
    QString folder_;
    QString socket_;
    std::chrono::milliseconds dropLogInterval_{0};  // every drop its own line, unless a test says otherwise
    QStringList log_;
    QStringList dropped_;
    std::vector<QJsonObject> received_;
};

TEST_F(InstanceChannelTest, MessageAndAnswerThroughASocketFileInThePrivateFolder) {
    auto running = server();
    ASSERT_TRUE(running->listen(socket_));
    EXPECT_EQ(modeOf(folder_), mode_t(0700));
    const QFileInfo file(socket_);
    EXPECT_TRUE(file.exists());  // a file on disk, not a name in the abstract namespace
    EXPECT_EQ(file.ownerId(), ::getuid());

    const QJsonObject message{{QStringLiteral("command"), QStringLiteral("new")},
                              {QStringLiteral("mode"), QStringLiteral("voice")}};
    const auto result = whileServing([&] { return InstanceClient::send(socket_, message, 5000); });
    ASSERT_EQ(result.status, InstanceClient::Result::Status::answered) << result.error.toStdString();
    EXPECT_EQ(result.answer.value(QStringLiteral("echo")).toObject(), message);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], message);
    EXPECT_TRUE(dropped_.isEmpty());
}

// A second start first only looks whether an instance listens: it connects and closes without a byte. That is
// neither a dropped message nor a line in the log, however long the instance goes on afterwards.
TEST_F(InstanceChannelTest, ALookWithoutAByteIsNoDroppedMessage) {
    auto running = server();
    ASSERT_TRUE(running->listen(socket_));
    for (int look = 0; look < 3; ++look)
        EXPECT_TRUE(whileServing([&] { return InstanceClient::isListening(socket_); }));
    // Past the time a message may take: a look still held open would be dropped by then.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000) testsupport::waitForEventOrTick();
    EXPECT_TRUE(dropped_.isEmpty()) << dropped_.join(u'|').toStdString();
    EXPECT_TRUE(log_.isEmpty()) << log_.join(u'|').toStdString();
    EXPECT_EQ(sendRaw("{\"command\":\"show\"}\n").status, InstanceClient::Result::Status::answered);
}

TEST_F(InstanceChannelTest, BadInputIsDroppedWithALogLineAndTheInstanceGoesOn) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"1 MiB without an end", QByteArray(1024 * 1024, 'x'), "over"},
        {"1 MiB of JSON", "{\"command\":\"add\",\"phrase\":\"" + QByteArray(1024 * 1024, 'a') + "\"}\n", "over"},
        {"bad JSON", "{\"command\": \"new\",\n", "no JSON object"},
        {"a JSON array", "[\"new\"]\n", "no JSON object"},
        {"a JSON text", "\"show\"\n", "no JSON object"},
        {"not UTF-8", "{\"command\":\"\xff\xfe\"}\n", "no JSON object"},
        {"a message the handler does not know", "{\"command\":\"unknown\"}\n", "does not know"},
        {"no end before the peer stops", "{\"command\":\"show\"}", "without its end"},
    };
    auto running = server();
    ASSERT_TRUE(running->listen(socket_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropped_.clear();
        log_.clear();
        QByteArray bytes = c.bytes;
        const auto result = whileServing([&] {
            if (QByteArray(c.reason) == "without its end") {
                // Send without the end of line, then close the sending side.
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const QByteArray path = QFile::encodeName(socket_);
                std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
                (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_WR);
                char answer[16];
                const ssize_t n = ::recv(fd, answer, sizeof(answer), 0);
                ::close(fd);
                InstanceClient::Result r;
                r.status = n > 0 ? InstanceClient::Result::Status::answered : InstanceClient::Result::Status::noAnswer;
                return r;
            }
            return InstanceClient::sendRaw(socket_, bytes, 5000);
        });
        EXPECT_NE(result.status, InstanceClient::Result::Status::answered);
        ASSERT_EQ(dropped_.size(), 1);
        EXPECT_TRUE(dropped_[0].contains(QLatin1String(c.reason))) << dropped_[0].toStdString();
        ASSERT_EQ(log_.size(), 1);
        EXPECT_TRUE(log_[0].startsWith(QStringLiteral("velmora: dropped ")));
    }
    EXPECT_TRUE(received_.empty());
    // Still serving.
    const auto after = sendRaw("{\"command\":\"show\"}\n");
    EXPECT_EQ(after.status, InstanceClient::Result::Status::answered);
    EXPECT_EQ(received_.size(), 1u);
}

// A message that comes in pieces, with pauses between them as on a busy computer, is one message as long as its end
// comes within the time-out: answered once, nothing dropped.
TEST_F(InstanceChannelTest, AMessageInPiecesWithPausesIsAnswered) {
    const QList<QByteArray> pieces = {"{\"comm", "and\":\"add\",\"phrase\":\"ку", "пить хлеб\"}", "\n"};
    auto running = server(socketPeerUid, 60000);
    ASSERT_TRUE(running->listen(socket_));
    const QByteArray answer = whileServing([&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return QByteArray();
        for (const QByteArray& piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) != piece.size()) break;
        }
        QByteArray got;
        char chunk[256];
        ssize_t n = 0;
        while (!got.contains('\n') && (n = ::recv(fd, chunk, sizeof(chunk), 0)) > 0) got.append(chunk, n);
        ::close(fd);
        return got;
    });
    EXPECT_TRUE(answer.endsWith('\n')) << answer.toStdString();
    EXPECT_TRUE(dropped_.isEmpty()) << dropped_.join(u'|').toStdString();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].value(QStringLiteral("phrase")).toString(), QStringLiteral("купить хлеб"));
}

// The limit counts the whole line with its end: a line of exactly the limit passes, one byte more does not.
TEST_F(InstanceChannelTest, TheLineLimitIsExact) {
    const qint64 cap = InstanceChannelLimits{}.maxMessageBytes;
    ASSERT_EQ(cap, 65536);
    auto line = [](qint64 size) {
        const QByteArray head = "{\"command\":\"show\",\"pad\":\"";
        const QByteArray tail = "\"}\n";
        return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
    };
    auto running = server();
    ASSERT_TRUE(running->listen(socket_));
    for (const qint64 size : {cap - 1, cap, cap + 1, cap + 2}) {
        SCOPED_TRACE(size);
        dropped_.clear();
        const QByteArray bytes = line(size);
        ASSERT_EQ(bytes.size(), size);
        const auto result = sendRaw(bytes);
        if (size <= cap) {
            EXPECT_EQ(result.status, InstanceClient::Result::Status::answered) << result.error.toStdString();
            EXPECT_TRUE(dropped_.isEmpty());
        } else {
            EXPECT_NE(result.status, InstanceClient::Result::Status::answered);
            ASSERT_EQ(dropped_.size(), 1);
            EXPECT_TRUE(dropped_[0].contains(QStringLiteral("over 65536 bytes"))) << dropped_[0].toStdString();
        }
    }
    EXPECT_EQ(received_.size(), 2u);
}

TEST_F(InstanceChannelTest, AFloodOfBadConnectionsLogsAtMostALineASecond) {
    dropLogInterval_ = std::chrono::milliseconds(1000);
    auto running = server();
    ASSERT_TRUE(running->listen(socket_));
    constexpr int kFlood = 400;
    QElapsedTimer flood;
    flood.start();
    whileServing([&] {
        for (int i = 0; i < kFlood; ++i) (void)InstanceClient::sendRaw(socket_, "[]\n", 5000);
        return 0;
    });
    // Each client saw its connection closed, so each drop has happened.
    ASSERT_EQ(dropped_.size(), kFlood);
    const qint64 floodMs = flood.elapsed();
    // Every drop is in the log once: on a line of its own, or counted in a line that closes its second.
    const auto accounted = [&] {
        int count = 0;
        for (const QString& line : log_) {
            static const QRegularExpression summary(
                QStringLiteral("^velmora: dropped (\\d+) more connections \\(the last: (.*)\\)$"));
            const QRegularExpressionMatch match = summary.match(line);
            if (match.hasMatch()) {
                count += match.captured(1).toInt();
                EXPECT_EQ(match.captured(2), QStringLiteral("a message that is no JSON object"));
            } else {
                EXPECT_EQ(line, QStringLiteral("velmora: dropped a message that is no JSON object"));
                count += 1;
            }
        }
        return count;
    };
    // The drops still counted when the flood ends come in one line once their second is over.
    QElapsedTimer settle;
    settle.start();
    while (accounted() < kFlood && settle.elapsed() < 3000) testsupport::waitForEventOrTick();
    EXPECT_EQ(accounted(), kFlood);
    EXPECT_LE(log_.size(), 2 + (floodMs + settle.elapsed()) / 1000) << floodMs << " ms";
    EXPECT_GE(log_.size(), 2);  // the first drop at once, the rest counted

    // After a quiet second, the next drop has its own line again.
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1100) testsupport::waitForEventOrTick();
    log_.clear();
    EXPECT_EQ(sendRaw("[]\n").status, InstanceClient::Result::Status::noAnswer);
    ASSERT_EQ(log_.size(), 1);
    EXPECT_EQ(log_[0], QStringLiteral("velmora: dropped a message that is no JSON object"));
}

TEST_F(InstanceChannelTest, AnotherUidOrAnUnknownPeerIsDropped) {
    const unsigned foreign = ::getuid() + 1;
    for (std::optional<unsigned> peer : {std::optional<unsigned>(foreign), std::optional<unsigned>()}) {
        dropped_.clear();
        auto running = server([peer](qintptr) { return peer; });
        ASSERT_TRUE(running->listen(socket_));
        const auto result = sendRaw("{\"command\":\"show\"}\n");
        EXPECT_EQ(result.status, InstanceClient::Result::Status::noAnswer);
        ASSERT_EQ(dropped_.size(), 1);
        EXPECT_TRUE(dropped_[0].contains(peer ? QStringLiteral("uid %1").arg(foreign) : QStringLiteral("unknown")));
    }
    EXPECT_TRUE(received_.empty());
    // The real credentials of our own process pass.
    auto running = server();
    ASSERT_TRUE(running->listen(socket_));
    EXPECT_EQ(sendRaw("{\"command\":\"show\"}\n").status, InstanceClient::Result::Status::answered);
}

TEST_F(InstanceChannelTest, AMessageThatTakesTooLongIsDropped) {
    auto running = server(socketPeerUid, 50);
    ASSERT_TRUE(running->listen(socket_));
    const auto result = sendRaw("{\"command\":", 5000);  // the rest never comes; the client waits for an answer
    EXPECT_EQ(result.status, InstanceClient::Result::Status::noAnswer);
    ASSERT_EQ(dropped_.size(), 1);
    EXPECT_TRUE(dropped_[0].contains(QStringLiteral("too long")));
    EXPECT_TRUE(received_.empty());
}

// A server that goes away with connections still open, one in the middle of its message and one waiting for its
// answer, closes both without a drop or a log line; the answer given afterwards reaches nobody.
TEST_F(InstanceChannelTest, GoingAwayClosesOpenConnectionsWithoutDroppingThem) {
    auto running = server();
    ASSERT_TRUE(running->listen(socket_));
    InstanceServer::Reply held;
    running->setHandler([&](const QJsonObject& message, InstanceServer::Reply reply) {
        received_.push_back(message);
        held = std::move(reply);
        return true;
    });
    const auto connectAndWrite = [&](const QByteArray& bytes) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        EXPECT_EQ(::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::write(descriptor, bytes.constData(), size_t(bytes.size())), bytes.size());
        return descriptor;
    };
    const int unfinished = connectAndWrite("{\"command\":");
    const int waiting = connectAndWrite("{\"command\":\"show\"}\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received_.empty(); }));

    running.reset();
    EXPECT_TRUE(dropped_.isEmpty()) << dropped_.join(u'|').toStdString();
    EXPECT_TRUE(log_.isEmpty()) << log_.join(u'|').toStdString();
    held(QJsonObject{{QStringLiteral("exit"), 0}});
    for (const int descriptor : {unfinished, waiting}) {
        char byte = 0;
        EXPECT_EQ(::read(descriptor, &byte, 1), 0) << "the connection ends without an answer";
        ::close(descriptor);
    }
}

TEST_F(InstanceChannelTest, AStaleSocketIsTakenOverALiveOneIsNot) {
    {
        // A socket file left by an instance that is gone: bound, then closed without removing the file.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(socket_));
    EXPECT_FALSE(InstanceClient::isListening(socket_));
    auto first = server();
    ASSERT_TRUE(first->listen(socket_));
    EXPECT_TRUE(InstanceClient::isListening(socket_));

    QString error;
    auto second = server();
    EXPECT_FALSE(second->listen(socket_, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(sendRaw("{\"command\":\"show\"}\n").status, InstanceClient::Result::Status::answered);

    first.reset();  // a closing instance removes its file
    EXPECT_FALSE(QFileInfo::exists(socket_));
    const auto none = InstanceClient::send(socket_, QJsonObject{}, 1000);
    EXPECT_EQ(none.status, InstanceClient::Result::Status::noInstance);
}

TEST(InstanceLockTest, OneHolderAtATime) {
    QTemporaryDir root;
    const QString path = root.path() + QStringLiteral("/instance.lock");
    auto first = InstanceLock::tryAcquire(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(InstanceLock::tryAcquire(path), nullptr);
    first.reset();
    EXPECT_NE(InstanceLock::tryAcquire(path), nullptr);
}

TEST(PrivateFolderTest, OnlyAPrivateFolderOfOursIsAccepted) {
    QTemporaryDir root;
    QString error;
    const auto made = PrivateFolder::ensure(root.path(), QStringLiteral("mine"), &error);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_EQ(modeOf(*made), mode_t(0700));
    EXPECT_TRUE(PrivateFolder::ensure(root.path(), QStringLiteral("mine")));  // again: the same folder

    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("open")));
    ::chmod(QFile::encodeName(root.path() + QStringLiteral("/open")).constData(), 0755);
    EXPECT_FALSE(PrivateFolder::ensure(root.path(), QStringLiteral("open"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("other users")));

    ASSERT_TRUE(QFile::link(*made, root.path() + QStringLiteral("/link")));
    EXPECT_FALSE(PrivateFolder::ensure(root.path(), QStringLiteral("link"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a folder")));

    QFile plain(root.path() + QStringLiteral("/file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_FALSE(PrivateFolder::ensure(root.path(), QStringLiteral("file")));
}

// Without a private runtime folder from the session, the fallback lies in the user's own cache, where no other
// user can make it first; a fallback (or a cache home) that another user owns or may enter is refused. The user
// the folders must belong to is given, so a folder of ours stands for one another user made.
TEST(PrivateFolderTest, TheRuntimeFallbackIsAPrivateFolderInTheUsersOwnCache) {
    const unsigned me = ::getuid();
    struct Case {
        const char* name;
        bool privateSessionFolder;  // XDG_RUNTIME_DIR set, 0700 and ours
        mode_t cacheMode;           // of an existing cache home; 0: none yet
        mode_t fallbackMode;        // of an existing fallback folder; 0: none yet
        unsigned owner;             // the user the folders must belong to
        const char* chosen;         // "session", "fallback", or none
        const char* refusal;        // the reason's words when none is chosen
    };
    const Case cases[] = {
        {"the session's folder", true, 0, 0, me, "session", nullptr},
        {"no session folder: made in the cache", false, 0, 0, me, "fallback", nullptr},
        {"no session folder: the existing fallback", false, 0700, 0700, me, "fallback", nullptr},
        {"a fallback open to others", false, 0700, 0755, me, nullptr, "open to other users"},
        {"a fallback and cache of another user", false, 0700, 0700, me + 1, nullptr, "belongs to another user"},
        {"a cache others may write in", false, 0777, 0700, me, nullptr, "writable by other users"},
        {"a cache others may read is fine", false, 0755, 0, me, "fallback", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        PrivateFolder::RuntimeEnvironment environment;
        environment.uid = c.owner;
        environment.cacheHome = root.path() + QStringLiteral("/home/.cache");
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("home")));
        if (c.privateSessionFolder) {
            environment.xdgRuntimeDir = root.path() + QStringLiteral("/run");
            ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("run")));
            ASSERT_EQ(::chmod(QFile::encodeName(environment.xdgRuntimeDir).constData(), 0700), 0);
        }
        const QString fallback = environment.cacheHome + QStringLiteral("/velmora-runtime");
        if (c.cacheMode) {
            ASSERT_TRUE(QDir().mkpath(environment.cacheHome));
            ASSERT_EQ(::chmod(QFile::encodeName(environment.cacheHome).constData(), c.cacheMode), 0);
        }
        if (c.fallbackMode) {
            ASSERT_TRUE(QDir().mkpath(fallback));
            ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), c.fallbackMode), 0);
        }
        QString error;
        const std::optional<QString> base = PrivateFolder::runtimeBase(environment, &error);
        if (!c.chosen) {
            EXPECT_FALSE(base) << base.value_or(QString()).toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(base) << error.toStdString();
        EXPECT_EQ(*base, QLatin1String(c.chosen) == QLatin1String("session") ? environment.xdgRuntimeDir : fallback);
        EXPECT_EQ(modeOf(*base), mode_t(0700));
    }

    // A session folder that others may enter is passed over for the fallback.
    QTemporaryDir root;
    PrivateFolder::RuntimeEnvironment environment;
    environment.uid = me;
    environment.xdgRuntimeDir = root.path();
    environment.cacheHome = root.path() + QStringLiteral("/cache");
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    EXPECT_EQ(PrivateFolder::runtimeBase(environment), environment.cacheHome + QStringLiteral("/velmora-runtime"));
    // A link where the fallback should be is no folder of ours, wherever it points.
    QTemporaryDir other;
    ASSERT_EQ(::chmod(QFile::encodeName(other.path()).constData(), 0700), 0);
    ASSERT_TRUE(QDir().rmdir(environment.cacheHome + QStringLiteral("/velmora-runtime")));
    ASSERT_TRUE(QFile::link(other.path(), environment.cacheHome + QStringLiteral("/velmora-runtime")));
    QString error;
    EXPECT_FALSE(PrivateFolder::runtimeBase(environment, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a folder"))) << error.toStdString();
}

}  // namespace
}  // namespace tavlin
