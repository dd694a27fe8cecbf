#include "store/attachment_files.h"

#include "records/attachment.h"
#include "store/data_folder.h"
#include "store/data_folder_privacy.h"

#include "platform/regular_file.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace {

namespace fs = std::filesystem;

constexpr qsizetype kChunkSize = 1 << 20;  // bounds the memory of an import whatever the file's size

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] void fail(const char* what, const QByteArray& path, int error) {
    throw fs::filesystem_error(what, fs::path(path.toStdString()), std::error_code(error, std::system_category()));
}

// Closes on every path out of a function; a close failure after fsync has nothing left to lose.
using FileHandle = RegularFile::Descriptor;

// A fresh temporary file, the owner's alone; O_EXCL because its random name must never reuse another
// writer's file.
int createTemporary(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, DataFolderPrivacy::fileMode);
    if (fd < 0) return fd;
    if (const int error = DataFolderPrivacy::makePrivate(fd)) {
        ::close(fd);
        ::unlink(path.constData());
        errno = error;
        return -1;
    }
    return fd;
}

// Returns 0 or the errno of the failed write.
int writeAll(int fd, const char* data, qsizetype length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(length));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        length -= written;
    }
    return 0;
}

// Reads until `buffer` is full or the input ends; returns the byte count, or -errno.
qsizetype readChunk(int fd, QByteArray& buffer) {
    qsizetype filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, static_cast<size_t>(buffer.size() - filled));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        if (got == 0) break;
        filled += got;
    }
    return filled;
}

// Removes a partial copy on every path out of an import unless it was kept.
class TemporaryFile {
public:
    explicit TemporaryFile(QByteArray path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!kept_) ::unlink(path_.constData());
    }
    void keep() { kept_ = true; }

private:
    QByteArray path_;
    bool kept_ = false;
};

// SHA-256 through libcrypto, which uses the CPU's SHA instructions (Qt 6.4's hash does not, and
// the import would be held to its pace). The context is freed on every path out.
class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        if (!context_) throw std::bad_alloc();
        if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) failed();
    }

    void add(const char* data, qsizetype length) {
        if (EVP_DigestUpdate(context_.get(), data, static_cast<size_t>(length)) != 1) failed();
    }

    // The digest as 64 lowercase hexadecimal digits; ends the computation.
    QString hexResult() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) failed();
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), length).toHex());
    }

    static QString hexOf(const QByteArray& bytes) {
        Sha256 hash;
        hash.add(bytes.constData(), bytes.size());
        return hash.hexResult();
    }

private:
    [[noreturn]] static void failed() { throw std::runtime_error("SHA-256 computation failed"); }

    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

