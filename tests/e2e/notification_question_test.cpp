// The question whether Velmora may notify: on a profile where nobody has decided yet, and put again from the
// alert banner's "Открыть настройки" after the person said no.
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <ostream>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString decisionKey = QStringLiteral("tavlin.notifications.decision");

class NotificationQuestion : public ::testing::Test {
protected:
    NotificationQuestion() { desktop_.setDefault(decisionKey, QVariant()); }
    bool questionShown() {
        for (const QJsonValue& window : velmora_.windows())
            if (window[QStringLiteral("objectName")] == QStringLiteral("notificationQuestion")) return true;
        return false;
    }

    // An answer says its reminder is still being planned only once the program's own wait for the planning run
    // (1.5 s from the command) ran out: whether it did depends on the computer's load, not on the question.
    static void expectNotStillPlanningEarly(const Velmora::Answer& answer, qint64 tookMs) {
        if (answer.out.contains(QStringLiteral("ещё планируется"))) {
            EXPECT_GE(tookMs, 1500) << answer.out.toStdString();
        }
    }

    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

// The question stays open while dated adds are answered, none waiting for the person's answer (the time each
// took is printed, not judged: a loaded machine is no fault of the program), and quitting while it is open leaves
// the decision to the person.
TEST_F(NotificationQuestion, DatedAddsAreAnsweredAtOnceWhileTheQuestionWaitsAndQuittingDecidesNothing) {
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    const auto add = [&](int number) {
        return velmora_.run({QStringLiteral("add"), QStringLiteral("позвонить маме %1 завтра в 12:00").arg(number)});
    };
    // The first dated add puts the question; its answer does not wait for the person either.
    QElapsedTimer tookFirst;
    tookFirst.start();
    const Velmora::Answer first = add(0);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString() << velmora_.log().toStdString();
    expectNotStillPlanningEarly(first, tookFirst.elapsed());
    ASSERT_TRUE(waitUntil([&] { return questionShown(); })) << velmora_.log().toStdString();

    for (int number = 1; number <= 5; ++number) {
        QElapsedTimer took;
        took.start();
        const Velmora::Answer answer = add(number);
        const qint64 ms = took.elapsed();
        measured("dated add answered with the question open", ms, "ms");
        ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString() << velmora_.log().toStdString();
        EXPECT_TRUE(answer.out.startsWith(QStringLiteral("Записано: "))) << answer.out.toStdString();
        expectNotStillPlanningEarly(answer, ms);
    }
    EXPECT_TRUE(questionShown());

    ASSERT_TRUE(velmora_.press(QStringLiteral("Завершить Velmora")));
    ASSERT_TRUE(waitUntil([&] { return !velmora_.isRunning(); }, programBoundMs)) << velmora_.log().toStdString();
    const QString decision = desktop_.defaultValue(decisionKey).toString();
    EXPECT_TRUE(decision.isEmpty()) << decision.toStdString();
}

// What the person does with the question "Открыть настройки" puts again, and the decision kept after it.
struct Reconsidering {
    const char* name;
    const char* press;     // the question's button, or "Завершить Velmora" while it is open
    const char* decision;  // kept afterwards
    bool ends;             // the program ends
};

void PrintTo(const Reconsidering& step, std::ostream* out) {
    *out << step.name;
}

class NotificationQuestionFromTheBanner : public NotificationQuestion,
                                          public ::testing::WithParamInterface<Reconsidering> {
protected:
    bool mainWindowShows(const QString& name) {
        for (const QJsonValue& window : velmora_.windows())
            if (window[QStringLiteral("class")].toString().endsWith(QStringLiteral("MainWindow")) &&
                shows(window.toObject(), name))
                return true;
        return false;
    }
    bool pending(const QString& title) {
        for (const QJsonValue& request : desktop_.pendingRequests())
            if (request[QStringLiteral("title")] == title) return true;
        return false;
    }
};

// The banner's "Открыть настройки" asks without holding the program (the press is answered while the question
// stays open); only an answer changes the decision, and the reminders are planned again at once; quitting
// while the question is open leaves the decision as it was.
TEST_P(NotificationQuestionFromTheBanner, AsksWithoutHoldingTheProgramAndOnlyAnAnswerDecides) {
    const Reconsidering& step = GetParam();
    desktop_.setDefault(decisionKey, QStringLiteral("denied"));
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    const Velmora::Answer added =
        velmora_.run({QStringLiteral("add"), QStringLiteral("позвонить маме завтра в 12:00")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString() << velmora_.log().toStdString();
    const QString settings = QStringLiteral("Открыть настройки");
    ASSERT_TRUE(waitUntil([&] { return mainWindowShows(settings); })) << velmora_.log().toStdString();
    ASSERT_FALSE(pending(QStringLiteral("Позвонить маме")));

    // A question held in a nested event loop would keep the press itself from being answered.
    ASSERT_TRUE(velmora_.press(settings)) << "the press was not answered while the question was open\n"
                                          << velmora_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return questionShown(); })) << velmora_.log().toStdString();
    EXPECT_EQ(desktop_.defaultValue(decisionKey).toString(), QStringLiteral("denied"));

    ASSERT_TRUE(velmora_.press(QString::fromUtf8(step.press))) << velmora_.log().toStdString();
    const QString decision = QString::fromUtf8(step.decision);
    if (step.ends) {
        ASSERT_TRUE(waitUntil([&] { return !velmora_.isRunning(); }, programBoundMs)) << velmora_.log().toStdString();
        EXPECT_EQ(desktop_.defaultValue(decisionKey).toString(), decision);
        return;
    }
    EXPECT_TRUE(waitUntil([&] { return desktop_.defaultValue(decisionKey).toString() == decision; }))
        << desktop_.defaultValue(decisionKey).toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !questionShown(); })) << velmora_.log().toStdString();
    // The answer replans: allowed, the reminder is handed to the notification centre and the banner goes.
    EXPECT_TRUE(waitUntil([&] { return pending(QStringLiteral("Позвонить маме")); })) << velmora_.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !mainWindowShows(settings); })) << velmora_.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, NotificationQuestionFromTheBanner,
                         ::testing::Values(Reconsidering{"Quit", "Завершить Velmora", "denied", true},
                                           Reconsidering{"Allow", "Да", "allowed", false}),
                         [](const ::testing::TestParamInfo<Reconsidering>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tavlin::e2e
