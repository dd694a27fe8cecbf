// This device's name as sign-ins give it: read from the machine information only when that is a regular file of a
// few lines; a FIFO there never holds the sign-in, and a huge file is not read.
#include "sync/device_info.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

TEST(DeviceInfo, ThePrettyNameComesOnlyFromARegularFileOfItsSizeLimit) {
    const QString fallback =
        QSysInfo::machineHostName().isEmpty() ? QStringLiteral("Linux") : QSysInfo::machineHostName();
    enum class Put { file, fifo, huge };
    const struct {
        const char* name;
        Put put;
        QString expected;
    } cases[] = {
        {"a file", Put::file, QStringLiteral("Кухонный ноутбук")},
        {"a FIFO", Put::fifo, fallback},
        {"a file above the limit", Put::huge, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("machine-info"));
        const QByteArray line = "PRETTY_HOSTNAME=\"Кухонный ноутбук\"\n";
        if (c.put == Put::fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(line);
            if (c.put == Put::huge) {
                while (file.size() <= DeviceInfo::machineInfoSizeLimit) file.write(QByteArray(4096, '#') + '\n');
            }
        }
        auto reading = std::async(std::launch::async, [path] { return DeviceInfo::current(path); });
        const bool ended = reading.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended) {
            // Lets a reader held by the FIFO go, so that the failing case ends.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
        ASSERT_TRUE(ended) << "the machine information's read waited";
        EXPECT_EQ(reading.get(), (DeviceInfo{QStringLiteral("linux"), c.expected}));
    }
}

}  // namespace
}  // namespace tavlin
