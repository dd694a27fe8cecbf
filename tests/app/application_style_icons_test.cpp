// The style's icons read from bitmaps are made only when drawn. This program holds these tests alone: whether an
// image decoder plugin is loaded is a fact of the whole process, which another test's bitmap would decide first.
#include "app/view_kit/application_style.h"
#include "qt_environment.h"
#include "support/loaded_libraries.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QToolButton>

#include <memory>

namespace tavlin {
namespace {

bool imageDecoderLoaded() {
    return !testsupport::loadedLibrary("/imageformats/").isEmpty();
}

QImage drawn(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage();
}

TEST(ApplicationStyleIcons, AWindowWithMenusLoadsNoImageDecoderAndItsOverflowButtonStillShowsTheBaseStylesIcon) {
    ASSERT_FALSE(imageDecoderLoaded());
    QApplication::setStyle(new ApplicationStyle);
    {
        QMainWindow window;
        for (const char* title : {"File", "Edit", "View", "Entry", "Window", "Help"})
            window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
        window.resize(900, 500);
        window.show();
        testsupport::settle();
        EXPECT_FALSE(imageDecoderLoaded()) << "building and drawing a window with a menu bar read a bitmap";

        // Too narrow for its menus: the overflow button shows, drawn with the base style's bitmap.
        window.resize(120, 500);
        testsupport::settle();
        QToolButton* overflow = nullptr;
        for (QToolButton* button : window.menuBar()->findChildren<QToolButton*>())
            if (button->isVisible()) overflow = button;
        ASSERT_NE(overflow, nullptr);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        const QImage expected = drawn(fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
        ASSERT_FALSE(expected.isNull());
        EXPECT_FALSE(overflow->icon().isNull());
        EXPECT_EQ(drawn(overflow->icon()), expected);
    }
}

TEST(ApplicationStyleIcons, AnIconDrawnAfterItsStyleIsGoneIsEmpty) {
    auto style = std::make_unique<ApplicationStyle>();
    const QIcon vertical = style->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton);
    const QIcon kept = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    EXPECT_FALSE(drawn(kept).isNull());
    style.reset();
    EXPECT_TRUE(vertical.isNull());
    EXPECT_TRUE(drawn(vertical).isNull());
    // One already made stays.
    EXPECT_FALSE(drawn(kept).isNull());
}

}  // namespace
}  // namespace tavlin
