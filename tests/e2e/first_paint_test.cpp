// What the first frames of a start show when the day already has entries: the window shows first with the day's
// rows in it, never a frame without them (the empty day, or the page's header alone), never a section header
// drawn over rows, however the reading of the store and the first paint interleave. And what the screen shows of
// the window before its first paint: the window's colour, never what was behind it (white).
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "store/item_writes.h"
#include "store/tavlin_store.h"
#include "support/wait_until.h"
#include "support/window_frames.h"

namespace tavlin::e2e {
namespace {

const QString emptyDay = QStringLiteral("На сегодня ничего не запланировано");

EntityID numbered(int n) {
    return *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// A day as a busy person has it: `overdue` entries left undone on earlier days, 4 entries at times of today and 2
// for the whole of today, among many undated and later ones.
void fill(const QString& database, const QString& zone, int overdue = 2) {
    const TavlinStore store(database);
    const Calendar calendar{QTimeZone(zone.toUtf8())};
    const Instant now = store.now();
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    store.write([&](Database& db) {
        for (int i = 0; i < overdue + 1498; ++i) {
            Item item;
            item.id = numbered(i + 1);
            item.kind = ItemKind::reminder;
            item.title = QStringLiteral("Запись %1").arg(i);
            const int j = i - overdue;
            if (j < 0)
                item.timing = ItemTiming::allDay(today.adding(-1 - i % 300, calendar));
            else if (j < 4)
                item.timing = ItemTiming::at(today.startOfDay(calendar) + 3600.0 * (j + 6), zone);
            else if (j < 6)
                item.timing = ItemTiming::allDay(today);
            else if (j < 798)
                item.timing = ItemTiming::allDay(today.adding(1 + j % 300, calendar));
            item.sort = i;
            item.createdAt = now - i;
            ItemWrites::create(db, store.clock(), item);
        }
    });
}

// Rows of the today lists as last painted.
int paintedRows(const QJsonArray& paints) {
    QHash<QString, int> lists;
    for (const QJsonValue& paint : paints)
        if (paint[QStringLiteral("kind")] == QStringLiteral("list") &&
            paint[QStringLiteral("class")].toString().endsWith(QStringLiteral("ItemListView")))
            lists.insert(paint[QStringLiteral("widget")].toString(), paint[QStringLiteral("rows")].toInt());
    int rows = 0;
    for (const int count : lists) rows += count;
    return rows;
}

// The frames of the main window the log holds before the first paint of the day's rows: what the person saw
// before the rows. A frame is logged once the repaint that made it has painted everything it covers.
std::vector<QJsonObject> framesBeforeTheRows(const QJsonArray& paints) {
    std::vector<QJsonObject> before;
    for (const QJsonValue& value : paints) {
        const QJsonObject paint = value.toObject();
        if (paint[QStringLiteral("kind")] == QStringLiteral("list") &&
            paint[QStringLiteral("class")].toString().endsWith(QStringLiteral("ItemListView")) &&
            paint[QStringLiteral("rows")].toInt() > 0)
            break;
        if (paint[QStringLiteral("kind")] == QStringLiteral("frame") &&
            paint[QStringLiteral("window")] == QStringLiteral("Velmora"))
            before.push_back(paint);
    }
    return before;
}

std::string shown(const QJsonObject& entry) {
    return QJsonDocument(entry).toJson(QJsonDocument::Compact).toStdString();
}

TEST(FirstPaint, ADayWithEntriesNeverFirstShowsTheEmptyDayOrHeadersOverRows) {
    Desktop desktop;
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora{desktop};
    // The first start makes the store; the entries go in while the program is not running.
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !desktop.databasePath().isEmpty(); })) << velmora.log().toStdString();
    velmora.kill();
    fill(desktop.databasePath(), QStringLiteral("Europe/Moscow"));

