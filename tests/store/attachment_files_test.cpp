/*
 * Checks a folder of attachment files in which a file's name is the SHA-256 of its content. Bytes
 * enter through store() or importFile(), which must agree on the name, leave one file per content
 * and refresh its date when the content is already there. Dates matter because collectGarbage()
 * removes entries that are neither named by the caller nor recent enough. The tests therefore set
 * dates by hand, compare inodes to detect rewrites, and list hidden entries to detect leftover
 * temporary files. Failures are expected as filesystem_error with the folder left as it was.
 */
#include "store/attachment_files.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tavlin {
namespace {

// Lowercase hex SHA-256 of no bytes at all, the name under which empty content is stored.
constexpr auto kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Lowercase hex SHA-256 of the three bytes "abc".
constexpr auto kAbcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr qint64 kMiB = 1 << 20;

// A fixed past moment for file dates, in whole seconds so that it survives the round trip exactly.
constexpr double kOldUnix = 1'700'000'000;

// Sets access and modification time alike, dropping any fraction of a second. ASSERT_EQ returns
// from this helper alone, so after a failure the calling test carries on with the old date.
void setModified(const QString& path, double unixSeconds) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixSeconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// Returns whole seconds, or -1 when the file cannot be examined. Since -1 lies before every date
// used here, a missing file also fails the "is newer" checks.
double modifiedUnix(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return static_cast<double>(info.st_mtim.tv_sec);
}

// Hidden names are included so that ".tmp-" files show up. A folder that does not exist gives an
// empty list, the same as an empty folder.
QStringList entries(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray pattern(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The first term alone repeats every 256 bytes, which would make all 1 MiB blocks equal. i /
    // 977 breaks that: byte 0 is 0, while byte 1048576 is 1073 & 0xff = 49. A chunk that is
    // repeated, lost or swapped therefore changes the content.
    for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return bytes;
}

QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so comparing with empty bytes does not prove that
// the file exists; the empty-content test lists the folder as well.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AttachmentFilesTest : public ::testing::Test {
protected:
    // The order of these members matters: folder is built from temp and files from folder, and
    // members are initialised in order of declaration.
    QTemporaryDir temp;
    QString folder = temp.path() + "/data/attachments";  // missing parents: the first write creates them
    AttachmentFiles files{folder};
};

TEST_F(AttachmentFilesTest, StoresBytesUnderTheirHashAndOnlyRefreshesTheDateTheSecondTime) {
    const StoredFile first = files.store("abc");
    EXPECT_EQ(first, (StoredFile{kAbcHash, 3}));
    EXPECT_EQ(entries(folder), QStringList{kAbcHash});
    const QString path = folder + "/" + kAbcHash;
    EXPECT_EQ(readFile(path), "abc");

    // Moved into the past because modifiedUnix() counts whole seconds: two stores within one
    // second would otherwise show the same date.
    setModified(path, kOldUnix);
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    const StoredFile second = files.store("abc");
    EXPECT_EQ(second, first);
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    // Writing a new file and renaming it over the old one would give the name another inode, even
    // with identical bytes.
    EXPECT_EQ(after.st_ino, before.st_ino) << "an existing file is not rewritten";
    EXPECT_GT(modifiedUnix(path), kOldUnix) << "storing again refreshes the date";
    EXPECT_EQ(entries(folder), QStringList{kAbcHash}) << "no temporary file left behind";
}

TEST_F(AttachmentFilesTest, EmptyContentIsStoredAndImportedAlike) {
    EXPECT_EQ(files.store(QByteArray()), (StoredFile{kEmptyHash, 0}));
    const QString source = temp.path() + "/empty";
    writeFile(source, QByteArray());
    EXPECT_EQ(files.importFile(source), (StoredFile{kEmptyHash, 0}));
    // One entry after both calls shows that the two ways in arrive at the same name for empty
    // content.
    EXPECT_EQ(entries(folder), QStringList{kEmptyHash});
    EXPECT_EQ(QFileInfo(folder + "/" + kEmptyHash).size(), 0);
}

TEST_F(AttachmentFilesTest, ImportHashesAndCopiesAcrossChunkBoundaries) {
    // The sizes sit just below, at and just above 1 MiB, then run to 3145733 bytes, so that both
    // full and partial last chunks are read.
    for (const qint64 size : {qint64(1), kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 5}) {
        SCOPED_TRACE(size);
        const QByteArray bytes = pattern(size);
        const QString source = temp.path() + "/source-" + QString::number(size);
        writeFile(source, bytes);

        const StoredFile stored = files.importFile(source);
        EXPECT_EQ(stored, (StoredFile{sha256Of(bytes), size}));
        EXPECT_EQ(readFile(folder + "/" + stored.sha256), bytes);
        EXPECT_EQ(readFile(source), bytes) << "the source stays as it was";
    }
    for (const QString& name : entries(folder)) EXPECT_FALSE(name.startsWith(".tmp-")) << name.toStdString();
}

TEST_F(AttachmentFilesTest, ImportOfStoredContentDropsTheCopyAndRefreshesTheStoredFile) {
    const QByteArray bytes = pattern(kMiB + 3);
    const StoredFile stored = files.store(bytes);
    const QString path = folder + "/" + stored.sha256;
    setModified(path, kOldUnix);
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);

