/*
 * Keeps one list per process of the paths that are not used or not written, guarded by a mutex.
 * The overloads of report work out a kind and a reason and end in the one that takes both, which
 * adds the entry and logs it.
 */
#include "platform/unused_files.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <cerrno>

#include <sys/stat.h>

namespace tavlin::UnusedFiles {

namespace {

QMutex lock;
QList<Entry>& noted() {
    static QList<Entry> entries;
    return entries;
}

// lstat does not follow a symbolic link, so the link itself is reported, not its target. A path
// that cannot be looked at counts as `other`.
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
    report(path, kindAt(path), reason);
}

void report(const QString& path, const RegularFile::Found& found, const QString& serves) {
    const QString reason = serves.isEmpty() ? found.reason : found.reason + QStringLiteral("; ") + serves;
    if (found.error == EFBIG) {
        report(path, Entry::Kind::tooLarge, reason);
    } else if (found.error == EACCES || found.error == EPERM) {
        report(path, Entry::Kind::denied, reason);
    } else {
        report(path, reason);
    }
}

void report(const QString& path, Entry::Kind kind, const QString& reason) {
    const Entry entry{path, kind};
    {
        const QMutexLocker locker(&lock);
        // The first report of a path wins: a later one, even of another kind, neither changes the
        // entry nor logs again.
        for (const Entry& known : noted())
            if (known.path == path) return;
        noted().append(entry);
    }
    const bool read = kind == Entry::Kind::foreign || kind == Entry::Kind::readOnly || kind == Entry::Kind::unwritten;
    qWarning().noquote() << "velmora:" << path
                         << (read ? "is read, and changes are not written into it:" : "is not used:") << reason;
}

QList<Entry> all() {
    const QMutexLocker locker(&lock);
    // The copy is made under the lock, so the caller can walk it while other threads report.
    return noted();
}

void clear() {
    const QMutexLocker locker(&lock);
    noted().clear();
}

}  // namespace tavlin::UnusedFiles
