// Two devices of one person, two real `velmora` programs with their own folders, buses and keyrings, signed in
// to one account on the product's server: what is written on one reaches the other.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "e2e/services.h"
#include "support/core_application.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

using testsupport::waitUntil;

const QString email = QStringLiteral("anna@example.com");
const QString password = QStringLiteral("correct horse battery");

// One device: a desktop with its keyring and notification server, and Velmora on it.
struct Device {
    explicit Device(const QUrl& server) {
        desktop.setServer(server);
    }
    Desktop desktop;
    Keyring keyring{desktop};
    NotificationServer notifications{desktop.bus().connect(QStringLiteral("notification-server"))};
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
};

class TwoDevices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isReady());
        for (Device* device : {&first_, &second_}) {
            ASSERT_TRUE(device->keyring.isReady());
            ASSERT_TRUE(device->velmora.start()) << device->velmora.log().toStdString();
            ASSERT_NO_FATAL_FAILURE(signIn(*device));
        }
    }

    // Signs in as a person does: "Настройки…" of the file menu (the account sheet), the e-mail and password,
    // "Войти".
    void signIn(Device& device) {
        Velmora& velmora = device.velmora;
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Настройки…")); })) << velmora.log().toStdString();
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Войти в Velmora")); })) << seen(velmora);
        ASSERT_TRUE(waitUntil([&] { return velmora.type(QStringLiteral("Почта"), email); })) << seen(velmora);
        ASSERT_TRUE(velmora.type(QStringLiteral("Пароль"), password)) << seen(velmora);
        ASSERT_TRUE(waitUntil([&] { return velmora.press(QStringLiteral("Войти")); })) << seen(velmora);
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonValue& window : velmora.windows())
                if (shows(window.toObject(), QStringLiteral("Вход выполнен"))) return true;
            return false;
        })) << seen(velmora) << velmora.log().toStdString();
    }

    static std::string seen(Velmora& velmora) { return QJsonDocument(velmora.windows()).toJson().toStdString(); }

    // Waits until `device` has every title, and returns how long that took (negative: it did not).
    qint64 converge(const Device& device, const QStringList& titles, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        const bool all = waitUntil([&] {
            const auto found = device.titles();
            if (!found) return false;
            for (const QString& title : titles)
                if (!found->contains(title)) return false;
            return true;
        }, timeoutMs);
        return all ? waited.elapsed() : -1;
    }

    ProductServer server_{{email + QLatin1Char(':') + password}};
    Device first_{server_.url()};
    Device second_{server_.url()};
};

TEST_F(TwoDevices, AnEntryAddedOnOneReachesTheOtherAlsoAfterTheServerWasAway) {
    ASSERT_TRUE(first_.add(QStringLiteral("купить хлеб")));
    ASSERT_TRUE(first_.has(QStringLiteral("Купить хлеб")));
    const qint64 online = converge(second_, {QStringLiteral("Купить хлеб")}, 15000);
    measured("convergence while online", online, "ms");
    EXPECT_GE(online, 0);
    EXPECT_LT(online, 5000);

    // Written while the server is away: it waits on the first device and arrives once the server is back.
    server_.goDown();
    ASSERT_TRUE(first_.add(QStringLiteral("починить кран")));
    ASSERT_TRUE(first_.has(QStringLiteral("Починить кран")));
    ASSERT_TRUE(server_.comeBack());
    const qint64 afterOutage = converge(second_, {QStringLiteral("Починить кран")}, 60000);
    measured("convergence after the server came back", afterOutage, "ms");
    EXPECT_GE(afterOutage, 0) << first_.velmora.log().toStdString();
}

TEST_F(TwoDevices, NothingAnsweredIsLostWhenOneIsKilledInTheMiddleOfABurst) {
    // 200 entries with titles of letters only, so no word of them reads as a date or time.
    QStringList phrases;
    for (int i = 0; i < 200; ++i)
        phrases << QStringLiteral("пакет %1%2").arg(QChar(u'a' + i / 26)).arg(QChar(u'a' + i % 26));
    QStringList answered;
    const auto burst = [&](qsizetype from, qsizetype to) {
        std::vector<QStringList> commands;
        for (qsizetype i = from; i < to; ++i) commands.push_back({QStringLiteral("add"), phrases[i]});
        const std::vector<Velmora::Answer> answers = first_.velmora.runAll(commands, 4);
        for (size_t i = 0; i < answers.size(); ++i)
            if (answers[i].exitCode == 0) answered << QStringLiteral("Пакет ") + phrases[from + qsizetype(i)].mid(6);
    };
    QElapsedTimer took;
    took.start();
    burst(0, 100);
    measured("the first 100 adds took", took.elapsed(), "ms");
    // Killed while it is still writing and sending what it was given, and started again.
    first_.velmora.kill();
    ASSERT_TRUE(first_.velmora.start()) << first_.velmora.log().toStdString();
    burst(100, 200);
    measured("adds answered with success", answered.size(), "of 200");
    EXPECT_EQ(answered.size(), 200);

    EXPECT_GE(converge(first_, answered, 20000), 0);
    const qint64 converged = converge(second_, answered, 60000);
    measured("convergence of the burst", converged, "ms");
    EXPECT_GE(converged, 0);
}

}  // namespace
}  // namespace tavlin::e2e
