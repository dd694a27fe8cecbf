#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavlin {

// Settings and data files are opened only as regular files, and never so that the open itself can wait: a FIFO
// left where a file belongs would block its reader until some writer came, and a device would be read forever.
// The open never blocks (O_NONBLOCK), and what it opened is checked with fstat, so nothing can be swapped in
// between a check and the open.
namespace RegularFile {

// Whether a symbolic link at the file's own name is followed (a file the person names) or refused (a file of ours
// that is written again by replacing it).
enum class Links { follow, refuse };

// What there is at a path.
struct Found {
    enum Kind { regular, missing, refused } kind = missing;
    // Why the path is refused or could not be opened (empty for a regular or a missing file).
    QString reason;
};

// Opens `path` for reading without blocking and tells what is there: a regular file, nothing, or something else
// (a FIFO, a socket, a device, a folder, a link when `links` is `refuse`), or a file that could not be opened.
Found inspect(const QString& path, Links links);

// The whole content of the regular file at `path`; none when there is no regular file there or it cannot be
// read, with why in `reason` when given (left empty for a missing file).
std::optional<QByteArray> read(const QString& path, Links links, QString* reason = nullptr);

}  // namespace RegularFile

}  // namespace tavlin
