#include "platform/tray_host.h"
#include "support/private_bus.h"
#include "support/wait_until.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

// The desktop's tray host of the test's own: it owns the watcher's name, writes down every call it gets and
// answers them (as a running panel does) or leaves them without a reply (as a hung one does).
class StandInTrayHost : public QDBusVirtualObject {
public:
    StandInTrayHost(QDBusConnection bus, bool answers) : bus_(std::move(bus)), answers_(answers) {
        bus_.registerVirtualObject(TrayHost::path, this);
        if (!bus_.registerService(TrayHost::service)) qFatal("stand-in tray host: name taken");
    }
    ~StandInTrayHost() override {
        bus_.unregisterService(TrayHost::service);
        bus_.unregisterObject(TrayHost::path);
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls << message.interface() + QLatin1Char('.') + message.member();
        if (!answers_) return true;
        if (message.member() == QLatin1String("Introspect"))
            connection.send(message.createReply(QStringLiteral("<node/>")));
        else
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(true))));
        return true;
    }
    QStringList calls;

private:
    QDBusConnection bus_;
    bool answers_;
};

const QStringList whatQtAsks = {QStringLiteral("org.freedesktop.DBus.Introspectable.Introspect"),
                                QStringLiteral("org.freedesktop.DBus.Properties.Get")};

// Without a host on the bus Qt asks nobody: the tray may be made at once.
TEST(TrayHost, WithoutAHostTheTrayIsMadeAtOnce) {
    testsupport::PrivateBus bus;
    int ready = 0;
    TrayHost host(bus.connect(QStringLiteral("program")), [&] { ++ready; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return ready > 0; }, 30000));
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(host.isReady());
}

// A host that answers is asked what Qt asks it, in Qt's order, before the tray is made.
TEST(TrayHost, AnAnsweringHostIsAskedWhatQtAsksBeforeTheTrayIsMade) {
    testsupport::PrivateBus bus;
    StandInTrayHost panel(bus.connect(QStringLiteral("panel")), true);
    QStringList askedBeforeReady;
    int ready = 0;
    TrayHost host(bus.connect(QStringLiteral("program")), [&] {
        askedBeforeReady = panel.calls;
        ++ready;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return ready > 0; }, 30000)) << panel.calls.join(", ").toStdString();
    EXPECT_EQ(askedBeforeReady, whatQtAsks);
    EXPECT_EQ(ready, 1);
}

// A host that holds its calls never lets the tray be made (Qt would wait for it on the GUI thread); a panel that
// takes the name afterwards and answers does.
TEST(TrayHost, AHostThatHoldsItsCallsWaitsForTheNextOwnerOfTheName) {
    testsupport::PrivateBus bus;
    auto hung = std::make_unique<StandInTrayHost>(bus.connect(QStringLiteral("hung panel")), false);
    int ready = 0;
    TrayHost host(bus.connect(QStringLiteral("program")), [&] { ++ready; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hung->calls.isEmpty(); }, 30000));
    EXPECT_EQ(hung->calls, QStringList{whatQtAsks.front()});
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(host.isReady());

    hung.reset();
    StandInTrayHost restarted(bus.connect(QStringLiteral("restarted panel")), true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ready > 0; }, 30000)) << restarted.calls.join(", ").toStdString();
    EXPECT_EQ(restarted.calls, whatQtAsks);
    EXPECT_EQ(ready, 1);
}

}  // namespace
}  // namespace tavlin
