#include "store/data_folder_move.h"

#include "db/database_error.h"
#include "store/data_folder_privacy.h"

#include "platform/regular_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QUuid>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace tavlin::StorageLocation {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QString& text) {
    return fs::path(text.toStdString());
}

[[noreturn]] void throwErrno(const char* what, const QString& path, int error = errno) {
    throw fs::filesystem_error(what, pathOf(path), std::error_code(error, std::generic_category()));
}

bool exists(const QString& path) {
    struct stat info;
    return ::lstat(path.toStdString().c_str(), &info) == 0;
}

void removeDatabaseFiles(const QString& database) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((database + QLatin1String(suffix)).toStdString().c_str());
}

QString freeName(const QString& path) {
    const QString base = path + QLatin1String(migratedSuffix);
    const auto taken = [](const QString& candidate) {
        return exists(candidate) || exists(candidate + QStringLiteral("-wal")) ||
               exists(candidate + QStringLiteral("-shm"));
    };
    if (!taken(base)) return base;
    for (int counter = 2;; ++counter) {
        const QString candidate = base + QLatin1Char('.') + QString::number(counter);
        if (!taken(candidate)) return candidate;
    }
}

enum class Entry { file, folder };

// Puts a regular file's content, or a folder's names, on the disk (a power cut keeps only what was synced); false,
// with errno telling why, when it could not. The open never waits and follows no link.
bool synced(const QString& path, Entry entry) {
    RegularFile::Descriptor descriptor;
    if (entry == Entry::file) {
        RegularFile::Found found;
        descriptor = RegularFile::open(path, RegularFile::Links::refuse, &found);
        errno = found.error;
    } else {
        descriptor = RegularFile::Descriptor(
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    }
    if (!descriptor) return false;
    return ::fsync(descriptor.get()) == 0;
}

void sync(const QString& path, Entry entry, const char* what) {
    if (!synced(path, entry)) throwErrno(what, path);
}

// Moves a file without replacing anything at the target.
void moveNoReplace(const QString& from, const QString& to, const char* what) {
    const std::string source = from.toStdString();
    const std::string target = to.toStdString();
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) throwErrno(what, to);
    // A file system without the no-replace flag: check first.
    if (exists(to)) throwErrno(what, to, EEXIST);
    if (::rename(source.c_str(), target.c_str()) != 0) throwErrno(what, to);
}

// What the move has put into the target attachment folder so far.
struct CopiedFiles {
    QString directory;
    bool createdDirectory = false;
    QStringList files;

    void removeAll() const {
        for (const QString& file : files) ::unlink(file.toStdString().c_str());
        if (createdDirectory && QDir(directory).isEmpty()) ::rmdir(directory.toStdString().c_str());
    }
};

// Copies the regular file `source` to the new file `copy`, made with its final mode (the owner's alone) before a
// byte is written, and synced. Throws filesystem_error.
void copyContent(const QString& source, const QString& copy) {
    RegularFile::Found found;
    const RegularFile::Descriptor in = RegularFile::open(source, RegularFile::Links::refuse, &found);
    if (!in) throwErrno("cannot open an attachment to copy", source, found.error);
    const RegularFile::Descriptor out(::open(QFile::encodeName(copy).constData(),
                                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                             DataFolderPrivacy::fileMode));
    if (!out) throwErrno("cannot create an attachment copy", copy);
    if (const int error = DataFolderPrivacy::makePrivate(out.get()))
        throwErrno("cannot narrow an attachment copy", copy, error);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(in.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throwErrno("cannot read an attachment to copy", source);
        }
        if (count == 0) break;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::write(out.get(), buffer.data() + done, size_t(count - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                throwErrno("cannot write an attachment copy", copy);
            }
            done += written;
        }
    }
    if (::fsync(out.get()) != 0) throwErrno("cannot sync an attachment copy", copy);
}

