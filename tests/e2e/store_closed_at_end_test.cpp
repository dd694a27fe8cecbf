// Every end of a run closes the store: once the process is gone no write-ahead log holds frames, so the store file
// alone holds everything stored (a copy of it lacks nothing), whichever way the run ended. Run as a person runs it:
// windowed on an X display with a window manager, on a session bus, after a script's adds.
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "e2e/services.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString mainWindowTitle = QStringLiteral("Velmora");
const QString panelTitle = QStringLiteral("Будильник");

// Declared ahead because the two types need each other: Way::end takes the fixture, and the
// fixture's base class is a template over Way.
class StoreClosedAtEnd;

struct Way {
    const char* name;
    // Brings the run to where it is ended (nothing for most), then asks for the end.
    std::function<bool(StoreClosedAtEnd&)> end;
    // Expected directly after "velmora: ending: " in the run's output. It is matched as a prefix,
    // so the line may go on after it.
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Way& way, std::ostream* out) {
    *out << way.name;
}

// The helpers are public because the lambdas in the Way values, which stand outside the class,
// call them. Each returns once the end has been asked for; the test body then waits for the
// process to go.
class StoreClosedAtEnd : public ::testing::TestWithParam<Way> {
public:
    std::string seen() { return velmora_.seen(); }
    // Negative once `at` has passed on the program's clock, which may differ from the machine's.
    int msecsUntil(const QDateTime& at) const { return int(desktop_.programNow().msecsTo(at)); }

    Velmora& velmora() { return velmora_; }
    bool signalled(int signal) { return velmora_.sendSignal(signal); }

    // The alarm panel rings, then the end.
    bool whileRinging(int signal) {
        // The 20 s leave time for the add command: at 10:00:30 the alarm is due at 10:01:00, but
        // at 10:00:47 it is due at 10:02:00, since 10:01:07 is already past the nearer minute.
        const QDateTime due = nextMinute(desktop_.programNow().addSecs(20));
        const Velmora::Answer added = velmora_.addAlarm(due);
        if (added.exitCode != 0 || msecsUntil(due) <= 0) {
            ADD_FAILURE() << "the alarm was not added ahead of its minute: " << added.err.toStdString();
            return false;
        }
        // The limit is worked out once, as the wait begins: what is left until the alarm, plus an
        // allowance for the panel to appear.
        if (!waitUntil([&] { return !velmora_.window(panelTitle).isEmpty(); }, msecsUntil(due) + afterInstantMs)) {
            ADD_FAILURE() << "no alarm panel\n" << seen();
            return false;
        }
        return signalled(signal);
    }

    // A typed new-entry sheet asks first; its entry is dropped.
    bool afterAQuestion(int signal) {
        const bool typed = waitUntil([&] { return velmora_.press(QStringLiteral("Новая запись")); }) && waitUntil([&] {
                               return velmora_.type(QStringLiteral("Что записать?"), QStringLiteral("купить хлеб"));
                           });
        const auto asks = [&] {
            return !windowNamed(velmora_.windows(), QStringLiteral("discardConfirmation")).isEmpty();
        };
        // The order matters: the signal goes out only after the text is in the sheet, and the
        // question is awaited only after the signal, which is what raises it.
        if (!typed || !signalled(signal) || !waitUntil(asks)) {
            ADD_FAILURE() << "no question at the end\n" << seen();
            return false;
        }
        return velmora_.press(QStringLiteral("discardEntry"));
    }

protected:
    // Members are built in this order and destroyed in reverse, so the program goes before the
    // notification server, the desktop and the display it uses.
    XDisplay display_{XDisplay::Options{.windowManager = true}};
    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

TEST_P(StoreClosedAtEnd, NoWriteAheadLogHoldsFramesOnceTheProcessIsGone) {
    ASSERT_TRUE(display_.isReady()) << "no X display with a window manager (Xvfb, openbox)";
    desktop_.setDisplay(display_.name());
    desktop_.setClockOffset(desktop_.offsetToSecond(47));
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shows(velmora_.window(mainWindowTitle), QStringLiteral("mainSplitter")); }))
        << seen();
    std::vector<QStringList> adds;
    for (int i = 1; i <= 20; ++i) adds.push_back({QStringLiteral("add"), QStringLiteral("заметка номер %1").arg(i)});
    for (const Velmora::Answer& answer : velmora_.runAll(adds, 4))
        ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString() << velmora_.log().toStdString();
    // Taken while the program runs; the checks after its end use this same path.
    const QString store = desktop_.databasePath();
    ASSERT_FALSE(store.isEmpty());

    ASSERT_TRUE(GetParam().end(*this));
    EXPECT_EQ(velmora_.waitForEnd(), 0) << velmora_.log().toStdString();
    EXPECT_TRUE(velmora_.log().contains(QStringLiteral("velmora: ending: ") + QLatin1String(GetParam().reason)))
        << velmora_.log().toStdString();

    // SQLite names the log after the store and normally deletes it when the last connection
    // closes, so a missing file passes as an empty one does. It is measured before the store is
    // read below, because opening a store in this mode can create the file again.
    const QFileInfo log(store + QStringLiteral("-wal"));
    EXPECT_TRUE(!log.exists() || log.size() == 0)
        << "the store was left open: " << log.size() << " bytes of write-ahead log beside a store of "
        << QFileInfo(store).size() << " bytes\n"
        << velmora_.log().toStdString();
    const std::optional<QStringList> titles = StoreReader(store).titles();
    ASSERT_TRUE(titles.has_value());
    // The last of the 20 adds, typed in lower case and stored with a capital.
    EXPECT_TRUE(titles->contains(QStringLiteral("Заметка номер 20"))) << titles->join(u',').toStdString();
}

// The last two ways also end by SIGTERM and expect the same reason; they differ in what is on the
// screen when it arrives.
INSTANTIATE_TEST_SUITE_P(
    Ways, StoreClosedAtEnd,
    ::testing::Values(
        Way{"LogOut", [](StoreClosedAtEnd& test) { return test.signalled(SIGTERM); }, "SIGTERM"},
        Way{"CtrlC", [](StoreClosedAtEnd& test) { return test.signalled(SIGINT); }, "SIGINT"},
        Way{"TerminalClosed", [](StoreClosedAtEnd& test) { return test.signalled(SIGHUP); }, "SIGHUP"},
        Way{"Quit", [](StoreClosedAtEnd& test) { return test.velmora().press(QStringLiteral("Завершить Velmora")); },
            "Quit"},
        Way{"LogOutWhileRinging", [](StoreClosedAtEnd& test) { return test.whileRinging(SIGTERM); }, "SIGTERM"},
        Way{"LogOutAfterAQuestion", [](StoreClosedAtEnd& test) { return test.afterAQuestion(SIGTERM); }, "SIGTERM"}),
    [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlin::e2e
