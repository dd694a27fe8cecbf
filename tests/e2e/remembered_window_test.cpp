// The window remembers itself: quit with the window moved, resized or maximised and with its parts widened, and
// the next start brings it back so, on a screen that exists.
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString title = QStringLiteral("Velmora");

QList<int> splitterSizes(const QJsonObject& window) {
    for (const QJsonValue& widget : window[QStringLiteral("widgets")].toArray()) {
        if (widget[QStringLiteral("objectName")].toString() != QLatin1String("mainSplitter")) continue;
        QList<int> sizes;
        for (const QJsonValue& size : widget[QStringLiteral("sizes")].toArray()) sizes << size.toInt();
        return sizes;
    }
    return {};
}

// The place inside the window that the probe gives for the visible widget of that object name.
QRect placeOf(const QJsonObject& window, const QString& objectName) {
    for (const QJsonValue& widget : window[QStringLiteral("widgets")].toArray())
        if (widget[QStringLiteral("objectName")].toString() == objectName)
            return probedRect(widget[QStringLiteral("rect")]);
    return {};
}

class RememberedWindow : public ::testing::Test {
protected:
    // Starts velmora and waits for its main window with its parts laid out.
    void start() {
        ASSERT_TRUE(velmora_.start()) << velmora_.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return splitterSizes(velmora_.window(title)).size() == 3; })) << seen();
    }
    // Quits through the menu, as the person would, and waits for the end of the run.
    void quit() {
        ASSERT_TRUE(velmora_.press(QStringLiteral("Завершить Velmora"))) << seen();
        ASSERT_TRUE(waitUntil([&] { return !velmora_.isRunning(); }, programBoundMs)) << velmora_.log().toStdString();
    }
    QJsonObject window() { return velmora_.window(title); }
    std::string seen() { return QJsonDocument(velmora_.windows()).toJson().toStdString(); }

    Desktop desktop_;
    Velmora velmora_{desktop_};
};

TEST_F(RememberedWindow, ComesBackWhereItWasWithItsPartsAndItsMaximisedState) {
    desktop_.setScreens({QRect(0, 0, 1920, 1080)});
    const QRect placed(200, 150, 1300, 800);
    start();
    ASSERT_TRUE(velmora_.place(title, placed));
    ASSERT_TRUE(velmora_.press(QStringLiteral("Свойства записи")));  // the inspector, hidden at the start
    ASSERT_TRUE(waitUntil([&] { return splitterSizes(window()).value(2) > 0; })) << seen();
    const QList<int> before = splitterSizes(window());
    ASSERT_TRUE(
        velmora_.split(QStringLiteral("mainSplitter"), {260, before[0] + before[1] + before[2] - 260 - 400, 400}));
    ASSERT_EQ(geometryOf(window()), placed);
    // The probe tells where each part stands in the window (a driver outside points there): the detail between the
    // sidebar and the inspector, as wide as the splitter made it.
    const QRect detail = placeOf(window(), QStringLiteral("detail"));
    EXPECT_GE(detail.left(), 260) << seen();
    EXPECT_EQ(detail.width(), splitterSizes(window()).value(1)) << seen();
    EXPECT_LE(detail.right(), placed.width() - 400) << seen();
    quit();

    start();
    EXPECT_EQ(geometryOf(window()), placed) << seen();
    EXPECT_FALSE(window()[QStringLiteral("maximized")].toBool());
    EXPECT_EQ(splitterSizes(window()).value(0), 260) << seen();
    ASSERT_TRUE(velmora_.press(QStringLiteral("Свойства записи")));
    ASSERT_TRUE(waitUntil([&] { return splitterSizes(window()).value(2) > 0; })) << seen();
    EXPECT_EQ(splitterSizes(window()).value(2), 400) << seen();

    // Maximised: it comes back maximised, and its place before that is kept for when it is made normal again.
    ASSERT_TRUE(velmora_.place(title, QRect()));
    ASSERT_TRUE(waitUntil([&] { return window()[QStringLiteral("maximized")].toBool(); })) << seen();
    quit();
    start();
    EXPECT_TRUE(window()[QStringLiteral("maximized")].toBool()) << seen();
    EXPECT_GE(geometryOf(window()).width(), 1900) << "the whole screen";
}

