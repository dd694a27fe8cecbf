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

// A PulseAudio server of the test's own, in a temporary folder: a pipe source "mic" (22050 Hz, mono, 16-bit) that
// the test feeds, and a null sink "out", both the defaults. The client side of this process is pointed at it
// through PULSE_SERVER. Ended by its own process when the object goes.
class PrivatePulse {
public:
    // Why it cannot run here (a missing program), or empty.
    static QString missing() {
        for (const char* program : {"pulseaudio", "pactl", "espeak-ng"}) {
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
                                    "load-module module-pipe-source source_name=mic file=%1/mic format=s16le "
                                    "rate=22050 channels=1\n"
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
        if (!server_.waitForStarted(5000)) return false;
        qputenv("PULSE_SERVER", ("unix:" + root + QStringLiteral("/native")).toUtf8());
        // Ready once it answers on its socket.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && server_.state() == QProcess::Running) {
            QProcess info;
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(3000) && info.exitCode() == 0 && QFile::exists(fifo())) return true;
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

    QString fifo() const { return dir_.path() + QStringLiteral("/mic"); }
    QString folder() const { return dir_.path(); }
    QString log() { return QString::fromUtf8(server_.readAll()); }

    // espeak-ng's speech of `text` as a WAV file (22050 Hz mono 16-bit).
    QString speak(const QString& text, const QString& name) const {
        const QString path = dir_.path() + u'/' + name;
        QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                                  QStringLiteral("140"), QStringLiteral("-w"), path, text});
        return path;
    }

    // Writes the samples of a 16-bit WAV file into the pipe source at the pace of a microphone, then `padding`
    // seconds of silence. Blocks: run it on a worker. The seconds of sound written.
    double feed(const QString& wav, double padding) const {
        QFile file(wav);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        QByteArray pcm = file.readAll().mid(44);
        pcm.append(QByteArray(int(padding * 22050) * 2, '\0'));
        const int fd = ::open(QFile::encodeName(fifo()).constData(), O_WRONLY);
        if (fd < 0) return 0;
        constexpr int kChunk = 2205 * 2;  // 0.1 s
        for (qsizetype at = 0; at < pcm.size(); at += kChunk) {
            const qsizetype count = std::min<qsizetype>(kChunk, pcm.size() - at);
            if (::write(fd, pcm.constData() + at, size_t(count)) < 0) break;
            QThread::msleep(100);  // a microphone delivers in real time
        }
        ::close(fd);
        return double(pcm.size()) / (22050.0 * 2);
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
};

}  // namespace tavlin::testsupport
