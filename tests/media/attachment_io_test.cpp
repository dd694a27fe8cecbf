/*
 * Checks the helpers that work directly on names and files: cleaning file names, finding media
 * types, copying a stored blob under a readable name and scaling thumbnails. The name helpers are
 * run through tables of cases. The copy tests use a temporary folder with an `attachments` store
 * and an owner-only `preview` folder, where a copy lands in a subfolder named by its hash. They
 * look at inodes and modes as well as contents, and put a FIFO in the blob's place to show that
 * reading does not block.
 */
#include "media/attachment_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

struct SafeNameCase {
    QString name;
    std::optional<QString> fallback;
    QString expected;
};

TEST(AttachmentNames, SafeNameCleansAndCompletesNames) {
    // Slashes and colons turn into hyphens and outer white space goes. A name left empty or
    // starting with a dot gets "file" in front: "../../etc/passwd" becomes "..-..-etc-passwd" and
    // then "file..-..-etc-passwd". The fallback is added only where the name has no extension, so
    // "a-b-c.txt" does not gain ".pdf", while "notes." counts as having none and ends as
    // "notes..txt".
    const SafeNameCase cases[] = {
        {"a/b:c.txt", QStringLiteral("pdf"), "a-b-c.txt"},
        {"  ", QStringLiteral("m4a"), "file.m4a"},
        {".profile", std::nullopt, "file.profile"},
        {"notes", QStringLiteral("txt"), "notes.txt"},
        {"notes", std::nullopt, "notes"},
        {"", std::nullopt, "file"},
        {"\n report.pdf \t", QStringLiteral("bin"), "report.pdf"},
        {"../../etc/passwd", std::nullopt, "file..-..-etc-passwd"},
        {"notes.", QStringLiteral("txt"), "notes..txt"},
    };
    for (const SafeNameCase& c : cases) {
        const QString name = AttachmentIO::safeName(c.name, c.fallback);
        EXPECT_EQ(name, c.expected) << c.name.toStdString();
        EXPECT_FALSE(name.contains(u'/') || name.contains(u':'));
    }
}

TEST(AttachmentNames, MediaTypesComeFromTheRegistryWithAFallback) {
    // Case does not matter, and only the extension decides: "Makefile", which a registry may know
    // by its whole name, and ".hidden", which is nothing but a suffix, both get the general type.
    const std::pair<QString, QString> cases[] = {
        {"report.pdf", "application/pdf"},
        {"PHOTO.JPG", "image/jpeg"},
        {"scan.png", "image/png"},
        {"voice-20250305-070809.m4a", "audio/mp4"},
        {"notes", "application/octet-stream"},
        {"Makefile", "application/octet-stream"},
        {"archive.zzqqxx", "application/octet-stream"},
        {".hidden", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases) EXPECT_EQ(AttachmentIO::mime(name), mime) << name.toStdString();
}

TEST(AttachmentNames, ImageTypesAndPreferredExtensions) {
    EXPECT_TRUE(AttachmentIO::isImageType(QStringLiteral("image/jpeg")));
    EXPECT_TRUE(AttachmentIO::isImageType(QStringLiteral("image/heic")));
    EXPECT_FALSE(AttachmentIO::isImageType(QStringLiteral("application/pdf")));
    // The "image/" prefix is not enough; the type has to be a registered one.
    EXPECT_FALSE(AttachmentIO::isImageType(QStringLiteral("image/not-a-registered-type")));
    EXPECT_EQ(AttachmentIO::preferredExtension(QStringLiteral("application/pdf")), QStringLiteral("pdf"));
    EXPECT_EQ(AttachmentIO::preferredExtension(QStringLiteral("application/x-unknown-to-all")), std::nullopt);
}

class NamedCopies : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works in a folder
        // that was not made.
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("attachments"));
        QDir(dir_.path()).mkdir(QStringLiteral("preview"));
        QFile::setPermissions(root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        stored_ = files_.store(QByteArrayLiteral("%PDF-1.4 the same bytes"));
    }
    QString root() const { return dir_.path() + QStringLiteral("/preview"); }
    QString blob() const { return *files_.url(stored_.sha256); }

    QTemporaryDir dir_;
    // Members are initialised in the order they are declared and this path reads `dir_`, so `dir_`
    // has to stay above it.
    AttachmentFiles files_{dir_.path() + QStringLiteral("/attachments")};
    StoredFile stored_;
};