    const QString source = temp.path() + "/again";
    writeFile(source, bytes);
    // The content is new to importFile() but not to the folder, so the result has to equal that of
    // store() and the existing file stays in place.
    EXPECT_EQ(files.importFile(source), stored);

    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_GT(modifiedUnix(path), kOldUnix);
    EXPECT_EQ(entries(folder), QStringList{stored.sha256});
}

TEST_F(AttachmentFilesTest, ImportOfAMissingFileThrowsAndLeavesNoTemporaryFile) {
    EXPECT_THROW(files.importFile(temp.path() + "/no-such-file"), std::filesystem::filesystem_error);
    // Holds whether the folder was created and left empty or never created, since entries() gives
    // an empty list for both.
    EXPECT_TRUE(entries(folder).isEmpty());
}

TEST_F(AttachmentFilesTest, OnlyRegularFilesAreImportedAndOthersFailAtOnce) {
    // A FIFO without a writer would block the first read for ever; a device is not a file's content.
    const QString fifo = temp.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& source : {fifo, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(source.toStdString());
        // A try block instead of EXPECT_THROW, because the error code is checked too: EINVAL shows
        // the refusal came from the kind of file, not from a failed read.
        try {
            files.importFile(source);
            ADD_FAILURE() << "the import should fail";
        } catch (const std::filesystem::filesystem_error& error) {
            EXPECT_EQ(error.code().value(), EINVAL);
        }
        EXPECT_TRUE(entries(folder).isEmpty());
    }
}

TEST_F(AttachmentFilesTest, FailedReadsAndWritesThrowAndLeaveNoTemporaryFile) {
    // A folder opens for reading but every read of it fails.
    EXPECT_THROW(files.importFile(temp.path()), std::filesystem::filesystem_error);
    EXPECT_TRUE(entries(folder).isEmpty());

    // Writes beyond a file-size limit fail (EFBIG once the signal is ignored), here in the second chunk.
    const QString source = temp.path() + "/large";
    // Written before the limit is lowered, since 3 MiB would not fit under it.
    writeFile(source, pattern(3 * kMiB));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignored before the limit drops: the default action of SIGXFSZ ends the process, so the whole
    // test program would stop instead of the write failing.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Just the soft limit is lowered, so it can be raised again without privileges. At 1048676
    // bytes the first MiB fits and the next chunk runs out after 100 bytes, when a partial copy is
    // already on disk.
    limited.rlim_cur = kMiB + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    try {
        files.importFile(source);
        ADD_FAILURE() << "the import should fail";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.code().value(), EFBIG);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The signal handling comes back after the limit, so no write can meet the lowered limit with
    // the default action in force. Both settings apply to the whole process and would otherwise
    // affect later tests.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(entries(folder).isEmpty());
    EXPECT_EQ(files.importFile(source).size, 3 * kMiB) << "and the next import works";
}

TEST_F(AttachmentFilesTest, AFolderThatCannotBeCreatedFailsBeforeWriting) {
    // A plain file stands where a parent folder is needed, so creating the folder must fail, and
    // the file must keep its content.
    writeFile(temp.path() + "/plain", "not a folder");
    const AttachmentFiles blocked(temp.path() + "/plain/attachments");
    EXPECT_THROW(blocked.store("abc"), std::filesystem::filesystem_error);
    const QString source = temp.path() + "/source";
    writeFile(source, "abc");
    EXPECT_THROW(blocked.importFile(source), std::filesystem::filesystem_error);
    EXPECT_EQ(readFile(temp.path() + "/plain"), "not a folder");
}

TEST_F(AttachmentFilesTest, ConcurrentWritersOfTheSameContentAllSucceed) {
    const QByteArray bytes = pattern(256 * 1024);
    const QString source = temp.path() + "/same";
    writeFile(source, bytes);
    const StoredFile expected{sha256Of(bytes), bytes.size()};

    // Several rounds, each on a fresh folder, so that the writers race for the missing name.
    for (int round = 0; round < 20; ++round) {
        const AttachmentFiles racing(temp.path() + "/race-" + QString::number(round));
        constexpr int kWriters = 6;
        // Holds the threads until all six have started, so that they reach the missing folder and
        // the missing name at nearly the same time.
        std::latch start(kWriters);
        // Sized in advance so that each thread writes to its own element; no lock is needed, and
        // the results are read after join().
        std::vector<StoredFile> results(kWriters);
        std::vector<std::string> errors(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i) {
            writers.emplace_back([&, i] {
                start.arrive_and_wait();
                // An exception leaving a thread function would end the process, so its text is
                // kept and checked on the main thread.
                try {
                    // Even writers store from memory and odd ones import from the file, so the
                    // race also runs between the two ways of writing.
                    results[i] = i % 2 == 0 ? racing.store(bytes) : racing.importFile(source);
                } catch (const std::exception& error) {
                    errors[i] = error.what();
                }
            });
        }
        for (std::thread& writer : writers) writer.join();
        for (int i = 0; i < kWriters; ++i) {
            EXPECT_EQ(errors[i], "") << "round " << round << " writer " << i;
            EXPECT_EQ(results[i], expected) << "round " << round << " writer " << i;
        }
        // A single entry means that the writers that lost the race removed their temporary files
        // as well.
        EXPECT_EQ(entries(racing.directory()), QStringList{expected.sha256}) << "round " << round;
        EXPECT_EQ(readFile(racing.directory() + "/" + expected.sha256), bytes);
    }
}