bool entryExists(const QByteArray& path) {
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

QString temporaryName() {
    return QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void ensureDirectory(const QString& directory) {
    DataFolderPrivacy::makeFolders(directory);
}

// Marks content as stored again so that a collection with an older cut-off keeps it. Best effort.
void touch(const QByteArray& path) {
    ::utimensat(AT_FDCWD, path.constData(), nullptr, 0);
}

// Makes the new directory entry durable; best effort, the file itself is already synced.
void syncDirectory(const QString& directory) {
    const int fd = ::open(nativePath(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Renames without ever replacing an existing entry; returns 0 or errno.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
#if defined(__linux__)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // Where the file system lacks an exclusive rename, a hard link never replaces an entry either.
    if (::link(from.constData(), to.constData()) != 0) return errno;
    ::unlink(from.constData());
    return 0;
}

// Moves a finished temporary file to its hash name. Another writer of the same content may have
// got there first: then its file stands (same bytes) and ours is dropped.
void moveIntoPlace(const QByteArray& temporary, const QByteArray& destination) {
    const int error = renameNoReplace(temporary, destination);
    if (error == 0) return;
    if (entryExists(destination)) {
        ::unlink(temporary.constData());
        return;
    }
    fail("cannot move attachment into place", destination, error);
}

Instant modificationDate(const QByteArray& path) {
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) return Instant{std::numeric_limits<double>::lowest()};
    return Instant::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                    static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
}

}  // namespace

AttachmentFiles::AttachmentFiles(QString directory) : directory_(std::move(directory)) {}

QString AttachmentFiles::defaultDirectory() {
    return defaultAttachmentsPath();
}

std::optional<QString> AttachmentFiles::url(const QString& sha256) const {
    // Only a hash may become a path component: anything else could name another file.
    if (!isValidSha256Hex(sha256)) return std::nullopt;
    return directory_ + QLatin1Char('/') + sha256;
}

bool AttachmentFiles::exists(const QString& sha256) const {
    const auto path = url(sha256);
    return path && entryExists(nativePath(*path));
}

StoredFile AttachmentFiles::store(const QByteArray& bytes) const {
    ensureDirectory(directory_);
    const QString hash = Sha256::hexOf(bytes);
    const QByteArray destination = nativePath(directory_ + QLatin1Char('/') + hash);
    const StoredFile stored{hash, bytes.size()};
    if (entryExists(destination)) {
        touch(destination);
        return stored;
    }
    // A failed write leaves the temporary file for the collector.
    const QByteArray temporary = nativePath(directory_ + QLatin1Char('/') + temporaryName());
    FileHandle out(createTemporary(temporary));
    if (out.get() < 0) fail("cannot create temporary attachment", temporary, errno);
    if (const int error = writeAll(out.get(), bytes.constData(), bytes.size())) {
        fail("cannot write temporary attachment", temporary, error);
    }
    if (::fsync(out.get()) != 0) fail("cannot flush temporary attachment", temporary, errno);
    out.reset();
    moveIntoPlace(temporary, destination);
    syncDirectory(directory_);
    return stored;
}

// A symbolic link at `source` is refused (ELOOP) rather than followed; stored files have mode 0600.
StoredFile AttachmentFiles::importFile(const QString& source) const {
    ensureDirectory(directory_);
    const QByteArray sourcePath = nativePath(source);
    // Only a regular file is taken in, and the open never waits: a FIFO, a device or a folder fails at once
    // (EINVAL) instead of blocking on its first read or never ending. A symbolic link at the end of the path is
    // refused (ELOOP): a file that only points elsewhere (a private key behind an innocent name) is never taken in.
    RegularFile::Found found;
    FileHandle in = RegularFile::open(source, RegularFile::Links::refuse, &found);
    if (!in) fail("cannot open attachment source", sourcePath, found.error);
    Sha256 hash;
    const QByteArray temporary = nativePath(directory_ + QLatin1Char('/') + temporaryName());
    FileHandle out(createTemporary(temporary));
    if (out.get() < 0) fail("cannot create temporary attachment", temporary, errno);
    // Every failure from here on removes the partial copy before it is thrown.
    TemporaryFile partial(temporary);

    // One pass in one thread: with libcrypto the hash is a fraction of the write and its flush.
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    std::int64_t size = 0;
    for (;;) {
        const qsizetype got = readChunk(in.get(), buffer);
        if (got < 0) fail("cannot read attachment source", sourcePath, static_cast<int>(-got));
        if (got == 0) break;
        hash.add(buffer.constData(), got);
        if (const int error = writeAll(out.get(), buffer.constData(), got)) {
            fail("cannot write temporary attachment", temporary, error);
        }
        size += got;
        if (got < kChunkSize) break;
    }
    if (::fsync(out.get()) != 0) fail("cannot write temporary attachment", temporary, errno);
    out.reset();
    in.reset();
    const QString hashText = hash.hexResult();

    const QByteArray destination = nativePath(directory_ + QLatin1Char('/') + hashText);
    partial.keep();
    if (entryExists(destination)) {
        if (::unlink(temporary.constData()) != 0) fail("cannot remove temporary attachment", temporary, errno);
        touch(destination);
    } else {
        moveIntoPlace(temporary, destination);
        syncDirectory(directory_);
    }
    return StoredFile{hashText, size};
}

struct AttachmentFiles::Incoming::State {
    QString directory;
    QByteArray temporary;
    std::optional<FileHandle> out;
    std::optional<TemporaryFile> partial;
    Sha256 hash;
    std::int64_t size = 0;
};

AttachmentFiles::Incoming::Incoming(const AttachmentFiles& files) : state_(std::make_unique<State>()) {
    ensureDirectory(files.directory_);
    state_->directory = files.directory_;
    state_->temporary = nativePath(files.directory_ + QLatin1Char('/') + temporaryName());
    const int fd = createTemporary(state_->temporary);
    if (fd < 0) fail("cannot create temporary attachment", state_->temporary, errno);
    state_->out.emplace(fd);
    state_->partial.emplace(state_->temporary);
}

AttachmentFiles::Incoming::~Incoming() = default;

void AttachmentFiles::Incoming::write(QByteArrayView bytes) {
    state_->hash.add(bytes.data(), bytes.size());
    if (const int error = writeAll(state_->out->get(), bytes.data(), bytes.size()))
        fail("cannot write temporary attachment", state_->temporary, error);
    state_->size += bytes.size();
}

std::optional<StoredFile> AttachmentFiles::Incoming::finish(const QString& expected) {
    const QString hashText = state_->hash.hexResult();
    if (hashText != expected) return std::nullopt;
    if (::fsync(state_->out->get()) != 0) fail("cannot flush temporary attachment", state_->temporary, errno);
    state_->out->reset();
    const QByteArray destination = nativePath(state_->directory + QLatin1Char('/') + hashText);
    state_->partial->keep();
    if (entryExists(destination)) {
        ::unlink(state_->temporary.constData());
        touch(destination);
    } else {
        moveIntoPlace(state_->temporary, destination);
        syncDirectory(state_->directory);
    }
    return StoredFile{hashText, state_->size};
}

int AttachmentFiles::collectGarbage(const QSet<QString>& keep, Instant cutoff) const {
    const fs::path folder(nativePath(directory_).toStdString());
    std::error_code missing;
    if (!fs::exists(folder, missing)) return 0;

    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());

    int removed = 0;
    for (const fs::path& entry : entries) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.filename().string()));
        if (keep.contains(name)) continue;
        // An entry whose date cannot be read counts as the oldest possible.
        if (!(modificationDate(QByteArray::fromStdString(entry.string())) < cutoff)) continue;
        fs::remove_all(entry);
        ++removed;
    }
    return removed;
}

}  // namespace tavlin
