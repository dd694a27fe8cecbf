// Reminders reach the desktop's notification server at their instant, from the real program.
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

class ReminderDelivery : public ::testing::Test {
protected:
    // Velmora runs with its clock some seconds before a whole minute, so a phrase "в HH:MM" is due soon.
    void startShortlyBeforeAMinute() {
        desktop_.setClockOffset(desktop_.offsetToSecond(35));
        ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    }
    // Adds the phrase at the first whole minute at least 20 s ahead on Velmora's clock, and returns that instant:
    // the add is planned before it even on a busy computer.
    QDateTime addDueAtNextMinute(const QString& phrase) {
        const QDateTime due = nextMinute(desktop_.programNow().addSecs(20));
        addDueAt(phrase, due);
        return due;
    }
    // Adds the phrase at the wall time of `due`.
    void addDueAt(const QString& phrase, const QDateTime& due) {
        const Velmora::Answer answer =
            velmora_.run({QStringLiteral("add"), phrase.arg(wallTime(due, QStringLiteral("Europe/Moscow")))});
        EXPECT_EQ(answer.exitCode, 0) << answer.err.toStdString();
    }
    // Milliseconds from `due` (Velmora's clock) to the arrival (the machine's clock).
    qint64 lateness(const QDateTime& due, const NotificationServer::Shown& shown) const {
        return due.msecsTo(shown.arrived.addSecs(desktop_.clockOffset()));
    }
    int msecsUntil(const QDateTime& due) const { return int(desktop_.programNow().msecsTo(due)); }
    // Whether a notification request of this title waits to be shown.
    bool pending(const QString& title) const {
        for (const QJsonValue& request : desktop_.pendingRequests())
            if (request[QStringLiteral("title")] == title) return true;
        return false;
    }
    // Adds a call for tomorrow at 12:00 and waits until its reminder is pending: the reminder engine of the
    // running Velmora has planned it.
    void addAReminderForTomorrowAndSeeItPending() {
        const Velmora::Answer answer =
            velmora_.run({QStringLiteral("add"), QStringLiteral("позвонить маме завтра в 12:00")});
        ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString() << velmora_.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return pending(QStringLiteral("Позвонить маме")); }))
            << velmora_.log().toStdString();
    }

    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

TEST_F(ReminderDelivery, AReminderDueInAFewSecondsReachesTheServerOnceAtItsInstant) {
    startShortlyBeforeAMinute();
    const QDateTime due = addDueAtNextMinute(QStringLiteral("позвонить маме сегодня в %1"));
    ASSERT_GT(msecsUntil(due), 0) << "the phrase was added after its minute began";
    EXPECT_TRUE(server_.shown(QStringLiteral("Позвонить маме")).empty());

    // Filtered by title: the daily inbox review may arrive too when the test runs at its time of day.
    ASSERT_TRUE(waitUntil([&] { return !server_.shown(QStringLiteral("Позвонить маме")).empty(); },
                          msecsUntil(due) + afterInstantMs))
        << velmora_.log().toStdString();
    const auto shown = server_.shown(QStringLiteral("Позвонить маме")).front();
    const qint64 late = lateness(due, shown);
    measured("reminder lateness", late, "ms");
    EXPECT_GE(late, 0);
    EXPECT_EQ(shown.summary, QStringLiteral("Позвонить маме"));
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));

    // Delivered once: it leaves the pending list and nothing more is shown.
    EXPECT_TRUE(waitUntil([&] { return !pending(QStringLiteral("Позвонить маме")); }));
    testsupport::roundTrip(server_.connection());
    EXPECT_EQ(server_.shown(QStringLiteral("Позвонить маме")).size(), 1u);
    EXPECT_TRUE(velmora_.isRunning());
}

TEST_F(ReminderDelivery, TheBodyCarriesTheEntrysTimeAndImportantOnesSaySo) {
    startShortlyBeforeAMinute();
    // Two adds before one instant: the first whole minute at least 50 s ahead, so that both land before it even
    // where every start is slow.
    const QDateTime due = nextMinute(desktop_.programNow().addSecs(50));
    addDueAt(QStringLiteral("позвонить маме сегодня в %1"), due);
    addDueAt(QStringLiteral("важно принять таблетки сегодня в %1"), due);
    ASSERT_GT(msecsUntil(due), 0) << "the phrases were added after their minute began";
    ASSERT_TRUE(waitUntil(
        [&] {
            return !server_.shown(QStringLiteral("Позвонить маме")).empty() &&
                   !server_.shown(QStringLiteral("Принять таблетки")).empty();
        },
        msecsUntil(due) + afterInstantMs))
        << velmora_.log().toStdString();
    const QString time = wallTime(due, QStringLiteral("Europe/Moscow"));
    const auto plain = server_.shown(QStringLiteral("Позвонить маме"));
    const auto important = server_.shown(QStringLiteral("Принять таблетки"));
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(important.size(), 1u);
    EXPECT_TRUE(plain.front().body.startsWith(QStringLiteral("Начало: "))) << plain.front().body.toStdString();
    EXPECT_TRUE(plain.front().body.endsWith(time)) << plain.front().body.toStdString();
    EXPECT_TRUE(important.front().body.startsWith(QStringLiteral("Важно · Начало: ")))
        << important.front().body.toStdString();
    EXPECT_TRUE(important.front().body.endsWith(time)) << important.front().body.toStdString();
}

