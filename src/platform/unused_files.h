#pragma once

#include <QList>
#include <QString>

#include "platform/regular_file.h"

namespace tavlin {

// The files of settings and lists this run found in its way and does not use (a FIFO, a folder or a symbolic
// link where a file of its own belongs, a file it may not read or one above its size limit), or reads but does
// not write (one of another user, one it may not write), so that the window and the answers to commands can say
// so, not only the log. Thread-safe; kept until the process ends.
namespace UnusedFiles {

struct Entry {
    // What is at the path: the first four say so of a file not used; `tooLarge` and `denied` of a file not used
    // for its size or its permissions; `foreign`, `readOnly` and `unwritten` of a file read whose changes are
    // not written into it (another user's, one this user may not write, a write that failed otherwise).
    enum class Kind { link, fifo, folder, other, tooLarge, denied, foreign, readOnly, unwritten };
    QString path;
    Kind kind = Kind::other;
    bool operator==(const Entry&) const = default;
};

// Notes that the file at `path` is not used this run and logs it once (a warning naming the file and
// `reason`, on standard error); what is there is looked at again to tell its kind.
void report(const QString& path, const QString& reason);
// The same for a file the regular-file helper refused (`found`): one above its limit or that may not be read is
// told as such; `serves` says what serves instead.
void report(const QString& path, const RegularFile::Found& found, const QString& serves);
// Notes the file at `path` as of this kind, logging `reason`.
void report(const QString& path, Entry::Kind kind, const QString& reason);
// Every file noted so far, in the order they were first noted.
QList<Entry> all();
// Forgets every file noted (tests).
void clear();

}  // namespace UnusedFiles

}  // namespace tavlin
