#pragma once

#include <QString>

#include <optional>

namespace tavlin {

// The person's data is not for other users of the machine: the data folder and the folders in it are made
// with mode 0700, the database, its companions and the attachments with mode 0600, whatever the umask.
namespace DataFolderPrivacy {

inline constexpr unsigned folderMode = 0700;
inline constexpr unsigned fileMode = 0600;

// Makes `path` and every missing folder above it with mode 0700; existing folders are left as they are.
// Throws std::filesystem::filesystem_error.
void makeFolders(const QString& path);

// Makes `path` an empty file with mode 0600 unless something exists there; never follows a symbolic link
// at `path`. Throws std::filesystem::filesystem_error.
void makeFile(const QString& path);

// Takes the group's and others' access away from an existing regular file of this user (a symbolic link,
// someone else's file or a missing one is left alone). Best effort: a failure changes nothing.
void narrowFile(const QString& path);

// Takes the group's and others' access away from the data folder `folder`, from its "attachments" folder and
// from every file in that: what an earlier version, a folder made by hand or a wide umask left open is closed
// at the next start. Only what is this user's is changed; a symbolic link inside the data folder is left
// alone (the data folder itself may be one). Best effort: a failure changes nothing and stops nothing.
void narrowDataFolder(const QString& folder);

// Why `path` may not hold the owner's private files: it is no folder, another user's, or one the group or
// others may write to (they could put their own files in it or replace ours); none when it may. A link is
// followed.
std::optional<QString> folderRefusal(const QString& path);

// Sets the permissions of an open file to 0600. Returns 0 or the errno of the failure.
int makePrivate(int fd);

}  // namespace DataFolderPrivacy

}  // namespace tavlin
