// Drops in the calendar that ask a question first: the answer, given with the question's own buttons, moves the
// entry in the running program's store.
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "e2e/services.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

TEST(CalendarDrop, TheAnswerToTheDropQuestionMovesTheEntry) {
    Desktop desktop;
    // Velmora's clock on a Wednesday morning, so that tomorrow is in the week the week view shows.
    const QTimeZone zone("Europe/Moscow");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QDate wednesday = now.toTimeZone(zone).date().addDays(1);
    while (wednesday.dayOfWeek() != Qt::Wednesday) wednesday = wednesday.addDays(1);
    desktop.setClockOffset(now.secsTo(QDateTime(wednesday, QTime(9, 0), zone)));
    const auto tomorrowAt = [&](int hour) { return QDateTime(wednesday.addDays(1), QTime(hour, 0), zone); };
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    Velmora velmora(desktop);
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    for (const char* phrase :
         {"Планёрка завтра в 14 на 1 час", "Отчёт завтра в 10 на 1 час", "Созвон завтра в 12 на 1 час каждый день"}) {
        const Velmora::Answer added = velmora.run({QStringLiteral("add"), QString::fromUtf8(phrase)});
        ASSERT_EQ(added.exitCode, 0) << phrase << ": " << added.err.toStdString();
    }
    const StoreReader store(desktop.databasePath());
    const auto startOf = [&](const QString& title) {
        return store.starts().value_or(QMap<QString, QDateTime>()).value(title);
    };
    ASSERT_EQ(startOf(QStringLiteral("Отчёт")), tomorrowAt(10));
    const auto seen = [&] { return QJsonDocument(velmora.windows()).toJson().toStdString(); };

    ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Неделя")); })) << seen();
    // A one-off entry dropped onto busy time: "Время занято", and the person keeps it there.
    ASSERT_TRUE(waitUntil([&] { return velmora.drag(QStringLiteral("Отчёт"), QStringLiteral("Планёрка")); })) << seen();
    ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Всё равно поставить сюда")); })) << seen();
    EXPECT_TRUE(waitUntil([&] { return startOf(QStringLiteral("Отчёт")) == tomorrowAt(14); }))
        << "moved to " << startOf(QStringLiteral("Отчёт")).toString(Qt::ISODate).toStdString() << " " << seen();
    // A repeating entry: the question of which repeats, and the person moves them all.
    ASSERT_TRUE(waitUntil([&] { return velmora.drag(QStringLiteral("Созвон"), QStringLiteral("Планёрка")); }))
        << seen();
    ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Все повторы")); })) << seen();
    EXPECT_TRUE(waitUntil([&] { return startOf(QStringLiteral("Созвон")) == tomorrowAt(14); }))
        << "moved to " << startOf(QStringLiteral("Созвон")).toString(Qt::ISODate).toStdString() << " " << seen();
}

}  // namespace
}  // namespace tavlin::e2e
