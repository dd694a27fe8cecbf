/*
 * Drives the updater end to end against a small HTTP server inside the test process: a signed feed
 * is published, the updater fetches and judges it, and the outcome comes back as a signal or as a
 * console line. AppUpdaterTest holds the shared state: the signing keys, the server with its
 * bodies and request counts, a temporary folder holding an installed 0.2.0 program, and the
 * records of console lines and restarts. Server and updater both work through events in the test's
 * thread, so a result can arrive only while waitUntil lets events run. The remaining tests call
 * version comparison, address rules, feed reading and the version text directly, with tables of
 * inputs and expected results.
 */
#include "app/app_updater.h"
#include "language_fixture.h"
#include "platform/update_feed.h"
#include "qt_environment.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdlib>
#include <ctime>

namespace tavlin {
namespace {

using testsupport::waitUntil;

// An Ed25519 key pair made for the test.
class KeyPair {
public:
    KeyPair() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~KeyPair() { EVP_PKEY_free(key_); }
    QString publicKey() const {
        // An Ed25519 public key is 32 raw bytes. length goes in as the room available and comes
        // back as the bytes written. The Base64 of those bytes is the form that the configuration
        // and UpdateKey take.
        unsigned char raw[32];
        size_t length = sizeof(raw);
        EVP_PKEY_get_raw_public_key(key_, raw, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(length)).toBase64());
    }
    // Returns the raw signature over message, 64 bytes for Ed25519. A caller that writes the feed
    // JSON itself must still encode it as Base64.
    QByteArray sign(const QByteArray& message) const {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        unsigned char signature[64];
        size_t length = sizeof(signature);
        // Ed25519 does its own hashing, so the digest argument must stay null, and OpenSSL signs
        // with it only in the one-shot form: the whole message goes to EVP_DigestSign in one call,
        // with no update and final steps.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()));
        EVP_MD_CTX_free(context);
        return QByteArray(reinterpret_cast<const char*>(signature), int(length));
    }

private:
    EVP_PKEY* key_;
};

// A plain HTTP server on 127.0.0.1 serving fixed bodies by path (404 otherwise).
class FeedServer : public QObject {
public:
    FeedServer() {
        // Port 0 lets the system choose a free port, so parallel test runs do not collide. url()
        // asks the server for the number that was chosen.
        server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces. peek leaves the bytes in the socket, so the
                    // next readyRead sees the request again from its beginning, and nothing is
                    // answered until the blank line that ends the headers is there.
                    const QByteArray request = socket->peek(socket->bytesAvailable());
                    if (!request.contains("\r\n\r\n")) return;
                    // The second word of the request line is the path: "GET /feed HTTP/1.1" gives
                    // "/feed".
                    const QByteArray path = request.split(' ').value(1);
                    // Counted before the answer is chosen, so requests that end in a 302 or a 404
                    // are counted too.
                    ++requests[QString::fromLatin1(path)];
                    if (redirects.contains(QString::fromLatin1(path))) {
                        socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirects.value(QString::fromLatin1(path)) +
                                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                        return;
                    }
                    const bool found = bodies.contains(QString::fromLatin1(path));
                    const QByteArray body = bodies.value(QString::fromLatin1(path));
                    // An unknown path has an empty body, so the 404 carries Content-Length 0. A
                    // path mapped to an empty body would still be a 200, because found looks at
                    // the key and not at the content.
                    socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                                  QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // Closes once the pending bytes are written, as the Connection: close header
                    // announced.
                    socket->disconnectFromHost();
                });
                // The socket is the context of its own connections, so deleting it also ends the
                // readyRead handler.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    QMap<QString, QByteArray> bodies;
    QMap<QString, QByteArray> redirects;  // path -> the address a 302 answer names
    QMap<QString, int> requests;

private:
    QTcpServer server_;
};