    // Several starts: the store's first answer and the first frame race differently on each.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
        // Settled: the today lists hold every entry of the day (2 overdue, 4 timed, 2 for the whole day; all in
        // the window, so each list paints).
        int rows = 0;
        const bool settled = waitUntil([&] {
            rows = paintedRows(velmora.paints());
            return rows == 8;
        });
        ASSERT_TRUE(settled) << "rows painted: " << rows;
        for (const QJsonObject& frame : framesBeforeTheRows(velmora.paints()))
            ADD_FAILURE() << "a frame before the day's rows: " << shown(frame);
        int labels = 0;
        for (const QJsonValue& value : velmora.paints()) {
            const QJsonObject paint = value.toObject();
            if (paint[QStringLiteral("window")] != QStringLiteral("Velmora") ||
                paint[QStringLiteral("kind")] != QStringLiteral("label"))
                continue;
            ++labels;
            EXPECT_FALSE(paint[QStringLiteral("text")].toString() == emptyDay) << "the empty day: " << shown(paint);
            EXPECT_EQ(paint[QStringLiteral("overlaps")].toInt(), 0) << "a label over rows: " << shown(paint);
        }
        EXPECT_GT(labels, 0);
        velmora.kill();
    }
}

// A day that takes long to read (thousands of entries left undone): the window waits for its rows rather than
// showing the page without them first.
TEST(FirstPaint, ADayLongToReadShowsNoFrameBeforeItsRows) {
    constexpr int overdue = 20000;
    Desktop desktop;
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora{desktop};
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !desktop.databasePath().isEmpty(); })) << velmora.log().toStdString();
    velmora.kill();
    fill(desktop.databasePath(), QStringLiteral("Europe/Moscow"), overdue);

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
        // The overdue list comes first and fills the window; the lists below it never paint.
        int rows = 0;
        ASSERT_TRUE(waitUntil(
            [&] {
                rows = paintedRows(velmora.paints());
                return rows >= overdue;
            },
            60000))
            << "rows painted: " << rows;
        for (const QJsonObject& frame : framesBeforeTheRows(velmora.paints()))
            ADD_FAILURE() << "a frame before the day's rows: " << shown(frame);
        velmora.kill();
    }
}

// A dark window shown by a window manager in front of a white screen: from the first picture the screen shows of it,
// its inside is the window's colour (then its content), never the white behind it while the program has not
// painted yet, however long the first paint takes.
TEST(FirstPaint, TheScreenNeverShowsTheWindowWhiteBeforeItsFirstPaint) {
    XDisplay display{{QSize(1280, 800), true, true}};
    ASSERT_TRUE(display.isReady()) << "no X display with a window manager (Xvfb and openbox)";
    Desktop desktop;
    desktop.setDisplay(display.name());
    desktop.setVariable(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora{desktop};
    // Each start races its first paint against the window manager's frame afresh.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        testsupport::WindowFrames screen(display.name(), QStringLiteral("Velmora"));
        ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
        // Painted: a picture of many colours (the sidebar, the toolbar, the day), not one.
        const bool painted = waitUntil([&] {
            const std::vector<testsupport::WindowFrames::Frame> frames = screen.frames();
            return !frames.empty() && frames.back().mostShare < 0.9;
        });
        screen.stop();
        const std::vector<testsupport::WindowFrames::Frame> frames = screen.frames();
        ASSERT_TRUE(screen.failure().isEmpty()) << screen.failure().toStdString();
        ASSERT_TRUE(painted) << "the screen never showed the window painted (" << frames.size() << " pictures)\n"
                             << velmora.log().toStdString();
        for (size_t n = 0; n < frames.size(); ++n)
            if (testsupport::WindowFrames::unpainted(frames[n]))
                ADD_FAILURE() << "picture " << n + 1 << " of " << frames.size() << ", "
                              << frames[n].at - frames.front().at << " ms after the first, is white ("
                              << frames[n].white * 100 << " % of the window)";
        velmora.kill();
    }
}

}  // namespace
}  // namespace tavlin::e2e
