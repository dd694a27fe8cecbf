#include "platform/launch_at_login.h"
#include "support/file_modes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    const std::optional<QString> failed =
        LaunchAtLogin::enable(defaults_, folder(), QStringLiteral("/usr/bin/velmora"));
    EXPECT_EQ(failed, QStringLiteral("the autostart entry was not written: %1 is not a folder").arg(folder()));
    EXPECT_TRUE(defaults_.value(LaunchAtLogin::askedKey).toBool());
    ASSERT_TRUE(QFile::remove(folder()));
    LaunchAtLogin::enable(defaults_, folder(), QStringLiteral("/usr/bin/velmora"));
    EXPECT_FALSE(QFile::exists(entryPath()));
}

// Under any umask the entry is the owner's alone and so are the folders made for it: another user could
// otherwise rewrite its Exec line, which runs at the next login.
TEST_F(LaunchAtLoginTest, TheEntryAndTheFoldersMadeForItAreTheOwnersAlone) {
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir root;
        QSettings defaults(root.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        const QString folder = root.filePath(QStringLiteral("config/autostart"));
        const mode_t previous = ::umask(mask);
        const std::optional<QString> refused =
            LaunchAtLogin::enable(defaults, folder, QStringLiteral("/usr/bin/velmora"));
        ::umask(previous);
        EXPECT_EQ(refused, std::nullopt);
        EXPECT_EQ(testsupport::modeOf(root.filePath(QStringLiteral("config"))), 0700);
        EXPECT_EQ(testsupport::modeOf(folder), 0700);
        EXPECT_EQ(testsupport::modeOf(folder + QStringLiteral("/velmora.desktop")), 0600);
    }
    // An existing folder that no one else may write to is used as it is.
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    const mode_t previous = ::umask(0);
    EXPECT_EQ(LaunchAtLogin::enable(defaults_, folder(), QStringLiteral("/usr/bin/velmora")), std::nullopt);
    ::umask(previous);
    EXPECT_EQ(testsupport::modeOf(folder()), 0755);
    EXPECT_EQ(testsupport::modeOf(entryPath()), 0600);
}

// A folder the group or others may write to is refused with the reason, and nothing is written into it.
TEST_F(LaunchAtLoginTest, AFolderOthersMayWriteToIsRefused) {
    for (const mode_t mode : {mode_t(0777), mode_t(0775), mode_t(0757), mode_t(01777)}) {
        SCOPED_TRACE(mode);
        QTemporaryDir root;
        QSettings defaults(root.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        const QString folder = root.filePath(QStringLiteral("autostart"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        const std::optional<QString> refused =
            LaunchAtLogin::enable(defaults, folder, QStringLiteral("/usr/bin/velmora"));
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->contains(folder)) << refused->toStdString();
        EXPECT_TRUE(refused->contains(QStringLiteral("other users"))) << refused->toStdString();
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_EQ(testsupport::modeOf(folder), int(mode)) << "the person's folder is not changed";
    }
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

// Once asked, every start makes an entry of ours start the program now starting (after `make install`, the
// installed one rather than the build folder's). An entry the person changed in any way is theirs and stays as it
// is, and so does a link.
TEST_F(LaunchAtLoginTest, AnEntryOfOursFollowsTheProgramThatStartsAndThePersonsOwnStays) {
    const QString earlier = QStringLiteral("/home/me/velmora/build/src/shell/velmora");
    const QString now = QStringLiteral("/home/me/.local/bin/velmora");
    const QByteArray ours = LaunchAtLogin::entry(earlier);
    const struct {
        const char* name;
        QByteArray written;
        bool followed;
    } cases[] = {
        {"ours, for an earlier program", ours, true},
        {"ours, for a path to quote", LaunchAtLogin::entry(QStringLiteral("/opt/50% \"$x\"/velmora")), true},
        {"turned off", QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"),
         false},
        {"hidden", ours + "Hidden=true\n", false},
        {"with an argument", QByteArray(ours).replace("velmora\"\n", "velmora\" --background\n"), false},
        {"another program",
         QByteArray(ours).replace(QByteArray("Exec=\"") + earlier.toUtf8() + "\"", "Exec=sh -c \"sleep 5; velmora\""),
         false},
        {"a comment added", QByteArray("# mine\n") + ours, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        QSettings defaults(root.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        defaults.setValue(LaunchAtLogin::askedKey, true);
        const QString folder = root.filePath(QStringLiteral("autostart"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        const QString path = folder + QStringLiteral("/velmora.desktop");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.written);
        }
        EXPECT_EQ(LaunchAtLogin::enable(defaults, folder, now), std::nullopt);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.followed ? LaunchAtLogin::entry(now) : c.written);
    }

    // A link at the entry's name is neither followed nor replaced.
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString target = dir_.filePath(QStringLiteral("mine.desktop"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ours);
    }
    ASSERT_TRUE(QFile::link(target, entryPath()));
    defaults_.setValue(LaunchAtLogin::askedKey, true);
    EXPECT_EQ(LaunchAtLogin::enable(defaults_, folder(), now), std::nullopt);
    EXPECT_EQ(QFileInfo(entryPath()).symLinkTarget(), target);
    EXPECT_EQ(entry(), ours);
}

}  // namespace
}  // namespace tavlin
