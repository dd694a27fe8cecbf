#pragma once

#include <QList>
#include <QString>

namespace tavlin {

// The files of settings and lists this run found in its way and does not use (a FIFO, a folder or a symbolic
// link where a file of its own belongs), so that the window and the answers to commands can say so, not only
// the log. Thread-safe; kept until the process ends.
namespace UnusedFiles {

struct Entry {
    enum class Kind { link, fifo, folder, other };
    QString path;
    Kind kind = Kind::other;
    bool operator==(const Entry&) const = default;
};

// Notes that the file at `path` is not used this run and logs it once (a warning naming the file and
// `reason`, on standard error); what is there is looked at again to tell its kind.
void report(const QString& path, const QString& reason);
// Every file noted so far, in the order they were first noted.
QList<Entry> all();
// Forgets every file noted (tests).
void clear();

}  // namespace UnusedFiles

}  // namespace tavlin