TEST_F(RememberedWindow, AWindowLeftOnAScreenThatIsGoneComesBackOnOneThatExists) {
    desktop_.setScreens({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1600, 900)});
    const QRect onTheRight(2100, 100, 1200, 700);
    start();
    ASSERT_TRUE(velmora_.place(title, onTheRight));
    ASSERT_EQ(geometryOf(window()), onTheRight);
    quit();

    desktop_.setScreens({QRect(0, 0, 1920, 1080)});
    start();
    const QRect shown = geometryOf(window());
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(shown)) << seen();
    EXPECT_EQ(shown.size(), onTheRight.size()) << "it keeps its size";
}

// A window that ended past its screen's edge (widened by its content, or left there by a window manager that lets
// it) comes back wholly on the screen at the next start, keeping its size where the screen holds it.
TEST_F(RememberedWindow, AWindowLeftPastTheScreensEdgeComesBackOnIt) {
    const QRect screen(0, 0, 1366, 768);
    desktop_.setScreens({screen});
    struct Case {
        const char* what;
        QRect left;
    };
    const Case cases[] = {
        {"nearly as wide as the screen, moved right", QRect(93, 40, 1300, 700)},
        {"past the right and the bottom edge", QRect(500, 300, 1180, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        ASSERT_TRUE(velmora_.place(title, c.left));
        ASSERT_TRUE(waitUntil([&] { return geometryOf(window()) == c.left; })) << seen();
        quit();
        start();
        const QRect shown = geometryOf(window());
        EXPECT_TRUE(screen.contains(shown)) << seen();
        EXPECT_EQ(shown.size(), c.left.size()) << seen();
        quit();
    }
}

// With a window manager, which puts its frame (a title bar and borders) around the window only once the window
// shows: a window the person moved past the screen's lower right corner comes back at the next start with its
// whole frame on the screen, and as large as it was.
TEST(RememberedWindowInAFrame, AWindowMovedPastTheCornerComesBackWithItsWholeFrameOnTheScreen) {
    const QRect screen(0, 0, 1600, 1000);
    XDisplay display({screen.size(), true});
    ASSERT_TRUE(display.isReady()) << display.failure().toStdString();
    Desktop desktop;
    desktop.setDisplay(display.name());
    Velmora velmora{desktop};
    std::optional<QRect> frame;
    const auto framed = [&] {
        frame = display.frameOf(velmora.pid(), title);
        return frame.has_value();
    };
    const auto seen = [&] {
        return (frame ? QStringLiteral("the frame at %1,%2 %3x%4")
                            .arg(frame->x())
                            .arg(frame->y())
                            .arg(frame->width())
                            .arg(frame->height())
                      : QStringLiteral("no frame"))
                   .toStdString() +
               "\n" + velmora.log().toStdString();
    };
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil(framed, programBoundMs)) << seen();
    const QSize size = frame->size();
    ASSERT_TRUE(display.moveWindow(velmora.pid(), title, QPoint(1000, 600)));
    ASSERT_TRUE(waitUntil([&] { return framed() && frame->top() > 500; }, programBoundMs)) << seen();
    ASSERT_FALSE(screen.contains(*frame)) << "moved past the corner: " << seen();
    ASSERT_TRUE(velmora.press(QStringLiteral("Завершить Velmora"))) << seen();
    ASSERT_TRUE(waitUntil([&] { return !velmora.isRunning(); }, 20000)) << velmora.log().toStdString();

    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    // Placed by the window manager, then by the program once the frame is known: the whole frame on the screen.
    EXPECT_TRUE(waitUntil([&] { return framed() && screen.contains(*frame); }, programBoundMs)) << seen();
    EXPECT_EQ(frame.value_or(QRect()).size(), size) << seen();
}

}  // namespace
}  // namespace tavlin::e2e