// Every test starts with program 0.2.0 on disk and a correctly signed offer of 0.3.0 on the
// server. Tests then change one part of that and look at what the updater does.
class AppUpdaterTest : public testsupport::LanguageFixture {
protected:
    // Order matters: offer_ must carry the final address, digest and size before publish signs it.
    // A later change to offer_ has no effect on the feed until publish is called again.
    void SetUp() override {
        LanguageFixture::SetUp();
        program_ = QByteArray("#!/bin/sh\necho velmora 0.3.0\n");
        offer_.version = QStringLiteral("0.3.0");
        offer_.build = QStringLiteral("202612011200");
        offer_.url = server_.url(QStringLiteral("/velmora-0.3.0"));
        // The digest and the size describe the very bytes the server hands out, so the download
        // matches the offer unless a test swaps the body.
        offer_.sha256 = QCryptographicHash::hash(program_, QCryptographicHash::Sha256);
        offer_.size = program_.size();
        server_.bodies[QStringLiteral("/velmora-0.3.0")] = program_;
        publish(offer_);
        installed_ = folder_.path() + QStringLiteral("/bin/velmora");
        QDir().mkpath(QFileInfo(installed_).absolutePath());
        QFile old(installed_);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("#!/bin/sh\necho velmora 0.2.0\n");
    }
    // Writes and signs a feed for the offer and replaces the one at /feed. Without a signer the
    // fixture's own key signs, which is the key the tests normally configure; passing another pair
    // makes a feed that is well formed but signed by someone else.
    void publish(const UpdateOffer& offer, const KeyPair* signer = nullptr) {
        const KeyPair& key = signer ? *signer : keys_;
        server_.bodies[QStringLiteral("/feed")] =
            UpdateFeed::write(offer, [&key](const QByteArray& text) { return key.sign(text); });
    }
    // Describes an installed 0.2.0 with build 202611011200, against which offers are compared.
    // nullopt leaves the key entry out entirely, which is a different case from an entry holding
    // an empty string.
    Configuration configuration(std::optional<QString> key) const {
        QVariantMap values{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.2.0")},
                           {QStringLiteral("CFBundleVersion"), QStringLiteral("202611011200")},
                           {QLatin1String(AppUpdater::feedUrlKey), server_.url(QStringLiteral("/feed")).toString()}};
        if (key) values.insert(QLatin1String(AppUpdater::publicKeyKey), *key);
        return Configuration(values);
    }
    // Replaces the outward effects with records: console lines go to console_, and a restart adds
    // the program's path to restarted_ without starting anything. The callbacks hold a pointer to
    // the fixture.
    AppUpdater::Environment environment(bool automatic = false) {
        AppUpdater::Environment environment;
        environment.automaticChecks = automatic;
        environment.installedPath = installed_;
        environment.handOverFolder = folder_.path() + QStringLiteral("/Downloads");
        environment.console = [this](const QString& line) { console_ << line; };
        environment.restart = [this](const QString& program) { restarted_ << program; };
        return environment;
    }
    // The outcome of one check the person asked for: "offered <version>", "up to date" or "failed <reason>".
    QString check(UpdateController& updater) {
        QString outcome;
        // Declared after outcome, so it is destroyed first and takes the three connections with
        // it. Without it, handlers from earlier calls on the same updater would stay connected and
        // write to an outcome that no longer exists.
        QObject context;
        QObject::connect(&updater, &UpdateController::offered, &context,
                         [&](const UpdateOffer& offer) { outcome = QStringLiteral("offered ") + offer.version; });
        QObject::connect(&updater, &UpdateController::upToDate, &context,
                         [&] { outcome = QStringLiteral("up to date"); });
        QObject::connect(&updater, &UpdateController::failed, &context,
                         [&](const QString& reason) { outcome = QStringLiteral("failed ") + reason; });
        updater.checkForUpdates();
        // Tested before any event is handled: a running check must block a second one from the
        // moment it starts, and must release it again by the time its outcome has been seen.
        EXPECT_FALSE(updater.canCheckForUpdates());
        EXPECT_TRUE(waitUntil([&] { return !outcome.isEmpty(); }));
        EXPECT_TRUE(updater.canCheckForUpdates());
        // Still empty if nothing arrived in time, which no expected prefix in the callers matches.
        return outcome;
    }