// Whether `copy`, left by an earlier attempt, holds the bytes of `digest`; false for a copy that cannot be read
// (an attempt of an earlier version, ended between making it and setting its mode, left one only root can read).
bool holds(const QString& copy, const QString& digest) {
    try {
        return sha256(copy) == digest;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

void copyAttachments(const QString& folder, CopiedFiles& copied) {
    std::error_code error;
    if (!fs::exists(pathOf(folder), error)) return;
    if (!fs::exists(pathOf(copied.directory), error)) {
        DataFolderPrivacy::makeFolders(copied.directory);
        copied.createdDirectory = true;
    }
    std::vector<QString> names;
    for (fs::directory_iterator it(pathOf(folder), error), end; !error && it != end; it.increment(error)) {
        names.push_back(QString::fromStdString(it->path().filename().string()));
    }
    if (error) throw fs::filesystem_error("cannot list the attachment folder", pathOf(folder), error);
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.'))) continue;
        const QString source = folder + QLatin1Char('/') + name;
        const QString copy = copied.directory + QLatin1Char('/') + name;
        const QString digest = sha256(source);
        if (exists(copy)) {
            // Already there from an earlier attempt, which may have ended before the copy was synced.
            if (holds(copy, digest)) {
                sync(copy, Entry::file, "cannot sync an attachment copy");
                continue;
            }
            if (::unlink(copy.toStdString().c_str()) != 0) throwErrno("cannot replace an attachment copy", copy);
        }
        // Written in full under a name of the folder's temporaries (which the attachment collector takes away
        // when a kill leaves one), then renamed: the copy's own name never holds a partial or unreadable file.
        const QString partial =
            copied.directory + QStringLiteral("/.tmp-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        copied.files << partial;
        copyContent(source, partial);
        if (sha256(partial) != digest) {
            throw VerificationFailed(QStringLiteral("attachment ") + name + QStringLiteral(" copied incorrectly"));
        }
        moveNoReplace(partial, copy, "cannot move an attachment copy into place");
        copied.files.last() = copy;
    }
    // The copies' names, and the folder's own name in the target when the move made it.
    sync(copied.directory, Entry::folder, "cannot sync the attachment folder");
    if (copied.createdDirectory) sync(QFileInfo(copied.directory).path(), Entry::folder, "cannot sync the data folder");
}

// A single SQLite connection, closed when it goes out of scope.
class Connection {
public:
    Connection(const QString& path, int flags) {
        const int code = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
        if (code != SQLITE_OK) {
            const QString message =
                db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(code));
            const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw DatabaseError(code & 0xff, extended, message);
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    void close() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // Closes and reports a failure to close.
    void closeChecked() {
        sqlite3* db = db_;
        db_ = nullptr;
        const int code = sqlite3_close(db);
        if (code != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close_v2(db);
            throw DatabaseError(code & 0xff, code, message);
        }
    }

    [[noreturn]] void fail(const QString& sql = {}) const {
        throw DatabaseError(sqlite3_errcode(db_), sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)),
                            sql);
    }

    // The first column of every row, as text.
    QStringList column(const QString& sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) fail(sql);
        QStringList rows;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rows << (text ? QString::fromUtf8(text) : QString());
        }
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE) fail(sql);
        return rows;
    }

    void execute(const QString& sql) const {
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
    }

private:
    sqlite3* db_ = nullptr;
};

