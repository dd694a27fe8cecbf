// An entry typed with a time already past rings and shows on no device; one that fell due while a device could not
// learn of it is still shown there as missed when it comes in.
#include "e2e/two_devices.h"

#include <QTimeZone>

namespace tavlin::e2e {
namespace {

class TwoDevicesPastTime : public TwoDevices {
protected:
    static QDateTime minuteOf(const QDateTime& at) {
        return QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch() / 60 * 60, QTimeZone::utc());
    }
    static QString at(const QString& phrase, const QDateTime& due) {
        return phrase.arg(wallTime(due, QStringLiteral("Europe/Moscow")));
    }
};

TEST_F(TwoDevicesPastTime, AnEntryTypedAfterItsTimeRingsNowhereAndOneDueWhileAwayIsStillMissed) {
    // The second device is away while the first takes the entries; the first starts again at a few seconds past a
    // minute, so that that minute is past and the next one more than 20 s ahead when it adds them.
    second_.velmora.kill();
    first_.velmora.kill();
    first_.desktop.setClockOffset(first_.desktop.offsetToSecond(2));
    ASSERT_TRUE(first_.velmora.start()) << first_.velmora.log().toStdString();
    const QDateTime typedAt = first_.desktop.programNow();
    const QDateTime past = minuteOf(typedAt);
    const QDateTime ahead = past.addSecs(60);
    ASSERT_GE(typedAt.secsTo(ahead), 20) << "the first device started too slowly to take the entries in time";
    ASSERT_TRUE(first_.add(at(QStringLiteral("позвонить лямбда сегодня в %1"), past.addSecs(-60))));
    ASSERT_TRUE(first_.add(at(QStringLiteral("встреча лямбда будильником сегодня в %1"), past)));
    // Set before its instant: due while the second device cannot learn of it.
    ASSERT_TRUE(first_.add(at(QStringLiteral("полить лямбда сегодня в %1"), ahead)));
    ASSERT_TRUE(first_.sent());

    // The second comes back, on the same clock, a few seconds after that instant.
    ASSERT_TRUE(waitUntil([&] { return first_.desktop.programNow() > ahead.addSecs(5); }, 90000));
    second_.desktop.setClockOffset(first_.desktop.clockOffset());
    ASSERT_TRUE(second_.velmora.start()) << second_.velmora.log().toStdString();
    const QString call = QStringLiteral("Позвонить лямбда"), meeting = QStringLiteral("Встреча лямбда"),
                  water = QStringLiteral("Полить лямбда");
    ASSERT_GE(converge(second_, {call, meeting, water}, syncBoundMs), 0)
        << "first: " << first_.titles().value_or(QStringList()).join(", ").toStdString()
        << "\nsecond: " << second_.titles().value_or(QStringList()).join(", ").toStdString() << "\n"
        << second_.velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !second_.notifications.shown(water).empty(); }, programBoundMs))
        << "the one due while away is shown as missed\n"
        << second_.velmora.log().toStdString();
    // A later planning run there: the runs that had the entries, and their rings, are over.
    ASSERT_TRUE(second_.add(QStringLiteral("проверка лямбда завтра в 10:00")));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QJsonValue& request : second_.desktop.pendingRequests())
                if (request[QStringLiteral("title")] == QStringLiteral("Проверка лямбда")) return true;
            return false;
        },
        programBoundMs))
        << second_.velmora.log().toStdString();

    for (Device* device : {&first_, &second_}) {
        EXPECT_TRUE(device->notifications.shown(call).empty()) << (device == &first_ ? "first" : "second");
        EXPECT_TRUE(device->notifications.shown(meeting).empty()) << (device == &first_ ? "first" : "second");
        EXPECT_TRUE(device->velmora.window(QStringLiteral("Будильник")).isEmpty())
            << (device == &first_ ? "first" : "second") << ": " << seen(device->velmora);
    }
    EXPECT_EQ(second_.notifications.shown(water).size(), 1u);
}

}  // namespace
}  // namespace tavlin::e2e
