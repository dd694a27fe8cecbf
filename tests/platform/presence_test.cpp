#include "platform/presence.h"
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <optional>

namespace tavlin {
namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");

// logind of the test's own: the manager finds the session of any process; the session answers its
// properties (leaving out those the test has not set) and announces their changes.
class FakeLogind : public QDBusVirtualObject {
public:
    QVariantMap properties;
    explicit FakeLogind(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::SubPath);
        if (!bus_.registerService(QStringLiteral("org.freedesktop.login1"))) qFatal("fake logind: name taken");
    }
    ~FakeLogind() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"), QDBusConnection::UnregisterTree);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetSessionByPID")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
            return true;
        }
        if (message.path() == kSessionPath && message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        return false;
    }
    // The computer goes to sleep (true) or has woken (false), announced from `from` (logind's own connection
    // unless another is given).
    void prepareForSleep(bool sleeping, std::optional<QDBusConnection> from = std::nullopt) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        from.value_or(bus_).send(signal);
    }
    void change(const QString& name, const QVariant& value) {
        properties.insert(name, value);
        QDBusMessage signal = QDBusMessage::createSignal(
            kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Session") << QVariantMap{{name, value}} << QStringList();
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
};

class FakeScreenSaver : public QDBusVirtualObject {
public:
    bool active = false;
    explicit FakeScreenSaver(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this);
        if (!bus_.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
            qFatal("fake screensaver: name taken");
    }
    ~FakeScreenSaver() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("GetActive")) return false;
        connection.send(message.createReply(QVariant::fromValue(active)));
        return true;
    }
    void change(bool now) {
        active = now;
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        signal << now;
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
};

class PresenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "presence-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // A presence that has had both of its first answers.
    std::unique_ptr<SessionPresence> presence() {
        const int number = ++connections_;
        auto made = std::make_unique<SessionPresence>(bus_.connect(QStringLiteral("system-%1").arg(number)),
                                                      bus_.connect(QStringLiteral("session-%1").arg(number)));
        int answers = 0;
        const QMetaObject::Connection counting =
            QObject::connect(made.get(), &SessionPresence::changed, [&] { ++answers; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return answers >= 2; }));
        QObject::disconnect(counting);  // the counter lives only in this frame
        return made;
    }

    testsupport::PrivateBus bus_;
    QDBusConnection services_ = bus_.connect(QStringLiteral("services"));
    int connections_ = 0;
};

TEST_F(PresenceTest, AnswersOfTheServices) {
    FakeLogind logind(services_);
    FakeScreenSaver screensaver(services_);
    const struct {
        const char* name;
        QVariantMap session;
        bool screensaverActive;
        bool inUse;
    } cases[] = {
        {"unlocked and active", {{"LockedHint", false}, {"Active", true}}, false, true},
        {"locked", {{"LockedHint", true}, {"Active", true}}, false, false},
        {"another user switched in", {{"LockedHint", false}, {"Active", false}}, false, false},
        {"display blanked", {{"LockedHint", false}, {"Active", true}}, true, false},
        {"neither key", {}, false, true},
        {"keys of the wrong type", {{"LockedHint", QStringLiteral("yes")}, {"Active", 0}}, false, true},
    };
    for (const auto& c : cases) {
        logind.properties = c.session;
        screensaver.active = c.screensaverActive;
        EXPECT_EQ(presence()->inUse(), c.inUse) << c.name;
    }
}

TEST_F(PresenceTest, NoServiceAnsweringCountsAsInUse) {
    auto made = presence();
    EXPECT_FALSE(made->locked());
    EXPECT_FALSE(made->screensaverActive());
    EXPECT_TRUE(made->inUse());
}

TEST_F(PresenceTest, FollowsTheSignalsOfTheServices) {
    FakeLogind logind(services_);
    FakeScreenSaver screensaver(services_);
    logind.properties = {{"LockedHint", false}, {"Active", true}};
    auto made = presence();
    ASSERT_TRUE(made->inUse());

    logind.change(QStringLiteral("LockedHint"), true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !made->inUse(); }));
    logind.change(QStringLiteral("LockedHint"), false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return made->inUse(); }));
    screensaver.change(true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !made->inUse(); }));
    screensaver.change(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return made->inUse(); }));
}

TEST_F(PresenceTest, TellsWhenTheComputerWokeAsLogindAnnouncesIt) {
    FakeLogind logind(services_);
    auto made = presence();
    int resumed = 0;
    QObject::connect(made.get(), &SessionPresence::resumed, [&] { ++resumed; });
    const QDBusConnection impostor = bus_.connect(QStringLiteral("impostor"));
    logind.prepareForSleep(false, impostor);  // only logind is believed
    testsupport::roundTrip(impostor);         // on the bus before logind's own signals
    logind.prepareForSleep(true);             // going to sleep is not waking
    logind.prepareForSleep(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return resumed >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(resumed, 1);
}

}  // namespace
}  // namespace tavlin