QString quotedIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QMap<QString, qint64> rowCounts(const Connection& connection) {
    connection.execute(QStringLiteral("BEGIN"));
    QMap<QString, qint64> counts;
    try {
        const QStringList tables = connection.column(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (const QString& table : tables) {
            const QStringList rows =
                connection.column(QStringLiteral("SELECT COUNT(*) FROM ") + quotedIdentifier(table));
            counts.insert(table, rows.isEmpty() ? 0 : rows.first().toLongLong());
        }
    } catch (...) {
        sqlite3_exec(connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    connection.execute(QStringLiteral("COMMIT"));
    return counts;
}

QString countsText(const QMap<QString, qint64>& counts) {
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        parts << QLatin1Char('"') + it.key() + QStringLiteral("\": ") + QString::number(it.value());
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void verify(const Connection& copy, const Connection& source) {
    const QStringList integrity = copy.column(QStringLiteral("PRAGMA integrity_check"));
    if (integrity != QStringList{QStringLiteral("ok")}) {
        throw VerificationFailed(QStringLiteral("integrity_check: ") + integrity.join(QStringLiteral("; ")));
    }
    const auto sourceCounts = rowCounts(source);
    const auto copyCounts = rowCounts(copy);
    if (sourceCounts.isEmpty() || sourceCounts != copyCounts) {
        throw VerificationFailed(QStringLiteral("row counts differ: ") + countsText(sourceCounts) +
                                 QStringLiteral(" vs ") + countsText(copyCounts));
    }
}

std::optional<qint64> size(const QString& path) {
    struct stat info;
    if (::stat(path.toStdString().c_str(), &info) != 0) return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

}  // namespace

QString sha256(const QString& file) {
    // Only a regular file is hashed, and the open never waits: a FIFO or a link where a file of ours belongs is
    // refused at once.
    RegularFile::Found found;
    const RegularFile::Descriptor descriptor = RegularFile::open(file, RegularFile::Links::refuse, &found);
    if (!descriptor) {
        const char* what =
            found.error == EINVAL ? "cannot hash what is not a regular file" : "cannot open a file to hash";
        throwErrno(what, file, found.error);
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throwErrno("cannot read a file to hash", file);
        }
        if (count == 0) break;
        hash.addData(QByteArrayView(buffer.data(), count));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool isNewer(const QString& legacy, const QString& group) {
    const QFileInfo groupDatabase(group + QLatin1Char('/') + QLatin1String(databaseName));
    const QDateTime created = groupDatabase.birthTime();
    if (!groupDatabase.exists() || !created.isValid()) return false;
    QDateTime newest;
    for (const char* suffix : {"", "-wal"}) {
        const QFileInfo file(legacy + QLatin1Char('/') + QLatin1String(databaseName) + QLatin1String(suffix));
        if (!file.exists()) continue;
        const QDateTime modified = file.lastModified();
        if (modified.isValid() && (!newest.isValid() || modified > newest)) newest = modified;
    }
    return newest.isValid() && newest > created;
}

void move(const QString& from, const QString& to) {
    const QString sourceDatabase = from + QLatin1Char('/') + QLatin1String(databaseName);
    const QString targetDatabase = to + QLatin1Char('/') + QLatin1String(databaseName);
    const QString sourceAttachments = from + QLatin1Char('/') + QLatin1String(attachmentsName);
    const QString targetAttachments = to + QLatin1Char('/') + QLatin1String(attachmentsName);
    const QString temporary = to + QLatin1Char('/') + QLatin1String(temporaryName);

    DataFolderPrivacy::makeFolders(to);
    removeDatabaseFiles(temporary);

    CopiedFiles copied{targetAttachments, false, {}};
    std::optional<Connection> source;
    std::optional<Connection> copy;
    try {
        copyAttachments(sourceAttachments, copied);
        source.emplace(sourceDatabase, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        // Read before the copy exists: a first read makes the old store's write-ahead log when it has none, and
        // that log must not be dated after the copy (isNewer would take the old store for one written after the
        // move when a crash leaves it in place beside the copy).
        source->column(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        DataFolderPrivacy::makeFile(temporary);
        copy.emplace(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);

        sqlite3_backup* backup = sqlite3_backup_init(copy->handle(), "main", source->handle(), "main");
        if (!backup) copy->fail();
        int code;
        int waits = 0;
        // All pages at each step; a source busy for another writer is waited for a little, not forever.
        while ((code = sqlite3_backup_step(backup, -1)) == SQLITE_OK ||
               ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && ++waits <= 100)) {
            if (code != SQLITE_OK) sqlite3_sleep(10);
        }
        sqlite3_backup_finish(backup);
        if (code != SQLITE_DONE) throw DatabaseError(code & 0xff, code, QString::fromUtf8(sqlite3_errstr(code)));

        verify(*copy, *source);
        copy->execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
        copy->closeChecked();
        copy.reset();
        const auto walSize = size(temporary + QStringLiteral("-wal"));
        if (walSize && *walSize > 0) throw VerificationFailed(QStringLiteral("copy left a non-empty WAL"));
        moveNoReplace(temporary, targetDatabase, "cannot move the database copy into place");
    } catch (...) {
        copy.reset();
        source.reset();
        removeDatabaseFiles(temporary);
        copied.removeAll();
        throw;
    }

    // The copy is in place: nothing below fails the move.
    source.reset();
    removeDatabaseFiles(temporary);
    // The old files are set aside only once the copy's new name is on the disk: a power cut in between must not
    // keep the old store set aside without the copy in place. Unsynced, they stay as they are (the next start
    // uses the copy all the same).
    if (!synced(to, Entry::folder)) return;
    const QString aside = freeName(sourceDatabase);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString file = sourceDatabase + QLatin1String(suffix);
        if (exists(file)) ::rename(file.toStdString().c_str(), (aside + QLatin1String(suffix)).toStdString().c_str());
    }
    if (exists(sourceAttachments)) {
        ::rename(sourceAttachments.toStdString().c_str(), freeName(sourceAttachments).toStdString().c_str());
    }
}

}  // namespace tavlin::StorageLocation
