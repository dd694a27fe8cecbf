#include "store/data_folder_privacy.h"
#include "store/attachment_files.h"
#include "store/data_folder_move.h"
#include "store/tavlin_store.h"
#include "support/file_modes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

using testsupport::modeOf;

void writePrivateFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Runs the test body under each of these umasks: the modes must not depend on it.
class DataFolderPrivacyTest : public ::testing::TestWithParam<mode_t> {
protected:
    void SetUp() override { previous_ = ::umask(GetParam()); }
    void TearDown() override { ::umask(previous_); }

    QTemporaryDir root_;
    mode_t previous_ = 022;
};

TEST_P(DataFolderPrivacyTest, TheStoreMakesItsFoldersAndFilesTheOwnersAlone) {
    const QString folder = root_.path() + QStringLiteral("/data/velmora");
    const QString database = folder + QStringLiteral("/tavlin.sqlite");
    {
        TavlinStore store(database);
        // While the store is open (its migrations written) the write-ahead log and shared memory exist.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(modeOf(database + QLatin1String(suffix)), 0600);
        }
    }
    EXPECT_EQ(modeOf(root_.path() + QStringLiteral("/data")), 0700);
    EXPECT_EQ(modeOf(folder), 0700);

    const AttachmentFiles files(folder + QStringLiteral("/attachments"));
    const StoredFile stored = files.store("note");
    EXPECT_EQ(modeOf(files.directory()), 0700);
    EXPECT_EQ(modeOf(*files.url(stored.sha256)), 0600);

    const QString source = root_.path() + QStringLiteral("/picked.txt");
    writePrivateFile(source, "picked by the person", 0644);
    const StoredFile imported = files.importFile(source);
    EXPECT_EQ(modeOf(*files.url(imported.sha256)), 0600);
    EXPECT_EQ(modeOf(source), 0644);  // the person's own file is left as it was
}

TEST_P(DataFolderPrivacyTest, AStoreOfAnEarlierBuildIsNarrowedWhenOpened) {
    const QString database = root_.path() + QStringLiteral("/tavlin.sqlite");
    { TavlinStore store(database); }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (QFile::exists(database + QLatin1String(suffix))) {
            ASSERT_EQ(::chmod(QFile::encodeName(database + QLatin1String(suffix)).constData(), 0644), 0);
        }
    }
    TavlinStore reopened(database);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        if (QFile::exists(database + QLatin1String(suffix))) {
            EXPECT_EQ(modeOf(database + QLatin1String(suffix)), 0600);
        }
    }
}

TEST_P(DataFolderPrivacyTest, ADataFolderMovedIntoTheGroupContainerIsTheOwnersAlone) {
    const QString legacy = root_.path() + QStringLiteral("/legacy");
    { TavlinStore store(legacy + QStringLiteral("/tavlin.sqlite")); }
    ASSERT_TRUE(QDir().mkpath(legacy + QStringLiteral("/attachments")));
    const QString attachment = legacy + QStringLiteral("/attachments/") + QString(64, QLatin1Char('a'));
    writePrivateFile(attachment, "old", 0644);

    const QString group = root_.path() + QStringLiteral("/group/velmora");
    StorageLocation::move(legacy, group);
    EXPECT_EQ(modeOf(root_.path() + QStringLiteral("/group")), 0700);
    EXPECT_EQ(modeOf(group), 0700);
    EXPECT_EQ(modeOf(group + QStringLiteral("/tavlin.sqlite")), 0600);
    EXPECT_EQ(modeOf(group + QStringLiteral("/attachments")), 0700);
    EXPECT_EQ(modeOf(group + QStringLiteral("/attachments/") + QString(64, QLatin1Char('a'))), 0600);
}

