#include "app/instance_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tavlin {

namespace {

std::optional<std::pair<quint64, quint64>> identityOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return std::pair<quint64, quint64>(quint64(status.st_dev), quint64(status.st_ino));
}

// The folders on the way to `path` that a removal or a new folder shows in: its own, and two above it (a runtime
// folder removed and made again with the session's folder above it).
QStringList foldersAbove(const QString& path) {
    QStringList folders;
    QString folder = QFileInfo(path).absolutePath();
    for (int level = 0; level < 3 && !folder.isEmpty() && folder != QDir::rootPath(); ++level) {
        if (QFileInfo(folder).isDir()) folders << folder;
        folder = QFileInfo(folder).absolutePath();
    }
    return folders;
}

}  // namespace

InstanceWatch::InstanceWatch(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &InstanceWatch::check);
}

void InstanceWatch::followStore(const QString& path) {
    follow(store_, path);
}

void InstanceWatch::followSocket(const QString& path) {
    follow(socket_, path);
}

void InstanceWatch::follow(Followed& followed, const QString& path) {
    followed = {path, identityOf(path), false};
    watchFolders(path);
}

void InstanceWatch::watchFolders(const QString& path) {
    const QStringList watched = watcher_.directories();
    QStringList folders;
    for (const QString& folder : foldersAbove(path))
        if (!watched.contains(folder)) folders << folder;
    if (!folders.isEmpty()) watcher_.addPaths(folders);
}

bool InstanceWatch::gone(const Followed& followed) {
    return !followed.path.isEmpty() && identityOf(followed.path) != followed.identity;
}

void InstanceWatch::check() {
    // A folder removed drops out of the watch: the ones on the way that exist now are watched (again).
    for (const Followed* followed : {&store_, &socket_}) {
        if (!followed->path.isEmpty()) watchFolders(followed->path);
    }
    if (!store_.told && gone(store_)) {
        store_.told = true;
        Q_EMIT storeGone();
    }
    if (!socket_.told && gone(socket_)) {
        socket_.told = true;
        Q_EMIT socketGone();
    }
    Q_EMIT changed();
}

}  // namespace tavlin
