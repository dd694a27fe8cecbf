#include "platform/program_log.h"

#include "platform/private_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace ProgramLog {

QString path() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative paths are invalid there and ignored, as the XDG base directory rules say.
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/velmora/velmora.log");
}

bool write(const QString& line, const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    QDir().mkpath(folder.absolutePath());
    if (!PrivateFolder::ensure(folder.absolutePath(), folder.fileName())) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    // Moved aside once it passed its limit: the next line starts a new file.
    if (::lstat(native.constData(), &before) == 0 && S_ISREG(before.st_mode) && before.st_size >= limit)
        ::rename(native.constData(), QFile::encodeName(path + QStringLiteral(".1")).constData());

    QString text = line;
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    const QByteArray bytes = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
                              QStringLiteral(" velmora[%1]: ").arg(::getpid()) + text + u'\n')
                                 .toUtf8();
    const int fd =
        ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat opened {};
    bool written = false;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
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

}  // namespace ProgramLog

}  // namespace tavlin
