#include "platform/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin::RegularFile {

namespace {

QString failure(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

// The open descriptor of the regular file at `path`, or -1 with `found` saying why not.
int openRegular(const QString& path, Links links, Found& found) {
    const QByteArray name = QFile::encodeName(path);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    int fd;
    do fd = ::open(name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            found = {Found::missing, {}};
        } else if (error == ELOOP && links == Links::refuse) {
            found = {Found::refused, QStringLiteral("%1 is a symbolic link; it is left as it is").arg(path)};
        } else {
            found = {Found::refused, failure(path, error)};
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        found = {Found::refused, failure(path, errno)};
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        found = {Found::refused, QStringLiteral("%1 is %2, not a regular file; it is left as it is").arg(path, kindOf(info.st_mode))};
        ::close(fd);
        return -1;
    }
    found = {Found::regular, {}};
    return fd;
}

}  // namespace

Found inspect(const QString& path, Links links) {
    Found found;
    const int fd = openRegular(path, links, found);
    if (fd >= 0) ::close(fd);
    return found;
}

std::optional<QByteArray> read(const QString& path, Links links, QString* reason) {
    Found found;
    const int fd = openRegular(path, links, found);
    if (reason) *reason = found.reason;
    if (fd < 0) return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (reason) *reason = failure(path, EIO);
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (reason) *reason = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

}  // namespace tavlin::RegularFile
