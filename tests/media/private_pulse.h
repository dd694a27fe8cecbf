#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tavlin::testsupport {

// A PulseAudio server of the test's own, in a temporary folder: a microphone "mic" that is always on, as a real
// one is (silence between the speech the test plays into the null sink "speaker", whose monitor it is), and a
// null sink "out", both the defaults. The client side of this process is pointed at it through PULSE_SERVER.
// Ended by its own process when the object goes.
class PrivatePulse {
public:
    // Why it cannot run here (a missing program), or empty.
    static QString missing() {
        for (const char* program : {"pulseaudio", "pactl", "paplay", "espeak-ng"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
        }
        return {};
    }

    bool start() {
        const QString root = dir_.path();
        QFile script(root + QStringLiteral("/server.pa"));
        if (!script.open(QIODevice::WriteOnly)) return false;
        script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1/native auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=speaker\n"
                                    "load-module module-remap-source master=speaker.monitor source_name=mic\n"
                                    "load-module module-null-sink sink_name=out\n"
                                    "set-default-source mic\nset-default-sink out\n")
                         .arg(root)
                         .toUtf8());
        script.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root);
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("-F"), root + QStringLiteral("/server.pa"),
                       QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr")});
        // Bounds far above what starting takes on a loaded computer: only a server that never comes fails.
        if (!server_.waitForStarted(60000)) return false;
        qputenv("PULSE_SERVER", ("unix:" + root + QStringLiteral("/native")).toUtf8());
        // Ready once it answers on its socket.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && server_.state() == QProcess::Running) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(15000) && info.exitCode() == 0 &&
                info.readAllStandardOutput().contains("Default Source: mic"))
                return true;
        }
        return false;
    }

    ~PrivatePulse() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) server_.kill();
            server_.waitForFinished(2000);
        }
    }

    // Stops the server where it stands (it answers nothing, as a hung server would) and lets it go on again.
    void pause() { ::kill(pid_t(server_.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(server_.processId()), SIGCONT); }

    QString folder() const { return dir_.path(); }
    QString log() { return QString::fromUtf8(server_.readAll()); }

    // espeak-ng's speech of `text` as a WAV file (22050 Hz mono 16-bit).
    QString speak(const QString& text, const QString& name) const {
        const QString path = dir_.path() + u'/' + name;
        QProcess::execute(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("140"),
                           QStringLiteral("-w"), path, text});
        return path;
    }

    // Says a 16-bit WAV file (22050 Hz mono) into the microphone, as played in real time, then waits `padding`
    // seconds of the silence that follows. Blocks: run it on a worker. The seconds of sound said, the padding
    // included; none when the file could not be played.
    double feed(const QString& wav, double padding) const {
        QFile file(wav);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        const double seconds = double(file.size() - 44) / (22050.0 * 2);
        QProcess play;
        play.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("speaker"), wav});
        // Played in real time: its own length and a margin for the server.
        if (!play.waitForFinished(int(seconds * 1000) + 10000) || play.exitCode() != 0) return 0;
        QThread::msleep(static_cast<unsigned long>(padding * 1000));
        return seconds + padding;
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
};

}  // namespace tavlin::testsupport
