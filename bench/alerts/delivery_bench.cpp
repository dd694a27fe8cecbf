// Delivery latency of the desktop notification centre: from a request's instant to its Notify call reaching
// a notification server, over a private dbus-daemon started here (never the user's bus).
//  - real clock: requests due 300 ms ahead on the machine's real-time clock (timer descriptor);
//  - clock set forward: the wall clock jumps past a request's instant; latency from the jump to the Notify;
//  - clock set near: a request armed two hours ahead, the clock jumps to 300 ms before its instant;
//  - clock set back: a request due 300 ms ahead, the clock goes back 2 s; latency from the moment the
//    clock reads the instant (a negative figure: shown before its time).
// The machine's clock cannot be set by a benchmark, so the two clock changes run on a wall clock of our own
// (the real clock plus an offset, reporting each change as the real one does).
#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "median.h"
#include "platform/desktop_notification_centre.h"
#include "platform/wall_clock.h"
#include "support/fake_notification_server.h"
#include "support/private_bus.h"
#include "support/wait_until.h"

using namespace tavlin;

namespace {

// The notification server, with the moment each Notify arrived.
class TimedServer : public testsupport::FakeNotificationServer {
public:
    using FakeNotificationServer::FakeNotificationServer;
    std::vector<QDateTime> arrivals;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("Notify")) arrivals.push_back(QDateTime::currentDateTimeUtc());
        return FakeNotificationServer::handleMessage(message, connection);
    }
};

// The real clock moved by an offset that can be set; a timer on the event loop fires at the armed instant.
class OffsetClock : public WallClock {
public:
    OffsetClock() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (armed_ && *armed_ <= now())
                Q_EMIT fired();
            else
                rearm();
        });
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc().addMSecs(offsetMs_); }
    void armAt(const std::optional<QDateTime>& at) override {
        armed_ = at;
        rearm();
    }
    void shift(qint64 ms) {
        offsetMs_ += ms;
        rearm();
        Q_EMIT clockChanged();
    }

private:
    void rearm() {
        timer_.stop();
        if (armed_) timer_.start(int(std::max<qint64>(0, now().msecsTo(*armed_))));
    }
    QTimer timer_;
    qint64 offsetMs_ = 0;
    std::optional<QDateTime> armed_;
};

NotificationRequest once(int n, const QDateTime& at) {
    const QString id = QStringLiteral("tavlin.signal.bench-%1").arg(n);
    return {id,
            {QStringLiteral("Reminder %1").arg(n), QString(), true, id, QJsonObject{{"item_id", id}}},
            NotificationTrigger::once(at, QStringLiteral("Europe/Berlin"))};
}

void report(const char* what, std::vector<qint64> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s n=%zu  min %lld ms  median %.1f ms  max %lld ms\n", what, ms.size(), ms.front(),
                tavlin::bench::median(ms), ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = 20;
    testsupport::PrivateBus bus;
    TimedServer server(bus.connect(QStringLiteral("server")));
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    settings.setValue(DesktopNotificationCentre::decisionKey, QStringLiteral("allowed"));
    int n = 0;

    auto waitShown = [&](size_t count) {
        if (!testsupport::waitUntil([&] { return server.arrivals.size() >= count; }, 10000)) {
            std::fprintf(stderr, "a notification was never shown\n");
            std::exit(1);
        }
    };

    {
        SystemWallClock clock;
        DesktopNotificationCentre centre(bus.connect(QStringLiteral("real")), dir.filePath(QStringLiteral("real.json")),
                                         &settings, &clock, QTimeZone("Europe/Berlin"));
        testsupport::waitUntil([&] { return !centre.serverOwner().isEmpty(); });
        std::vector<qint64> late;
        for (int i = 0; i < rounds; ++i) {
            const QDateTime due = clock.now().addMSecs(300);
            centre.add(once(++n, due));
            waitShown(server.arrivals.size() + 1);
            late.push_back(due.msecsTo(server.arrivals.back()));
        }
        report("real clock, from the instant", late);
    }
    {
        OffsetClock clock;
        DesktopNotificationCentre centre(bus.connect(QStringLiteral("offset")),
                                         dir.filePath(QStringLiteral("offset.json")), &settings, &clock,
                                         QTimeZone("Europe/Berlin"));
        testsupport::waitUntil([&] { return !centre.serverOwner().isEmpty(); });
        std::vector<qint64> forward;
        for (int i = 0; i < rounds; ++i) {
            centre.add(once(++n, clock.now().addSecs(3600)));
            const QDateTime jumped = QDateTime::currentDateTimeUtc();
            clock.shift(3601 * 1000);
            waitShown(server.arrivals.size() + 1);
            forward.push_back(jumped.msecsTo(server.arrivals.back()));
        }
        report("clock set forward, from the set", forward);
        // The real instant at which the clock reads `at`.
        auto realInstant = [&](const QDateTime& at) {
            return at.addMSecs(-QDateTime::currentDateTimeUtc().msecsTo(clock.now()));
        };
        std::vector<qint64> near;
        for (int i = 0; i < rounds; ++i) {
            // Armed two hours ahead; the clock jumps to 300 ms before the instant.
            const QDateTime due = clock.now().addSecs(7200);
            centre.add(once(++n, due));
            clock.shift(7200 * 1000 - 300);
            waitShown(server.arrivals.size() + 1);
            near.push_back(realInstant(due).msecsTo(server.arrivals.back()));
        }
        report("clock set near, from the instant", near);
        std::vector<qint64> back;
        for (int i = 0; i < 5; ++i) {
            // Due 300 ms ahead; the clock goes back 2 s: shown 2.3 s later, when the clock reads the instant.
            const QDateTime due = clock.now().addMSecs(300);
            centre.add(once(++n, due));
            clock.shift(-2000);
            waitShown(server.arrivals.size() + 1);
            back.push_back(realInstant(due).msecsTo(server.arrivals.back()));
        }
        report("clock set back, from the instant", back);
    }
    return 0;
}