TEST_F(NamedCopies, TwoNamesOfOneHashAreTwoPrivateCopiesInOneFolder) {
    const QString a = AttachmentIO::namedCopy(stored_.sha256, "a.pdf", "application/pdf", files_, root());
    // The name "b" has no extension, so it takes the one preferred for the media type and ends as
    // "b.pdf".
    const QString b = AttachmentIO::namedCopy(stored_.sha256, "b", "application/pdf", files_, root());
    EXPECT_EQ(a, root() + u'/' + stored_.sha256 + QStringLiteral("/a.pdf"));
    EXPECT_EQ(b, root() + u'/' + stored_.sha256 + QStringLiteral("/b.pdf"));
    for (const QString& copy : {a, b}) {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArrayLiteral("%PDF-1.4 the same bytes"));
        // The word `struct` is needed because the function stat hides the type of the same name.
        struct stat copyStat {
        }, blobStat{};
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &copyStat), 0);
        // Both files lie under one temporary folder, hence on one file system, where inode numbers
        // can be compared.
        ASSERT_EQ(::stat(QFile::encodeName(blob()).constData(), &blobStat), 0);
        // A copy, not a link: another program writing to it cannot change the stored blob.
        EXPECT_NE(copyStat.st_ino, blobStat.st_ino);
        // The mask 077 keeps the bits of group and others: 0600 gives 0, while 0644 would give 044
        // and fail.
        EXPECT_EQ(copyStat.st_mode & 077, 0u);
    }
    struct stat folderStat {};
    ASSERT_EQ(::stat(QFile::encodeName(root() + u'/' + stored_.sha256).constData(), &folderStat), 0);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u);
    // Hidden files are counted too, so a temporary file left behind by the copying would make this
    // 3.
    EXPECT_EQ(QDir(root() + u'/' + stored_.sha256).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(NamedCopies, AnExistingDestinationIsReturnedAsItIs) {
    const QString first = AttachmentIO::namedCopy(stored_.sha256, "a.pdf", "application/pdf", files_, root());
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("changed");
    file.close();
    // The path alone decides: an existing copy is neither compared with the blob nor written
    // again, so the changed bytes stay.
    EXPECT_EQ(AttachmentIO::namedCopy(stored_.sha256, "a.pdf", "application/pdf", files_, root()), first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("changed"));
}

TEST_F(NamedCopies, AHashThatIsNotSixtyFourLowercaseHexDigitsNeverFormsAPath) {
    // In turn: upper case, one digit short, a climb out of the folder, a slash at the end, and
    // nothing. The third and fourth are 64 characters long, so a check of the length alone would
    // let them through.
    const QString bad[] = {stored_.sha256.toUpper(), stored_.sha256.left(63),
                           QStringLiteral("../") + stored_.sha256.mid(3), stored_.sha256.left(63) + u'/', QString()};
    for (const QString& hash : bad) {
        try {
            AttachmentIO::namedCopy(hash, "a.pdf", "application/pdf", files_, root());
            ADD_FAILURE() << "no error for " << hash.toStdString();
        } catch (const std::filesystem::filesystem_error& error) {
            // A malformed hash is reported like a file that is not there, so callers have a single
            // case to handle.
            EXPECT_EQ(error.code().value(), ENOENT);
        }
    }
    // Not even an empty folder is left, so the hash has to be checked before anything is created.
    EXPECT_TRUE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(NamedCopies, AMissingBlobIsNotFoundAndLeavesNoFile) {
    const QString missing(64, u'a');
    EXPECT_THROW(AttachmentIO::namedCopy(missing, "a.pdf", "application/pdf", files_, root()),
                 std::filesystem::filesystem_error);
    // This holds whether or not the folder for the hash was made, since a folder that does not
    // exist lists as empty too.
    EXPECT_TRUE(QDir(root() + u'/' + missing).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Runs `work` on a thread of its own and tells whether it ended within a bound far above any file's read; a reader
// left waiting on the FIFO is let go afterwards, so that a failing case ends too.
bool endsWithoutWaiting(const std::function<void()>& work, const QString& fifo) {
    auto running = std::async(std::launch::async, work);
    const bool ended = running.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The future of std::async waits for its thread when destroyed, so a blocked reader must be
    // freed before returning. Opening the write end without blocking succeeds only while a reader
    // is there; it lets the reader's open return, and the close gives it the end of the file. The
    // loop repeats this because the work may open the FIFO more than once. Work that has already
    // ended skips the loop.
    while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    return ended;
}

// A FIFO put where the stored file is (or where a picture is shown from) is never waited on: the copy fails as for
// a file that is not there, leaving nothing, and the picture is none.
TEST_F(NamedCopies, AFifoInPlaceOfTheStoredFileIsNeverWaitedOn) {
    ASSERT_TRUE(QFile::remove(blob()));
    // blob() is asked again after the removal, so url() has to give the path even with no file
    // there.
    ASSERT_EQ(::mkfifo(QFile::encodeName(blob()).constData(), 0600), 0);
    // Written on the other thread and read only once the future is ready, which orders the two, so
    // a plain bool is enough.
    bool failed = false;
    EXPECT_TRUE(endsWithoutWaiting(
        [&] {
            try {
                AttachmentIO::namedCopy(stored_.sha256, "a.pdf", "application/pdf", files_, root());
            } catch (const std::filesystem::filesystem_error&) {
                failed = true;
            }
        },
        blob()))
        << "the copy waited on the FIFO";
    EXPECT_TRUE(failed);
    EXPECT_TRUE(QDir(root() + u'/' + stored_.sha256).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Starts as a real picture of one pixel, so that a null one afterwards must have come from
    // thumbnail().
    QImage picture(1, 1, QImage::Format_RGB32);
    EXPECT_TRUE(endsWithoutWaiting([&] { picture = AttachmentIO::thumbnail(blob(), 264); }, blob()))
        << "the picture waited on the FIFO";
    EXPECT_TRUE(picture.isNull());
}

TEST(AttachmentThumbnails, ScaledToTheLimitOrNullForWhatIsNoImage) {
    QTemporaryDir dir;
    QImage wide(1200, 300, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QString jpeg = dir.path() + QStringLiteral("/wide");  // no extension: the content decides
    ASSERT_TRUE(wide.save(jpeg, "JPG"));
    const QImage thumb = AttachmentIO::thumbnail(jpeg, 264);
    // The longer side is brought to the limit and the shape is kept: 264 / 1200 = 0.22, and 300 *
    // 0.22 = 66.
    EXPECT_EQ(thumb.size(), QSize(264, 66));

    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QString png = dir.path() + QStringLiteral("/small.png");
    ASSERT_TRUE(small.save(png));
    // A picture already within the limit is not enlarged.
    EXPECT_EQ(AttachmentIO::thumbnail(png, 264).size(), QSize(40, 20));

    // The extension claims a JPEG but the content is text: the result is a null picture, not an
    // exception, just as for an absent file.
    const QString text = dir.path() + QStringLiteral("/notes.jpg");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    file.close();
    EXPECT_TRUE(AttachmentIO::thumbnail(text, 264).isNull());
    EXPECT_TRUE(AttachmentIO::thumbnail(dir.path() + QStringLiteral("/absent.png"), 264).isNull());
}

}  // namespace
}  // namespace tavlin
