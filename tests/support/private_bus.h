#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include "support/helper_start.h"
#include "support/wait_until.h"

#include <signal.h>
#include <sys/types.h>

namespace tavlin::testsupport {

// A dbus-daemon of the test's own on a socket in a temporary folder, started by the test and stopped by its
// process id; the user's session bus is never touched.
class PrivateBus {
public:
    PrivateBus() {
        const QString config = dir_.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) qFatal("private bus: cannot write its configuration");
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(dir_.path())
                       .toUtf8());
        file.close();
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        daemon_.start();
        // No test can go on without its bus: one that does not come ends the test program, saying why.
        const auto fail = [&](const char* what) {
            qFatal("private bus: %s",
                   qPrintable(helperFailure(QStringLiteral("dbus-daemon (the private bus)"), QLatin1String(what),
                                            daemon_, helperStartMs, daemon_.readAllStandardError())));
        };
        if (!daemon_.waitForStarted(helperStartMs)) fail("start");
        const QDeadlineTimer deadline(helperStartMs);
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                fail("print its address");
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
        const qint64 pid = daemon_.processId();
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
        daemon_.waitForFinished(10000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }
    qint64 pid() const { return daemon_.processId(); }

    // A new connection to this bus under a name of the test's choosing.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        QDBusConnection connection = QDBusConnection::connectToBus(address_, name);
        if (!connection.isConnected()) qFatal("private bus: cannot connect");
        return connection;
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// Makes sure everything `connection` sent before has passed the bus: a call answered by the bus itself.
inline void roundTrip(const QDBusConnection& connection) {
    QDBusConnection(connection)
        .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("/org/freedesktop/DBus"),
                                             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
}

}  // namespace tavlin::testsupport