TEST_F(AttachmentFilesTest, OnlyHashTextsBecomePaths) {
    // No disk access: the folder does not exist yet.
    EXPECT_EQ(files.url(kAbcHash), std::optional<QString>(folder + "/" + kAbcHash));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Most of these keep the full length of 64, so a length check would not refuse them: "../"
    // replaces three characters, and ".tmp-" plus 59 characters again makes 64. Uppercase hex is
    // refused too, so one content has one valid name.
    const QString refused[] = {
        QString(),
        QString(kAbcHash).left(63),
        QString(kAbcHash) + "0",
        QString(kAbcHash).toUpper(),
        QString(kAbcHash).replace(0, 3, "../"),
        QString(kAbcHash).replace(10, 1, "/"),
        QString(kAbcHash).replace(63, 1, "g"),
        QString(kAbcHash).replace(5, 1, QChar(0x0661)),  // a digit outside ASCII
        ".tmp-" + QString(kAbcHash).left(59),
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(files.url(text), std::nullopt);
        EXPECT_FALSE(files.exists(text));
    }
}

TEST_F(AttachmentFilesTest, ExistsReportsStoredFilesOnly) {
    EXPECT_FALSE(files.exists(kAbcHash));
    files.store("abc");
    EXPECT_TRUE(files.exists(kAbcHash));
    EXPECT_FALSE(files.exists(kEmptyHash));
    // An entry with a name that is no hash is never looked up, even when present.
    writeFile(folder + "/notes.txt", "x");
    EXPECT_FALSE(files.exists("notes.txt"));
}

TEST_F(AttachmentFilesTest, CollectGarbageOnAMissingFolderRemovesNothing) {
    EXPECT_EQ(files.collectGarbage({}, Instant::fromUnixSeconds(kOldUnix)), 0);
    // Collecting must not create the folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(AttachmentFilesTest, CollectGarbageKeepsNamedAndRecentEntriesAndRemovesTheRest) {
    const Instant cutoff = Instant::fromUnixSeconds(kOldUnix);
    const StoredFile keptOld = files.store("kept but old");
    const StoredFile unnamedOld = files.store("nobody names this");
    const StoredFile atCutoff = files.store("dated exactly at the cut-off");
    const StoredFile recent = files.store("stored after the cut-off");
    // Carries the ".tmp-" prefix, like a copy that was interrupted before it got its final name.
    const QString staleTemporary = ".tmp-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeFile(folder + "/" + staleTemporary, "half written");
    writeFile(folder + "/.hidden-stray", "x");

    // Around the cut-off of 1700000000, one second earlier is old enough to go, while the exact
    // moment and one second later stay. The first file is 30 days older but is named in keep.
    setModified(folder + "/" + keptOld.sha256, kOldUnix - 86400 * 30);
    setModified(folder + "/" + unnamedOld.sha256, kOldUnix - 1);
    setModified(folder + "/" + atCutoff.sha256, kOldUnix);
    setModified(folder + "/" + recent.sha256, kOldUnix + 1);
    setModified(folder + "/" + staleTemporary, kOldUnix - 3600);
    setModified(folder + "/.hidden-stray", kOldUnix - 3600);

    const QSet<QString> keep{keptOld.sha256, "a name with no file"};
    // The three are the unnamed old file, the stale temporary file and the hidden stray, so names
    // that are no hash are collected too. A kept name without a file has no effect.
    EXPECT_EQ(files.collectGarbage(keep, cutoff), 3);

    QStringList expected{keptOld.sha256, atCutoff.sha256, recent.sha256};
    expected.sort();
    EXPECT_EQ(entries(folder), expected);
    EXPECT_EQ(files.collectGarbage(keep, cutoff), 0) << "a second pass finds nothing more";
}

TEST_F(AttachmentFilesTest, KeptNamesAreComparedExactly) {
    const StoredFile stored = files.store("abc");
    setModified(folder + "/" + stored.sha256, kOldUnix - 10);
    // The uppercase form does not protect the file, so callers must pass names exactly as store()
    // returned them.
    EXPECT_EQ(files.collectGarbage({stored.sha256.toUpper()}, Instant::fromUnixSeconds(kOldUnix)), 1);
    EXPECT_FALSE(files.exists(stored.sha256));
}

}  // namespace
}  // namespace tavlin
