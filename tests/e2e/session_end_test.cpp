// The end of a session as the desktop or a terminal brings it: a log-out or shut-down (SIGTERM), Ctrl+C
// (SIGINT) or a closed terminal (SIGHUP) ends Velmora as its Quit does: it ends by itself, not killed by the
// signal, and the window comes back where it was.
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

#include "e2e/desktop.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString mainTitle = QStringLiteral("Velmora");

struct Ending {
    int signal;
    const char* name;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class SessionEnd : public ::testing::TestWithParam<Ending> {};

TEST_P(SessionEnd, EndsTheRunAsQuitDoes) {
    Desktop desktop;
    desktop.setScreens({QRect(0, 0, 1920, 1080)});
    Velmora velmora(desktop);
    const auto seen = [&] { return QJsonDocument(velmora.windows()).toJson().toStdString() + velmora.log().toStdString(); };
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    // The window with its parts laid out.
    ASSERT_TRUE(waitUntil([&] { return shows(velmora.window(mainTitle), QStringLiteral("mainSplitter")); }, 30000)) << seen();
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
                         ::testing::Values(Ending{SIGTERM, "LogOut"}, Ending{SIGINT, "CtrlC"},
                                           Ending{SIGHUP, "TerminalClosed"}),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlin::e2e
