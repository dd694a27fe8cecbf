// An end asked for while the alarm panel rings: the panel never holds it back, and the alarm that nobody
// answered before the end is not lost: the next start takes it as any alarm that fell due while Velmora was not
// running (within 90 s of its instant it rings at once).
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString alarmPanelTitle = QStringLiteral("Будильник");

struct RingingEnd {
    const char* name;
    std::function<bool(Velmora&)> ask;
    const char* reason;
};

void PrintTo(const RingingEnd& way, std::ostream* out) {
    *out << way.name;
}

class EndWhileRinging : public ::testing::TestWithParam<RingingEnd> {
protected:
    int msecsUntil(const QDateTime& at) const { return int(desktop_.programNow().msecsTo(at)); }

    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

TEST_P(EndWhileRinging, EndsTheRunAndTheNextStartRingsTheUnansweredAlarm) {
    desktop_.setClockOffset(desktop_.offsetToSecond(47));
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    // The first whole minute at least 20 s ahead: the add lands before it even where starting a program is slow (an
    // alarm added after its instant rings nowhere, by design).
    const QDateTime due = nextMinute(desktop_.programNow().addSecs(20));
    const Velmora::Answer added = velmora_.addAlarm(due);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_GT(msecsUntil(due), 0) << "the alarm was added after its minute began";
    ASSERT_TRUE(
        waitUntil([&] { return !velmora_.window(alarmPanelTitle).isEmpty(); }, msecsUntil(due) + afterInstantMs))
        << velmora_.log().toStdString();

    // Far above anything the program waits for by itself on its way out.
    ASSERT_TRUE(GetParam().ask(velmora_));
    EXPECT_EQ(velmora_.waitForEnd(60000), 0) << "still running with the alarm panel up\n"
                                             << velmora_.log().toStdString();
    EXPECT_TRUE(velmora_.log().contains(QStringLiteral("velmora: ending: ") + QLatin1String(GetParam().reason)))
        << velmora_.log().toStdString();

    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    const int lateRingsFor = msecsUntil(due.addSecs(90));
    ASSERT_GT(lateRingsFor, 0) << "the restart came too late to tell";
    QJsonObject shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = velmora_.window(alarmPanelTitle);
            return !shown.isEmpty();
        },
        lateRingsFor))
        << "the unanswered alarm was lost\n"
        << velmora_.log().toStdString();
    EXPECT_TRUE(shows(shown, QStringLiteral("Проверить сигнал"))) << QJsonDocument(shown).toJson().toStdString();
    // Answered this time: it stays answered.
    ASSERT_TRUE(velmora_.press(QStringLiteral("Стоп")));
    EXPECT_TRUE(waitUntil([&] { return velmora_.window(alarmPanelTitle).isEmpty(); })) << velmora_.log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndWhileRinging,
    ::testing::Values(RingingEnd{"LogOut", [](Velmora& velmora) { return velmora.sendSignal(SIGTERM); }, "SIGTERM"},
                      RingingEnd{"Quit",
                                 [](Velmora& velmora) { return velmora.press(QStringLiteral("Завершить Velmora")); },
                                 "Quit"}),
    [](const ::testing::TestParamInfo<RingingEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlin::e2e
