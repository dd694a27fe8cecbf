#include "platform/program_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/file_modes.h"
#include "xdg_sandbox.h"

namespace tavlin::program_log_test {
namespace {

using testsupport::modeOf;

Q_LOGGING_CATEGORY(logProxy, "velmora.sync.live")

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What `body` writes to standard error.
QString standardErrorOf(const std::function<void()>& body) {
    QTemporaryFile file;
    if (!file.open()) {
        ADD_FAILURE() << "no file to catch standard error in";
        return {};
    }
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return readAll(file.fileName());
}

// What the handler before the log's received: what goes on to standard error.
std::mutex passedLock;
QStringList passed;
void passOn(QtMsgType, const QMessageLogContext&, const QString& text) {
    const std::lock_guard lock(passedLock);
    passed << text;
}

// Every warning and error of Qt's message log reaches the log as one line with its level and category, in the
// order written; debug and info messages do not. Each message also goes on, unchanged, to the handler installed
// before (Qt's own writes it to standard error, where it stays).
TEST(ProgramLogMessages, WarningsAndErrorsReachTheLogWithTheirCategoryAndStillGoOn) {
    testsupport::XdgSandbox sandbox;
    const QtMessageHandler original = qInstallMessageHandler(passOn);
    ProgramLog::takeMessages();
    qWarning("velmora: %s is not used: a FIFO", "/home/anna/.config/velmora/defaults.conf");
    qCWarning(logProxy) << "the proxy refused the tunnel";
    qDebug("chatter of a developer");
    qInfo("a note");
    qCritical("notifications: cannot write the pending list");
    // The log's handler goes; the test's own stays out of later tests.
    qInstallMessageHandler(original);

    const QString log = readAll(ProgramLog::path());
    const QString own = QStringLiteral(" velmora[%1]: ").arg(::getpid());
    const QStringList expected = {
        own + QStringLiteral("warning default: /home/anna/.config/velmora/defaults.conf is not used: a FIFO\n"),
        own + QStringLiteral("warning velmora.sync.live: the proxy refused the tunnel\n"),
        own + QStringLiteral("error default: notifications: cannot write the pending list\n"),
    };
    qsizetype from = 0;
    for (const QString& line : expected) {
        const qsizetype at = log.indexOf(line, from);
        EXPECT_GE(at, 0) << "not in the log, or out of order: " << line.toStdString() << "\nlog:\n"
                         << log.toStdString();
        if (at >= 0) from = at + line.size();
    }
    EXPECT_EQ(log.count(QLatin1Char('\n')), expected.size()) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("chatter"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("a note"))) << log.toStdString();
    const std::lock_guard lock(passedLock);
    EXPECT_EQ(passed,
              QStringList({QStringLiteral("velmora: /home/anna/.config/velmora/defaults.conf is not used: a FIFO"),
                           QStringLiteral("the proxy refused the tunnel"), QStringLiteral("chatter of a developer"),
                           QStringLiteral("a note"), QStringLiteral("notifications: cannot write the pending list")}));
}

class ProgramLogFiles : public ::testing::Test {
public:
    QTemporaryDir temp;
    QString folder = temp.path() + QStringLiteral("/state/velmora");
    QString log = folder + QStringLiteral("/velmora.log");
};

// What stands where the log goes before a line is written, and the modes the folder and the log have after it.
struct ModeCase {
    const char* what;
    std::function<void(const ProgramLogFiles&)> make;
    int folderMode;
    int logMode;
    QString kept;  // what the log held before and still holds
};

void makeFolder(const ProgramLogFiles& test, mode_t mode) {
    QDir().mkpath(QFileInfo(test.folder).absolutePath());
    ASSERT_EQ(::mkdir(QFile::encodeName(test.folder).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(test.folder).constData(), mode), 0);
}

void makeLog(const ProgramLogFiles& test, mode_t mode) {
    makeFolder(test, 0700);
    QFile file(test.log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2026-12-01T10:00:00.000Z velmora[7]: ending: Quit\n");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(test.log).constData(), mode), 0);
}

// The log is the user's alone: a folder others may enter is closed rather than left unused (nothing would ever be
// logged), a log others may read is closed too, and what the log held stays.
TEST_F(ProgramLogFiles, FolderAndLogBecomePrivateAndTheLineIsWritten) {
    const QString earlier = QStringLiteral("velmora[7]: ending: Quit\n");
    const std::vector<ModeCase> cases = {
        {"no folder yet", [](const ProgramLogFiles&) {}, 0700, 0600, {}},
        {"a folder others may enter (0755)",
         [](const ProgramLogFiles& test) { makeFolder(test, 0755); },
         0700,
         0600,
         {}},
        {"a folder others may write to (0777)",
         [](const ProgramLogFiles& test) { makeFolder(test, 0777); },
         0700,
         0600,
         {}},
        {"a log others may read (0644)", [](const ProgramLogFiles& test) { makeLog(test, 0644); }, 0700, 0600, earlier},
        {"a log the group may write (0660)", [](const ProgramLogFiles& test) { makeLog(test, 0660); }, 0700, 0600,
         earlier},
    };
    int n = 0;
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        folder = temp.path() + QStringLiteral("/%1/velmora").arg(++n);
        log = folder + QStringLiteral("/velmora.log");
        ASSERT_NO_FATAL_FAILURE(c.make(*this));
        const QString err = standardErrorOf([&] { EXPECT_TRUE(ProgramLog::write(QStringLiteral("a line"), log)); });
        EXPECT_EQ(err, QString()) << err.toStdString();
        EXPECT_EQ(modeOf(folder), c.folderMode) << std::oct << modeOf(folder);
        EXPECT_EQ(modeOf(log), c.logMode) << std::oct << modeOf(log);
        const QString text = readAll(log);
        EXPECT_TRUE(text.contains(QStringLiteral(" velmora[%1]: a line\n").arg(::getpid()))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.kept)) << text.toStdString();
    }
}

