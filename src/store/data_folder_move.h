#pragma once

#include <QString>

#include <stdexcept>

namespace tavlin {

// The one-time move of the data folder into the group container, and the file names and file operations it
// shares with the rest of the store. The move copies and verifies before it changes anything of the old
// folder; any failure before the copy is in place undoes what it created and leaves the old folder untouched.
namespace StorageLocation {

inline constexpr const char* databaseName = "tavlin.sqlite";
inline constexpr const char* attachmentsName = "attachments";
inline constexpr const char* migratedSuffix = ".migrated";
inline constexpr const char* temporaryName = "tavlin.sqlite.migrating";

// A copy that did not match its source; the text is the reason.
class VerificationFailed : public std::runtime_error {
public:
    explicit VerificationFailed(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const { return description_; }

private:
    QString description_;
};

// Moves the data folder `from` (it has a database) into `to` (it has none). Returns only when the database
// copy is in place in `to`; then, once the copy's name is synced to the disk, the old files are renamed aside
// with ".migrated" (the attachment copies are synced before the database copy goes into place). Throws the
// error that stopped the move: std::filesystem::filesystem_error, DatabaseError or VerificationFailed.
void move(const QString& from, const QString& to);

// True when the old folder's database or its "-wal" file was modified after the group database was created.
bool isNewer(const QString& legacy, const QString& group);

// The lowercase hexadecimal SHA-256 of a file, read in chunks of 1 MiB. Throws filesystem_error.
QString sha256(const QString& file);

}  // namespace StorageLocation

}  // namespace tavlin
