#include "store/attachment_files.h"
#include "store/data_folder_move.h"
#include "store/data_folder_privacy.h"
#include "store/tavlin_store.h"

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

// The mode bits of a path itself (a link is not followed); -1 when there is nothing.
int modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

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
    {
        TavlinStore store(database);
    }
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
    {
        TavlinStore store(legacy + QStringLiteral("/tavlin.sqlite"));
    }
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
    for (const char* folder : {"/a", "/a/b", "/a/b/c"}) EXPECT_EQ(modeOf(root.path() + QLatin1String(folder)), 0700) << folder;

    writePrivateFile(root.path() + QStringLiteral("/file"), "x");
    EXPECT_THROW(DataFolderPrivacy::makeFolders(root.path() + QStringLiteral("/file/below")), std::filesystem::filesystem_error);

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