// A folder that cannot be the log's writes nothing anywhere, and says why on standard error once, not at every line.
TEST_F(ProgramLogFiles, AFolderThatCannotBeTheLogsSaysWhyOnce) {
    struct Refusal {
        const char* what;
        std::function<void(const ProgramLogFiles&)> make;
        const char* why;
    };
    const std::vector<Refusal> cases = {
        {"a link to a folder",
         [](const ProgramLogFiles& test) {
             QDir().mkpath(test.temp.path() + QStringLiteral("/elsewhere"));
             QDir().mkpath(QFileInfo(test.folder).absolutePath());
             ASSERT_TRUE(QFile::link(test.temp.path() + QStringLiteral("/elsewhere"), test.folder));
         },
         "is not a folder"},
        {"a file",
         [](const ProgramLogFiles& test) {
             QDir().mkpath(QFileInfo(test.folder).absolutePath());
             QFile file(test.folder);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         "is not a folder"},
    };
    int n = 0;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        folder = temp.path() + QStringLiteral("/%1/velmora").arg(++n);
        log = folder + QStringLiteral("/velmora.log");
        ASSERT_NO_FATAL_FAILURE(c.make(*this));
        const QString err = standardErrorOf([&] {
            EXPECT_FALSE(ProgramLog::write(QStringLiteral("first"), log));
            EXPECT_FALSE(ProgramLog::write(QStringLiteral("second"), log));
        });
        EXPECT_EQ(err.count(QStringLiteral("velmora: no log is kept: ")), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(folder + QLatin1Char(' ') + QLatin1String(c.why))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(temp.path() + QStringLiteral("/elsewhere/velmora.log")));
    }
}

// Many processes write at once (each instance and command of a session): of a log past its limit only the full one
// is moved aside, never a new one that another writer began meanwhile (which would replace the full generation
// with a few lines). Every write lands.
TEST_F(ProgramLogFiles, OfManyWritersAtOnceOnlyAFullLogIsMovedAside) {
    constexpr int writers = 16;
    constexpr int generations = 24;
    const QString line = QString(240, QLatin1Char('x'));
    const QString aside = log + QStringLiteral(".1");
    std::atomic<qint64> written{0};
    std::atomic<int> failed{0};
    std::mutex lock;
    std::vector<qint64> shortGenerations;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&] {
            while (written.fetch_add(line.size() + 40) < generations * ProgramLog::limit) {
                if (!ProgramLog::write(line, log)) ++failed;
                struct stat info {};
                if (::stat(QFile::encodeName(aside).constData(), &info) == 0 && info.st_size < ProgramLog::limit) {
                    const std::lock_guard guard(lock);
                    if (shortGenerations.empty() || shortGenerations.back() != info.st_size)
                        shortGenerations.push_back(info.st_size);
                }
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    ASSERT_TRUE(QFile::exists(aside)) << "no log was moved aside";
    for (const qint64 size : shortGenerations) ADD_FAILURE() << "a generation of " << size << " bytes was moved aside";
    EXPECT_GE(QFileInfo(aside).size(), ProgramLog::limit);
    EXPECT_LT(QFileInfo(log).size(), ProgramLog::limit + writers * 300);
}

}  // namespace
}  // namespace tavlin::program_log_test
