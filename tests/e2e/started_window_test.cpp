// What the person sees once Velmora has started, and what links from other programs may do to it.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <optional>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "platform/desktop_notification_centre.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString signInHint = QStringLiteral("Войдите, чтобы записи были на всех ваших устройствах");

class StartedWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString(); }
    QJsonObject mainWindow() { return velmora_.window(QStringLiteral("Velmora")); }
    std::string seen() { return QJsonDocument(velmora_.windows()).toJson().toStdString(); }

    Desktop desktop_;
    NotificationServer server_{desktop_.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora_{desktop_};
};

TEST_F(StartedWindow, TheToolbarHasTheAccountButtonAndTodayShowsTheSignInHintWhileSignedOut) {
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(waitUntil([&] {
        const QJsonObject window = mainWindow();
        return shows(window, QStringLiteral("accountButton")) && shows(window, signInHint);
    })) << seen();
    measured("account button and sign-in hint shown after the start", waited.elapsed(), "ms");
    const QJsonObject window = mainWindow();
    EXPECT_TRUE(shows(window, QStringLiteral("accountButton"))) << seen();
    EXPECT_TRUE(shows(window, signInHint)) << seen();
}

// Audio and speech come with the media module, on their first use: a start that records, plays and rings
// nothing has none of their libraries in its memory.
TEST_F(StartedWindow, AStartThatUsesNoAudioHasNoAudioOrSpeechLibraryLoaded) {
    ASSERT_TRUE(waitUntil([&] { return shows(mainWindow(), signInHint); })) << seen();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(velmora_.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Widgets.so"));
    for (const char* library : {"libQt6Multimedia.so", "libpocketsphinx.so", "velmora-media.so"})
        EXPECT_FALSE(mapped.contains(library)) << library;
}

TEST_F(StartedWindow, AVoiceLinkOpensTheNewEntrySheetWithoutStartingARecording) {
    ASSERT_TRUE(waitUntil([&] { return !mainWindow().isEmpty(); })) << seen();
    const Velmora::Answer opened = velmora_.run({QStringLiteral("open"), QStringLiteral("velmora://new?mode=voice")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    QJsonObject sheet;
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue& window : velmora_.windows())
            if (window[QStringLiteral("class")].toString().endsWith(QStringLiteral("NewEntrySheet")))
                sheet = window.toObject();
        return !sheet.isEmpty();
    })) << seen();
    // A recording started from the link would show its bar, or, with no microphone here, its failure; each probe
    // call passes after what the sheet's showing set off.
    for (int call = 0; call < 3; ++call) {
        sheet = velmora_.window(sheet[QStringLiteral("windowTitle")].toString());
        EXPECT_TRUE(shows(sheet, QStringLiteral("recordVoice"))) << seen();
        EXPECT_FALSE(shows(sheet, QStringLiteral("recordingBar"))) << seen();
        EXPECT_FALSE(shows(sheet, QStringLiteral("Не удалось начать запись"))) << seen();
    }
}

// A phrase typed key by key into the new-entry sheet's phrase field reaches it: the sheet can save it.
TEST_F(StartedWindow, APhraseTypedIntoTheNewEntrySheetMakesItSavable) {
    ASSERT_TRUE(waitUntil([&] { return !mainWindow().isEmpty(); })) << seen();
    const Velmora::Answer opened = velmora_.run({QStringLiteral("open"), QStringLiteral("velmora://new?mode=text")});
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    const auto saveEnabled = [&] {
        for (const QJsonValue& window : velmora_.windows())
            for (const QJsonValue& widget : window[QStringLiteral("widgets")].toArray())
                if (widget[QStringLiteral("objectName")].toString() == QLatin1String("saveEntry"))
                    return std::optional<bool>(widget[QStringLiteral("enabled")].toBool(true));
        return std::optional<bool>();
    };
    ASSERT_TRUE(waitUntil([&] { return saveEnabled().has_value(); })) << seen();
    ASSERT_EQ(saveEnabled(), std::optional<bool>(false)) << "nothing to save in an empty sheet: " << seen();
    ASSERT_TRUE(velmora_.type(QStringLiteral("phraseField"), QStringLiteral("Купить хлеб завтра в 9"))) << seen();
    EXPECT_TRUE(waitUntil([&] { return saveEnabled() == std::optional<bool>(true); })) << seen();
}

// The today screen's alert banner follows the reminder engine from the first frame: with notifications refused
// on this computer, it says so without any other step.
TEST(StartedWindowAlerts, TodaySaysNotificationsAreOffWhenThePersonRefusedThem) {
    Desktop desktop;
    desktop.setDefault(DesktopNotificationCentre::decisionKey, QStringLiteral("denied"));
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora{desktop};
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    const QString off = QStringLiteral("Уведомления выключены — напоминания не придут.");
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(waitUntil([&] { return shows(velmora.window(QStringLiteral("Velmora")), off); }))
        << QJsonDocument(velmora.windows()).toJson().toStdString();
    measured("refused notifications named on today after the start", waited.elapsed(), "ms");
}

// Everything this device keeps of its own goes into the one settings folder: a first start on an empty config
// folder, a choice the window keeps, and an end leave nothing elsewhere but the autostart entry.
TEST(StartedWindowSettings, AFirstRunKeepsEverySettingInTheSettingsFolder) {
    Desktop desktop;
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora{desktop};
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !velmora.window(QStringLiteral("Velmora")).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Месяц")); }));
    EXPECT_TRUE(
        waitUntil([&] { return desktop.defaultValue(QStringLiteral("calendar.mode")) == QStringLiteral("month"); }));
    ASSERT_TRUE(velmora.terminate());

    QStringList elsewhere;
    QDirIterator files(desktop.configHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = QDir(desktop.configHome()).relativeFilePath(files.next());
        if (!path.startsWith(QStringLiteral("velmora/")) && path != QStringLiteral("autostart/velmora.desktop"))
            elsewhere << path;
    }
    EXPECT_TRUE(elsewhere.isEmpty()) << elsewhere.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace tavlin::e2e