    KeyPair keys_;
    FeedServer server_;
    QTemporaryDir folder_;
    QByteArray program_;
    UpdateOffer offer_;
    QString installed_;
    QStringList console_;
    QStringList restarted_;
};

TEST_F(AppUpdaterTest, OnlyANonEmptyTextKeyMakesAnUpdater) {
    EXPECT_EQ(AppUpdater(configuration(std::nullopt), environment()).controller(), nullptr);
    EXPECT_EQ(AppUpdater(configuration(QString()), environment()).controller(), nullptr);
    QVariantMap notText = configuration(std::nullopt).values();
    // Each entry is a valid key, but the value is a list and not text, so no updater may come of
    // it.
    notText.insert(QLatin1String(AppUpdater::publicKeyKey), QStringList{keys_.publicKey(), keys_.publicKey()});
    EXPECT_EQ(AppUpdater(Configuration(notText), environment()).controller(), nullptr);
    // A single space counts as present: the updater exists, with a key that accepts nothing.
    AppUpdater space(configuration(QStringLiteral(" ")), environment());
    ASSERT_NE(space.controller(), nullptr);
    EXPECT_FALSE(space.controller()->keyIsValid());
    AppUpdater valid(configuration(keys_.publicKey()), environment());
    ASSERT_NE(valid.controller(), nullptr);
    EXPECT_TRUE(valid.controller()->keyIsValid());
    EXPECT_TRUE(server_.requests.isEmpty());  // automatic checks off: nothing asked at start
}

TEST_F(AppUpdaterTest, ChecksAgainstTheFeed) {
    KeyPair stranger;
    UpdateOffer older = offer_;
    // Keeps the build 202612011200, which is newer than the installed one. The expected "up to
    // date" therefore shows that a lower version is not rescued by a higher build.
    older.version = QStringLiteral("0.1.9");
    UpdateOffer sameVersionOlderBuild = offer_;
    sameVersionOlderBuild.version = QStringLiteral("0.2.0");
    // The installed build is 202611011200, so 202610011200 is lower and 202611021200 below is
    // higher while the version stays equal.
    sameVersionOlderBuild.build = QStringLiteral("202610011200");
    UpdateOffer sameVersionNewerBuild = sameVersionOlderBuild;
    sameVersionNewerBuild.build = QStringLiteral("202611021200");
    UpdateOffer insecure = offer_;
    // Plain HTTP to a host other than the local address. The offer is correctly signed and newer,
    // so the scheme is the sole reason to refuse it, and it is refused during the check, before
    // any download.
    insecure.url = QUrl(QStringLiteral("http://updates.example/velmora-0.3.0"));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // Compared as a prefix: "failed " alone accepts any reason.
        QString outcome;
    };
    // The cases run in order on the same server. Each sets up the feed it needs, but a redirect
    // stays in place and wins over a body, so the redirecting case has to remain last or remove
    // its entry.
    const Case cases[] = {
        {"newer and signed", [&] { publish(offer_); }, QStringLiteral("offered 0.3.0")},
        {"same version, newer build", [&] { publish(sameVersionNewerBuild); }, QStringLiteral("offered 0.2.0")},
        {"older", [&] { publish(older); }, QStringLiteral("up to date")},
        {"same version, older build", [&] { publish(sameVersionOlderBuild); }, QStringLiteral("up to date")},
        {"signed by another key", [&] { publish(offer_, &stranger); },
         QStringLiteral("failed the update feed's signature")},
        {"tampered after signing",
         [&] {
             publish(offer_);
             // Changes the signed text while the signature stays that of 0.3.0. The replacement
             // has the same length and keeps the JSON well formed, so the signature is what gives
             // it away.
             QByteArray& feed = server_.bodies[QStringLiteral("/feed")];
             feed.replace("0.3.0", "0.3.1");
         },
         QStringLiteral("failed the update feed's signature")},
        {"file over plain HTTP", [&] { publish(insecure); },
         QStringLiteral("failed the update file is not offered over HTTPS")},
        {"no feed", [&] { server_.bodies.remove(QStringLiteral("/feed")); }, QStringLiteral("failed ")},
        {"not a feed", [&] { server_.bodies[QStringLiteral("/feed")] = "<html>"; },
         QStringLiteral("failed the update feed is malformed")},
        // The program's one HTTP client follows no redirect, for the feed as for every other request.
        {"a feed that redirects",
         [&] {
             publish(offer_);
             server_.bodies[QStringLiteral("/moved")] = server_.bodies.take(QStringLiteral("/feed"));
             server_.redirects[QStringLiteral("/feed")] = server_.url(QStringLiteral("/moved")).toEncoded();
         },
         QStringLiteral("failed ")},
    };
    // One updater serves all cases, so each check also shows that the previous outcome, failures
    // included, left it able to check again.
    AppUpdater updater(configuration(keys_.publicKey()), environment());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The check after << runs only if the expectation fails, to put the outcome in the
        // message.
        EXPECT_TRUE(check(*updater.controller()).startsWith(c.outcome)) << check(*updater.controller()).toStdString();
    }
    EXPECT_TRUE(console_.isEmpty());  // the person's checks answer the person
    // The first hop alone would also end in a failure message; the missing request proves that the
    // new address was never asked for.
    EXPECT_FALSE(server_.requests.contains(QStringLiteral("/moved")));
}

