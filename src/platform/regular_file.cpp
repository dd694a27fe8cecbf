/*
 * Opens files by descriptor and judges them by what the open descriptor reports, so the check and
 * the reading concern the same file. Both open functions go through one helper, which fills a
 * Found with the outcome and returns a Descriptor that is empty unless the file is regular.
 * Inspecting and reading build on the path-based open, and the descriptor closes itself on each
 * way out.
 */
#include "platform/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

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

// The regular file `name` (relative to `folder`, or the working folder with AT_FDCWD) opened for reading, or none
// with `found` saying why not; `path` names it in the reasons.
Descriptor openRegular(int folder, const QByteArray& name, const QString& path, Links links, Found& found) {
    // O_NOCTTY keeps a terminal found at the path from becoming the process's controlling
    // terminal; O_CLOEXEC keeps the descriptor out of programs started by exec.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    int fd;
    do fd = ::openat(folder, name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved first, since building the message below may change errno.
        const int error = errno;
        if (error == ENOENT) {
            // A followed link whose target does not exist also ends here, as missing.
            found = {Found::missing, {}, error};
        } else if (error == ELOOP && links == Links::refuse) {
            found = {Found::refused, QStringLiteral("%1 is a symbolic link; it is left as it is").arg(path), error};
        } else {
            found = {Found::refused, failure(path, error), error};
        }
        return {};
    }
    // Owns fd from here on, so the early returns below close it.
    Descriptor descriptor(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        found = {Found::refused, failure(path, errno), errno};
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        found = {Found::refused,
                 QStringLiteral("%1 is %2, not a regular file; it is left as it is").arg(path, kindOf(info.st_mode)),
                 EINVAL};
        return {};
    }
    found = {Found::regular, {}, 0, static_cast<uint>(info.st_uid), static_cast<qint64>(info.st_size)};
    // Drops the file type bits: 0100644 becomes 0644.
    found.mode = static_cast<uint>(info.st_mode & 07777);
    return descriptor;
}

}  // namespace

// The source is left at -1, so its destructor closes nothing.
Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test, moving an object onto itself would close its descriptor and lose it.
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor() {
    reset();
}

void Descriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Descriptor open(const QString& path, Links links, Found* found) {
    Found seen;
    Descriptor descriptor = openRegular(AT_FDCWD, QFile::encodeName(path), path, links, seen);
    if (found) *found = seen;
    return descriptor;
}

Descriptor openAt(int folder, const char* name, Links links, Found* found) {
    Found seen;
    Descriptor descriptor = openRegular(folder, QByteArray(name), QFile::decodeName(name), links, seen);
    if (found) *found = seen;
    return descriptor;
}

Found inspect(const QString& path, Links links) {
    Found found;
    // The returned Descriptor is a temporary, closed at the end of this statement.
    open(path, links, &found);
    return found;
}

std::optional<QByteArray> read(const QString& path, Links links, QString* reason) {
    Found found;
    // Passing a Found pointer picks the overload below, with its default of no limit.
    std::optional<QByteArray> bytes = read(path, links, &found);
    if (reason) *reason = found.reason;
    return bytes;
}

std::optional<QByteArray> read(const QString& path, Links links, Found* found, qint64 limit) {
    Found seen;
    Descriptor descriptor = open(path, links, &seen);
    // Each exit goes through here, so the caller's Found gets the later changes to `seen` too.
    const auto done = [&](std::optional<QByteArray> bytes) {
        if (found) *found = seen;
        return bytes;
    };
    if (!descriptor) return done(std::nullopt);
    if (seen.size > limit) {
        seen.kind = Found::refused;
        seen.reason = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
        seen.error = EFBIG;
        return done(std::nullopt);
    }
    QFile file;
    // The Descriptor remains the owner; QFile closing the handle as well would close it twice.
    if (!file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        seen.reason = failure(path, EIO);
        seen.error = EIO;
        return done(std::nullopt);
    }
    // The file may grow after fstat, so one byte more is asked for: with a limit of 100, getting
    // 101 bytes proves it too large. The largest limit takes readAll, as adding 1 would overflow.
    const QByteArray bytes = limit < std::numeric_limits<qint64>::max() ? file.read(limit + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError) {
        seen.reason = QStringLiteral("%1: %2").arg(path, file.errorString());
        seen.error = EIO;
        return done(std::nullopt);
    }
    if (bytes.size() > limit) {
        seen.kind = Found::refused;
        seen.reason = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
        seen.error = EFBIG;
        seen.size = bytes.size();
        return done(std::nullopt);
    }
    return done(bytes);
}

}  // namespace tavlin::RegularFile
