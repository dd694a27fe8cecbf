// An alarm that fell due while Velmora was not running rings at the next start, also on a desktop where a service Qt
// asks at the start owns its name on the session bus and never answers (a tray panel or an accessibility service
// that hangs): Qt asks them with calls that block, each for up to D-Bus's 25 s time-out, and neither the window nor
// the alarm may wait for them.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString lateAlarmPanelTitle = QStringLiteral("Будильник");

// A desktop service that Qt asks at the start: its name on the bus and the object it is asked at.
struct DesktopService {
    const char* name;
    QString service;
    QString path;
};

void PrintTo(const DesktopService& service, std::ostream* out) {
    *out << service.name;
}

// A service that owns its name and answers nothing: every call it gets is written down with the moment it came and
// left without a reply.
class SilentService : public QDBusVirtualObject {
public:
    SilentService(QDBusConnection bus, DesktopService service) : bus_(std::move(bus)), service_(std::move(service)) {
        if (!bus_.registerVirtualObject(service_.path, this)) qFatal("silent service: cannot register its object");
        if (!bus_.registerService(service_.service)) qFatal("silent service: cannot own the name");
    }
    ~SilentService() override {
        bus_.unregisterService(service_.service);
        bus_.unregisterObject(service_.path);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        calls << QStringLiteral("%1.%2 after %3 ms").arg(message.interface(), message.member()).arg(clock_.elapsed());
        return true;  // and never a reply
    }

    // The calls so far, with the time since the service came.
    QStringList calls;

private:
    QDBusConnection bus_;
    DesktopService service_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
};

class LateAlarmBesideASilentService : public ::testing::TestWithParam<DesktopService> {};

TEST_P(LateAlarmBesideASilentService, RingsAtTheStartWhileTheServiceHoldsItsCalls) {
    // Qt asks these services on an X display (the offscreen platform has no tray and no accessibility bridge).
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
    const Velmora::Answer added = velmora.addAlarm(due);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_GT(msecsUntil(due), 0) << "the alarm was added after its minute began";
    ASSERT_TRUE(
        waitUntil([&] { return !velmora.window(lateAlarmPanelTitle).isEmpty(); }, msecsUntil(due) + afterInstantMs))
        << velmora.log().toStdString();
    // A log-out while it rings: the alarm stays unanswered, the next start's to ring.
    ASSERT_TRUE(velmora.sendSignal(SIGTERM));
    ASSERT_EQ(velmora.waitForEnd(60000), 0) << velmora.log().toStdString();

    // The service hangs from now on, and the program starts again within the alarm's 90 s.
    SilentService silent(desktop.bus().connect(QStringLiteral("silent-service")), GetParam());
    ASSERT_GT(msecsUntil(due.addSecs(90)), 30000) << "the restart came too late to tell";
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    ASSERT_TRUE(velmora.launch()) << velmora.log().toStdString();
    // A start that waits for the service shows nothing before D-Bus gives up on its first call, 25 s after it; one
    // that does not wait takes about a second here, and a few on a busy computer. The bound lies between the two.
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
                      << " ms); the silent service got: " << silent.calls.join(QStringLiteral(", ")).toStdString()
                      << "\n"
                      << velmora.log().toStdString();
    EXPECT_TRUE(!rang || shows(panel, QStringLiteral("Проверить сигнал")))
        << QJsonDocument(panel).toJson().toStdString();
    // The window did not wait either, and the program did ask the service (the test holds it to something).
    EXPECT_FALSE(velmora.window(QStringLiteral("Velmora")).isEmpty()) << velmora.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !silent.calls.isEmpty(); })) << "the program never asked the service";
}

INSTANTIATE_TEST_SUITE_P(Services, LateAlarmBesideASilentService,
                         ::testing::Values(DesktopService{"TrayHost", QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                          QStringLiteral("/StatusNotifierWatcher")},
                                           DesktopService{"AccessibilityBus", QStringLiteral("org.a11y.Bus"),
                                                          QStringLiteral("/org/a11y/bus")}),
                         [](const ::testing::TestParamInfo<DesktopService>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tavlin::e2e