TEST_F(AppUpdaterTest, AnInvalidKeyRejectsEveryUpdate) {
    // In turn: no key text, text that is not Base64, valid Base64 of 31 bytes where 32 are needed,
    // and a real key cut to 20 characters, which is 15 bytes. The feed is the properly signed one
    // from SetUp, so the rejection comes from the key.
    for (const QString& key : {QStringLiteral(" "), QStringLiteral("not base64!"),
                               QString::fromLatin1(QByteArray(31, 'k').toBase64()), keys_.publicKey().left(20)}) {
        AppUpdater updater(configuration(key), environment());
        ASSERT_NE(updater.controller(), nullptr);
        EXPECT_TRUE(check(*updater.controller()).startsWith(QStringLiteral("failed the update feed's signature")));
    }
}

// With automatic checks on, constructing the updater is enough to start a check; the test never
// asks for one. The missing feed answers 404.
TEST_F(AppUpdaterTest, BackgroundCheckAtStartReportsErrorsToTheConsoleOnly) {
    server_.bodies.remove(QStringLiteral("/feed"));
    AppUpdater updater(configuration(keys_.publicKey()), environment(true));
    ASSERT_NE(updater.controller(), nullptr);
    int failures = 0;
    // Connecting after construction is early enough, because the answer needs events to be handled
    // first.
    QObject::connect(updater.controller(), &UpdateController::failed, [&] { ++failures; });
    ASSERT_TRUE(waitUntil([&] { return !console_.isEmpty(); }));
    EXPECT_TRUE(console_[0].startsWith(QStringLiteral("update check failed: ")));
    EXPECT_EQ(failures, 0);
    // One request: the failed background check had not been repeated by then.
    EXPECT_EQ(server_.requests.value(QStringLiteral("/feed")), 1);
}

TEST_F(AppUpdaterTest, InstallReplacesAWritableProgramAndRestartsIt) {
    AppUpdater updater(configuration(keys_.publicKey()), environment());
    QString installed;
    QObject::connect(updater.controller(), &UpdateController::installed,
                     [&](const QString& path) { installed = path; });
    // Installs without a check first, so the test depends on the offer's address, digest and size
    // but not on the feed.
    updater.controller()->install(offer_);
    ASSERT_TRUE(waitUntil([&] { return !installed.isEmpty(); }));
    EXPECT_EQ(installed, installed_);
    QFile file(installed_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), program_);
    // SetUp created the old file without execute permission and a download carries none, so the
    // permission must have been set by the installation.
    EXPECT_TRUE(QFileInfo(installed_).isExecutable());
    // Comparing the whole list also rules out a second restart.
    EXPECT_EQ(restarted_, QStringList{installed_});
}

