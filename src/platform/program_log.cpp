#include "platform/program_log.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace ProgramLog {

namespace {

QString errnoText(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// The log's folder, private to this user: made with mode 0700 when missing, and closed to others when it is this
// user's own folder that they may enter (as one made by hand or by another program with the usual umask is). False
// with the reason when it cannot be: not a folder, a link, another user's.
bool ensurePrivateFolder(const QString& folder, QString* why) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("%1: %2").arg(folder, errnoText(errno));
        return false;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *why = error == ELOOP || error == ENOTDIR ? QStringLiteral("%1 is not a folder (a link or a file)").arg(folder)
                                                  : QStringLiteral("%1: %2").arg(folder, errnoText(error));
        return false;
    }
    struct stat info {};
    bool usable = false;
    if (::fstat(fd, &info) != 0) {
        *why = QStringLiteral("%1: %2").arg(folder, errnoText(errno));
    } else if (info.st_uid != ::getuid()) {
        *why = QStringLiteral("%1 belongs to another user").arg(folder);
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        *why = QStringLiteral("%1 is open to other users and cannot be closed: %2").arg(folder, errnoText(errno));
    } else {
        usable = true;
    }
    ::close(fd);
    return usable;
}

// Says on standard error why nothing is logged, once per process for each reason: the log cannot say it.
void sayUnusable(const QString& why) {
    static QMutex lock;
    static QSet<QString> said;
    const QMutexLocker locker(&lock);
    if (said.contains(why)) return;
    said.insert(why);
    std::fputs(QStringLiteral("velmora: no log is kept: %1\n").arg(why).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

bool isFullLog(const QByteArray& native) {
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= limit;
}

// Takes the lock of `fd` within a second (a process stopped while it holds it does not stop this one).
bool lockWithin(int fd) {
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() > 1000) return false;
        QThread::usleep(200);
    }
    return true;
}

// Moves a full log aside. Measured again under the lock: another process may have moved it aside between this
// one's look and its lock, and the file at the name is then a new one, which stays.
void rotateIfFull(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (!isFullLog(native)) return;
    const int lock = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (lock < 0) return;  // no move without the lock: the log grows on until it can be had
    struct stat info {};
    if (::fstat(lock, &info) == 0 && S_ISREG(info.st_mode) && lockWithin(lock)) {
        if (isFullLog(native)) ::rename(native.constData(), QFile::encodeName(path + QStringLiteral(".1")).constData());
        ::flock(lock, LOCK_UN);
    }
    ::close(lock);
}

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A message raised while one is written (none is expected) only goes on.
    static thread_local bool writing = false;
    if (!writing) {
        writing = true;
        if (const std::optional<QString> line = messageLine(type, context, text)) write(*line);
        writing = false;
    }
    if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

QString path() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative paths are invalid there and ignored, as the XDG base directory rules say.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/velmora/velmora.log");
}

bool write(const QString& line, const QString& path) {
    QString refused;
    if (!ensurePrivateFolder(QFileInfo(path).absolutePath(), &refused)) {
        sayUnusable(refused);
        return false;
    }
    rotateIfFull(path);

    QString text = line;
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    const QByteArray bytes = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
                              QStringLiteral(" velmora[%1]: ").arg(::getpid()) + text + u'\n')
                                 .toUtf8();
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat opened {};
    bool written = false;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        // A log left readable by others (made by hand, or by an earlier version under a loose umask) is closed.
        if ((opened.st_mode & 07777) != 0600 && opened.st_uid == ::getuid()) ::fchmod(fd, 0600);
        ssize_t count;
        do {
            count = ::write(fd, bytes.constData(), size_t(bytes.size()));
        } while (count < 0 && errno == EINTR);
        written = count == bytes.size();
    }
    ::close(fd);
    return written;
}

bool write(const QString& line) {
    return write(line, path());
}

std::optional<QString> messageLine(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QString level;
    switch (type) {
        case QtWarningMsg:
            level = QStringLiteral("warning");
            break;
        case QtCriticalMsg:
            level = QStringLiteral("error");
            break;
        case QtFatalMsg:
            level = QStringLiteral("fatal");
            break;
        case QtDebugMsg:
        case QtInfoMsg:
            return std::nullopt;
    }
    const QString category = context.category ? QString::fromUtf8(context.category) : QStringLiteral("default");
    // The program's name that a line for standard error starts with is already the log line's.
    const QString own = QStringLiteral("velmora: ");
    return level + u' ' + category + QStringLiteral(": ") + (text.startsWith(own) ? text.mid(own.size()) : text);
}

void takeMessages() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(handleMessage); });
}

}  // namespace ProgramLog

}  // namespace tavlin
