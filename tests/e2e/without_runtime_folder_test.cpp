// A start without XDG_RUNTIME_DIR (from cron, `su` or a service, where no login made one): the program runs, and its
// standard error carries no warning of Qt's about the missing folder.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "e2e/desktop.h"
#include "support/core_application.h"
#include "support/helper_start.h"
#include "support/wait_until.h"

namespace tavlin::e2e {
namespace {

TEST(WithoutRuntimeFolder, TheProgramStartsWithoutAWarningAboutIt) {
    Desktop desktop;
    QProcessEnvironment environment = desktop.environment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString output = desktop.root() + QStringLiteral("/velmora-1.log");
    QProcess velmora;
    velmora.setProcessEnvironment(environment);
    velmora.setProcessChannelMode(QProcess::MergedChannels);
    velmora.setStandardOutputFile(output);
    velmora.setStandardInputFile(QProcess::nullDevice());
    velmora.start(QStringLiteral(VELMORA_BINARY), {});
    ASSERT_TRUE(velmora.waitForStarted(testsupport::helperStartMs)) << velmora.errorString().toStdString();
    const auto printed = [&] {
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).toStdString() : std::string();
    };
    // Up once its probe is on the bus: the application and its window are made by then.
    QDBusConnection bus = desktop.connection();
    const auto up = [&] {
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
                     << QStringLiteral("org.velmora.TestProbe"));
        return reply.arguments().value(0).toBool();
    };
    ASSERT_TRUE(waitUntil([&] { return up() || velmora.state() != QProcess::Running; })) << printed();
    ASSERT_EQ(velmora.state(), QProcess::Running) << printed();
    velmora.terminate();
    ASSERT_TRUE(waitUntil([&] { return velmora.state() == QProcess::NotRunning; })) << printed();

    const std::string said = printed();
    EXPECT_EQ(said.find("QStandardPaths"), std::string::npos) << said;
    EXPECT_EQ(said.find("XDG_RUNTIME_DIR"), std::string::npos) << said;
}

}  // namespace
}  // namespace tavlin::e2e