TEST_F(ReminderDelivery, AnImportantReminderOpensTheAlarmPanelAtItsSecond) {
    startShortlyBeforeAMinute();
    const QDateTime due = addDueAtNextMinute(QStringLiteral("важно принять таблетки сегодня в %1"));
    // The window system shows its title as "Будильник — Velmora" (the program's display name added).
    const QString panel = QStringLiteral("Будильник");
    EXPECT_TRUE(velmora_.window(panel).isEmpty());

    QDateTime seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (velmora_.window(panel).isEmpty()) return false;
            seen = QDateTime::currentDateTimeUtc();
            return true;
        },
        msecsUntil(due) + afterInstantMs))
        << velmora_.log().toStdString();
    const qint64 late = due.msecsTo(seen.addSecs(desktop_.clockOffset()));
    measured("alarm panel lateness", late, "ms");
    EXPECT_GE(late, 0);
    const QJsonObject shown = velmora_.window(panel);
    EXPECT_EQ(shown[QStringLiteral("objectName")].toString(), QStringLiteral("alarmPanel"));
    EXPECT_TRUE(shows(shown, QStringLiteral("Принять таблетки"))) << velmora_.log().toStdString();
}

// A click on a reminder's notification brings Velmora to the front: the instance an add started in the
// background, with no window, shows its main window and makes it the active one.
TEST_F(ReminderDelivery, AClickOnAReminderNotificationBringsTheMainWindowToTheFront) {
    desktop_.setClockOffset(desktop_.offsetToSecond(35));
    const QDateTime due = addDueAtNextMinute(QStringLiteral("позвонить маме сегодня в %1"));
    ASSERT_TRUE(velmora_.adoptBackground()) << velmora_.log().toStdString();
    const auto mainWindow = [&]() -> QJsonObject {
        for (const QJsonValue& window : velmora_.windows())
            if (window[QStringLiteral("class")].toString().endsWith(QStringLiteral("MainWindow")))
                return window.toObject();
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return !server_.shown(QStringLiteral("Позвонить маме")).empty(); },
                          msecsUntil(due) + afterInstantMs))
        << velmora_.log().toStdString();
    ASSERT_TRUE(mainWindow().isEmpty()) << "the background instance showed its window by itself";

    server_.invoke(server_.shown(QStringLiteral("Позвонить маме")).front().id);
    EXPECT_TRUE(waitUntil([&] { return mainWindow()[QStringLiteral("active")].toBool(); }))
        << velmora_.log().toStdString();
}

// A stopped alarm does not ring again when Velmora is ended and started again while the alarm would still
// count as late enough to ring.
TEST_F(ReminderDelivery, AStoppedAlarmDoesNotRingAgainAfterARestart) {
    startShortlyBeforeAMinute();
    const QDateTime due = addDueAtNextMinute(QStringLiteral("важно принять таблетки сегодня в %1"));
    const QString panel = QStringLiteral("Будильник");
    ASSERT_TRUE(waitUntil([&] { return !velmora_.window(panel).isEmpty(); }, msecsUntil(due) + afterInstantMs))
        << velmora_.log().toStdString();
    ASSERT_TRUE(velmora_.press(QStringLiteral("Стоп")));
    ASSERT_TRUE(waitUntil([&] { return velmora_.window(panel).isEmpty(); })) << velmora_.log().toStdString();
    velmora_.kill();

    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    // Once an entry added now is pending, a planning run after the start's first has handed the ringer what is
    // late; each probe call then passes through the event loop after whatever that set off.
    ASSERT_NO_FATAL_FAILURE(addAReminderForTomorrowAndSeeItPending());
    for (int call = 0; call < 3; ++call) velmora_.windows();
    ASSERT_LT(desktop_.programNow(), due.addSecs(90)) << "the restart came too late to tell";
    EXPECT_TRUE(velmora_.window(panel).isEmpty()) << "the stopped alarm rang again";
}

// The first start registers Velmora to start at login, so that it runs when alarms fall due; later starts do
// not try again, also when the person removed the entry.
TEST_F(ReminderDelivery, TheFirstStartRegistersVelmoraAtLoginAndLaterStartsDoNotAgain) {
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(desktop_.autostartEntry()); }))
        << velmora_.log().toStdString();
    EXPECT_TRUE(desktop_.defaultValue(QStringLiteral("tavlin.launchAtLogin.asked")).toBool());
    velmora_.kill();

    ASSERT_TRUE(QFile::remove(desktop_.autostartEntry()));
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    // Once a reminder added now is pending, the reminder engine has started (and would have written it).
    ASSERT_NO_FATAL_FAILURE(addAReminderForTomorrowAndSeeItPending());
    EXPECT_FALSE(QFileInfo::exists(desktop_.autostartEntry()));
}

// A run killed while saving its settings leaves their lock file made but empty; with its time ahead of the clock
// (the clock set back since, as after a power cut) it would not count as stale for long. The next start still
// answers an add: it does not wait for the lock to age.
TEST_F(ReminderDelivery, AStartAfterARunKilledWhileSavingItsSettingsAnswersAnAdd) {
    QFile lock(desktop_.configHome() + QStringLiteral("/velmora/defaults.conf.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTimeUtc().addSecs(20), QFileDevice::FileModificationTime));
    lock.close();
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    const Velmora::Answer answer =
        velmora_.run({QStringLiteral("add"), QStringLiteral("позвонить маме завтра в 12:00")});
    EXPECT_EQ(answer.exitCode, 0) << answer.err.toStdString() << velmora_.log().toStdString();
}

}  // namespace
}  // namespace tavlin::e2e
