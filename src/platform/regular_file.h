#pragma once

#include <QByteArray>
#include <QString>

#include <limits>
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
    // The errno behind a missing or refused file: EINVAL for something that is not a regular file, EFBIG for a
    // file above the size asked for.
    int error = 0;
    // The regular file's owner and size, as the opened file says.
    uint owner = 0;
    qint64 size = 0;
    // Its permission bits (st_mode & 07777).
    uint mode = 0;
};

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes it now.
    void reset();

private:
    int fd_ = -1;
};

// Opens the regular file at `path` for reading without blocking; none, with why in `found`, when what is there is
// missing, is no regular file or cannot be opened. The descriptor's reads of a regular file wait as usual.
Descriptor open(const QString& path, Links links, Found* found = nullptr);
// The same for the entry `name` of the open folder `folder` (the entry is looked up in that folder alone, so no
// folder on the way can be swapped for a link).
Descriptor openAt(int folder, const char* name, Links links, Found* found = nullptr);

// Opens `path` for reading without blocking and tells what is there: a regular file, nothing, or something else
// (a FIFO, a socket, a device, a folder, a link when `links` is `refuse`), or a file that could not be opened.
Found inspect(const QString& path, Links links);

// The whole content of the regular file at `path`; none when there is no regular file there or it cannot be
// read, with why in `reason` when given (left empty for a missing file).
std::optional<QByteArray> read(const QString& path, Links links, QString* reason = nullptr);
// The same, telling in `found` what was there; a file larger than `limit` bytes is refused unread.
std::optional<QByteArray> read(const QString& path, Links links, Found* found,
                               qint64 limit = std::numeric_limits<qint64>::max());

}  // namespace RegularFile

}  // namespace tavlin
