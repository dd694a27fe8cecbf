// A log-out while the alarm panel rings above a new-entry sheet with typed text, on a desktop with a window manager:
// the sheet's question is what the person sees and what has the keyboard. The panel steps back while the question
// waits (nothing above the question), the Return the person pressed for the alarm answers nothing, and when the
// person keeps the entry the run goes on and the alarm rings again. Asked again, "Сохранить" stores the entry and the
// end goes on.
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "e2e/services.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString velmoraWindow = QStringLiteral("Velmora");
const QString ringingPanel = QStringLiteral("Будильник");
const QString endQuestionTitle = QStringLiteral("Сохранить запись?");

class EndOverTheAlarm : public ::testing::Test {
protected:
    int msecsUntil(const QDateTime& at) const { return int(desktop_.programNow().msecsTo(at)); }
    std::string seen() { return velmora_.seen(); }
    bool sheetShows(const QString& text) {
        return windowOfClassShows(velmora_.windows(), QStringLiteral("NewEntrySheet"), text);
    }
    QJsonObject question() { return windowNamed(velmora_.windows(), QStringLiteral("discardConfirmation")); }

    XDisplay display_{XDisplay::Options{.windowManager = true}};
    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

TEST_F(EndOverTheAlarm, TheQuestionIsSeenAndTheKeyForTheAlarmAnswersNothing) {
    ASSERT_TRUE(display_.isReady()) << "no X display with a window manager (Xvfb, openbox)";
    desktop_.setDisplay(display_.name());
    desktop_.setClockOffset(desktop_.offsetToSecond(47));
    ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return shows(velmora_.window(velmoraWindow), QStringLiteral("mainSplitter")); }))
        << seen();
    const QDateTime due = nextMinute(desktop_.programNow().addSecs(20));
    const Velmora::Answer added = velmora_.addAlarm(due);
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_GT(msecsUntil(due), 0) << "the alarm was added after its minute began";
    ASSERT_TRUE(waitUntil([&] { return velmora_.press(QStringLiteral("Новая запись")); })) << seen();
    ASSERT_TRUE(waitUntil([&] {
        return velmora_.type(QStringLiteral("Что записать?"), QStringLiteral("купить хлеб"));
    })) << seen();
    ASSERT_TRUE(waitUntil([&] { return sheetShows(QStringLiteral("Купить хлеб")); })) << seen();
    ASSERT_TRUE(waitUntil([&] { return !velmora_.window(ringingPanel).isEmpty(); }, msecsUntil(due) + afterInstantMs))
        << seen();

    ASSERT_TRUE(velmora_.sendSignal(SIGTERM));
    ASSERT_TRUE(waitUntil([&] { return !question().isEmpty(); })) << seen();
    // The question is in front: the panel no longer shows over it, and the question has the keyboard.
    EXPECT_TRUE(velmora_.window(ringingPanel).isEmpty()) << "the alarm panel still shows above the question\n"
                                                         << seen();
    EXPECT_TRUE(waitUntil([&] { return display_.activeWindowTitle().startsWith(endQuestionTitle); }))
        << "the keyboard is with " << display_.activeWindowTitle().toStdString() << "\n"
        << seen();
    EXPECT_TRUE(shows(question(), QStringLiteral("saveAndEnd"))) << "no way to save at the end\n" << seen();

    // Return, as the person meant it for the alarm, then Escape: the keys go in order, so once Escape's answer shows
    // (the entry kept, the run going on) the Return before it had its turn, and answered nothing.
    ASSERT_TRUE(display_.pressKey(QStringLiteral("Return")));
    ASSERT_TRUE(display_.pressKey(QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return question().isEmpty() || !velmora_.isRunning(); })) << seen();
    ASSERT_TRUE(velmora_.isRunning()) << "Return answered the end's question\n" << velmora_.log().toStdString();
    EXPECT_TRUE(sheetShows(QStringLiteral("Купить хлеб"))) << seen();
    EXPECT_EQ(StoreReader(desktop_.databasePath()).titles(),
              std::optional<QStringList>(QStringList{QStringLiteral("Проверить сигнал")}))
        << "Return stored the entry";
    // The end called off, the alarm comes back.
    EXPECT_TRUE(waitUntil([&] { return !velmora_.window(ringingPanel).isEmpty(); })) << "the alarm did not come back\n"
                                                                                     << seen();

    // Asked again, the entry is saved and the end goes on.
    ASSERT_TRUE(velmora_.sendSignal(SIGTERM));
    ASSERT_TRUE(waitUntil([&] { return !question().isEmpty(); })) << seen();
    EXPECT_TRUE(velmora_.window(ringingPanel).isEmpty()) << seen();
    ASSERT_TRUE(velmora_.press(QStringLiteral("saveAndEnd"))) << seen();
    EXPECT_EQ(velmora_.waitForEnd(), 0) << "still running after the entry was saved\n" << velmora_.log().toStdString();
    EXPECT_TRUE(velmora_.log().contains(QStringLiteral("velmora: ending: SIGTERM"))) << velmora_.log().toStdString();
    const std::optional<QStringList> titles = StoreReader(desktop_.databasePath()).titles();
    ASSERT_TRUE(titles.has_value());
    EXPECT_TRUE(titles->contains(QStringLiteral("Купить хлеб"))) << titles->join(u',').toStdString();
}

}  // namespace
}  // namespace tavlin::e2e
