// Two devices of one person, two real `velmora` programs with their own folders, buses, keyrings and ways to
// the product's server, signed in to one account there.
#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "e2e/services.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {

inline const QString email = QStringLiteral("anna@example.com");
inline const QString password = QStringLiteral("correct horse battery");

// One device: a desktop with its keyring and notification server, and Velmora on it.
struct Device {
    explicit Device(ProductServer& server) : route(server.newRoute()) { desktop.setServer(route.url()); }
    // A test that failed shows what went between this device and the server (its desktop shows the program's
    // logs as it goes).
    ~Device() {
        if (::testing::Test::HasFailure())
            std::printf("=== the requests of the device of %s to the server:\n%s\n=== end of the requests\n",
                        qPrintable(desktop.root()), qPrintable(route.traffic()));
    }
    // This device's own way to the server: down, the device is offline.
    Route& route;
    Desktop desktop;
    Keyring keyring{desktop};
    // On a connection of this device's own: connections are known by name in the process, and under one name
    // every device's server would sit on the first device's bus.
    NotificationServer notifications{
        desktop.bus().connect(QStringLiteral("notification-server-%1").arg(quintptr(this)))};
    Velmora velmora{desktop};

    std::optional<QStringList> titles() const {
        const QString path = desktop.databasePath();
        if (path.isEmpty()) return std::nullopt;
        return StoreReader(path).titles();
    }
    bool has(const QString& title) const {
        const auto found = titles();
        return found && found->contains(title);
    }
    bool add(const QString& phrase) {
        const Velmora::Answer answer = velmora.run({QStringLiteral("add"), phrase});
        return answer.exitCode == 0;
    }
    std::optional<StoreReader::Item> item(const QString& id) const {
        const QString path = desktop.databasePath();
        const auto items = path.isEmpty() ? std::nullopt : StoreReader(path).items();
        if (items)
            for (const StoreReader::Item& item : *items)
                if (item.id == id) return item;
        return std::nullopt;
    }
    QString idOf(const QString& title) const {
        const QString path = desktop.databasePath();
        const auto items = path.isEmpty() ? std::nullopt : StoreReader(path).items();
        if (items)
            for (const StoreReader::Item& item : *items)
                if (item.title == title && !item.deleted) return item.id;
        return {};
    }
    // Opens the entry's link, as another program would, and works in the inspector that shows it. The link's
    // entry is read off the window's thread, so until the inspector shows that entry's title it may still show
    // the entry opened before: typing or pressing before then would change the wrong entry.
    void open(const QString& id) {
        const auto shown = item(id);
        ASSERT_TRUE(shown) << "no entry " << id.toStdString();
        const Velmora::Answer answer = velmora.run({QStringLiteral("open"), QStringLiteral("velmora://item/") + id});
        ASSERT_EQ(answer.exitCode, 0) << answer.err.toStdString();
        const auto showsTitle = [&] {
            for (const QJsonValue& window : velmora.windows())
                for (const QJsonValue& widget : window[QStringLiteral("widgets")].toArray())
                    if (widget[QStringLiteral("accessibleName")].toString() == QStringLiteral("Заголовок") &&
                        widget[QStringLiteral("text")].toString() == shown->title)
                        return true;
            return false;
        };
        ASSERT_TRUE(waitUntil(showsTitle, programBoundMs))
            << "the inspector does not show " << shown->title.toStdString();
    }
    void edit(const QString& id, const QString& field, const QString& value) {
        ASSERT_NO_FATAL_FAILURE(open(id));
        ASSERT_TRUE(waitUntil([&] { return velmora.type(field, value); }, programBoundMs))
            << "no field " << field.toStdString();
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Сохранить")); }, programBoundMs)) << "no save";
    }
    void remove(const QString& id) {
        ASSERT_NO_FATAL_FAILURE(open(id));
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Удалить запись")); }, programBoundMs));
    }
    // Until every local change was sent (the outbox is empty).
    bool sent(int timeoutMs = 30000) const {
        return waitUntil(
            [&] {
                const QString path = desktop.databasePath();
                const auto waiting = path.isEmpty() ? std::nullopt : StoreReader(path).waitingChanges();
                return waiting && *waiting == 0;
            },
            timeoutMs);
    }
};

class TwoDevices : public ::testing::Test {
protected:
    // `serverOptions`: more of the product server's command-line options.
    explicit TwoDevices(const QStringList& serverOptions = {})
        : server_({email + QLatin1Char(':') + password}, serverOptions) {}

    void SetUp() override {
        ASSERT_TRUE(server_.isReady()) << server_.failure().toStdString();
        for (Device* device : {&first_, &second_}) {
            ASSERT_TRUE(device->keyring.isReady()) << device->keyring.failure().toStdString();
            ASSERT_TRUE(device->velmora.start()) << device->velmora.log().toStdString();
            ASSERT_NO_FATAL_FAILURE(signIn(*device));
        }
    }

