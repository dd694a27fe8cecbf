// A FIFO where Velmora keeps a file of its own (made by a script, a sync tool or a mistake) is refused, not waited
// on: the instance starts, listens and takes `velmora add`; the settings' FIFO is left as it is.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/desktop.h"

namespace tavlin::e2e {
namespace {

bool isFifo(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST(FilesInPlace, AFifoWhereAFileBelongsHoldsNoStart) {
    const struct {
        const char* name;
        QString (*path)(const Desktop&);
        bool leftAlone;  // refused for the run; else the next save puts the file in its place
    } cases[] = {
        {"the settings", [](const Desktop& d) { return d.configHome() + QStringLiteral("/velmora/defaults.conf"); },
         true},
        {"the pending notifications",
         [](const Desktop& d) { return d.dataHome() + QStringLiteral("/velmora/pending-notifications.json"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        const QString fifo = c.path(desktop);
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << fifo.toStdString();
        Velmora velmora(desktop);

        // No instance runs: the command starts one in the background and hands it the phrase.
        const Velmora::Answer added = velmora.run({QStringLiteral("add"), QStringLiteral("купить хлеб")}, 90000);
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
        // An instance held by the FIFO is let go for the test to end it.
        QTimer release;
        QObject::connect(&release, &QTimer::timeout, [&] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        });
        if (added.exitCode != 0) release.start(100);
        ASSERT_TRUE(velmora.adoptBackground());
        release.stop();
        if (c.leftAlone) {
            EXPECT_TRUE(isFifo(fifo));
        }
    }
}

// A FIFO, a folder or a symbolic link where a file of settings or of the pending notifications belongs is not
// used, and `velmora add` says which file on its standard error (the background instance it started answers it),
// the entry still added.
TEST(FilesInPlace, AFileThatIsNotUsedIsToldByTheCommand) {
    // huge: a file far above its size limit (sparse, so the test writes nothing); foreign: a file of another user
    // (root makes one) or, where the test cannot make one, the nearest an ordinary user can: their own, that they
    // may not write. Both are told too.
    enum class Put { fifo, folder, link, huge, foreign };
    const auto settings = [](const Desktop& d) { return d.configHome() + QStringLiteral("/velmora/defaults.conf"); };
    const auto configuration = [](const Desktop& d) { return d.dataHome() + QStringLiteral("/velmora/velmora.conf"); };
    const auto pending = [](const Desktop& d) {
        return d.dataHome() + QStringLiteral("/velmora/pending-notifications.json");
    };
    const struct {
        const char* name;
        QString (*path)(const Desktop&);
        Put put;
    } cases[] = {
        {"the settings as a FIFO", settings, Put::fifo},
        {"the settings as a folder", settings, Put::folder},
        {"the settings as a link", settings, Put::link},
        {"velmora.conf as a FIFO", configuration, Put::fifo},
        {"velmora.conf as a folder", configuration, Put::folder},
        {"the pending notifications as a folder", pending, Put::folder},
        {"the pending notifications as a link", pending, Put::link},
        {"the settings above their size limit", settings, Put::huge},
        {"velmora.conf above its size limit", configuration, Put::huge},
        {"the pending notifications above their size limit", pending, Put::huge},
        {"the settings of another user", settings, Put::foreign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop desktop;
        const QString path = c.path(desktop);
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray native = QFile::encodeName(path);
        switch (c.put) {
            case Put::fifo:
                ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
                break;
            case Put::folder:
                ASSERT_TRUE(QDir().mkpath(path));
                break;
            case Put::link: {
                const QString target = desktop.root() + QStringLiteral("/elsewhere");
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.close();
                ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
                break;
            }
            case Put::huge: {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_TRUE(file.resize(qint64(512) << 20));
                break;
            }
            case Put::foreign:
                desktop.setDefault(QStringLiteral("tavlin.test.kept"), QStringLiteral("theirs"));
                if (::chown(native.constData(), 65534, 65534) != 0) {
                    ASSERT_EQ(errno, EPERM) << "a file of another user cannot be made here";
                    ASSERT_EQ(::chmod(native.constData(), 0444), 0);
                }
                break;
        }
        Velmora velmora(desktop);
        const Velmora::Answer added = velmora.run({QStringLiteral("add"), QStringLiteral("купить хлеб")}, 90000);
        ASSERT_TRUE(velmora.adoptBackground());
        EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
        EXPECT_TRUE(added.err.contains(QStringLiteral("velmora: ")) && added.err.contains(path))
            << added.err.toStdString();
    }
}

// A FIFO put at the settings file while the program runs (the start found a regular file there) holds nothing:
// the adds that save settings are answered, and SIGTERM ends the program, which saves its settings as it ends.
// The FIFO is left as it is.
TEST(FilesInPlace, AFifoPutAtTheSettingsWhileTheProgramRunsHoldsNeitherAnswersNorTheEnd) {
    Desktop desktop;
    const QString settings = desktop.configHome() + QStringLiteral("/velmora/defaults.conf");
    Velmora velmora(desktop);
    ASSERT_TRUE(velmora.start());
    const Velmora::Answer first = velmora.run({QStringLiteral("add"), QStringLiteral("полить цветы завтра в 10")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    ASSERT_TRUE(QFileInfo(settings).isFile());

    // A save that read the file just before the swap puts a file in the FIFO's place as it ends (as any save
    // would that wrote a new file beside it): the FIFO is put again then, and is met by the saves after.
    for (int round = 0; round < 5 && !isFifo(settings); ++round) {
        // The saves the last adds started are let finish first: the file unchanged for two seconds.
        QDateTime changed = QFileInfo(settings).lastModified();
        QElapsedTimer still;
        still.start();
        waitUntil([&] {
            const QDateTime now = QFileInfo(settings).lastModified();
            if (now != changed) {
                changed = now;
                still.restart();
            }
            return still.elapsed() >= 2000;
        });
        // (A save may put its file there between the removal and the FIFO.)
        bool made = false;
        for (int attempt = 0; attempt < 10 && !made; ++attempt) {
            QFile::remove(settings);
            made = ::mkfifo(QFile::encodeName(settings).constData(), 0600) == 0;
        }
        ASSERT_TRUE(made) << std::strerror(errno);
        // Dated entries: each hands reminders over and saves them in the settings.
        for (const QString& phrase : {QStringLiteral("позвонить маме завтра в 11"), QStringLiteral("купить хлеб")}) {
            const Velmora::Answer added = velmora.run({QStringLiteral("add"), phrase}, 90000);
            EXPECT_EQ(added.exitCode, 0) << phrase.toStdString() << ": " << added.err.toStdString()
                                         << velmora.log().toStdString();
        }
    }
    ASSERT_TRUE(isFifo(settings));
    const std::optional<int> ended = velmora.endWith(SIGTERM, 60000);
    EXPECT_TRUE(ended.has_value()) << "SIGTERM did not end the program: " << velmora.log().toStdString();
    EXPECT_TRUE(isFifo(settings)) << "the FIFO was replaced";
}

}  // namespace
}  // namespace tavlin::e2e
