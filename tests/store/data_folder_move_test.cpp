#include "data_folder_fixture.h"
#include "db/database_error.h"
#include "support/file_modes.h"

#include <QCryptographicHash>
#include <QFile>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

using DataFolderMove = testsupport::DataFolderFixture;

TEST_F(DataFolderMove, MovesDatabaseAndAttachmentsAndSetsTheOldOnesAside) {
    makeDatabase(legacy(), 5);
    writeFile(legacy() + QStringLiteral("/attachments/aa"), "first");
    writeFile(legacy() + QStringLiteral("/attachments/bb"), "second");
    writeFile(legacy() + QStringLiteral("/attachments/.hidden"), "hidden");

    StorageLocation::move(legacy(), group());

    EXPECT_EQ(rowCount(group(), "item"), 5);
    EXPECT_EQ(journalMode(group()), QStringLiteral("delete"));
    EXPECT_EQ(entries(group()), (QStringList{QStringLiteral("attachments"), QStringLiteral("tavlin.sqlite")}));
    EXPECT_EQ(entries(group() + QStringLiteral("/attachments")),
              (QStringList{QStringLiteral("aa"), QStringLiteral("bb")}));
    EXPECT_EQ(readFile(group() + QStringLiteral("/attachments/bb")), QByteArray("second"));
    // The old files keep their content under new names; the hidden file moved aside with its folder.
    EXPECT_FALSE(exists(database(legacy())));
    EXPECT_TRUE(exists(legacy() + QStringLiteral("/tavlin.sqlite.migrated")));
    EXPECT_FALSE(exists(legacy() + QStringLiteral("/attachments")));
    EXPECT_EQ(readFile(legacy() + QStringLiteral("/attachments.migrated/.hidden")), QByteArray("hidden"));
}

TEST_F(DataFolderMove, WithoutAttachmentsOnlyTheDatabaseMoves) {
    makeDatabase(legacy());
    StorageLocation::move(legacy(), group());
    EXPECT_EQ(entries(group()), QStringList{QStringLiteral("tavlin.sqlite")});
    EXPECT_FALSE(exists(legacy() + QStringLiteral("/attachments.migrated")));
}

TEST_F(DataFolderMove, TakenNamesAreSkippedCompanionsIncluded) {
    makeDatabase(legacy());
    writeFile(legacy() + QStringLiteral("/tavlin.sqlite.migrated"), "older move");
    writeFile(legacy() + QStringLiteral("/attachments/aa"), "a");
    // Only a companion of the second name exists: it counts as taken too.
    writeFile(legacy() + QStringLiteral("/attachments.migrated"), "x");
    writeFile(legacy() + QStringLiteral("/attachments.migrated.2-shm"), "x");
    // Give the old database companions to rename.
    writeFile(legacy() + QStringLiteral("/tavlin.sqlite-wal"), "");
    writeFile(legacy() + QStringLiteral("/tavlin.sqlite-shm"), "");

    StorageLocation::move(legacy(), group());

    EXPECT_EQ(readFile(legacy() + QStringLiteral("/tavlin.sqlite.migrated")), QByteArray("older move"));
    EXPECT_TRUE(exists(legacy() + QStringLiteral("/tavlin.sqlite.migrated.2")));
    EXPECT_TRUE(exists(legacy() + QStringLiteral("/tavlin.sqlite.migrated.2-wal")));
    EXPECT_TRUE(exists(legacy() + QStringLiteral("/tavlin.sqlite.migrated.2-shm")));
    EXPECT_TRUE(exists(legacy() + QStringLiteral("/attachments.migrated.3/aa")));
}

TEST_F(DataFolderMove, ExistingAttachmentCopiesAreReusedOrReplacedAndFailureRemovesOnlyWhatTheMoveCopied) {
    // A database without tables fails verification after the attachments were copied.
    QDir().mkpath(legacy());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database(legacy()).toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    writeFile(legacy() + QStringLiteral("/attachments/same"), "same");
    writeFile(legacy() + QStringLiteral("/attachments/other"), "source");
    writeFile(legacy() + QStringLiteral("/attachments/new"), "new");
    writeFile(group() + QStringLiteral("/attachments/same"), "same");
    writeFile(group() + QStringLiteral("/attachments/other"), "stale");
    writeFile(group() + QStringLiteral("/tavlin.sqlite.migrating"), "leftover");
    writeFile(group() + QStringLiteral("/tavlin.sqlite.migrating-wal"), "leftover");

    try {
        StorageLocation::move(legacy(), group());
        FAIL() << "the move should fail";
    } catch (const StorageLocation::VerificationFailed& error) {
        EXPECT_EQ(error.description(), QStringLiteral("row counts differ: [] vs []"));
    }
    // Only the file that was there with the right content stays; the replaced one is gone too.
    EXPECT_EQ(entries(group() + QStringLiteral("/attachments")), QStringList{QStringLiteral("same")});
    EXPECT_EQ(entries(group()), QStringList{QStringLiteral("attachments")});
    // The old folder is untouched.
    EXPECT_EQ(entries(legacy()), (QStringList{QStringLiteral("attachments"), QStringLiteral("tavlin.sqlite")}));
    EXPECT_EQ(readFile(legacy() + QStringLiteral("/attachments/other")), QByteArray("source"));
}

