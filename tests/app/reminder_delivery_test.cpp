// The real program delivers a reminder at its time: `velmora` runs offscreen with temporary folders on a
// private bus that carries the test's own notification server, an entry made with `velmora add "… через 1
// минуту"` is shown once its instant comes. The program's wall clock runs ahead of the machine's, to 40 s past a
// minute when it starts, so that instant (the next whole minute) comes some twenty seconds later.
#include "platform/desktop_notification_centre.h"
#include "platform/instance_channel.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "support/core_application.h"
#include "support/fake_notification_server.h"
#include "support/preload.h"
#include "support/private_bus.h"
#include "support/wait_until.h"

namespace tavlin {
namespace {

// The test's notification server, with the moment each Notify arrived.
class TimedServer : public testsupport::FakeNotificationServer {
public:
    using FakeNotificationServer::FakeNotificationServer;
    std::vector<QDateTime> arrivals;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("Notify")) arrivals.push_back(QDateTime::currentDateTimeUtc());
        return FakeNotificationServer::handleMessage(message, connection);
    }
};

class ReminderDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0700), 0);
        for (const char* folder : {"runtime", "data", "config", "cache"})
            QDir(root_.path()).mkpath(QLatin1String(folder));
        ::chmod(QFile::encodeName(root_.path() + QStringLiteral("/runtime")).constData(), 0700);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.path() + QStringLiteral("/runtime"));
        environment_.insert(QStringLiteral("XDG_DATA_HOME"), root_.path() + QStringLiteral("/data"));
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.path() + QStringLiteral("/config"));
        environment_.insert(QStringLiteral("XDG_CACHE_HOME"), root_.path() + QStringLiteral("/cache"));
        environment_.insert(QStringLiteral("XDG_STATE_HOME"), root_.path() + QStringLiteral("/state"));
        environment_.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Moscow"));
        environment_.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
        environment_.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
        offset_ = ((40 - QDateTime::currentDateTimeUtc().time().second()) % 60 + 60) % 60;
        testsupport::preload(environment_, QStringLiteral(VELMORA_FAKETIME_LIBRARY));
        environment_.insert(QStringLiteral("FAKETIME"), QStringLiteral("+%1").arg(offset_));
        // Timers that count intervals stay on the machine's clock; only the wall clock moves.
        environment_.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // The person allowed notifications before: no question is asked (nobody could answer it here).
        QSettings defaults(root_.path() + QStringLiteral("/config/velmora/defaults.conf"), QSettings::IniFormat);
        defaults.setValue(DesktopNotificationCentre::decisionKey, QStringLiteral("allowed"));
        defaults.sync();
        ASSERT_EQ(defaults.status(), QSettings::NoError);
    }
    void TearDown() override {
        if (!first_) return;
        first_->kill();
        first_->waitForFinished(10000);
    }

    QString socket() const { return root_.path() + QStringLiteral("/runtime/velmora/instance.sock"); }

    // Every wait runs the event loop, so the notification server in this process answers meanwhile.
    void startFirst() {
        first_ = std::make_unique<QProcess>();
        first_->setProcessEnvironment(environment_);
        first_->start(QStringLiteral(VELMORA_BINARY), {});
        ASSERT_TRUE(first_->waitForStarted(10000));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return first_->state() != QProcess::Running || InstanceClient::isListening(socket()); }, 30000))
            << "the first instance never listened";
        ASSERT_EQ(first_->state(), QProcess::Running) << first_->readAllStandardError().toStdString();
    }

    int run(const QStringList& arguments) {
        QProcess second;
        second.setProcessEnvironment(environment_);
        second.start(QStringLiteral(VELMORA_BINARY), arguments);
        if (!second.waitForStarted(10000)) return -1;
        if (!testsupport::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    // The pending requests with a fixed instant the running instance keeps on disk (its file in the data
    // folder); the daily inbox review is left out.
    QJsonArray pending() const {
        QJsonArray once;
        for (const QJsonValue& request : allPending())
            if (request[QStringLiteral("trigger")][QStringLiteral("kind")] == QStringLiteral("once"))
                once.append(request);
        return once;
    }
    QJsonArray allPending() const {
        QDirIterator found(root_.path() + QStringLiteral("/data"), {QStringLiteral("pending-notifications.json")},
                           QDir::Files, QDirIterator::Subdirectories);
        if (!found.hasNext()) return {};
        QFile file(found.next());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("requests")).toArray();
    }

    QTemporaryDir root_;
    testsupport::PrivateBus bus_;
    TimedServer server_{bus_.connect(QStringLiteral("notification-server"))};
    QProcessEnvironment environment_;
    qint64 offset_ = 0;  // seconds the program's wall clock runs ahead of the machine's
    std::unique_ptr<QProcess> first_;
};

TEST_F(ReminderDeliveryTest, AnEntryAddedFromTheCommandLineIsShownAtItsTime) {
    startFirst();
    const QDateTime added = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(run({QStringLiteral("add"), QStringLiteral("позвонить маме через 1 минуту")}), 0);

    // The engine plans the new reminder: one request waits for its instant, the next whole minute.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending().size() == 1; }, 30000))
        << first_->readAllStandardError().toStdString();
    const QJsonObject request = pending().at(0).toObject();
    // Its instant on the machine's clock, which the arrivals below are taken on.
    const QDateTime due =
        QDateTime::fromString(request.value(QStringLiteral("next")).toString(), Qt::ISODateWithMs).addSecs(-offset_);
    ASSERT_TRUE(due.isValid());
    EXPECT_GT(added.secsTo(due), 0);
    EXPECT_LE(added.secsTo(due), 90);  // a minute from when the instance read the phrase, to the minute
    EXPECT_EQ(due.addSecs(offset_).time().second(), 0);
    EXPECT_TRUE(request.value(QStringLiteral("title")).toString().contains(QStringLiteral("озвонить маме")));
    EXPECT_TRUE(server_.shown.empty());

    // Shown once its instant comes, not before, and soon after.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server_.shown.empty(); },
                                       int(QDateTime::currentDateTimeUtc().msecsTo(due)) + 30000))
        << first_->readAllStandardError().toStdString();
    ASSERT_EQ(server_.arrivals.size(), 1u);
    const qint64 late = due.msecsTo(server_.arrivals.front());
    RecordProperty("lateness_ms", int(late));
    EXPECT_GE(late, 0);
    EXPECT_LT(late, 5000);
    ASSERT_EQ(server_.shown.size(), 1u);
    const auto& shown = server_.shown.front();
    EXPECT_EQ(shown.summary, request.value(QStringLiteral("title")).toString());
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));
    EXPECT_TRUE(shown.hints.contains(QStringLiteral("desktop-entry")));

    // Delivered once: the request leaves the pending list, and nothing else is shown.
    EXPECT_TRUE(testsupport::waitUntil([&] { return pending().isEmpty(); }, 10000));
    testsupport::roundTrip(server_.bus());
    EXPECT_EQ(server_.shown.size(), 1u);
    EXPECT_EQ(first_->state(), QProcess::Running);
}

}  // namespace
}  // namespace tavlin
