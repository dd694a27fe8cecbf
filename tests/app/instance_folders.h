#pragma once

#include "db/database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qt_environment.h"
#include "support/wait_until.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <optional>

namespace tavlin {

// The process listening on a local socket, from the connection's credentials; none when nothing listens.
inline std::optional<pid_t> socketListener(const QString& socket) {
    const QByteArray path = QFile::encodeName(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    std::optional<pid_t> pid;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        ucred credentials{};
        socklen_t length = sizeof(credentials);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) pid = credentials.pid;
    }
    ::close(fd);
    return pid;
}

// The real program on a user's own folders (a runtime folder, data, settings, cache) in a temporary folder, and
// what it leaves there: the instances listening, the entries stored. A test may hold several, one per start it
// runs at once.
class UserFolders {
public:
    UserFolders() { EXPECT_EQ(::chmod(QFile::encodeName(root_.path()).constData(), 0700), 0); }
    ~UserFolders() { killListeners(); }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    // Ends the instances listening in these folders.
    void killListeners() const {
        for (const QString& socket : {socket(), socketIn(otherRuntime()), socketIn(QString())}) killListener(socket);
    }

    // Empty folders of a new user.
    void freshFolders() {
        killListeners();
        for (const char* folder : {"runtime", "runtime-b", "data", "config", "cache"}) {
            QDir(root_.path() + QLatin1Char('/') + QLatin1String(folder)).removeRecursively();
            ASSERT_TRUE(QDir(root_.path()).mkpath(QLatin1String(folder)));
        }
        for (const char* folder : {"runtime", "runtime-b"})
            ::chmod(QFile::encodeName(root_.path() + QLatin1Char('/') + QLatin1String(folder)).constData(), 0700);
    }

    // The environment of a start with this runtime folder (empty: none, as under cron or `su`).
    QProcessEnvironment environment(const QString& runtime) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + root_.path() + QStringLiteral("/no-bus"));
        if (runtime.isEmpty())
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root_.path() + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), root_.path() + QStringLiteral("/state"));
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("ru"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
        return environment;
    }
    QProcessEnvironment environment() const { return environment(runtime()); }

    QString runtime() const { return root_.path() + QStringLiteral("/runtime"); }
    QString otherRuntime() const { return root_.path() + QStringLiteral("/runtime-b"); }
    QString dataHome() const { return root_.path() + QStringLiteral("/data"); }
    // The instance socket of a start with this runtime folder (empty: none; the fallback in the cache).
    QString socketIn(const QString& runtime) const {
        return runtime.isEmpty() ? root_.path() + QStringLiteral("/cache/velmora-runtime/velmora/instance.sock")
                                 : runtime + QStringLiteral("/velmora/instance.sock");
    }
    QString socket() const { return socketIn(runtime()); }

    // The process listening on the socket; none when nothing listens.
    static std::optional<pid_t> listener(const QString& socket) { return socketListener(socket); }
    std::optional<pid_t> listener() const { return listener(socket()); }
    static void killListener(const QString& socket) {
        if (const std::optional<pid_t> pid = listener(socket)) {
            ::kill(*pid, SIGKILL);
            testsupport::waitUntil([&] { return !listener(socket); }, 10000);
        }
    }

    // The titles stored, read only; none while there is no store.
    QStringList storedTitles() const {
        QDirIterator files(dataHome(), {QStringLiteral("tavlin.sqlite")}, QDir::Files, QDirIterator::Subdirectories);
        if (!files.hasNext()) return {};
        return titlesIn(files.next());
    }
    // The titles stored in this database file, read only; none when it does not open.
    static QStringList titlesIn(const QString& database) {
        if (!QFileInfo::exists(database)) return {};
        try {
            DatabaseOptions options;
            options.readOnly = true;
            Database store(database, options);
            QStringList titles;
            store.forEachRow(QStringLiteral("SELECT title FROM item WHERE deleted = 0"), {},
                             [&](const Row& row) { titles << row.value(0).text().value_or(QString()); });
            return titles;
        } catch (const std::exception&) {
            return {};
        }
    }

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // A start with these arguments, run to its end (at most 120 s: far above what one takes on a busy computer).
    Run run(const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(QStringLiteral(VELMORA_BINARY), arguments);
        Run run;
        if (!command.waitForFinished(120000)) {
            command.kill();
            command.waitForFinished();
            ADD_FAILURE() << "a start did not end: " << arguments.join(u' ').toStdString();
            return run;
        }
        run.exitCode = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
        run.out = QString::fromUtf8(command.readAllStandardOutput()).trimmed();
        run.err = QString::fromUtf8(command.readAllStandardError()).trimmed();
        return run;
    }
    // `velmora add` as a script runs it: it reaches the running instance or starts one in the background.
    Run add(const QString& phrase, const QProcessEnvironment& environment) {
        return run({QStringLiteral("add"), phrase}, environment);
    }

    QTemporaryDir root_;
};

// A test on one user's folders: new ones for each test, every instance in them ended after it.
template <class Folders>
class FoldersTest : public ::testing::Test, public Folders {
protected:
    // A start's outcome (not ::testing::Test's own Run).
    using Run = typename Folders::Run;

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(this->freshFolders()); }
    void TearDown() override { this->killListeners(); }
};
using InstanceFolders = FoldersTest<UserFolders>;

}  // namespace tavlin
