#pragma once

#include "records/instant.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavlin {

// One file of the attachments folder: its name (the SHA-256 of its bytes) and its length.
struct StoredFile {
    QString sha256;  // 64 lowercase hexadecimal digits
    std::int64_t size = 0;

    friend bool operator==(const StoredFile&, const StoredFile&) = default;
};

inline size_t qHash(const StoredFile& file, size_t seed = 0) noexcept {
    return qHashMulti(seed, file.sha256, file.size);
}

// The content-addressed attachments folder: flat, each file named by the SHA-256 of its content.
// A value holding only the folder's location; every call works on the file system directly and
// several threads may call it at once (the file system arbitrates). Failures are thrown as
// std::filesystem::filesystem_error carrying the system's error code.
class AttachmentFiles {
public:
    explicit AttachmentFiles(QString directory);

    // The data folder's "attachments" subfolder (not created here); throws the data-folder lookup's error.
    static QString defaultDirectory();

    const QString& directory() const { return directory_; }

    // The file path of a stored hash; no value for a text that is not 64 lowercase hexadecimal digits
    // (isValidSha256Hex), the only names a path is ever made from. No disk access.
    std::optional<QString> url(const QString& sha256) const;
    // Whether the folder holds an entry of that name; false for a text that is not a valid hash.
    bool exists(const QString& sha256) const;

    // Stores the bytes under their hash (an existing file is only touched) and returns it.
    StoredFile store(const QByteArray& bytes) const;
    // Copies a readable file into the folder under its hash, hashing in 1 MiB chunks in the same pass.
    StoredFile importFile(const QString& source) const;
    // A file that arrives in pieces (a download): written to a temporary file in the folder and hashed as it
    // comes, so that memory stays small whatever its size; finish() moves it into place. One thread at a time.
    class Incoming {
    public:
        // Creates the folder and the temporary file; throws like store().
        explicit Incoming(const AttachmentFiles& files);
        ~Incoming();  // removes the temporary file unless finish() moved it into place
        Incoming(const Incoming&) = delete;
        Incoming& operator=(const Incoming&) = delete;

        void write(QByteArrayView bytes);
        // Flushes the file and stores it under its hash (an existing file is only touched) when that hash is
        // `expected`; otherwise stores nothing and returns no value.
        std::optional<StoredFile> finish(const QString& expected);

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    // Removes every entry not named in `keep` whose modification date is strictly before `cutoff`;
    // returns how many were removed. A missing folder removes nothing.
    int collectGarbage(const QSet<QString>& keep, Instant cutoff) const;

    friend bool operator==(const AttachmentFiles&, const AttachmentFiles&) = default;

private:
    QString directory_;
};

}  // namespace tavlin
