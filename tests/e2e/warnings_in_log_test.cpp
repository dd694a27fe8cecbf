// What the program warns of reaches its log, not only its standard error (which goes nowhere for an instance a
// later start left in the background): the line with its time, its level and its category. A log folder and a log
// that others may read, left so by hand or by another program, are made the user's alone rather than left unused.
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "e2e/desktop.h"
#include "e2e/notification_server.h"
#include "support/file_modes.h"

namespace tavlin::e2e {
namespace {

const QString earlierLine = QStringLiteral("2026-12-01T10:00:00.000Z velmora[7]: ending: Quit\n");

TEST(WarningsInLog, AWarningOfTheRunLandsInItsLogWithItsCategory) {
    Desktop desktop;
    NotificationServer server{desktop.bus().connect(QStringLiteral("notification-server"))};
    // A server address the program refuses (plain http to another machine) makes it warn as it starts.
    desktop.setServer(QUrl(QStringLiteral("http://example.com/")));
    // The log's folder and the log as a person's umask and an earlier hand left them: open to others.
    const QString folder = QFileInfo(desktop.logFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    {
        QFile log(desktop.logFile());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(earlierLine.toUtf8());
    }
    ASSERT_EQ(::chmod(QFile::encodeName(desktop.logFile()).constData(), 0644), 0);

    Velmora velmora{desktop};
    ASSERT_TRUE(velmora.start()) << velmora.log().toStdString();
    const QString warning = QStringLiteral(
        "the configured server http://example.com:80 is neither https nor on this machine; sync is off "
        "until it is corrected");
    // Standard error keeps it as before.
    EXPECT_TRUE(waitUntil([&] { return velmora.log().contains(warning); })) << velmora.log().toStdString();
    const bool logged = waitUntil([&] { return desktop.logText().contains(warning); });
    const QString log = desktop.logText();
    ASSERT_TRUE(logged) << "the log:\n" << log.toStdString() << "\nstandard error:\n" << velmora.log().toStdString();
    // "<UTC time> velmora[<pid>]: warning velmora.sync: <text>"
    const QString line = log.section(QLatin1Char('\n'), log.left(log.indexOf(warning)).count(QLatin1Char('\n')),
                                     log.left(log.indexOf(warning)).count(QLatin1Char('\n')));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" velmora[%1]: warning velmora.sync: ").arg(velmora.pid()) + warning))
        << line.toStdString();
    EXPECT_TRUE(QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs).isValid())
        << line.toStdString();
    EXPECT_TRUE(log.startsWith(earlierLine)) << log.toStdString();
    EXPECT_EQ(testsupport::modeOf(folder), 0700);
    EXPECT_EQ(testsupport::modeOf(desktop.logFile()), 0600);
}

}  // namespace
}  // namespace tavlin::e2e
