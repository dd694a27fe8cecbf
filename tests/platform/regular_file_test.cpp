#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

using RegularFile::Found;
using RegularFile::Links;

class RegularFileTest : public ::testing::Test {
public:
    QTemporaryDir temp;
    // The folder the names are in (each case of a table has a folder of its own).
    QString folder = temp.path();
    QString at(const char* name) const { return QDir(folder).filePath(QString::fromLatin1(name)); }
    void write(const char* name, const QByteArray& bytes) const {
        QFile file(at(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// What stands at a name, how a link there is taken, and what each way of opening it must say, at once: nothing
// here may wait (a FIFO without a writer would hold a blocking open for ever).
struct Case {
    const char* what;
    std::function<void(RegularFileTest&, const QString&)> make;
    Links links;
    Found::Kind kind;
    int error;
};

TEST_F(RegularFileTest, OpensOnlyARegularFileAndSaysWhyNotOtherwise) {
    const auto fifo = [](RegularFileTest&, const QString& path) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    const auto link = [](RegularFileTest& test, const QString& path) {
        test.write("target", "behind the link");
        ASSERT_TRUE(QFile::link(test.at("target"), path));
    };
    const auto linkToFifo = [&](RegularFileTest& test, const QString& path) {
        fifo(test, test.at("fifo-target"));
        ASSERT_TRUE(QFile::link(test.at("fifo-target"), path));
    };
    const std::vector<Case> cases = {
        {"a regular file", [](RegularFileTest& test, const QString&) { test.write("entry", "seven b"); }, Links::refuse,
         Found::regular, 0},
        {"nothing", [](RegularFileTest&, const QString&) {}, Links::refuse, Found::missing, ENOENT},
        {"a FIFO", fifo, Links::follow, Found::refused, EINVAL},
        {"a folder", [](RegularFileTest&, const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, Links::follow,
         Found::refused, EINVAL},
        {"a link, refused", link, Links::refuse, Found::refused, ELOOP},
        {"a link, followed", link, Links::follow, Found::regular, 0},
        {"a link to a FIFO, followed", linkToFifo, Links::follow, Found::refused, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder = temp.filePath(QString::fromLatin1(c.what));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = at("entry");
        c.make(*this, path);

        Found byPath;
        const RegularFile::Descriptor opened = RegularFile::open(path, c.links, &byPath);
        EXPECT_EQ(byPath.kind, c.kind);
        EXPECT_EQ(byPath.error, c.error);
        EXPECT_EQ(bool(opened), c.kind == Found::regular);
        EXPECT_EQ(c.kind == Found::refused, !byPath.reason.isEmpty()) << byPath.reason.toStdString();

        const RegularFile::Descriptor openFolder(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY));
        ASSERT_TRUE(openFolder);
        Found inFolder;
        const RegularFile::Descriptor openedAt = RegularFile::openAt(openFolder.get(), "entry", c.links, &inFolder);
        EXPECT_EQ(inFolder.kind, c.kind);
        EXPECT_EQ(inFolder.error, c.error);
        EXPECT_EQ(bool(openedAt), c.kind == Found::regular);

        EXPECT_EQ(RegularFile::inspect(path, c.links).kind, c.kind);
        Found read;
        const std::optional<QByteArray> bytes = RegularFile::read(path, c.links, &read);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(bytes.has_value(), c.kind == Found::regular);
        if (c.kind == Found::regular) {
            EXPECT_EQ(read.owner, ::getuid());
            EXPECT_EQ(read.size, bytes->size());
            // The descriptor reads the file it checked.
            char first = 0;
            EXPECT_EQ(::read(opened.get(), &first, 1), 1);
            EXPECT_EQ(first, bytes->front());
        }
    }
}

TEST_F(RegularFileTest, AFileAboveTheLimitIsRefusedUnread) {
    const std::vector<std::tuple<int, qint64, bool>> cases = {{4096, 4096, true}, {4097, 4096, false}, {0, 0, true}};
    for (const auto& [size, limit, readable] : cases) {
        SCOPED_TRACE(size);
        write("record", QByteArray(size, 'x'));
        Found found;
        const std::optional<QByteArray> bytes = RegularFile::read(at("record"), Links::refuse, &found, limit);
        EXPECT_EQ(bytes.has_value(), readable);
        EXPECT_EQ(found.kind, readable ? Found::regular : Found::refused);
        EXPECT_EQ(found.error, readable ? 0 : EFBIG);
        if (bytes) {
            EXPECT_EQ(bytes->size(), size);
        }
    }
}

TEST_F(RegularFileTest, ADescriptorClosesOnceWhenItGoesOrIsMoved) {
    write("file", "bytes");
    int fd = -1;
    {
        RegularFile::Descriptor first = RegularFile::open(at("file"), Links::refuse);
        fd = first.get();
        ASSERT_GE(fd, 0);
        RegularFile::Descriptor second = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fd);
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace tavlin
