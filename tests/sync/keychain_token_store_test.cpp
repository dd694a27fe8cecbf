/*
 * Runs KeychainTokenStore against a real Secret Service daemon on a message bus started for this
 * program. PrivateKeyring starts the bus when it is first asked for and the daemon only when a
 * fixture needs it; both then serve all later tests, so each test uses a service name of its own.
 * The fixtures build on one another: the first needs the bus, the second the daemon, and the third
 * unlocks the keyring again after each test. KeyringControl locks and unlocks over D-Bus, and
 * writeRaw() plants bytes without going through the store.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qt6keychain/keychain.h>
#include <QCoroTask>

#include "records/decoding_error.h"
#include "server_fixture.h"
#include "support/helper_start.h"
#include "support/wait_until.h"
#include "sync/keychain_token_store.h"

namespace tavlin::keyringtest {

// A secret as the Secret Service carries it.
struct ServiceSecret {
    // The order of these fields is the order on the wire, an object path, two byte arrays and a
    // string, and both operators below have to keep to it.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The begin and end calls make the four values a single structure argument; without them they
// would be sent as four separate ones.
inline QDBusArgument& operator<<(QDBusArgument& out, const ServiceSecret& secret) {
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

// Reads the fields in the order they were written. Registering the type with D-Bus needs both
// directions, even though the tests only send secrets.
inline const QDBusArgument& operator>>(const QDBusArgument& in, ServiceSecret& secret) {
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

}  // namespace tavlin::keyringtest
// Has to stand outside the namespaces, because the macro specialises a Qt template in the global
// one, and it therefore names the type in full.
Q_DECLARE_METATYPE(tavlin::keyringtest::ServiceSecret)

namespace tavlin {
namespace {

// A private D-Bus session and, on demand, a keyring daemon on it, for the whole test program. Nothing
// here talks to the user's own session.
class PrivateKeyring {
public:
    // Built at the first call and kept until the program ends. That call must come before the
    // first use of the session bus in this process, because the constructor sets the address that
    // Qt reads when it connects.
    static PrivateKeyring& shared() {
        static PrivateKeyring keyring;
        return keyring;
    }

    // Empty when the bus runs; otherwise why it could not start (and whether that is because dbus-daemon is missing).
    const QString& busProblem() const { return busProblem_; }
    // Tells a program that is not installed, which skips a test, from one that failed to run,
    // which fails it.
    bool busMissing() const { return busMissing_; }

    // Starts the Secret Service once; empty on success, else why not (and whether that is because
    // gnome-keyring-daemon is missing).
    QString startKeyring() {
        // Failure is remembered as well as success, so later tests report the same reason at once
        // and do not wait through another start.
        if (keyringStarted_ || !keyringProblem_.isEmpty()) return keyringProblem_;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty()) {
            keyringMissing_ = true;
            return keyringProblem_ = QStringLiteral("gnome-keyring-daemon is not installed");
        }
        keyring_.setProgram(daemon);
        // --foreground keeps the daemon a child of this process, so that the destructor can end
        // it, and --unlock makes it take the keyring password from its standard input.
        keyring_.setArguments({"--foreground", "--components=secrets", "--unlock"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        // The home and the XDG folders all lie in the temporary folder, so the daemon creates its
        // keyring files there.
        env.insert("HOME", home_.path());
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        // The runtime folder is made beforehand, since programs expect the one named by
        // XDG_RUNTIME_DIR to exist already.
        QDir().mkpath(home_.filePath("run"));
        keyring_.setProcessEnvironment(env);
        keyring_.start();
        if (!keyring_.waitForStarted(testsupport::helperStartMs))
            return keyringProblem_ = testsupport::helperFailure(QStringLiteral("gnome-keyring-daemon"),
                                                                QStringLiteral("start"), keyring_);
        // The same password is passed to KeyringControl::unlock() in the locking tests, so the two
        // must be changed together.
        keyring_.write("test-password");
        // The daemon reads the password up to the end of its input, so without this it would go on
        // waiting.
        keyring_.closeWriteChannel();
        // Ready once a secret can be written.
        KeychainTokenStore probe(QStringLiteral("velmora.test.probe"), QStringLiteral("probe"),
                                 std::chrono::seconds(2));
        // Bounds all the attempts together; each attempt also has the 2 seconds given to the
        // probe.
        const QDeadlineTimer bound(testsupport::helperStartMs);
        while (!bound.hasExpired()) {
            try {
                // Being started is not enough, as the daemon still has to claim its name on the
                // bus and open its keyring. A write that succeeds shows both.
                testsupport::wait(probe.savePendingLogout(QStringLiteral("x")));
                keyringStarted_ = true;
                return {};
            } catch (const KeychainError&) {
                // Pauses 250 ms between attempts while events go on being handled. The deadline is
                // created once, when the lambda is made, so it does not start afresh at each
                // check.
                testsupport::spinUntil([deadline = QDeadlineTimer(250)] { return deadline.hasExpired(); });
            }
        }
        return keyringProblem_ = testsupport::helperFailure(
                   QStringLiteral("gnome-keyring-daemon"),
                   QStringLiteral("answer as the Secret Service on the private bus"), keyring_);
    }
    bool keyringStarted() const { return keyringStarted_; }
    bool keyringMissing() const { return keyringMissing_; }

    // The keyring daemon goes first, as it is a client of the bus. Both are waited for, at most 2
    // seconds each, before the members and with them the temporary folder are destroyed.
    ~PrivateKeyring() {
        keyring_.kill();
        keyring_.waitForFinished(2000);
        bus_.kill();
        bus_.waitForFinished(2000);
    }

private:
    // Never throws: each failure leaves its reason in busProblem_ and returns early, and the
    // fixtures decide whether that skips or fails a test.
    PrivateKeyring() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            busMissing_ = true;
            busProblem_ = QStringLiteral("dbus-daemon is not installed");
            return;
        }
        if (!home_.isValid()) {
            busProblem_ = QStringLiteral("no temporary folder for the bus");
            return;
        }
        // No service directories: nothing is started on demand behind the test's back.
        const QString config = home_.filePath("bus.conf");
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
            home_.path().toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Closing writes out the buffered text, which the daemon reads as soon as it starts.
        file.close();
        // --nofork keeps the bus a child that can be killed later, and --print-address=1 makes it
        // write its address to standard output.
        bus_.start(daemon, {"--config-file=" + config, "--nofork", "--print-address=1"});
        // Output counts as the sign that the bus is ready, since the address it prints is the
        // first thing read from it.
        if (!bus_.waitForStarted(testsupport::helperStartMs) || !bus_.waitForReadyRead(testsupport::helperStartMs)) {
            busProblem_ =
                testsupport::helperFailure(QStringLiteral("dbus-daemon"), QStringLiteral("print its address"), bus_);
            return;
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        // Set for the whole process, so that the keychain library and Qt's own session bus
        // connection both use the private bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        // QtKeychain looks at this variable when it chooses a backend; under KDE it could pick
        // KWallet instead of the Secret Service.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // Declared before the processes and so destroyed after them: the folder holds the bus socket
    // and the keyring files they use.
    QTemporaryDir home_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
    // An empty text means no problem, here and for the keyring below.
    QString busProblem_;
    QString keyringProblem_;
    bool busMissing_ = false;
    bool keyringMissing_ = false;
    bool keyringStarted_ = false;
};

// The values are picked to show losses on the way through storage: a token with +, / and =, and a
// time with a quarter of a second. Only the email varies, so two samples with the same email are
// equal.
AuthSession sample(std::optional<QString> email) {
    return AuthSession{*EntityID::fromString(u"0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b"),
                       std::move(email),
                       *EntityID::fromString(u"0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5c"),
                       "access+/=token",
                       Instant::fromUnixSeconds(1785000000.25),
                       "refresh-token",
                       Instant::fromUnixSeconds(1787000000.0),
                       QStringLiteral("https://api.example.com:443")};
}

// Needs the bus only; whether a keyring answers on it depends on the tests that ran before.
class KeychainTokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Not run where a program is missing; a program that is there but does not come is a failure.
        auto& keyring = PrivateKeyring::shared();
        if (keyring.busMissing()) GTEST_SKIP() << "no private D-Bus session: " << keyring.busProblem().toStdString();
        ASSERT_TRUE(keyring.busProblem().isEmpty()) << keyring.busProblem().toStdString();
    }
    // Counts through the whole program, so that each test gets its own service name in the shared
    // keyring and never finds the items of another.
    static int serial() {
        static int next = 0;
        return ++next;
    }
    KeychainTokenStore store{QStringLiteral("velmora.test.%1").arg(serial()), QStringLiteral("session"),
                             std::chrono::seconds(5)};
};

// With the Secret Service running: a keyring that cannot start makes each case not run (skipped in SetUp, so
// that the case's body does not run on without it).
class KeyringTokenStoreTest : public KeychainTokenStoreTest {
protected:
    void SetUp() override {
        KeychainTokenStoreTest::SetUp();
        // A skip in the base SetUp() returns from that function alone, so it has to be asked for
        // here, or the daemon would be started without a bus.
        if (IsSkipped()) return;
        const QString problem = PrivateKeyring::shared().startKeyring();
        // Has to come before the assertion, because a missing program sets the problem text too
        // and would otherwise count as a failure.
        if (PrivateKeyring::shared().keyringMissing()) GTEST_SKIP() << "no Secret Service: " << problem.toStdString();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
};

TEST_F(KeychainTokenStoreTest, WithoutAKeyringNothingIsStoredAnywhere) {
    // The daemon is never stopped between tests, so this case can run only while no earlier test
    // has started it.
    if (PrivateKeyring::shared().keyringStarted()) GTEST_SKIP() << "the keyring already runs in this program";
    // The save has to fail aloud, and not report success or fall back to some other place.
    EXPECT_THROW(testsupport::wait(store.save(sample(std::nullopt))), KeychainError);
}

TEST_F(KeyringTokenStoreTest, SessionsRoundTripAndMissingItemsAreNone) {
    EXPECT_EQ(testsupport::wait(store.load()), std::nullopt);
    EXPECT_EQ(testsupport::wait(store.loadPendingLogout()), std::nullopt);
    // Removing what is not there counts as success, for the session and for the pending logout
    // alike; an exception here would fail the test.
    testsupport::wait(store.clear());
    testsupport::wait(store.savePendingLogout(std::nullopt));
    // The second save goes over the first, so this also shows that an item is replaced and that
    // the email may be absent.
    for (const auto& session : {sample(std::nullopt), sample(QStringLiteral("ann@example.com"))}) {
        testsupport::wait(store.save(session));
        EXPECT_EQ(testsupport::wait(store.load()), session);
    }
}

// The session and the pending logout are two separate items, and removing either must leave the
// other as it was.
TEST_F(KeyringTokenStoreTest, ClearKeepsThePendingLogoutAndTheOtherWayRound) {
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

TEST_F(KeyringTokenStoreTest, WritesLandInCallOrder) {
    // Called back to back without waiting: the last one called is the one stored.
    auto first = store.save(sample(QStringLiteral("first@example.com")));
    // The clear in the middle would leave nothing stored if it ran last, so a wrong order shows up
    // in either direction.
    auto second = store.clear();
    auto third = store.save(sample(QStringLiteral("third@example.com")));
    // Also called without waiting: a read has to queue behind the writes called before it.
    auto loaded = store.load();
    testsupport::wait(std::move(first));
    testsupport::wait(std::move(second));
    testsupport::wait(std::move(third));
    EXPECT_EQ(testsupport::wait(std::move(loaded)), sample(QStringLiteral("third@example.com")));
}

// Writes bytes straight into the keyring, as another program (or a damaged item) could.
void writeRaw(const QString& service, const QString& key, const QByteArray& data) {
    // The job deletes itself after it has finished, which is why it is neither freed here nor
    // touched after the wait.
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    // Binary and not text data, so that bytes which are not valid UTF-8 arrive unchanged.
    job->setBinaryData(data);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, [&] { finished = true; });
    job->start();
    // The job reports through the event loop, so the wait has to keep it running. The flag is a
    // local captured by reference and must stay alive until then.
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished; }));
}

// One item is not JSON at all, the other is valid JSON with only the user's id. Both must be told
// as damaged, neither as an absent session nor as a keyring failure.
TEST_F(KeyringTokenStoreTest, ACorruptItemFailsTheLoad) {
    for (const QByteArray& data :
         {QByteArray("{not json"), QByteArray(R"({"userId":"0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b"})")}) {
        writeRaw(store.service(), store.account(), data);
        EXPECT_THROW(testsupport::wait(store.load()), DecodingError) << data.toStdString();
    }
}

TEST_F(KeyringTokenStoreTest, APendingLogoutOfInvalidBytesReadsWithReplacements) {
    // The pending logout lies under the session's key with this ending. 0xFF and 0xFE never occur
    // in UTF-8, and the length of 5 counts the three letters and signs before them.
    writeRaw(store.service(), store.account() + ".pending-logout", QByteArray("rt-\xff\xfe", 5));
    // Unlike a damaged session this does not throw: the readable part is kept and the bad bytes
    // become replacement characters.
    const auto pending = testsupport::wait(store.loadPendingLogout());
    ASSERT_TRUE(pending.has_value());
    EXPECT_TRUE(pending->startsWith("rt-"));
    EXPECT_TRUE(pending->contains(QChar::ReplacementCharacter));
}

using keyringtest::ServiceSecret;

// Locks and unlocks the private keyring's default collection, as the desktop does when the screen
// locks and when the person types the keyring password.
class KeyringControl {
public:
    static QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
        message.setArguments(arguments);
        // Blocks for at most 5 seconds. A failure does not throw but comes back as a message of
        // another type, which the callers check.
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    }
    // Asks the service which collection the alias "default" stands for, so the tests need not know
    // its path.
    static QDBusObjectPath collection() {
        const QDBusMessage answer =
            call(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                 QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        return answer.arguments().value(0).value<QDBusObjectPath>();
    }
    static bool lock() {
        const QDBusMessage answer =
            call(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                 QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{collection()})});
        // True means that the service answered without an error; the tests then see the lock
        // itself through the error code of the store.
        return answer.type() == QDBusMessage::ReplyMessage;
    }
    // The usual Unlock call may ask for the password in a dialog, which no one would answer in a
    // test. This call of gnome-keyring takes the password directly.
    static bool unlock(const QByteArray& password) {
        // Must happen before the secret is put into a message, or Qt could not write the type.
        // Doing it again at each call does no harm.
        qDBusRegisterMetaType<ServiceSecret>();
        // A secret can only be handed over within a session. "plain" sends it without encryption,
        // so the password goes into the secret as it is.
        const QDBusMessage opened = call(
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (opened.type() != QDBusMessage::ReplyMessage) return false;
        // The second value of the answer is the path of the session; the first is the output of
        // the negotiation, which "plain" does not need.
        const ServiceSecret secret{
            opened.arguments().value(1).value<QDBusObjectPath>(), {}, password, QStringLiteral("text/plain")};
        const QDBusMessage answer = call(QStringLiteral("/org/freedesktop/secrets"),
                                         QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                         QStringLiteral("UnlockWithMasterPassword"),
                                         {QVariant::fromValue(collection()), QVariant::fromValue(secret)});
        return answer.type() == QDBusMessage::ReplyMessage;
    }
};

class LockedKeyringTest : public KeyringTokenStoreTest {
protected:
    // Runs after a failed assertion too, so a test that stops while the keyring is locked does not
    // leave it locked for the next ones.
    void TearDown() override {
        // When the test was skipped there may be no daemon to unlock.
        if (PrivateKeyring::shared().keyringStarted()) {
            EXPECT_TRUE(KeyringControl::unlock("test-password"));
        }
    }
    // Returns the code of the KeychainError the operation threw, or 0 when it threw nothing. Other
    // exceptions pass through and fail the test.
    static int lockedCode(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const KeychainError& error) {
            return error.code();
        }
        return 0;
    }
};

TEST_F(LockedKeyringTest, ALockedKeyringIsNotAnAbsentSessionAndKeepsIt) {
    testsupport::wait(store.save(sample(QStringLiteral("ann@example.com"))));
    ASSERT_TRUE(KeyringControl::lock());
    // Locked has to be an error and not an empty result, which a caller would take for being
    // signed out.
    EXPECT_EQ(lockedCode([&] { testsupport::wait(store.load()); }), KeychainError::locked);
    // Clearing while locked cannot pass for done either.
    EXPECT_EQ(lockedCode([&] { testsupport::wait(store.clear()); }), KeychainError::locked);
    // Unlocking shows that neither the failed load nor the failed clear has changed the stored
    // session.
    ASSERT_TRUE(KeyringControl::unlock("test-password"));
    EXPECT_EQ(testsupport::wait(store.load()), sample(QStringLiteral("ann@example.com")));
    // An item that is really absent is still none.
    KeychainTokenStore other{store.service() + QStringLiteral(".other"), QStringLiteral("session"),
                             std::chrono::seconds(5)};
    EXPECT_EQ(testsupport::wait(other.load()), std::nullopt);
}

TEST_F(LockedKeyringTest, ARotatedSessionIsHeldWhileLockedAndWrittenOnUnlock) {
    const AuthSession old = sample(QStringLiteral("old@example.com"));
    const AuthSession rotated = sample(QStringLiteral("rotated@example.com"));
    testsupport::wait(store.save(old));
    int changes = 0;
    store.setOnChange([&] { ++changes; });
    ASSERT_TRUE(KeyringControl::lock());
    // The call still fails although the store keeps the session, so the caller learns that it has
    // not been written yet.
    EXPECT_EQ(lockedCode([&] { testsupport::wait(store.saveRotated(rotated)); }), KeychainError::locked);
    EXPECT_TRUE(store.holdsUnsaved());
    // At least one notice, for the session now being held; the exact number is left open.
    EXPECT_GE(changes, 1);
    // The held pair is the one in force, for this store.
    EXPECT_EQ(testsupport::wait(store.load()), rotated);

    ASSERT_TRUE(KeyringControl::unlock("test-password"));
    // The test makes no further call on the store: running the event loop must be enough for it to
    // notice the unlock and write the session.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !store.holdsUnsaved(); }));
    // Written: a store made anew (the next start) reads the rotated pair.
    KeychainTokenStore next{store.service(), store.account(), std::chrono::seconds(5)};
    // A new store holds nothing in memory, so what it returns can only have come from the keyring.
    EXPECT_EQ(testsupport::wait(next.load()), rotated);
}

TEST_F(LockedKeyringTest, ALaterSaveOrClearReplacesAHeldSession) {
    testsupport::wait(store.save(sample(QStringLiteral("old@example.com"))));
    ASSERT_TRUE(KeyringControl::lock());
    EXPECT_EQ(lockedCode([&] { testsupport::wait(store.saveRotated(sample(QStringLiteral("rotated@example.com")))); }),
              KeychainError::locked);
    ASSERT_TRUE(store.holdsUnsaved());
    // Any error will do here. What matters is that the clear did not pass for done while the
    // keyring was locked.
    EXPECT_NE(lockedCode([&] { testsupport::wait(store.clear()); }), 0);
    // The held session is dropped even though the clear itself failed, or it would be written back
    // after the unlock.
    EXPECT_FALSE(store.holdsUnsaved());
    ASSERT_TRUE(KeyringControl::unlock("test-password"));
    // Removes the old session, which the failed clear had left in the keyring.
    testsupport::wait(store.clear());
    // Up to 20 rounds of 10 ms each, to give a session that was still held the chance to write
    // itself before the final look.
    for (int n = 0; n < 20; ++n) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(testsupport::wait(store.load()), std::nullopt);
}

}  // namespace
}  // namespace tavlin
