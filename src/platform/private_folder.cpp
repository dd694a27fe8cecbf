#include "platform/private_folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin::PrivateFolder {

namespace {
void setError(QString* error, const QString& text) {
    if (error) *error = text;
}
}  // namespace

bool isPrivate(const QString& path, QString* error) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0) {
        setError(error, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        setError(error, QStringLiteral("%1 is not a folder").arg(path));
        return false;
    }
    if (info.st_uid != ::getuid()) {
        setError(error, QStringLiteral("%1 belongs to another user").arg(path));
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        setError(error, QStringLiteral("%1 is open to other users").arg(path));
        return false;
    }
    return true;
}

std::optional<QString> ensure(const QString& base, const QString& name, QString* error) {
    const QString path = base + u'/' + name;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    if (!isPrivate(path, error)) return std::nullopt;
    return path;
}

std::optional<QString> runtimeBase(QString* error) {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && isPrivate(xdg)) return xdg;
    // No private runtime folder from the session: one of our own in /tmp, refused when someone else made it.
    const QString fallback = QStringLiteral("/tmp/velmora-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(fallback);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("%1: %2").arg(fallback, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    if (!isPrivate(fallback, error)) return std::nullopt;
    return fallback;
}

}  // namespace tavlin::PrivateFolder
