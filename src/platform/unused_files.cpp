#include "platform/unused_files.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <sys/stat.h>

namespace tavlin::UnusedFiles {

namespace {

QMutex lock;
QList<Entry>& noted() {
    static QList<Entry> entries;
    return entries;
}

Entry::Kind kindAt(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return Entry::Kind::other;
    if (S_ISLNK(info.st_mode)) return Entry::Kind::link;
    if (S_ISFIFO(info.st_mode)) return Entry::Kind::fifo;
    if (S_ISDIR(info.st_mode)) return Entry::Kind::folder;
    return Entry::Kind::other;
}

}  // namespace

void report(const QString& path, const QString& reason) {
    const Entry entry{path, kindAt(path)};
    {
        const QMutexLocker locker(&lock);
        for (const Entry& known : noted())
            if (known.path == path) return;
        noted().append(entry);
    }
    qWarning().noquote() << "velmora:" << path << "is not used:" << reason;
}

QList<Entry> all() {
    const QMutexLocker locker(&lock);
    return noted();
}

void clear() {
    const QMutexLocker locker(&lock);
    noted().clear();
}

}  // namespace tavlin::UnusedFiles
