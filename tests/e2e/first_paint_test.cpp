// What the first frames of a start show when the day already has entries: never the empty day, never a section
// header drawn over rows, however the reading of the store and the first paint interleave.
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "store/item_writes.h"
#include "store/tavlin_store.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

const QString emptyDay = QStringLiteral("На сегодня ничего не запланировано");

EntityID numbered(int n) {
    return *EntityID::fromString(QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// A day as a busy person has it: overdue entries, entries at times of today and entries for the whole of today,
// among many undated and later ones.
void fill(const QString& database, const QString& zone) {
    const TavlinStore store(database);
    const Calendar calendar{QTimeZone(zone.toUtf8())};
    const Instant now = store.now();
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    store.write([&](Database& db) {
        for (int i = 0; i < 1500; ++i) {
            Item item;
            item.id = numbered(i + 1);
            item.kind = ItemKind::reminder;
            item.title = QStringLiteral("Запись %1").arg(i);
            if (i < 2)
                item.timing = ItemTiming::allDay(today.adding(-1 - i, calendar));  // overdue
            else if (i < 6)
                item.timing = ItemTiming::at(today.startOfDay(calendar) + 3600.0 * (i + 4), zone);
            else if (i < 8)
                item.timing = ItemTiming::allDay(today);
            else if (i < 800)
                item.timing = ItemTiming::allDay(today.adding(1 + i % 300, calendar));
            item.sort = i;
            item.createdAt = now - i;
            ItemWrites::create(db, store.clock(), item);
        }
    });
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
            QHash<QString, int> lists;
            for (const QJsonValue& paint : velmora.paints())
                if (paint[QStringLiteral("kind")] == QStringLiteral("list") &&
                    paint[QStringLiteral("class")].toString().endsWith(QStringLiteral("ItemListView")))
                    lists.insert(paint[QStringLiteral("widget")].toString(), paint[QStringLiteral("rows")].toInt());
            rows = 0;
            for (const int count : lists) rows += count;
            return rows == 8;
        });
        ASSERT_TRUE(settled) << "rows painted: " << rows;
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

}  // namespace
}  // namespace tavlin::e2e