// A data folder made before the first start (to hold velmora.conf) or by an earlier version, with its
// attachments as a wide umask left them, is the owner's alone once narrowed; what a link inside points at is
// not touched.
TEST_P(DataFolderPrivacyTest, ADataFolderLeftOpenIsNarrowedAndLinksInsideAreNotFollowed) {
    const auto folderWithMode = [](const QString& path, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const auto link = [](const QString& target, const QString& path) {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    };
    const QString folder = root_.path() + QStringLiteral("/velmora");
    const QString attachments = folder + QStringLiteral("/attachments");
    folderWithMode(folder, 0755);
    folderWithMode(attachments, 0777);
    writePrivateFile(folder + QStringLiteral("/velmora.conf"), "[General]\n", 0644);
    const QString old = attachments + QLatin1Char('/') + QString(64, QLatin1Char('b'));
    writePrivateFile(old, "old", 0644);
    const QString unfinished = attachments + QStringLiteral("/.tmp-1");
    writePrivateFile(unfinished, "half", 0666);
    const QString ownerOnly = attachments + QLatin1Char('/') + QString(64, QLatin1Char('c'));
    writePrivateFile(ownerOnly, "kept", 0400);
    const QString outside = root_.path() + QStringLiteral("/shared.txt");
    writePrivateFile(outside, "not ours to narrow", 0644);
    link(outside, attachments + QLatin1Char('/') + QString(64, QLatin1Char('d')));
    const QString sharedFolder = root_.path() + QStringLiteral("/shared");
    folderWithMode(sharedFolder, 0755);
    link(sharedFolder, attachments + QStringLiteral("/folder"));

    DataFolderPrivacy::narrowDataFolder(folder);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(attachments), 0700);
    EXPECT_EQ(modeOf(old), 0600);
    EXPECT_EQ(modeOf(unfinished), 0600);
    EXPECT_EQ(modeOf(ownerOnly), 0400) << "the owner's own bits stay";
    EXPECT_EQ(modeOf(folder + QStringLiteral("/velmora.conf")), 0644) << "private through its folder";
    EXPECT_EQ(modeOf(outside), 0644);
    EXPECT_EQ(modeOf(sharedFolder), 0755);

    // A data folder reached through a link (moved to another disk by the person) is narrowed where it is; an
    // attachments folder that is a link is not.
    const QString moved = root_.path() + QStringLiteral("/disk/velmora");
    folderWithMode(moved, 0755);
    link(sharedFolder, moved + QStringLiteral("/attachments"));
    link(moved, root_.path() + QStringLiteral("/linked"));
    DataFolderPrivacy::narrowDataFolder(root_.path() + QStringLiteral("/linked"));
    EXPECT_EQ(modeOf(moved), 0700);
    EXPECT_EQ(modeOf(sharedFolder), 0755);

    // Nothing there: nothing to do, nothing made.
    DataFolderPrivacy::narrowDataFolder(root_.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(QFile::exists(root_.path() + QStringLiteral("/missing")));
}

INSTANTIATE_TEST_SUITE_P(Umasks, DataFolderPrivacyTest, ::testing::Values(mode_t(022), mode_t(0), mode_t(077)));

TEST(AttachmentImport, ASymbolicLinkIsNotFollowedItsTargetPickedItselfIs) {
    QTemporaryDir root;
    const AttachmentFiles files(root.path() + QStringLiteral("/attachments"));
    const QString secret = root.path() + QStringLiteral("/id_ed25519");
    writePrivateFile(secret, "-----BEGIN OPENSSH PRIVATE KEY-----", 0600);
    const QString innocent = root.path() + QStringLiteral("/holiday.jpg");
    ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(innocent).constData()), 0);

    try {
        files.importFile(innocent);
        ADD_FAILURE() << "the link was followed";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), ELOOP);
    }
    // Nothing of it reached the attachments: no stored file, no partial copy.
    EXPECT_TRUE(QDir(files.directory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // The target, picked by its own name, is imported; so is a file reached through a linked folder.
    EXPECT_TRUE(files.exists(files.importFile(secret).sha256));
    const QString linkedFolder = root.path() + QStringLiteral("/linked");
    ASSERT_EQ(::symlink(QFile::encodeName(root.path()).constData(), QFile::encodeName(linkedFolder).constData()), 0);
    writePrivateFile(root.path() + QStringLiteral("/plain.txt"), "plain");
    EXPECT_TRUE(files.exists(files.importFile(linkedFolder + QStringLiteral("/plain.txt")).sha256));
}

TEST(DataFolderPrivacy, FoldersAboveAreMadeOnlyWhereMissingAndFilesNeverThroughALink) {
    QTemporaryDir root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    DataFolderPrivacy::makeFolders(root.path() + QStringLiteral("/a/b/c/"));
    EXPECT_EQ(modeOf(root.path()), 0755);  // existing: untouched
    for (const char* folder : {"/a", "/a/b", "/a/b/c"})
        EXPECT_EQ(modeOf(root.path() + QLatin1String(folder)), 0700) << folder;

    writePrivateFile(root.path() + QStringLiteral("/file"), "x");
    EXPECT_THROW(DataFolderPrivacy::makeFolders(root.path() + QStringLiteral("/file/below")),
                 std::filesystem::filesystem_error);

    // A link planted where the database will be is not followed to create a file elsewhere.
    const QString elsewhere = root.path() + QStringLiteral("/elsewhere");
    const QString planted = root.path() + QStringLiteral("/a/tavlin.sqlite");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(planted).constData()), 0);
    DataFolderPrivacy::makeFile(planted);
    EXPECT_FALSE(QFile::exists(elsewhere));
    DataFolderPrivacy::narrowFile(planted);
    EXPECT_EQ(modeOf(planted), 0777);  // the link itself

    // A missing file is nothing to do.
    DataFolderPrivacy::narrowFile(root.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/missing")));
}

}  // namespace
}  // namespace tavlin
