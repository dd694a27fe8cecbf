#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QCoroTask>
#include <qt6keychain/keychain.h>

#include "records/decoding_error.h"
#include "server_fixture.h"
#include "sync/keychain_token_store.h"

namespace tavlin {
namespace {

// A private D-Bus session and, on demand, a keyring daemon on it, for the whole test program. Nothing
// here talks to the user's own session.
class PrivateKeyring {
public:
    static PrivateKeyring& shared() {
        static PrivateKeyring keyring;
        return keyring;
    }

    // Empty when the bus runs; otherwise why it could not start.
    const QString& busProblem() const { return busProblem_; }

    // Starts the Secret Service once; empty on success, else why not.
    QString startKeyring() {
        if (keyringStarted_ || !keyringProblem_.isEmpty()) return keyringProblem_;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty()) return keyringProblem_ = QStringLiteral("gnome-keyring-daemon is not installed");
        keyring_.setProgram(daemon);
        keyring_.setArguments({"--foreground", "--components=secrets", "--unlock"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        env.insert("HOME", home_.path());
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        QDir().mkpath(home_.filePath("run"));
        keyring_.setProcessEnvironment(env);
        keyring_.start();
        if (!keyring_.waitForStarted(5000)) return keyringProblem_ = QStringLiteral("gnome-keyring-daemon did not start");
        keyring_.write("test-password");
        keyring_.closeWriteChannel();
        // Ready once a secret can be written.
        KeychainTokenStore probe(QStringLiteral("velmora.test.probe"), QStringLiteral("probe"), std::chrono::seconds(2));
        for (int attempt = 0; attempt < 20; ++attempt) {
            try {
                testsupport::wait(probe.savePendingLogout(QStringLiteral("x")));
                keyringStarted_ = true;
                return {};
            } catch (const KeychainError&) {
                testsupport::spinUntil([deadline = QDeadlineTimer(250)] { return deadline.hasExpired(); });
            }
        }
        return keyringProblem_ = QStringLiteral("the Secret Service did not answer on the private bus");
    }
    bool keyringStarted() const { return keyringStarted_; }

    ~PrivateKeyring() {
        keyring_.kill();
        keyring_.waitForFinished(2000);
        bus_.kill();
        bus_.waitForFinished(2000);
    }

private:
    PrivateKeyring() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !home_.isValid()) {
            busProblem_ = QStringLiteral("dbus-daemon is not installed");
            return;
        }
        // No service directories: nothing is started on demand behind the test's back.
        const QString config = home_.filePath("bus.conf");
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                   "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" + home_.path().toUtf8() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        bus_.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!bus_.waitForStarted(5000) || !bus_.waitForReadyRead(5000)) {
            busProblem_ = QStringLiteral("dbus-daemon did not start");
            return;
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    QTemporaryDir home_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    QString busProblem_;
    QString keyringProblem_;
    bool keyringStarted_ = false;
};

AuthSession sample(std::optional<QString> email) {
    return AuthSession{*EntityID::fromString(u"0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b"), std::move(email),
                       *EntityID::fromString(u"0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5c"), "access+/=token",
                       Instant::fromUnixSeconds(1785000000.25), "refresh-token", Instant::fromUnixSeconds(1787000000.0)};
}

class KeychainTokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& keyring = PrivateKeyring::shared();
        if (!keyring.busProblem().isEmpty()) GTEST_SKIP() << "no private D-Bus session: " << keyring.busProblem().toStdString();
    }
    void needKeyring() {
        const QString problem = PrivateKeyring::shared().startKeyring();
        if (!problem.isEmpty()) GTEST_SKIP() << "no Secret Service: " << problem.toStdString();
    }
    static int serial() {
        static int next = 0;
        return ++next;
    }
    KeychainTokenStore store{QStringLiteral("velmora.test.%1").arg(serial()), QStringLiteral("session"),
                             std::chrono::seconds(5)};
};

TEST_F(KeychainTokenStoreTest, WithoutAKeyringNothingIsStoredAnywhere) {
    if (PrivateKeyring::shared().keyringStarted()) GTEST_SKIP() << "the keyring already runs in this program";
    EXPECT_THROW(testsupport::wait(store.save(sample(std::nullopt))), KeychainError);
}

TEST_F(KeychainTokenStoreTest, SessionsRoundTripAndMissingItemsAreNone) {
    needKeyring();
    EXPECT_EQ(testsupport::wait(store.load()), std::nullopt);
    EXPECT_EQ(testsupport::wait(store.loadPendingLogout()), std::nullopt);
    testsupport::wait(store.clear());
    testsupport::wait(store.savePendingLogout(std::nullopt));
    for (const auto& session : {sample(std::nullopt), sample(QStringLiteral("ann@example.com"))}) {
        testsupport::wait(store.save(session));
        EXPECT_EQ(testsupport::wait(store.load()), session);
    }
}

TEST_F(KeychainTokenStoreTest, ClearKeepsThePendingLogoutAndTheOtherWayRound) {
    needKeyring();
    testsupport::wait(store.save(sample(std::nullopt)));
    testsupport::wait(store.savePendingLogout(QStringLiteral("rt-1")));
    testsupport::wait(store.clear());
    EXPECT_EQ(testsupport::wait(store.load()), std::nullopt);
    EXPECT_EQ(testsupport::wait(store.loadPendingLogout()), QStringLiteral("rt-1"));
    testsupport::wait(store.save(sample(std::nullopt)));
    testsupport::wait(store.savePendingLogout(std::nullopt));
    EXPECT_EQ(testsupport::wait(store.loadPendingLogout()), std::nullopt);
    EXPECT_EQ(testsupport::wait(store.load()), sample(std::nullopt));
}

TEST_F(KeychainTokenStoreTest, WritesLandInCallOrder) {
    needKeyring();
    // Called back to back without waiting: the last one called is the one stored.
    auto first = store.save(sample(QStringLiteral("first@example.com")));
    auto second = store.clear();
    auto third = store.save(sample(QStringLiteral("third@example.com")));
    auto loaded = store.load();
    testsupport::wait(std::move(first));
    testsupport::wait(std::move(second));
    testsupport::wait(std::move(third));
    EXPECT_EQ(testsupport::wait(std::move(loaded)), sample(QStringLiteral("third@example.com")));
}

// Writes bytes straight into the keyring, as another program (or a damaged item) could.
void writeRaw(const QString& service, const QString& key, const QByteArray& data) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setBinaryData(data);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, [&] { finished = true; });
    job->start();
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished; }));
}

TEST_F(KeychainTokenStoreTest, ACorruptItemFailsTheLoad) {
    needKeyring();
    for (const QByteArray& data : {QByteArray("{not json"), QByteArray(R"({"userId":"0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b"})")}) {
        writeRaw(store.service(), store.account(), data);
        EXPECT_THROW(testsupport::wait(store.load()), DecodingError) << data.toStdString();
    }
}

TEST_F(KeychainTokenStoreTest, APendingLogoutOfInvalidBytesReadsWithReplacements) {
    needKeyring();
    writeRaw(store.service(), store.account() + ".pending-logout", QByteArray("rt-\xff\xfe", 5));
    const auto pending = testsupport::wait(store.loadPendingLogout());
    ASSERT_TRUE(pending.has_value());
    EXPECT_TRUE(pending->startsWith("rt-"));
    EXPECT_TRUE(pending->contains(QChar::ReplacementCharacter));
}

}  // namespace
}  // namespace tavlin
