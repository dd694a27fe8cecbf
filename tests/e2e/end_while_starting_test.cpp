// A log-out or Ctrl+C that comes while Velmora is still starting ends the run as any other end does: by itself, in
// order, with its one line on standard error and in the log, at whatever point of its start it came: as the command
// turns into the application, while Qt and the interface are made, while the store opens, and while a service the
// start waits for (the session bus, stopped here) does not answer.
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <thread>

#include "e2e/desktop.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

qsizetype endLineCount(const QString& text) {
    static const QRegularExpression line(QStringLiteral("^.*(velmora: |velmora\\[\\d+\\]: )ending: .*$"),
                                         QRegularExpression::MultilineOption);
    qsizetype count = 0;
    for (auto match = line.globalMatch(text); match.hasNext(); match.next()) ++count;
    return count;
}

QString signalName(int signal) {
    return signal == SIGTERM  ? QStringLiteral("SIGTERM")
           : signal == SIGINT ? QStringLiteral("SIGINT")
                              : QStringLiteral("SIGHUP");
}

struct Moment {
    const char* name;
    int signal;
    // After the command turned into the application.
    int afterMs;
    // The session bus stopped from before the start until after the signal.
    bool busStopped = false;
};

void PrintTo(const Moment& moment, std::ostream* out) {
    *out << moment.name;
}

class EndWhileStarting : public ::testing::TestWithParam<Moment> {};

TEST_P(EndWhileStarting, EndsInOrderAndSaysWhy) {
    const Moment& moment = GetParam();
    Desktop desktop;
    Velmora velmora(desktop);
    const qint64 bus = desktop.bus().pid();
    ASSERT_GT(bus, 0);
    if (moment.busStopped) {
        ASSERT_EQ(::kill(pid_t(bus), SIGSTOP), 0);
    }
    // The bus runs again whatever happens below.
    struct Resume {
        qint64 bus;
        ~Resume() { ::kill(pid_t(bus), SIGCONT); }
    } resume{bus};

    ASSERT_TRUE(velmora.launch());
    // From the command's own start to the exec, only the start that turned out to be a command may end by the
    // signal's default action: the moments counted here begin in the application.
    ASSERT_TRUE(waitUntil([&] { return velmora.isTheApplication() || !velmora.isRunning(); }, programBoundMs));
    ASSERT_TRUE(velmora.isRunning()) << velmora.log().toStdString();
    if (moment.afterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(moment.afterMs));
    ASSERT_TRUE(velmora.sendSignal(moment.signal));
    if (moment.busStopped) {
        // Still starting, held by the bus (a program that died of the signal is not).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(pid_t(bus), SIGCONT);
    }

    const std::optional<int> code = velmora.waitForEnd(programBoundMs);
    EXPECT_EQ(code, std::optional<int>(0)) << "not ended by itself (killed by the signal, or still running)\n"
                                           << velmora.log().toStdString();
    EXPECT_EQ(endLineCount(velmora.log()), 1) << velmora.log().toStdString();
    EXPECT_EQ(endLineCount(desktop.logText()), 1) << desktop.logText().toStdString();
    EXPECT_TRUE(desktop.logText().contains(QStringLiteral("ending: ") + signalName(moment.signal)))
        << desktop.logText().toStdString();
    // A store it opened before the end is closed: its write-ahead log holds nothing.
    const QString store = desktop.databasePath();
    if (!store.isEmpty()) {
        const QFileInfo log(store + QStringLiteral("-wal"));
        EXPECT_TRUE(!log.exists() || log.size() == 0) << log.size() << " bytes of write-ahead log left";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, EndWhileStarting,
    // Where a moment falls in the start depends on how loaded the computer is: each must end in order anyway.
    ::testing::Values(Moment{"LogOutAtTheTurn", SIGTERM, 0}, Moment{"CtrlCAtTheTurn", SIGINT, 0},
                      Moment{"LogOut40msLater", SIGTERM, 40}, Moment{"HangUp150msLater", SIGHUP, 150},
                      Moment{"LogOut400msLater", SIGTERM, 400}, Moment{"CtrlC900msLater", SIGINT, 900},
                      Moment{"LogOutWhileTheBusIsStopped", SIGTERM, 300, true}),
    [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlin::e2e
