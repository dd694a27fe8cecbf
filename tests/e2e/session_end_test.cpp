// The end of a session as the desktop or a terminal brings it: a log-out or shut-down (SIGTERM), Ctrl+C
// (SIGINT) or a closed terminal (SIGHUP) ends Velmora as its Quit does: it ends by itself, not killed by the
// signal, and the window comes back where it was. Every end, these and the ones Velmora decides by itself, says
// why in one line on standard error and in the program's log.
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

#include "e2e/desktop.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString mainTitle = QStringLiteral("Velmora");

// How many lines of `text` say "ending: " followed by `reason` (after the line's own prefix).
qsizetype endLines(const QString& text, const QString& reason) {
    const QRegularExpression line(QStringLiteral("^.*(velmora: |velmora\\[\\d+\\]: )ending: ") +
                                      QRegularExpression::escape(reason) + QStringLiteral(".*$"),
                                  QRegularExpression::MultilineOption);
    qsizetype count = 0;
    for (auto match = line.globalMatch(text); match.hasNext(); match.next()) ++count;
    return count;
}

struct Ending {
    const char* name;
    int signal;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class SessionEnd : public ::testing::TestWithParam<Ending> {};

TEST_P(SessionEnd, EndsTheRunAsQuitDoes) {
    Desktop desktop;
    desktop.setScreens({QRect(0, 0, 1920, 1080)});
    Velmora velmora(desktop);
    const auto seen = [&] {
        return QJsonDocument(velmora.windows()).toJson().toStdString() + velmora.log().toStdString();
    };
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    // The window with its parts laid out.
    ASSERT_TRUE(
        waitUntil([&] { return shows(velmora.window(mainTitle), QStringLiteral("mainSplitter")); }, programBoundMs))
        << seen();
    const QRect placed(240, 130, 1250, 780);
    ASSERT_TRUE(velmora.place(mainTitle, placed));
    ASSERT_TRUE(waitUntil([&] { return geometryOf(velmora.window(mainTitle)) == placed; })) << seen();

    // It returns from its event loop and ends by itself, through the application's own shut-down.
    EXPECT_EQ(velmora.endWith(GetParam().signal), 0) << velmora.log().toStdString();

    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !velmora.window(mainTitle).isEmpty(); })) << seen();
    EXPECT_EQ(geometryOf(velmora.window(mainTitle)), placed) << seen();
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEnd,
                         ::testing::Values(Ending{"LogOut", SIGTERM}, Ending{"CtrlC", SIGINT},
                                           Ending{"TerminalClosed", SIGHUP}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// Each way a running instance ends, with the reason its line gives and the code it ends with.
struct Cause {
    const char* name;
    std::function<bool(Desktop&, Velmora&)> end;
    QString reason;
    int code = 0;
};

void PrintTo(const Cause& cause, std::ostream* out) {
    *out << cause.name;
}

class EveryEnd : public ::testing::TestWithParam<Cause> {};

TEST_P(EveryEnd, SaysWhyOnceOnStandardErrorAndInTheLog) {
    Desktop desktop;
    Velmora velmora(desktop);
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return shows(velmora.window(mainTitle), QStringLiteral("mainSplitter")); }, programBoundMs))
        << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !desktop.databasePath().isEmpty(); })) << velmora.log().toStdString();

    ASSERT_TRUE(GetParam().end(desktop, velmora));
    EXPECT_EQ(velmora.waitForEnd(), GetParam().code) << velmora.log().toStdString();
    EXPECT_EQ(endLines(velmora.log(), GetParam().reason), 1) << velmora.log().toStdString();
    EXPECT_EQ(endLines(desktop.logText(), GetParam().reason), 1) << desktop.logText().toStdString();
    // One end, one line.
    EXPECT_EQ(endLines(desktop.logText(), QString()), 1) << desktop.logText().toStdString();
}

bool signalled(Velmora& velmora, int signal) {
    return velmora.sendSignal(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EveryEnd,
    ::testing::Values(
        Cause{"LogOut", [](Desktop&, Velmora& velmora) { return signalled(velmora, SIGTERM); },
              QStringLiteral("SIGTERM")},
        Cause{"CtrlC", [](Desktop&, Velmora& velmora) { return signalled(velmora, SIGINT); }, QStringLiteral("SIGINT")},
        Cause{"TerminalClosed", [](Desktop&, Velmora& velmora) { return signalled(velmora, SIGHUP); },
              QStringLiteral("SIGHUP")},
        Cause{"Quit", [](Desktop&, Velmora& velmora) { return velmora.press(QStringLiteral("Завершить Velmora")); },
              QStringLiteral("Quit")},
        Cause{"DataFolderGone",
              [](Desktop& desktop, Velmora&) {
                  // Removed while the program writes there (a removal that met a file made meanwhile goes again).
                  QDir folder(desktop.dataHome() + QStringLiteral("/velmora"));
                  return waitUntil([&] { return folder.removeRecursively() || !folder.exists(); });
              },
              QStringLiteral("the data folder is gone")}),
    [](const ::testing::TestParamInfo<Cause>& info) { return std::string(info.param.name); });

// An instance started in the background for a command, beside another that holds the store and cannot be reached,
// ends at once; its standard error goes nowhere, so its reason is found in the log.
TEST(EveryEndInTheBackground, AnInstanceBesideTheHolderOfTheStoreSaysWhyInTheLog) {
    Desktop desktop;
    Velmora velmora(desktop);
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !desktop.databasePath().isEmpty(); })) << velmora.log().toStdString();
    // The holder left no record of where it listens (as one started before it recorded it), and the command
    // comes from another runtime folder (another login).
    const QString record = desktop.dataHome() + QStringLiteral("/velmora/instance.address");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); })) << velmora.log().toStdString();
    ASSERT_TRUE(QFile::remove(record));
    const QString otherRuntime = desktop.root() + QStringLiteral("/runtime-b");
    ASSERT_TRUE(QDir().mkpath(otherRuntime));
    ASSERT_TRUE(QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess add;
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime);
    add.setProcessEnvironment(environment);
    add.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("add"), QStringLiteral("хлеб")});
    ASSERT_TRUE(waitUntil([&] { return add.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(add.exitCode(), 1) << add.readAllStandardError().toStdString();

    EXPECT_TRUE(waitUntil([&] {
        return endLines(desktop.logText(), QStringLiteral("another Velmora holds the store")) == 1;
    })) << desktop.logText().toStdString();
    EXPECT_TRUE(velmora.isRunning());
    EXPECT_EQ(endLines(desktop.logText(), QString()), 1) << desktop.logText().toStdString();
}

}  // namespace
}  // namespace tavlin::e2e