TEST_F(AppUpdaterTest, InstallHandsTheCheckedFileOverWhenTheProgramCannotBeReplaced) {
    // A program that is no file of its own to replace (as when run from a read-only image).
    AppUpdater::Environment settings = environment();
    // Nothing exists at this path, not even its folder, and the test expects it to stay that way.
    settings.installedPath = folder_.path() + QStringLiteral("/mounted/velmora");
    AppUpdater updater(configuration(keys_.publicKey()), settings);
    QString handed;
    QObject::connect(updater.controller(), &UpdateController::handedOver, [&](const QString& path) { handed = path; });
    updater.controller()->install(offer_);
    ASSERT_TRUE(waitUntil([&] { return !handed.isEmpty(); }));
    // The name is the last part of the offer's address. The Downloads folder is not made by the
    // test, so handing over has to create it.
    EXPECT_EQ(handed, folder_.path() + QStringLiteral("/Downloads/velmora-0.3.0"));
    QFile file(handed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), program_);
    EXPECT_FALSE(QFileInfo::exists(settings.installedPath));
    EXPECT_TRUE(restarted_.isEmpty());
}

// The replaced body is 26 bytes where the offer says 29, so both the size and the digest disagree.
// Whichever is noticed first, the old program must be left byte for byte as it was.
TEST_F(AppUpdaterTest, AFileThatDoesNotMatchTheFeedIsNeverInstalled) {
    server_.bodies[QStringLiteral("/velmora-0.3.0")] = QByteArray("#!/bin/sh\necho evil 0.3.0\n");
    AppUpdater updater(configuration(keys_.publicKey()), environment());
    QString failure;
    bool installed = false;
    QObject::connect(updater.controller(), &UpdateController::failed, [&](const QString& reason) { failure = reason; });
    QObject::connect(updater.controller(), &UpdateController::installed, [&] { installed = true; });
    updater.controller()->install(offer_);
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
    EXPECT_FALSE(installed);
    QFile file(installed_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("#!/bin/sh\necho velmora 0.2.0\n"));
    EXPECT_TRUE(restarted_.isEmpty());
}

// The model behind the menu item must mirror the controller and announce each change once: one
// check gives exactly "off" and then "on", with no repeated notification.
TEST_F(AppUpdaterTest, CheckItemFollowsTheUpdater) {
    AppUpdater updater(configuration(keys_.publicKey()), environment());
    CheckForUpdatesModel item(*updater.controller());
    EXPECT_TRUE(item.canCheckForUpdates());
    QStringList seen;
    QObject::connect(&item, &CheckForUpdatesModel::canCheckForUpdatesChanged,
                     [&] { seen << (item.canCheckForUpdates() ? QStringLiteral("on") : QStringLiteral("off")); });
    item.checkForUpdates();
    EXPECT_FALSE(item.canCheckForUpdates());
    ASSERT_TRUE(waitUntil([&] { return item.canCheckForUpdates(); }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("off"), QStringLiteral("on")}));
}

