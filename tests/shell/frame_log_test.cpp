// The test probe's frames: a new picture of a window is a frame, whether or not a widget of it was painted.
#include "shell/frame_log.h"
#include "qt_environment.h"

#include <QLabel>
#include <QTest>

#include <memory>
#include <vector>

namespace tavlin {
namespace {

TEST(FrameLog, AWidgetMovedWithoutRepaintingIsANewFrameAndTheSamePictureAgainIsNone) {
    std::vector<FrameLog::Frame> frames;
    FrameLog log([&](const FrameLog::Frame& frame) { frames.push_back(frame); });
    QWidget window;
    window.resize(400, 300);
    // Paints its whole area, as a list's viewport does: Qt copies it to a new place instead of painting it again.
    auto* block = new QWidget(&window);
    block->setAutoFillBackground(true);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, Qt::darkBlue);
    block->setPalette(palette);
    block->setGeometry(0, 0, 400, 100);
    auto* label = new QLabel(QStringLiteral("Сегодня"), &window);
    label->move(10, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    testsupport::settle();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().window, &window);
    const size_t first = frames.back().picture;
    const size_t shown = frames.size();

    block->move(0, 54);  // a banner arrives above it
    testsupport::settle();
    ASSERT_EQ(frames.size(), shown + 1);
    EXPECT_NE(frames.back().picture, first);
    EXPECT_GE(frames.back().at, frames[shown - 1].at);

    block->update();
    label->update();
    testsupport::settle();
    EXPECT_EQ(frames.size(), shown + 1) << "painted again, but the screen shows the same";

    block->move(0, 0);
    testsupport::settle();
    ASSERT_EQ(frames.size(), shown + 2);
    EXPECT_EQ(frames.back().picture, first);
}

}  // namespace
}  // namespace tavlin
