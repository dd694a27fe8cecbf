#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace tavlin::testsupport {

// The bound on a helper program the tests start (a bus, a display server, a window manager, a keyring, a sound
// server, a server of the test's own) to start and to say it is ready: far above what it takes on a loaded
// computer (Xvfb has taken 8 s to name its display there), so that only a helper that never comes fails.
inline constexpr int helperStartMs = 60000;

// Why a helper program did not come, for a failure message: which it was, what it did not do within which bound,
// and what it printed (the last lines of its output, read from `printed` or else from the process itself).
inline QString helperFailure(const QString& helper, const QString& what, QProcess& process, int boundMs = helperStartMs,
                             QByteArray printed = {}) {
    // What is still buffered of it, also once it ended.
    printed += process.readAllStandardOutput();
    if (process.processChannelMode() == QProcess::SeparateChannels ||
        process.processChannelMode() == QProcess::ForwardedOutputChannel)
        printed += process.readAllStandardError();
    QString state;
    if (process.error() == QProcess::FailedToStart)
        state = QStringLiteral(" (it could not be started: %1)").arg(process.errorString());
    else if (process.state() == QProcess::NotRunning)
        state = process.exitStatus() == QProcess::NormalExit
                    ? QStringLiteral(" (it ended with exit code %1)").arg(process.exitCode())
                    : QStringLiteral(" (it was killed by a signal)");
    constexpr qsizetype kept = 4000;
    const QString text = QString::fromLocal8Bit(printed.size() > kept ? printed.right(kept) : printed).trimmed();
    return QStringLiteral("%1 did not %2 within %3 s%4; it printed: %5")
        .arg(helper, what)
        .arg(boundMs / 1000)
        .arg(state, text.isEmpty() ? QStringLiteral("nothing") : text);
}

}  // namespace tavlin::testsupport
