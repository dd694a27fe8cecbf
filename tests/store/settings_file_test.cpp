// The settings files as the program keeps them: nothing put at their names while the program runs can hold it, a
// file above the size limit is not read, and a file the program may not read or write is told for what it is,
// never replaced behind its owner's back. Runs as root and, through its unprivileged twin, as an ordinary user
// meets the files.
#include "platform/unused_files.h"
#include "platform/xdg_sandbox.h"
#include "store/shared_container.h"
#include "support/fifo_waits.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {
namespace {

using testsupport::endsWithoutWaiting;

using Kind = UnusedFiles::Entry::Kind;

// The user "nobody" (and its group), as Debian numbers it.
constexpr uid_t nobody = 65534;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct stat statOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        UnusedFiles::clear();
        folder_ = sandbox_.configHome() + QStringLiteral("/velmora");
        ASSERT_TRUE(QDir().mkpath(folder_));
        ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0700), 0);
        file_ = folder_ + QStringLiteral("/defaults.conf");
    }
    void TearDown() override { UnusedFiles::clear(); }

    testsupport::XdgSandbox sandbox_;
    QString folder_;
    QString file_;
};

// A FIFO put at the settings file while the program holds its settings (a script, a sync tool) is never opened
// when they are saved: the save ends, the FIFO stays as it is, is told, and the change lasts for the run.
TEST_F(SettingsFileTest, AFifoPutInPlaceWhileTheSettingsAreHeldHoldsNoSave) {
    SharedContainer::standardDefaults()->setValue(QStringLiteral("k"), QStringLiteral("before"));
    ASSERT_TRUE(contentOf(file_).contains("k=before"));
    QVariant seen;
    QVariant kept;
    const bool ended = endsWithoutWaiting(
        [&] {
            std::unique_ptr<QSettings> settings = SharedContainer::standardDefaults();
            seen = settings->value(QStringLiteral("k"));
            ::unlink(QFile::encodeName(file_).constData());
            ::mkfifo(QFile::encodeName(file_).constData(), 0600);
            settings->setValue(QStringLiteral("k"), QStringLiteral("this run"));
            kept = settings->value(QStringLiteral("k"));
            settings.reset();  // saved as it goes
        },
        {file_}, std::chrono::seconds(30));
    EXPECT_TRUE(ended) << "the save waited on the FIFO";
    EXPECT_EQ(seen.toString(), QStringLiteral("before"));
    EXPECT_EQ(kept.toString(), QStringLiteral("this run"));
    EXPECT_TRUE(S_ISFIFO(statOf(file_).st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(UnusedFiles::all(), (QList<UnusedFiles::Entry>{{file_, Kind::fifo}}));
}

// A settings file above the size limit (a mistake, a runaway writer) is not read, is told, and is left as it is;
// one of just the limit is read and kept.
TEST_F(SettingsFileTest, AFileAboveTheSizeLimitIsNotReadToldAndLeftAsItIs) {
    constexpr qint64 limit = 1024 * 1024;
    for (const qint64 size : {limit, limit + 1, qint64(32) << 20}) {
        SCOPED_TRACE(size);
        UnusedFiles::clear();
        QByteArray bytes = "[General]\nk=stored\n";
        while (bytes.size() < size) bytes += QByteArray(std::min<qint64>(99, size - bytes.size() - 1), ';') + '\n';
        bytes.truncate(size);
        writeFile(file_, bytes);
        const bool used = size <= limit;
        {
            const auto settings = SharedContainer::standardDefaults();
            EXPECT_EQ(settings->value(QStringLiteral("k")).toString(), used ? QStringLiteral("stored") : QString());
            settings->setValue(QStringLiteral("k2"), QStringLiteral("this run"));
        }
        if (used) {
            EXPECT_TRUE(UnusedFiles::all().isEmpty());
            EXPECT_EQ(SharedContainer::standardDefaults()->value(QStringLiteral("k2")).toString(),
                      QStringLiteral("this run"));
        } else {
            EXPECT_EQ(UnusedFiles::all(), (QList<UnusedFiles::Entry>{{file_, Kind::tooLarge}}));
            EXPECT_EQ(contentOf(file_), bytes) << "the file was replaced";
        }
    }
}

// A settings file of another user (root can make one; an ordinary user makes the nearest: a file of their own
// they may not write) is read, and every change of the run is told as not kept instead of lost in silence; the
// file is not replaced. One of another user that may not be read (an ordinary user: a file of their own they may
// not read) is told as such, not as "not a regular file"; root reads it, and it is then another user's file.
TEST_F(SettingsFileTest, AFileThatMayNotBeWrittenOrReadIsToldForWhatItIs) {
    const bool canChown = [&] {
        writeFile(file_, "probe");
        const bool chowned = ::chown(QFile::encodeName(file_).constData(), nobody, nobody) == 0;
        ::unlink(QFile::encodeName(file_).constData());
        return chowned;
    }();
    const bool canReadAnything = ::geteuid() == 0 && [&] {
        writeFile(file_, "probe");
        ::chmod(QFile::encodeName(file_).constData(), 0);
        const bool readable = ::access(QFile::encodeName(file_).constData(), R_OK) == 0;
        ::unlink(QFile::encodeName(file_).constData());
        return readable;
    }();
    struct Case {
        const char* name;
        mode_t mode;
        bool readable;  // for this user
    };
    const Case cases[] = {
        {"readable by all", 0644, true},
        {"readable by its owner alone", 0600, canChown && canReadAnything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnusedFiles::clear();
        const QByteArray stored = "[General]\nk=theirs\n";
        writeFile(file_, stored);
        // Another user's file, or the nearest an ordinary user can make: their own, with no write (and, for the
        // second case, no read) permission.
        if (canChown) {
            ASSERT_EQ(::chown(QFile::encodeName(file_).constData(), nobody, nobody), 0);
        }
        const mode_t mode = canChown ? c.mode : (c.mode == 0644 ? 0444 : 0000);
        ASSERT_EQ(::chmod(QFile::encodeName(file_).constData(), mode), 0);
        const struct stat before = statOf(file_);

        QVariant seen;
        {
            const auto settings = SharedContainer::standardDefaults();
            seen = settings->value(QStringLiteral("k"));
            settings->setValue(QStringLiteral("k"), QStringLiteral("mine"));
            EXPECT_EQ(settings->value(QStringLiteral("k")).toString(), QStringLiteral("mine")) << "kept for the run";
        }
        EXPECT_EQ(seen.toString(), c.readable ? QStringLiteral("theirs") : QString());
        const struct stat after = statOf(file_);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_uid, before.st_uid);
        ::chmod(QFile::encodeName(file_).constData(), 0600);
        EXPECT_EQ(contentOf(file_), stored);
        const Kind told = !c.readable ? Kind::denied : canChown ? Kind::foreign : Kind::readOnly;
        EXPECT_EQ(UnusedFiles::all(), (QList<UnusedFiles::Entry>{{file_, told}}));
        ::unlink(QFile::encodeName(file_).constData());
    }
}

// What the program writes is a settings file as it always was: one written by Qt's own settings is read, and
// one the program writes is read by Qt's own settings, values and types alike.
TEST_F(SettingsFileTest, StoredFilesLoadAndWrittenFilesReadAsBefore) {
    const QVariantMap values{
        {QStringLiteral("text"), QStringLiteral(" a, \"quoted\"; =\\ \n тест @")},
        {QStringLiteral("at"), QStringLiteral("@at")},
        {QStringLiteral("flag"), true},
        {QStringLiteral("number"), 42},
        {QStringLiteral("list"), QStringList{QStringLiteral("b"), QStringLiteral("a,c")}},
        {QStringLiteral("one"), QStringList{QStringLiteral("only")}},
        {QStringLiteral("none"), QStringList{}},
        {QStringLiteral("bytes"), QByteArray("\x01\xd0\x00\xff{\"a\":1}", 12)},
        {QStringLiteral("when"), QDateTime(QDate(2026, 3, 1), QTime(9, 30, 15, 250), Qt::UTC)},
        {QStringLiteral("key with space%"), QStringLiteral("k")},
    };
    const QString theirs = folder_ + QStringLiteral("/qt.conf");
    {
        QSettings qt(theirs, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it) qt.setValue(it.key(), *it);
    }
    ASSERT_TRUE(QFile::copy(theirs, file_));
    // Read by Qt from a file it has not held yet (it keeps the values of a file it wrote, not what it reads).
    const QString read = folder_ + QStringLiteral("/read.conf");
    ASSERT_TRUE(QFile::copy(theirs, read));
    {
        const auto settings = SharedContainer::standardDefaults();
        QSettings qt(read, QSettings::IniFormat);
        EXPECT_EQ(settings->allKeys(), qt.allKeys());
        for (const QString& key : qt.allKeys()) {
            EXPECT_EQ(settings->value(key), qt.value(key)) << key.toStdString();
        }
        settings->setValue(QStringLiteral("added"), QStringLiteral("new"));
    }
    QSettings written(file_, QSettings::IniFormat);
    QSettings qt(read, QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("added")).toString(), QStringLiteral("new"));
    for (const QString& key : qt.allKeys()) {
        EXPECT_EQ(written.value(key), qt.value(key)) << key.toStdString();
    }
}

}  // namespace
}  // namespace tavlin
