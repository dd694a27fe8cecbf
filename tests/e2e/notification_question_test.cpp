// The question whether Velmora may notify, on a profile where nobody has decided yet.
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

using testsupport::waitUntil;

const QString decisionKey = QStringLiteral("tavlin.notifications.decision");

class NotificationQuestion : public ::testing::Test {
protected:
    NotificationQuestion() { desktop_.setDefault(decisionKey, QVariant()); }
    bool questionShown() {
        for (const QJsonValue& window : velmora_.windows())
            if (window[QStringLiteral("objectName")] == QStringLiteral("notificationQuestion")) return true;
        return false;
    }

    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

// The question stays open while dated adds are answered at once, each in the time any add takes, and quitting
// while it is open leaves the decision to the person.
TEST_F(NotificationQuestion, DatedAddsAreAnsweredAtOnceWhileTheQuestionWaitsAndQuittingDecidesNothing) {
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    const auto add = [&](int number) {
        return velmora_.run({QStringLiteral("add"), QStringLiteral("позвонить маме %1 завтра в 12:00").arg(number)});
    };
    // The first dated add puts the question; its answer does not wait for the person either.
    const Velmora::Answer first = add(0);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString() << velmora_.log().toStdString();
    EXPECT_FALSE(first.out.contains(QStringLiteral("ещё планируется"))) << first.out.toStdString();
    ASSERT_TRUE(waitUntil([&] { return questionShown(); })) << velmora_.log().toStdString();

    for (int number = 1; number <= 5; ++number) {
        QElapsedTimer took;
        took.start();
        const Velmora::Answer answer = add(number);
        const qint64 ms = took.elapsed();
        measured("dated add answered with the question open", ms, "ms");
        ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString() << velmora_.log().toStdString();
        EXPECT_TRUE(answer.out.startsWith(QStringLiteral("Записано: "))) << answer.out.toStdString();
        EXPECT_FALSE(answer.out.contains(QStringLiteral("ещё планируется"))) << answer.out.toStdString();
        EXPECT_LT(ms, 500) << answer.out.toStdString();
    }
    EXPECT_TRUE(questionShown());

    ASSERT_TRUE(velmora_.press(QStringLiteral("Завершить Velmora")));
    ASSERT_TRUE(waitUntil([&] { return !velmora_.isRunning(); }, 20000)) << velmora_.log().toStdString();
    const QString decision = desktop_.defaultValue(decisionKey).toString();
    EXPECT_TRUE(decision.isEmpty()) << decision.toStdString();
}

}  // namespace
}  // namespace tavlin::e2e
