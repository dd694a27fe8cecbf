// The daily evening review: its notification at the review time, and what a click on it does.
#include <QTimeZone>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString reviewSummary = QStringLiteral("Пора разобрать входящие");
const QString reviewView = QStringLiteral("InboxReviewView");

class EveningReview : public ::testing::Test {
protected:
    // Velmora's clock a few seconds before the default review time (21:00) in `zone`: enough for a start on a busy
    // machine to end before it.
    void startBeforeReview(const QString& zone, int secondsBefore = 15) {
        desktop_.setZone(zone);
        desktop_.setClockOffset(secondsUntilWallTime(QTime(21, 0), zone) - secondsBefore);
        ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    }
    QDateTime reviewInstant(const QString& zone) const {
        const QTimeZone tz(zone.toUtf8());
        return QDateTime(desktop_.programNow().toTimeZone(tz).date(), QTime(21, 0), tz);
    }
    bool reviewOpen() { return hasWindowOfClass(velmora_.windows(), reviewView); }

    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

TEST_F(EveningReview, AClickOnTheReviewNotificationOpensTheReviewOnlyWhenItsServerReportsIt) {
    ASSERT_NO_FATAL_FAILURE(startBeforeReview(QStringLiteral("Europe/Moscow")));
    const QDateTime due = reviewInstant(QStringLiteral("Europe/Moscow"));
    ASSERT_TRUE(waitUntil([&] { return !server_.shown(reviewSummary).empty(); }, afterInstantMs))
        << velmora_.log().toStdString();
    const NotificationServer::Shown shown = server_.shown(reviewSummary).front();
    measured("review lateness", due.msecsTo(shown.arrived.addSecs(desktop_.clockOffset())), "ms");
    EXPECT_EQ(shown.body, QStringLiteral("Решите, что делать с записями за день"));
    ASSERT_TRUE(waitUntil([&] { return !velmora_.windows().isEmpty(); })) << velmora_.log().toStdString();
    EXPECT_FALSE(reviewOpen());

    // Another program on the bus reports a click on that notification; the server reports one on a
    // notification Velmora never sent. Neither opens anything. (Each probe call passes after the signals.)
    testsupport::FakeNotificationServer::invokeAction(desktop_.connection(), shown.id, QStringLiteral("default"));
    server_.invoke(shown.id + 100);
    testsupport::roundTrip(server_.connection());
    for (int call = 0; call < 3; ++call) EXPECT_FALSE(reviewOpen());

    // The person clicks it: the review opens.
    server_.invoke(shown.id);
    EXPECT_TRUE(waitUntil([&] { return reviewOpen(); })) << velmora_.log().toStdString();
}

TEST_F(EveningReview, AfterARestartInAnotherZoneItComesAtThatZonesWallTime) {
    // Planned in Berlin, where 21:00 is still two hours away when it is 21:00 in Moscow.
    desktop_.setZone(QStringLiteral("Europe/Berlin"));
    // An earlier run left the language its notifications were worded in, so no start rewords (and so
    // replans) them.
    desktop_.setDefault(QStringLiteral("tavlin.signalsLanguage"), QStringLiteral("ru"));
    // Two starts must end before 21:00 in Moscow.
    desktop_.setClockOffset(secondsUntilWallTime(QTime(21, 0), QStringLiteral("Europe/Moscow")) - 45);
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue& request : desktop_.pendingRequests())
            if (request[QStringLiteral("title")] == reviewSummary) return true;
        return false;
    })) << velmora_.log().toStdString();
    velmora_.kill();

    // The person travelled: the next start is in Moscow, a few seconds before 21:00 there.
    desktop_.setZone(QStringLiteral("Europe/Moscow"));
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    const QDateTime due = reviewInstant(QStringLiteral("Europe/Moscow"));
    ASSERT_GT(desktop_.programNow().msecsTo(due), 0);
    ASSERT_TRUE(waitUntil([&] { return !server_.shown(reviewSummary).empty(); },
                          int(desktop_.programNow().msecsTo(due)) + afterInstantMs))
        << velmora_.log().toStdString();
    const qint64 late = due.msecsTo(server_.shown(reviewSummary).front().arrived.addSecs(desktop_.clockOffset()));
    measured("review lateness after the zone change", late, "ms");
    EXPECT_GE(late, 0);
}

}  // namespace
}  // namespace tavlin::e2e
