/*
 * Opens or creates the lock file and takes a non-blocking flock on it, handing the descriptor to
 * the object whose destructor closes it.
 */
#include "platform/instance_lock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tavlin {

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC matters to the lock: a started program that inherited the descriptor could keep
    // the lock after this process ended.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = QString();  // held by another instance: no failure
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    ::close(fd_);
}

}  // namespace tavlin
