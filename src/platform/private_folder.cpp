#include "platform/private_folder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tavlin::PrivateFolder {

namespace {

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Whether `path` is a real folder (not a link) of `uid` whose mode has none of the bits `refused`; `open` names
// what those bits would allow.
bool isFolderOf(const QString& path, unsigned uid, mode_t refused, const char* open, QString* error) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0) {
        setError(error, QStringLiteral("%1: %2").arg(path, errnoText()));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        setError(error, QStringLiteral("%1 is not a folder").arg(path));
        return false;
    }
    if (info.st_uid != uid) {
        setError(error, QStringLiteral("%1 belongs to another user").arg(path));
        return false;
    }
    if ((info.st_mode & refused) != 0) {
        setError(error, QStringLiteral("%1 is %2").arg(path, QLatin1String(open)));
        return false;
    }
    return true;
}

// `path`, made with mode 0700 when missing; false with the reason when it cannot be made.
bool make(const QString& path, QString* error) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST) return true;
    setError(error, QStringLiteral("%1: %2").arg(path, errnoText()));
    return false;
}

std::optional<QString> ensurePath(const QString& path, unsigned uid, QString* error) {
    if (!make(path, error) || !isPrivate(path, error, uid)) return std::nullopt;
    return path;
}

}  // namespace

RuntimeEnvironment RuntimeEnvironment::system() {
    RuntimeEnvironment environment;
    environment.xdgRuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    environment.cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative value is ignored, as the base-directory rules say.
    if (!QDir::isAbsolutePath(environment.cacheHome))
        environment.cacheHome = QDir::homePath() + QStringLiteral("/.cache");
    environment.uid = ::getuid();
    return environment;
}

bool isPrivate(const QString& path, QString* error, unsigned uid) {
    return isFolderOf(path, uid, 077, "open to other users", error);
}

bool isPrivate(const QString& path, QString* error) {
    return isPrivate(path, error, ::getuid());
}

std::optional<QString> ensure(const QString& base, const QString& name, QString* error) {
    return ensurePath(base + u'/' + name, ::getuid(), error);
}

std::optional<QString> runtimeBase(const RuntimeEnvironment& environment, QString* error) {
    if (!environment.xdgRuntimeDir.isEmpty() && isPrivate(environment.xdgRuntimeDir, nullptr, environment.uid))
        return environment.xdgRuntimeDir;
    // The cache home may be missing on a fresh account; someone who may write in it could swap the folder
    // made there, so it must be ours and closed to others' writing.
    if (environment.cacheHome.isEmpty() || !QDir::isAbsolutePath(environment.cacheHome)) {
        setError(error, QStringLiteral("no cache folder for this user"));
        return std::nullopt;
    }
    const QString cacheHome = QDir::cleanPath(environment.cacheHome);
    if (!make(cacheHome, error) || !isFolderOf(cacheHome, environment.uid, 022, "writable by other users", error))
        return std::nullopt;
    return ensurePath(cacheHome + QStringLiteral("/velmora-runtime"), environment.uid, error);
}

std::optional<QString> runtimeBase(QString* error) {
    return runtimeBase(RuntimeEnvironment::system(), error);
}

void standInForRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    if (const std::optional<QString> base = runtimeBase()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*base));
}

}  // namespace tavlin::PrivateFolder
