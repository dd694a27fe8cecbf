// A window's place on its screen: never larger than the screen's free area, and wholly on it.
#include "shell/window_placement.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

// A laptop's 1366 × 768 screen with a 32 pixel panel at its top, and a second screen to its right.
const QRect laptop(0, 32, 1366, 736);
const QRect rightScreen(1366, 0, 1920, 1080);

TEST(WindowPlacement, BringsTheFrameWhollyOntoTheAvailableArea) {
    struct Case {
        const char* what;
        QRect frame;
        QRect available;
        QRect placed;
    };
    const Case cases[] = {
        {"already on it: unchanged", QRect(100, 100, 1180, 600), laptop, QRect(100, 100, 1180, 600)},
        {"exactly the area: unchanged", laptop, laptop, laptop},
        {"widened past the right edge at x 93: moved back, its size kept", QRect(93, 60, 1366, 700), laptop,
         QRect(0, 60, 1366, 700)},
        {"past the right edge by a little", QRect(300, 100, 1180, 600), laptop, QRect(186, 100, 1180, 600)},
        {"past the bottom", QRect(100, 400, 1180, 600), laptop, QRect(100, 168, 1180, 600)},
        {"under the panel at the top", QRect(100, 0, 1180, 600), laptop, QRect(100, 32, 1180, 600)},
        {"left of the screen", QRect(-200, 100, 1180, 600), laptop, QRect(0, 100, 1180, 600)},
        {"wider and taller than the area: shrunk to it", QRect(93, 10, 1426, 900), laptop, laptop},
        {"wider only: as wide as the area, its height and top kept", QRect(93, 60, 1500, 600), laptop,
         QRect(0, 60, 1366, 600)},
        {"on a screen that does not start at 0", QRect(3000, 100, 1300, 800), rightScreen, QRect(1986, 100, 1300, 800)},
        {"no screen known: unchanged", QRect(93, 60, 1366, 720), QRect(), QRect(93, 60, 1366, 720)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = WindowPlacement::onScreen(c.frame, c.available);
        EXPECT_EQ(placed, c.placed);
        if (!c.available.isEmpty()) {
            EXPECT_TRUE(c.available.contains(placed));
        }
    }
}

}  // namespace
}  // namespace tavlin
