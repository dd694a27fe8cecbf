// Reminders that fall due while nobody can show them: Velmora not running, or no notification server on the bus.
#include <QTime>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

class MissedReminders : public ::testing::Test {
protected:
    bool pending(const QString& title) const {
        for (const QJsonValue& request : desktop_.pendingRequests())
            if (request[QStringLiteral("title")] == title) return true;
        return false;
    }
    // Starts Velmora with its clock `offset` seconds ahead of the machine's.
    void startAt(qint64 offset) {
        desktop_.setClockOffset(offset);
        ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    }
    QString add(const QString& phrase, const QDateTime& due) {
        const Velmora::Answer answer =
            velmora_.run({QStringLiteral("add"), phrase.arg(wallTime(due, QStringLiteral("Europe/Moscow")))});
        EXPECT_EQ(answer.exitCode, 0) << answer.err.toStdString();
        lastAnswered_ = desktop_.programNow();
        return answer.out;
    }
    // When the last add was answered, on the program's clock, against the instant it set: one answered after it
    // was planned too late to be shown, by design.
    std::string answered(const QDateTime& due) const {
        return "the last add was answered " + std::to_string(lastAnswered_.msecsTo(due)) +
               " ms before the instant (negative: after it)\n";
    }

    QDateTime lastAnswered_;

    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

TEST_F(MissedReminders, AReminderDueWhileVelmoraWasNotRunningIsShownOnceAtTheNextStart) {
    // An earlier run left the language its notifications were worded in, so no start rewords them.
    desktop_.setDefault(QStringLiteral("tavlin.signalsLanguage"), QStringLiteral("ru"));
    const qint64 offset = desktop_.offsetToSecond(50);
    ASSERT_NO_FATAL_FAILURE(startAt(offset));
    // A whole minute at least 50 s ahead (20 s could leave an add on a loaded computer landing after it): the adds
    // are planned before it. (Nothing waits for it in real time: the next start sets the clock past it.)
    const QDateTime first = nextMinute(desktop_.programNow().addSecs(50));
    const QDateTime second = first.addSecs(60);
    add(QStringLiteral("полить цветы сегодня в %1"), first);
    add(QStringLiteral("вынести мусор сегодня в %1"), second);
    ASSERT_TRUE(waitUntil([&] {
        return pending(QStringLiteral("Полить цветы")) && pending(QStringLiteral("Вынести мусор"));
    })) << answered(first)
        << velmora_.log().toStdString();
    velmora_.kill();

    // The machine's clock passes the first instant while Velmora is not running.
    const qint64 pastFirst = offset + desktop_.programNow().secsTo(first) + 5;
    const QDateTime started = QDateTime::currentDateTimeUtc();
    ASSERT_NO_FATAL_FAILURE(startAt(pastFirst));
    ASSERT_TRUE(waitUntil([&] { return !server_.shown(QStringLiteral("Полить цветы")).empty(); }))
        << velmora_.log().toStdString();
    measured("missed reminder shown after the start",
             started.msecsTo(server_.shown(QStringLiteral("Полить цветы")).front().arrived), "ms");
    EXPECT_TRUE(server_.shown(QStringLiteral("Вынести мусор")).empty());
    // Settled: the server's answer reached Velmora, and nothing of it is left to show.
    EXPECT_TRUE(waitUntil([&] { return !desktop_.notificationsMention(QStringLiteral("Полить цветы")); }));
    velmora_.kill();

    // The next start, past the second instant: only the second one is new.
    ASSERT_NO_FATAL_FAILURE(startAt(pastFirst + 60));
    ASSERT_TRUE(waitUntil([&] { return !server_.shown(QStringLiteral("Вынести мусор")).empty(); }))
        << velmora_.log().toStdString();
    testsupport::roundTrip(server_.connection());
    EXPECT_EQ(server_.shown(QStringLiteral("Полить цветы")).size(), 1u);
    EXPECT_EQ(server_.shown(QStringLiteral("Вынести мусор")).size(), 1u);
    // Nothing else of the two entries (the daily inbox review may be shown when the test runs at its time).
    EXPECT_EQ(server_.shown().size() - server_.shown(QStringLiteral("Пора разобрать входящие")).size(), 2u);
}

// An entry typed here with a time of today that has already passed is not shown as missed (the person was
// told the time has passed), while one still to come is armed as ever.
TEST_F(MissedReminders, AnEntryAddedHereWithATimeAlreadyPastIsNotShown) {
    ASSERT_NO_FATAL_FAILURE(startAt(secondsUntilWallTime(QTime(12, 0), QStringLiteral("Europe/Moscow"))));
    add(QStringLiteral("полить цветы сегодня в %1"), desktop_.programNow().addSecs(-120));
    add(QStringLiteral("вынести мусор сегодня в %1"), desktop_.programNow().addSecs(3600));
    ASSERT_TRUE(waitUntil([&] { return pending(QStringLiteral("Вынести мусор")); })) << velmora_.log().toStdString();
    // Each probe call passes through Velmora's event loop after whatever the adds set off.
    for (int call = 0; call < 3; ++call) velmora_.windows();
    testsupport::roundTrip(server_.connection());
    EXPECT_TRUE(server_.shown(QStringLiteral("Полить цветы")).empty());
    EXPECT_FALSE(desktop_.notificationsMention(QStringLiteral("Полить цветы")));
}

TEST_F(MissedReminders, AReminderDueWhileNoNotificationServerIsOnTheBusIsShownOnceWhenOneAppears) {
    server_.stop();
    ASSERT_NO_FATAL_FAILURE(startAt(desktop_.offsetToSecond(35)));
    // A whole minute at least 50 s ahead (20 s could leave an add on a loaded computer landing after it): the add is
    // planned before it (one planned after its instant is by design never shown).
    const QDateTime due = nextMinute(desktop_.programNow().addSecs(50));
    add(QStringLiteral("полить цветы сегодня в %1"), due);
    ASSERT_TRUE(waitUntil([&] { return pending(QStringLiteral("Полить цветы")); }))
        << answered(due) << velmora_.log().toStdString();
    ASSERT_LT(desktop_.programNow(), due) << "planned after its instant";
    // Its instant passes while nobody owns the notification service (a desktop still starting, a daemon
    // restarting).
    ASSERT_TRUE(waitUntil([&] { return desktop_.programNow() > due.addMSecs(1500); },
                          int(desktop_.programNow().msecsTo(due)) + afterInstantMs));
    ASSERT_TRUE(velmora_.isRunning());

    const QDateTime appeared = QDateTime::currentDateTimeUtc();
    server_.start();
    ASSERT_TRUE(waitUntil([&] { return !server_.shown(QStringLiteral("Полить цветы")).empty(); }))
        << velmora_.log().toStdString();
    measured("delivered after the server appeared",
             appeared.msecsTo(server_.shown(QStringLiteral("Полить цветы")).front().arrived), "ms");
    // Each probe call passes through Velmora's event loop after whatever the server's arrival set off.
    for (int call = 0; call < 3; ++call) velmora_.windows();
    testsupport::roundTrip(server_.connection());
    EXPECT_EQ(server_.shown(QStringLiteral("Полить цветы")).size(), 1u);
}

}  // namespace
}  // namespace tavlin::e2e