// The table compares with an installed 0.2.0, build 202611011200. Parts compare as numbers, so
// 0.10.0 beats 0.2.0 although it sorts lower as text, and missing parts count as zero, so "0.2"
// equals "0.2.0". The build decides between equal versions alone: 202611011201 is newer by one,
// while 0.1.99 loses despite its high build. Text that is not one to four plain numbers, such as
// "v0.3.0" or "0.3.0.0.1", is never newer.
TEST(UpdateFeedTest, VersionsAreNewerOnlyByNumber) {
    struct Case {
        const char* version;
        const char* build;
        bool newer;
    };
    const Case cases[] = {
        {"0.2.1", "", true},
        {"0.10.0", "", true},
        {"1", "", true},
        {"0.2", "", false},
        {"0.2.0", "202611011200", false},
        {"0.2.0", "202611011201", true},
        {"0.1.99", "209901010000", false},
        {"0.2.0-beta", "", false},
        {"v0.3.0", "", false},
        {"", "", false},
        {"0.3.0.0.1", "", false},
        {"0.2.0", "2026110112", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpdateFeed::isNewer(QString::fromLatin1(c.version), QString::fromLatin1(c.build),
                                      QStringLiteral("0.2.0"), QStringLiteral("202611011200")),
                  c.newer)
            << c.version << " " << c.build;
    }
    EXPECT_TRUE(UpdateFeed::isAllowed(QUrl(QStringLiteral("https://updates.example/feed"))));
    EXPECT_TRUE(UpdateFeed::isAllowed(QUrl(QStringLiteral("http://127.0.0.1:8080/feed"))));
    EXPECT_FALSE(UpdateFeed::isAllowed(QUrl(QStringLiteral("http://updates.example/feed"))));
    EXPECT_FALSE(UpdateFeed::isAllowed(QUrl(QStringLiteral("http://localhost/feed"))));
    EXPECT_FALSE(UpdateFeed::isAllowed(QUrl(QStringLiteral("file:///tmp/feed"))));
    EXPECT_FALSE(UpdateFeed::isAllowed(QUrl()));
}

// The offer's "size" is a byte count: a whole number from 1 that fits 64 bits. Anything else is refused before
// it is converted (converting 1e300 to an integer is undefined, caught by the sanitizers).
TEST(UpdateFeedTest, ASizeOutsideA64BitByteCountIsMalformed) {
    const KeyPair keys;
    const UpdateKey key(keys.publicKey());
    ASSERT_TRUE(key.isValid());
    struct Case {
        // Raw JSON text, so that a case can spell a number in any form, or put it in quotes.
        const char* size;
        qint64 read;  // 0: refused as malformed
    };
    // The accepted rows include 2^53 written with an exponent, since the value counts and not its
    // spelling. The refused ones lie beyond the range, below 1, between whole numbers, or are a
    // string that merely contains digits.
    const Case cases[] = {
        {"1", 1},
        {"4096", 4096},
        {"9.0071992547409920e15", 9007199254740992},
        {"9223372036854774784", 9223372036854774784},  // the largest double below 2^63
        {"1e300", 0},
        {"-1e300", 0},
        {"9223372036854775808", 0},  // 2^63
        {"1.8446744073709552e19", 0},
        {"0", 0},
        {"-1", 0},
        {"2.5", 0},
        {"\"4096\"", 0},
    };
    for (const Case& c : cases) {
        // Assembled by hand so that the size reaches the parser exactly as written. The rest is
        // acceptable: a version above 0.2.0, an HTTPS address and 64 hex digits for the digest,
        // which leaves the size as the one reason for refusal.
        const QByteArray offer =
            QByteArray(R"({"version":"9.0","build":"","url":"https://updates.example/v.AppImage",)") + R"("sha256":")" +
            QByteArray(64, 'a') + R"(","size":)" + c.size + R"(,"notes":""})";
        // The offer travels as a string inside the outer object, so the reader gets back the same
        // bytes that were signed, whatever the outer formatting is.
        const QByteArray feed =
            QJsonDocument(QJsonObject{{"feed", QString::fromUtf8(offer)},
                                      {"signature", QString::fromLatin1(keys.sign(offer).toBase64())}})
                .toJson(QJsonDocument::Compact);
        const UpdateFeed::Reading reading = UpdateFeed::read(feed, key, QStringLiteral("0.2.0"), QString());
        if (c.read) {
            // Stops the test here on failure, because the next line reads through the optional.
            ASSERT_TRUE(reading.offer) << c.size;
            EXPECT_EQ(reading.offer->size, c.read) << c.size;
        } else {
            EXPECT_FALSE(reading.offer) << c.size;
            // The signature is genuine, so the rejection must name the malformed content and not
            // the signature.
            EXPECT_EQ(reading.rejection, UpdateFeed::Rejection::malformed) << c.size;
        }
    }
}

