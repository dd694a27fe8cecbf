// Three devices, two of them in the background: one whose window went behind other programs after the person
// signed in there, and one that only `velmora add` started (its window never shown). What is made on the first
// reaches both, and its alarm rings and notifies on each once its instant has come.
#include "e2e/two_devices.h"

#include <map>

namespace tavlin::e2e {
namespace {

TEST_F(ThreeDevices, DevicesInTheBackgroundGetEverythingAndRingOnTime) {
    // The second device on a display of its own: the person clicks its window, then goes to another program.
    XDisplay display;
    ASSERT_TRUE(display.isReady()) << display.failure().toStdString();
    second_.velmora.kill();
    second_.desktop.setDisplay(display.name());
    ASSERT_TRUE(second_.velmora.start()) << second_.velmora.log().toStdString();
    ASSERT_TRUE(display.focusWindowOf(second_.velmora.pid()));
    ASSERT_TRUE(display.focusNothing());
    // The third device's program ends; the next one there is the instance an add starts in the background.
    third_.velmora.kill();
    ASSERT_TRUE(third_.add(QStringLiteral("полить фикус")));
    ASSERT_TRUE(third_.velmora.adoptBackground());
    ASSERT_TRUE(third_.velmora.windows().isEmpty()) << "no window was shown";
    ASSERT_TRUE(third_.has(QStringLiteral("Полить фикус")));

    ASSERT_TRUE(first_.add(QStringLiteral("купить молоко")));
    for (Device* device : {&second_, &third_}) {
        const qint64 took = converge(*device, {QStringLiteral("Купить молоко")}, syncBoundMs);
        measured("an entry reached a device in the background", took, "ms");
        EXPECT_GE(took, 0) << device->velmora.log().toStdString();
    }

    const QDateTime due = addDueAtAMinute(first_, QStringLiteral("важно принять таблетки сегодня в %1"), 10);
    const QString panel = QStringLiteral("Будильник");
    std::map<Device*, QDateTime> rang;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (Device* device : {&second_, &third_})
                if (!rang.count(device) && !device->velmora.window(panel).isEmpty())
                    rang[device] = QDateTime::currentDateTimeUtc();
            return rang.size() == 2;
        },
        int(first_.desktop.programNow().msecsTo(due)) + afterInstantMs))
        << second_.velmora.log().toStdString();
    for (Device* device : {&second_, &third_}) {
        const qint64 late = due.msecsTo(rang[device].addSecs(device->desktop.clockOffset()));
        measured("alarm panel lateness on a device in the background", late, "ms");
        EXPECT_GE(late, 0);
        EXPECT_TRUE(shows(device->velmora.window(panel), QStringLiteral("Принять таблетки")));

        ASSERT_TRUE(waitUntil([&] { return !device->notifications.shown(QStringLiteral("Принять таблетки")).empty(); }))
            << device->velmora.log().toStdString();
        const auto notified = device->notifications.shown(QStringLiteral("Принять таблетки"));
        EXPECT_EQ(notified.size(), 1u);
        const qint64 notifiedLate = due.msecsTo(notified.front().arrived.addSecs(device->desktop.clockOffset()));
        measured("notification lateness on a device in the background", notifiedLate, "ms");
        EXPECT_GE(notifiedLate, 0);
    }
}

}  // namespace
}  // namespace tavlin::e2e
