#include "platform/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

class LaunchAtLoginTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QSettings defaults_{dir_.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    QString folder() const { return dir_.filePath(QStringLiteral("config/autostart")); }
    QString entryPath() const { return folder() + QStringLiteral("/velmora.desktop"); }
    QByteArray entry() const {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(LaunchAtLoginTest, WrittenOnceAndNeverAgain) {
    LaunchAtLogin::enable(defaults_, folder(), QStringLiteral("/usr/bin/velmora"));
    EXPECT_TRUE(defaults_.value(LaunchAtLogin::askedKey).toBool());
    EXPECT_TRUE(entry().contains("Exec=\"/usr/bin/velmora\"\n"));
    EXPECT_TRUE(entry().startsWith("[Desktop Entry]\n"));
    // The person removes the entry: a later start does not bring it back.
    ASSERT_TRUE(QFile::remove(entryPath()));
    LaunchAtLogin::enable(defaults_, folder(), QStringLiteral("/usr/bin/velmora"));
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST_F(LaunchAtLoginTest, AFailedWriteIsNotRetried) {
    // A file where the folder should be: the entry cannot be written.
    QDir().mkpath(dir_.filePath(QStringLiteral("config")));
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LaunchAtLogin::enable(defaults_, folder(), QStringLiteral("/usr/bin/velmora"));
    EXPECT_TRUE(defaults_.value(LaunchAtLogin::askedKey).toBool());
    ASSERT_TRUE(QFile::remove(folder()));
    LaunchAtLogin::enable(defaults_, folder(), QStringLiteral("/usr/bin/velmora"));
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST_F(LaunchAtLoginTest, ProgramPathIsQuotedForTheExecKey) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/my apps/velmora", "Exec=\"/opt/my apps/velmora\"\n"},
        {"/opt/$HOME/v", "Exec=\"/opt/\\\\$HOME/v\"\n"},
        {"/opt/a\"b/v", "Exec=\"/opt/a\\\\\"b/v\"\n"},
        {"/opt/50%/v", "Exec=\"/opt/50%%/v\"\n"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(LaunchAtLogin::entry(QString::fromUtf8(c.path)).contains(c.exec)) << c.path;
    }
}

}  // namespace
}  // namespace tavlin
