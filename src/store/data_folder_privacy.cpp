#include "store/data_folder_privacy.h"

#include "store/data_folder_move.h"

#include "platform/regular_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin::DataFolderPrivacy {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const QByteArray& path, int error) {
    throw fs::filesystem_error(what, fs::path(path.toStdString()), std::error_code(error, std::generic_category()));
}

// Takes the group's and others' access away from the open file or folder `fd` when it is this user's and of
// the kind asked for.
void narrowOpen(int fd, bool folder) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) return;
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return;
    if ((info.st_mode & 077) != 0) ::fchmod(fd, info.st_mode & 0700);
}

}  // namespace

void makeFolders(const QString& path) {
    if (path.isEmpty()) return;
    // The missing folders, deepest first.
    std::vector<QByteArray> missing;
    fs::path folder = fs::path(QFile::encodeName(path).toStdString()).lexically_normal();
    while (!folder.empty()) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) fail("not a folder", QByteArray::fromStdString(folder.string()), ENOTDIR);
            break;
        }
        if (errno != ENOENT) fail("cannot look at the folder", QByteArray::fromStdString(folder.string()), errno);
        missing.push_back(QByteArray::fromStdString(folder.string()));
        if (!folder.has_relative_path() || folder.parent_path() == folder) break;
        folder = folder.parent_path();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const QByteArray& name = *it;
        if (name.endsWith('/')) continue;  // a trailing separator names the folder before it
        if (::mkdir(name.constData(), folderMode) != 0) {
            if (errno == EEXIST) continue;  // made meanwhile by another thread or process
            fail("cannot create the folder", name, errno);
        }
        // The umask may have taken bits away; the folder is ours, so its mode is set exactly.
        ::chmod(name.constData(), folderMode);
    }
}

void makeFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (fd < 0) {
        if (errno == EEXIST) return;
        fail("cannot create the file", name, errno);
    }
    const int error = makePrivate(fd);
    ::close(fd);
    if (error != 0) fail("cannot set the file's permissions", name, error);
}

void narrowFile(const QString& path) {
    const RegularFile::Descriptor file = RegularFile::open(path, RegularFile::Links::refuse);
    if (file) narrowOpen(file.get(), false);
}

void narrowDataFolder(const QString& folder) {
    const int data = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0) return;
    narrowOpen(data, true);
    // Everything below is opened relative to the folder above it, so no entry can be swapped for a link on
    // the way.
    const int attachments =
        ::openat(data, StorageLocation::attachmentsName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(data);
    if (attachments < 0) return;
    narrowOpen(attachments, true);
    DIR* entries = ::fdopendir(attachments);  // owns the descriptor from here
    if (!entries) {
        ::close(attachments);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        const RegularFile::Descriptor file =
            RegularFile::openAt(attachments, entry->d_name, RegularFile::Links::refuse);
        if (file) narrowOpen(file.get(), false);
    }
    ::closedir(entries);
}

std::optional<QString> folderRefusal(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode)) return QStringLiteral("%1 is not a folder").arg(path);
    if (info.st_uid != ::geteuid()) return QStringLiteral("%1 belongs to another user").arg(path);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return QStringLiteral("%1 may be written by other users").arg(path);
    return std::nullopt;
}

int makePrivate(int fd) {
    return ::fchmod(fd, fileMode) == 0 ? 0 : errno;
}

}  // namespace tavlin::DataFolderPrivacy