// The version text with the machine's zone set to Berlin, so a stamp read in local time would show.
class VersionTextTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        savedZone_ = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has read; tzset makes it look at TZ again, here and
        // after the restore in TearDown.
        tzset();
    }
    void TearDown() override {
        qputenv("TZ", savedZone_);
        tzset();
        LanguageFixture::TearDown();
    }
    // Takes variants so that a test can leave a value out with nullopt or supply one that is not
    // text. The zone for display is passed in explicitly as Berlin.
    static QString text(std::optional<QVariant> shortVersion, std::optional<QVariant> build, const char* locale) {
        QVariantMap values;
        if (shortVersion) values.insert(QStringLiteral("CFBundleShortVersionString"), *shortVersion);
        if (build) values.insert(QStringLiteral("CFBundleVersion"), *build);
        return BuildInfo::versionText(Configuration(values),
                                      TextContext{QString::fromLatin1(locale), testsupport::berlin()});
    }
    QByteArray savedZone_;
};

// A build of twelve digits that form a real date and time is a UTC stamp and is shown as local
// time; anything else is shown unchanged. Had the stamp 202512121305 been taken for local time,
// the text would end in 13:05 and not 14:05.
TEST_F(VersionTextTest, StampOrValueAsItIs) {
    // 13:05 UTC on 12 December 2025 is 14:05 in Berlin.
    const QString russian = text(QStringLiteral("1.4"), QStringLiteral("202512121305"), "ru_DE");
    EXPECT_TRUE(russian.startsWith(QStringLiteral("1.4, сборка от 12 декабря 2025"))) << russian.toStdString();
    EXPECT_TRUE(russian.endsWith(QStringLiteral("14:05"))) << russian.toStdString();
    choose(AppLanguage::en);
    const QString english = text(QStringLiteral("1.4"), QStringLiteral("202512121305"), "en_DE");
    EXPECT_TRUE(english.startsWith(QStringLiteral("1.4, build of "))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("2025"))) << english.toStdString();
    // The English text may use the 24-hour or the 12-hour clock, so either form of the same time
    // is accepted.
    EXPECT_TRUE(english.contains(QStringLiteral("14:05")) || english.contains(QStringLiteral("2:05")))
        << english.toStdString();
    // The table below expects Russian wording, so the language has to be switched back first.
    choose(AppLanguage::ru);

    struct Case {
        std::optional<QVariant> shortVersion;
        std::optional<QVariant> build;
        QString expected;
    };
    // Near misses of a stamp: too short, month 13, hour 24, a letter among the digits, and a plus
    // sign that a lenient number parser would take. A missing value becomes "?", and so does a
    // number in place of text, even when its digits would make a valid stamp.
    const Case cases[] = {
        {QStringLiteral("1.4"), QStringLiteral("42"), QStringLiteral("1.4, сборка 42")},
        {QStringLiteral("1.4"), QStringLiteral("202513121305"), QStringLiteral("1.4, сборка 202513121305")},
        {QStringLiteral("1.4"), QStringLiteral("202512122405"), QStringLiteral("1.4, сборка 202512122405")},
        {QStringLiteral("1.4"), QStringLiteral("2025121213a5"), QStringLiteral("1.4, сборка 2025121213a5")},
        {QStringLiteral("1.4"), QStringLiteral("+02512121305"), QStringLiteral("1.4, сборка +02512121305")},
        {std::nullopt, std::nullopt, QStringLiteral("?, сборка ?")},
        {QVariant(14), QVariant(202512121305LL), QStringLiteral("?, сборка ?")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.shortVersion, c.build, "ru_DE"), c.expected);
    }
    // The spring change of the clocks in Berlin: 01:30 UTC is 03:30 local, a wall time that exists.
    EXPECT_TRUE(text(QStringLiteral("2"), QStringLiteral("202603290130"), "ru_DE").endsWith(QStringLiteral("03:30")));
}

}  // namespace
}  // namespace tavlin
