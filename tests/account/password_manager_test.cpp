// The desktop's password manager is started from its desktop entry, read by our own code: its Exec line with the
// entry's escapes, and only from a regular file of a desktop entry's size.
#include "account/password_clipboard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavlin {
namespace {

TEST(PasswordManager, TheExecLineOfTheDesktopEntryGroupWithItsEscapes) {
    const struct {
        const char* entry;
        const char* exec;
    } cases[] = {
        {"[Desktop Entry]\nName=Keys\nExec=seahorse %U\n", "seahorse %U"},
        {"[Desktop Entry]\nExec = keepassxc --one\\sword\n", "keepassxc --one word"},
        {"[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=manager a,b\n", "manager a,b"},
        {"[Desktop Entry]\nExecutable=no\nTryExec=no\n", ""},
        {"Exec=outside\n[Desktop Entry]\nName=none\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordManager::execOf(c.entry), QString::fromUtf8(c.exec)) << c.entry;
    }
    EXPECT_EQ(PasswordManager::command(QStringLiteral("seahorse %U --x")), (QStringList{"seahorse", "--x"}));
}

// A desktop entry is a few lines: one above the size limit is not read, and starts nothing.
TEST(PasswordManager, AnEntryAboveItsSizeLimitStartsNothing) {
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    const QByteArray previousDirs = qgetenv("XDG_DATA_DIRS");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.filePath(QStringLiteral("none"))));
    const QString entry = home.filePath(QStringLiteral("applications/org.gnome.seahorse.Application.desktop"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("applications"))));
    {
        // A program that would be started, were the file read: it is not.
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nExec=/bin/true\n");
        file.write(QByteArray(PasswordManager::entrySizeLimit, '#'));
    }
    EXPECT_EQ(PasswordManager::installedEntry(), entry);
    EXPECT_FALSE(PasswordManager::open());
    qputenv("XDG_DATA_HOME", previous);
    qputenv("XDG_DATA_DIRS", previousDirs);
}

}  // namespace
}  // namespace tavlin
