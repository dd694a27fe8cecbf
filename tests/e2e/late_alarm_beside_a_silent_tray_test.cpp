// An alarm that fell due while Velmora was not running rings at the next start, also on a desktop whose tray host
// owns its name on the session bus and never answers (a panel that hangs): Qt asks that host with calls that block,
// each for up to D-Bus's 25 s time-out, and neither the window nor the alarm may wait for them.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString lateAlarmPanelTitle = QStringLiteral("Будильник");

// The desktop's tray host (a StatusNotifierWatcher) that owns its name and answers nothing: every call it gets is
// written down with the moment it came and left without a reply.
class SilentTrayHost : public QDBusVirtualObject {
public:
    explicit SilentTrayHost(QDBusConnection bus) : bus_(std::move(bus)) {
        if (!bus_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this))
            qFatal("silent tray host: cannot register its object");
        if (!bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
            qFatal("silent tray host: cannot own the name");
    }
    ~SilentTrayHost() override {
        bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        calls << QStringLiteral("%1.%2 after %3 ms").arg(message.interface(), message.member()).arg(clock_.elapsed());
        return true;  // and never a reply
    }

    // The calls so far, with the time since the host came.
    QStringList calls;

private:
    QDBusConnection bus_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
};

TEST(LateAlarmBesideASilentTray, RingsAtTheStartWhileTheTrayHostHoldsItsCalls) {
    // Qt asks the tray host on an X display (the offscreen platform has no tray).
    XDisplay display{XDisplay::Options{.windowManager = true}};
    ASSERT_TRUE(display.isReady()) << "no X display with a window manager (Xvfb, openbox)";
    Desktop desktop;
    desktop.setDisplay(display.name());
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora{desktop};
    desktop.setClockOffset(desktop.offsetToSecond(47));
    const auto msecsUntil = [&](const QDateTime& at) { return int(desktop.programNow().msecsTo(at)); };

    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    // The first whole minute at least 20 s ahead: the add lands before it even where starting a program is slow.
    const QDateTime due = nextMinute(desktop.programNow().addSecs(20));
    const Velmora::Answer added = velmora.run(
        {QStringLiteral("add"),
         QStringLiteral("важно проверить сигнал сегодня в %1").arg(wallTime(due, QStringLiteral("Europe/Moscow")))});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_GT(msecsUntil(due), 0) << "the alarm was added after its minute began";
    ASSERT_TRUE(
        waitUntil([&] { return !velmora.window(lateAlarmPanelTitle).isEmpty(); }, msecsUntil(due) + afterInstantMs))
        << velmora.log().toStdString();
    // A log-out while it rings: the alarm stays unanswered, the next start's to ring.
    ASSERT_TRUE(velmora.sendSignal(SIGTERM));
    ASSERT_EQ(velmora.waitForEnd(60000), 0) << velmora.log().toStdString();

    // The tray host hangs from now on, and the program starts again within the alarm's 90 s.
    SilentTrayHost tray(desktop.bus().connect(QStringLiteral("tray-host")));
    ASSERT_GT(msecsUntil(due.addSecs(90)), 30000) << "the restart came too late to tell";
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    ASSERT_TRUE(velmora.launch()) << velmora.log().toStdString();
    // A start that waits for the host shows nothing before D-Bus gives up on its first call, 25 s after it; one that
    // does not wait takes about a second here, and a few on a busy computer. The bound lies between the two.
    const int beforeTheTimeOut = 20000;
    QJsonObject panel;
    const bool rang = waitUntil(
        [&] {
            panel = velmora.window(lateAlarmPanelTitle);
            return !panel.isEmpty();
        },
        beforeTheTimeOut);
    EXPECT_TRUE(rang) << "no alarm panel within " << beforeTheTimeOut << " ms of the launch (it came after " <<
        [&] {
            waitUntil([&] { return !velmora.window(lateAlarmPanelTitle).isEmpty(); },
                      msecsUntil(due.addSecs(90)) + 10000);
            return sinceLaunch.elapsed();
        }()
                      << " ms); the silent tray host got: " << tray.calls.join(QStringLiteral(", ")).toStdString()
                      << "\n"
                      << velmora.log().toStdString();
    EXPECT_TRUE(!rang || shows(panel, QStringLiteral("Проверить сигнал")))
        << QJsonDocument(panel).toJson().toStdString();
    // The window did not wait either, and the program did ask the host (the test holds it to something).
    EXPECT_FALSE(velmora.window(QStringLiteral("Velmora")).isEmpty()) << velmora.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !tray.calls.isEmpty(); })) << "the program never asked the tray host";
}

}  // namespace
}  // namespace tavlin::e2e
