// Two devices, one of them or both offline: edits merge field by field, a delete arrives, a sign-out of the
// other devices reaches the offline one when it is back.
#include "e2e/two_devices.h"

namespace tavlin::e2e {
namespace {

class TwoDevicesOffline : public TwoDevices {};

TEST_F(TwoDevicesOffline, OfflineEditsMergeFieldByFieldAndADeleteArrives) {
    ASSERT_TRUE(first_.add(QStringLiteral("позвонить маме")));
    ASSERT_TRUE(first_.add(QStringLiteral("купить молоко")));
    ASSERT_GE(converge(second_, {QStringLiteral("Позвонить маме"), QStringLiteral("Купить молоко")}, syncBoundMs), 0);
    const QString call = first_.idOf(QStringLiteral("Позвонить маме"));
    const QString milk = first_.idOf(QStringLiteral("Купить молоко"));
    ASSERT_FALSE(call.isEmpty());
    ASSERT_FALSE(milk.isEmpty());

    // Both offline: the first renames the call, the second writes a text for it (different fields); both
    // rename the milk, the second later (the same field: the later edit wins on both).
    first_.route.goDown();
    second_.route.goDown();
    ASSERT_NO_FATAL_FAILURE(first_.edit(call, QStringLiteral("Заголовок"), QStringLiteral("Позвонить маме вечером")))
        << seen(first_.velmora);
    ASSERT_NO_FATAL_FAILURE(second_.edit(call, QStringLiteral("Текст"), QStringLiteral("спросить про дачу")))
        << seen(second_.velmora);
    ASSERT_NO_FATAL_FAILURE(first_.edit(milk, QStringLiteral("Заголовок"), QStringLiteral("Молоко с первого")))
        << seen(first_.velmora);
    ASSERT_TRUE(
        waitUntil([&] { return first_.item(milk) && first_.item(milk)->title == QStringLiteral("Молоко с первого"); }));
    ASSERT_NO_FATAL_FAILURE(second_.edit(milk, QStringLiteral("Заголовок"), QStringLiteral("Молоко со второго")))
        << seen(second_.velmora);
    ASSERT_TRUE(waitUntil(
        [&] { return second_.item(call) && second_.item(call)->body == QStringLiteral("спросить про дачу"); }));

    ASSERT_TRUE(first_.route.comeBack());
    ASSERT_TRUE(second_.route.comeBack());
    const StoreReader::Item callMerged{call, QStringLiteral("Позвонить маме вечером"),
                                       QStringLiteral("спросить про дачу"), false};
    const StoreReader::Item milkMerged{milk, QStringLiteral("Молоко со второго"), QString(), false};
    const qint64 merged = until(
        [&] {
            for (const Device* device : {&first_, &second_})
                if (device->item(call) != callMerged || device->item(milk) != milkMerged) return false;
            return true;
        },
        60000);
    measured("convergence of offline edits", merged, "ms");
    EXPECT_GE(merged, 0) << "first: " << first_.item(call).value_or(StoreReader::Item{}).title.toStdString() << " / "
                         << first_.item(milk).value_or(StoreReader::Item{}).title.toStdString()
                         << "; second: " << second_.item(call).value_or(StoreReader::Item{}).body.toStdString() << " / "
                         << second_.item(milk).value_or(StoreReader::Item{}).title.toStdString();

    // A delete on one is a delete on the other.
    ASSERT_NO_FATAL_FAILURE(second_.remove(milk)) << seen(second_.velmora);
    const qint64 deleted = until([&] { return first_.item(milk) && first_.item(milk)->deleted; }, 30000);
    measured("convergence of a delete", deleted, "ms");
    EXPECT_GE(deleted, 0);
}

TEST_F(TwoDevicesOffline, ASignOutOfOtherDevicesWhileOneIsOfflineEndsItsSessionAndKeepsItsEntries) {
    second_.route.goDown();
    // On the first: the account page's "Выйти на других устройствах", confirmed.
    Velmora& first = first_.velmora;
    ASSERT_TRUE(waitUntil([&] { return first.press(QStringLiteral("Настройки…")); })) << seen(first);
    ASSERT_TRUE(waitUntil([&] { return first.press(email); })) << seen(first);
    ASSERT_TRUE(waitUntil([&] { return first.press(QStringLiteral("Выйти на других устройствах")); })) << seen(first);
    const auto asking = [&] {
        for (const QJsonValue& window : first.windows())
            if (shows(window.toObject(), QStringLiteral("Выйти на других устройствах?"))) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(asking)) << seen(first);
    ASSERT_TRUE(first.press(QStringLiteral("Выйти на других устройствах"))) << seen(first);
    ASSERT_TRUE(waitUntil([&] { return !asking(); })) << seen(first);

    // The second, still offline, takes an entry, then comes back: its session is gone, it says so, it keeps
    // running and keeps what it was given.
    ASSERT_TRUE(second_.add(QStringLiteral("написано без связи")));
    ASSERT_TRUE(second_.route.comeBack());
    Velmora& second = second_.velmora;
    ASSERT_TRUE(waitUntil([&] { return second.press(QStringLiteral("Настройки…")); })) << seen(second);
    const qint64 signedOut = until(
        [&] {
            for (const QJsonValue& window : second.windows())
                if (shows(window.toObject(), QStringLiteral("Войти в Velmora"))) return true;
            return false;
        },
        40000);
    measured("the other device shows it is signed out after", signedOut, "ms");
    EXPECT_GE(signedOut, 0) << seen(second) << second.log().toStdString();
    // Long enough for the live channel's back-off to come round again: it keeps running.
    EXPECT_FALSE(waitUntil([&] { return !second.isRunning(); }, 8000)) << second.log().toStdString();
    EXPECT_TRUE(second_.has(QStringLiteral("Написано без связи")));
    EXPECT_TRUE(first_.add(QStringLiteral("после выхода")));
    EXPECT_TRUE(first_.sent());
    EXPECT_FALSE(first_.has(QStringLiteral("Написано без связи")));
}

}  // namespace
}  // namespace tavlin::e2e