// An attempt killed half-way leaves what it had begun: a copy that an earlier version made with no read access
// for its owner (before setting its mode), or a partial copy under a temporary name. The next attempt copies the
// attachment again and completes; every copy it makes is its owner's alone from the start, whatever the umask.
TEST_F(DataFolderMove, ALeftoverCopyItsOwnerCannotReadIsCopiedAgain) {
    makeDatabase(legacy());
    writeFile(legacy() + QStringLiteral("/attachments/aa"), "first");
    writeFile(legacy() + QStringLiteral("/attachments/bb"), "second");
    const QString unreadable = group() + QStringLiteral("/attachments/aa");
    writeFile(unreadable, "");
    ASSERT_EQ(::chmod(QFile::encodeName(unreadable).constData(), 0200), 0);
    const mode_t umask = ::umask(0);

    try {
        StorageLocation::move(legacy(), group());
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the move failed: " << error.what();
    }
    ::umask(umask);

    EXPECT_EQ(rowCount(group(), "item"), 3);
    EXPECT_EQ(entries(group() + QStringLiteral("/attachments")),
              (QStringList{QStringLiteral("aa"), QStringLiteral("bb")}));
    EXPECT_EQ(readFile(group() + QStringLiteral("/attachments/aa")), QByteArray("first"));
    EXPECT_EQ(readFile(group() + QStringLiteral("/attachments/bb")), QByteArray("second"));
    for (const char* name : {"aa", "bb"})
        EXPECT_EQ(testsupport::modeOf(group() + QStringLiteral("/attachments/") + QLatin1String(name)), 0600) << name;
}

TEST_F(DataFolderMove, FailureRemovesAnAttachmentFolderItCreated) {
    writeFile(database(legacy()), "this is not a database at all, just some bytes to fail the backup");
    writeFile(legacy() + QStringLiteral("/attachments/aa"), "a");
    EXPECT_THROW(StorageLocation::move(legacy(), group()), DatabaseError);
    EXPECT_TRUE(entries(group()).isEmpty());
    EXPECT_EQ(entries(legacy()), (QStringList{QStringLiteral("attachments"), QStringLiteral("tavlin.sqlite")}));
}

TEST_F(DataFolderMove, ExistingTargetDatabaseIsNeverReplaced) {
    makeDatabase(legacy());
    writeFile(database(group()), "someone else's database");
    EXPECT_THROW(StorageLocation::move(legacy(), group()), std::filesystem::filesystem_error);
    EXPECT_EQ(readFile(database(group())), QByteArray("someone else's database"));
    EXPECT_TRUE(exists(database(legacy())));
    EXPECT_FALSE(exists(group() + QStringLiteral("/tavlin.sqlite.migrating")));
}

TEST_F(DataFolderMove, Sha256OfAFileAndOfAMissingOne) {
    QByteArray bytes(3 * 1024 * 1024 + 17, 'v');  // more than one chunk
    writeFile(sandbox_.root() + QStringLiteral("/big"), bytes);
    EXPECT_EQ(StorageLocation::sha256(sandbox_.root() + QStringLiteral("/big")),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_THROW(StorageLocation::sha256(sandbox_.root() + QStringLiteral("/none")), std::filesystem::filesystem_error);
    // What is not a regular file is refused at once: a FIFO would hold the move until some writer came, a link is
    // not ours to follow.
    const QString fifo = sandbox_.root() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(StorageLocation::sha256(fifo), std::filesystem::filesystem_error);
    const QString link = sandbox_.root() + QStringLiteral("/link");
    ASSERT_EQ(::symlink(QFile::encodeName(sandbox_.root() + QStringLiteral("/big")).constData(),
                        QFile::encodeName(link).constData()),
              0);
    EXPECT_THROW(StorageLocation::sha256(link), std::filesystem::filesystem_error);
}

TEST_F(DataFolderMove, IsNewerComparesOldModificationWithGroupCreation) {
    makeDatabase(legacy());
    makeDatabase(group());
    writeFile(legacy() + QStringLiteral("/tavlin.sqlite-wal"), "");
    touch(database(legacy()), -86400);
    touch(legacy() + QStringLiteral("/tavlin.sqlite-wal"), -86400);
    EXPECT_FALSE(StorageLocation::isNewer(legacy(), group()));
    touch(legacy() + QStringLiteral("/tavlin.sqlite-wal"), 3600);  // only the companion is newer
    EXPECT_TRUE(StorageLocation::isNewer(legacy(), group()));
    EXPECT_FALSE(StorageLocation::isNewer(legacy(), sandbox_.root() + QStringLiteral("/no-group")));
}

}  // namespace
}  // namespace tavlin
