/*
 * Checks the badge signal from sender to receiver over a private bus: a badge sends on one
 * connection, and a listener on a second stores what arrives. A test calls showCount, waits in
 * nextUpdate while the Qt event loop delivers the signal, then reads the stored updates.
 */
#include "platform/launcher_badge.h"
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

// Collects the launcher-entry signals that reach one connection.
class UpdateListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString appUri;
        QVariantMap properties;
    };
    // In order of arrival and not cleared between waits, so a new signal shows as a larger size
    // and back() is the latest.
    std::vector<Update> updates;

public Q_SLOTS:
    // Stores before emitting, so whoever received() wakes already finds the update in the list.
    void onUpdate(const QString& appUri, const QVariantMap& properties) {
        updates.push_back({appUri, properties});
        Q_EMIT received();
    }

Q_SIGNALS:
    void received();
};

class LauncherEntryBadgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "launcher-badge-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        listenerConnection_ = bus_.connect(QStringLiteral("badge-listener"));
        ASSERT_TRUE(listenerConnection_.isConnected());
        // The empty service name accepts the signal from any sender; path, interface and signal
        // name still have to match.
        ASSERT_TRUE(listenerConnection_.connect(QString(), QString::fromLatin1(LauncherEntryBadge::objectPath),
                                                QString::fromLatin1(LauncherEntryBadge::interfaceName),
                                                QStringLiteral("Update"), &listener_,
                                                SLOT(onUpdate(QString, QVariantMap))));
        senderConnection_ = bus_.connect(QStringLiteral("badge-sender"));
        ASSERT_TRUE(senderConnection_.isConnected());
    }
    // Waits for the next signal, within a generous bound.
    bool nextUpdate() {
        const size_t before = listener_.updates.size();
        QEventLoop loop;
        QObject::connect(&listener_, &UpdateListener::received, &loop, &QEventLoop::quit);
        // The timeout quits the same loop as a signal does, so the result is read from the list's
        // size, not from how the loop ended.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (listener_.updates.size() == before) loop.exec();
        return listener_.updates.size() > before;
    }

    testsupport::PrivateBus bus_;
    // QDBusConnection has no default constructor; these start disconnected until SetUp assigns
    // real ones.
    QDBusConnection listenerConnection_{QString()};
    QDBusConnection senderConnection_{QString()};
    UpdateListener listener_;
};

TEST_F(LauncherEntryBadgeTest, SendsTheCountAndHidesItAtZero) {
    LauncherEntryBadge badge(senderConnection_);
    struct Case {
        int count;
        qint64 shown;
        bool visible;
    };
    // Zero still sends a signal, with count 0 and count-visible false.
    const Case cases[] = {{3, 3, true}, {1, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        badge.showCount(c.count);
        ASSERT_TRUE(nextUpdate()) << c.count;
        const auto& update = listener_.updates.back();
        EXPECT_EQ(update.appUri, QStringLiteral("application://velmora.desktop"));
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).toLongLong(), c.shown) << c.count;
        EXPECT_EQ(update.properties.value(QStringLiteral("count-visible")).toBool(), c.visible) << c.count;
    }
}

TEST_F(LauncherEntryBadgeTest, ADisconnectedBusIsIgnored) {
    LauncherEntryBadge badge(QDBusConnection(QStringLiteral("no-such-connection")));
    badge.showCount(2);  // must neither crash nor reach the bus
    // The next signal on the bus is the live badge's, not the dead one's.
    LauncherEntryBadge live(senderConnection_);
    live.showCount(7);
    ASSERT_TRUE(nextUpdate());
    // Had the count of 2 been delivered first, front() would hold 2 instead of 7.
    ASSERT_EQ(listener_.updates.size(), 1u);
    EXPECT_EQ(listener_.updates.front().properties.value(QStringLiteral("count")).toLongLong(), 7);
}

}  // namespace
}  // namespace tavlin

#include "launcher_badge_test.moc"