    // Signs in as a person does: "Настройки…" of the file menu (the account sheet), the e-mail and password,
    // "Войти".
    void signIn(Device& device) {
        Velmora& velmora = device.velmora;
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Настройки…")); })) << state(device);
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Войти в Velmora")); })) << state(device);
        ASSERT_TRUE(waitUntil([&] { return velmora.type(QStringLiteral("Почта"), email); })) << state(device);
        ASSERT_TRUE(velmora.type(QStringLiteral("Пароль"), password)) << state(device);
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Войти")); })) << state(device);
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const QJsonValue& window : velmora.windows())
                    if (shows(window.toObject(), QStringLiteral("Вход выполнен"))) return true;
                return false;
            },
            programBoundMs))
            << state(device);
        // Done with the settings, as a person would be.
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Готово")); })) << state(device);
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonValue& window : velmora.windows())
                if (shows(window.toObject(), QStringLiteral("Вход выполнен"))) return false;
            return true;
        })) << state(device);
    }

    static std::string seen(Velmora& velmora) { return QJsonDocument(velmora.windows()).toJson().toStdString(); }
    // For a failure message: whether the program's probe answered the last call, whether it still runs, the
    // windows it shows now, and what it wrote to its standard error and to its log.
    static std::string state(Device& device) {
        Velmora& velmora = device.velmora;
        const QString probe = velmora.probeFailure();
        std::string state =
            "the probe's last call: " + (probe.isEmpty() ? std::string("answered") : probe.toStdString());
        state += velmora.isRunning() ? "\nthe program runs" : "\nthe program has ended";
        state += "\nits windows now:\n" + seen(velmora);
        state += "\nits standard error:\n" + velmora.log().toStdString();
        state += "\nits log:\n" + device.desktop.logText().toStdString();
        return state;
    }

    // The bound for entries to reach a device that has just started: above the program's own chain on that way (the
    // sign-in read from the keyring, up to 20 s; a pull request, up to 60 s before it counts as failed; the first
    // retry after it) and what a busy computer adds.
    static constexpr int syncBoundMs = 150000;

    // Waits until `device` has every title, and returns how long that took (negative: it did not).
    qint64 converge(const Device& device, const QStringList& titles, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        const bool all = waitUntil(
            [&] {
                const auto found = device.titles();
                if (!found) return false;
                for (const QString& title : titles)
                    if (!found->contains(title)) return false;
                return true;
            },
            timeoutMs);
        return all ? waited.elapsed() : -1;
    }

    // `count` phrases "<word> aa", "<word> ab", …: letters only, so no word of them reads as a date or time.
    static QStringList phrases(const QString& word, int count) {
        QStringList phrases;
        for (int i = 0; i < count; ++i)
            phrases << word + QStringLiteral(" %1%2").arg(QChar(u'a' + i / 26)).arg(QChar(u'a' + i % 26));
        return phrases;
    }
    // Adds `phrases` from `from` up to `to` on `device`, four at a time as several launchers would send them, and
    // returns the titles of those answered with success.
    static QStringList burst(Device& device, const QStringList& phrases, qsizetype from, qsizetype to) {
        std::vector<QStringList> commands;
        for (qsizetype i = from; i < to; ++i) commands.push_back({QStringLiteral("add"), phrases[i]});
        const std::vector<Velmora::Answer> answers = device.velmora.runAll(commands, 4);
        QStringList answered;
        for (size_t i = 0; i < answers.size(); ++i) {
            if (answers[i].exitCode != 0) continue;
            QString title = phrases[from + qsizetype(i)];
            title[0] = title[0].toUpper();
            answered << title;
        }
        return answered;
    }

    // Waits until `check` holds on `device`, and returns how long that took (negative: it did not).
    static qint64 until(const std::function<bool()>& check, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        return waitUntil(check, timeoutMs) ? waited.elapsed() : -1;
    }

    ProductServer server_;
    Device first_{server_};
    Device second_{server_};
};

// A third device of the same person, and one clock for all three (their wall clocks at a whole minute when the
// test began), so that a reminder made on one falls due at the same instant on the others.
class ThreeDevices : public TwoDevices {
protected:
    void SetUp() override {
        const qint64 offset = first_.desktop.offsetToSecond(0);
        for (Device* device : {&first_, &second_, &third_}) device->desktop.setClockOffset(offset);
        ASSERT_NO_FATAL_FAILURE(TwoDevices::SetUp());
        ASSERT_TRUE(third_.keyring.isReady()) << third_.keyring.failure().toStdString();
        ASSERT_TRUE(third_.velmora.start()) << third_.velmora.log().toStdString();
        ASSERT_NO_FATAL_FAILURE(signIn(third_));
    }

    // Adds the phrase on `device` for the first whole minute at least `lead` seconds ahead on the devices'
    // clock, and returns that instant.
    static QDateTime addDueAtAMinute(Device& device, const QString& phrase, int lead) {
        const QDateTime due = nextMinute(device.desktop.programNow().addSecs(lead));
        const Velmora::Answer answer =
            device.velmora.run({QStringLiteral("add"), phrase.arg(wallTime(due, QStringLiteral("Europe/Moscow")))});
        EXPECT_EQ(answer.exitCode, 0) << answer.err.toStdString();
        return due;
    }

    Device third_{server_};
};

}  // namespace tavlin::e2e
