// A repeating entry whose rule was changed after an occurrence fell due is still missed there: the devices that were
// away when it fell due show it as missed when they come back, as they show an entry that was not changed.
#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

TEST_F(ThreeDevices, ARuleChangedAfterAnInstantStillShowsTheOccurrenceAsMissedOnTheDevicesThatWereAway) {
    // The second device is offline, the third one's program has ended.
    second_.route.goDown();
    third_.velmora.kill();

    // Two daily entries on the first, due at the same whole minute at least 30 s ahead.
    const QDateTime due = nextMinute(first_.desktop.programNow().addSecs(30));
    const QString at = wallTime(due, QStringLiteral("Europe/Moscow"));
    ASSERT_TRUE(first_.add(QStringLiteral("зарядка кси каждый день в %1").arg(at)));
    ASSERT_TRUE(first_.add(QStringLiteral("прогулка кси каждый день в %1").arg(at)));
    const QString changed = QStringLiteral("Зарядка кси"), control = QStringLiteral("Прогулка кси");
    ASSERT_TRUE(first_.sent()) << first_.velmora.log().toStdString();
    ASSERT_LT(first_.desktop.programNow(), due) << "the entries were not stored before their instant";
    const auto rules = StoreReader(first_.desktop.databasePath()).rules();
    ASSERT_TRUE(rules && rules->value(changed).startsWith(QStringLiteral("FREQ=DAILY")))
        << (rules ? rules->value(changed).toStdString() : "no store");

    // 12 s after the instant the person makes the first one weekly, on the day it falls on.
    ASSERT_TRUE(waitUntil([&] { return first_.desktop.programNow() >= due.addSecs(12); }, 90000));
    const QString id = first_.idOf(changed);
    ASSERT_FALSE(id.isEmpty());
    ASSERT_NO_FATAL_FAILURE(first_.open(id));
    ASSERT_TRUE(waitUntil([&] {
        return first_.velmora.choose(QStringLiteral("repeatKind"), QStringLiteral("Каждую неделю"));
    })) << seen(first_.velmora);
    ASSERT_TRUE(waitUntil([&] { return first_.velmora.press(QStringLiteral("Сохранить")); })) << seen(first_.velmora);
    const auto weekly = [&] {
        const auto rules = StoreReader(first_.desktop.databasePath()).rules();
        return rules && rules->value(changed).startsWith(QStringLiteral("FREQ=WEEKLY"));
    };
    ASSERT_TRUE(waitUntil(weekly)) << seen(first_.velmora);
    ASSERT_TRUE(first_.sent()) << first_.velmora.log().toStdString();
    // Still due on the same day at the same time: the change kept the occurrence.
    ASSERT_EQ(StoreReader(first_.desktop.databasePath()).starts()->value(changed), due);

    // 90 s after the instant the others come back: both entries reach them, each shown once as missed. (The
    // offline one tries the server again every 60 s at the most: the bound leaves room for that.)
    ASSERT_TRUE(waitUntil([&] { return first_.desktop.programNow() >= due.addSecs(90); }, 120000));
    ASSERT_TRUE(second_.route.comeBack());
    ASSERT_TRUE(third_.velmora.start()) << third_.velmora.log().toStdString();
    for (Device* device : {&second_, &third_}) {
        const char* name = device == &second_ ? "second" : "third";
        ASSERT_GE(converge(*device, {changed, control}, 150000), 0) << name << "\n" << state(*device);
        const auto rules = StoreReader(device->desktop.databasePath()).rules();
        ASSERT_TRUE(rules && rules->value(changed).startsWith(QStringLiteral("FREQ=WEEKLY"))) << name;
        for (const QString& title : {control, changed})
            EXPECT_TRUE(waitUntil([&] { return !device->notifications.shown(title).empty(); }))
                << name << ": " << title.toStdString() << " is not shown as missed\n"
                << state(*device);
    }
    // A later planning run on each (another entry): the missed ones are not shown again.
    for (Device* device : {&second_, &third_}) {
        ASSERT_TRUE(device->add(QStringLiteral("проверка кси завтра в 10:00")));
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonValue& request : device->desktop.pendingRequests())
                if (request[QStringLiteral("title")] == QStringLiteral("Проверка кси")) return true;
            return false;
        })) << device->velmora.log().toStdString();
    }
    for (Device* device : {&first_, &second_, &third_}) {
        const char* name = device == &first_ ? "first" : device == &second_ ? "second" : "third";
        for (const QString& title : {control, changed})
            EXPECT_EQ(device->notifications.shown(title).size(), 1u) << name << ": " << title.toStdString();
    }
}

}  // namespace
}  // namespace tavlin::e2e
