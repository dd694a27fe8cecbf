#pragma once

#include "store/shared_container.h"

#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavlin {

// Which data folder is in use and how the move into the group container went.
struct StorageStatus {
    enum class Place { group, legacy };

    Place place = Place::group;
    bool moved = false;  // this process moved the data into the group folder
    int failures = 0;    // failed moves recorded for the running version
    std::optional<QString> lastError;
    bool retryStopped = false;  // the attempts for this version are used up
    bool legacyNewer = false;   // the old database was written after the group one was created
    // With legacyNewer: the old folder holding that database (left as it is: nothing is merged or deleted).
    std::optional<QString> newerLegacyFolder = std::nullopt;

    bool needsAttention() const { return failures >= 1 || legacyNewer; }
    bool operator==(const StorageStatus&) const = default;
};

// The record of failed moves for one application version.
struct MigrationJournal {
    QString appVersion;
    int failures = 0;
    std::optional<QString> lastError;

    // {"appVersion": ..., "failures": ..., "lastError": ...}; lastError left out when absent.
    QByteArray toJson() const;
    static std::optional<MigrationJournal> fromJson(const QByteArray& bytes);
    bool operator==(const MigrationJournal&) const = default;
};

class MigrationJournalStore {
public:
    virtual ~MigrationJournalStore() = default;
    virtual std::optional<MigrationJournal> load() = 0;
    virtual void save(const MigrationJournal& journal) = 0;
};

// The journal as JSON bytes under "storage.groupMigration" in the application's standard user defaults.
class UserDefaultsMigrationJournal : public MigrationJournalStore {
public:
    static constexpr const char* key = "storage.groupMigration";
    std::optional<MigrationJournal> load() override;
    void save(const MigrationJournal& journal) override;
};

// Decides once per process which folder is the data folder, moving an old data folder into the group
// container when the old one has a database and the group one has none. A failing move is tried at most
// `maxAttempts` times per application version; its failure never fails the resolution.
class StorageResolver {
public:
    static constexpr int maxAttempts = 3;

    using Group = std::function<std::optional<QString>()>;
    using Sources = std::function<QStringList()>;  // may throw
    using Print = std::function<void(const QString&)>;

    // `print` receives the lines the resolution reports (standard output by default).
    StorageResolver(Group group, Sources sources, std::shared_ptr<MigrationJournalStore> journal, QString appVersion,
                    Print print = {});

    // The process-wide resolver: the group folder of the main bundle, its one legacy folder, the journal in
    // the user defaults and the bundle's version.
    static StorageResolver& shared();
    // The lines the resolution reports go to `log` too (the program's log, which outlives a run whose standard
    // output nobody reads); set before the first resolution.
    void setLog(Print log);
    // "<CFBundleShortVersionString> (<CFBundleVersion>)", a missing value written as "?".
    static QString appVersion(const AppBundle& bundle);

    // The data folder. The first call resolves (a move included) under the lock and narrows the folder to
    // its owner (DataFolderPrivacy::narrowDataFolder); later calls return the remembered folder or throw the
    // remembered error.
    QString directory();
    // `directory()` on a worker thread; the future carries the folder or the error.
    QFuture<QString> prepare();
    bool isResolved() const;
    // A cheap guess whether the first resolution may move data: not yet resolved, a group folder exists and
    // it has no database yet.
    bool mightMove() const;
    std::optional<StorageStatus> status() const;

private:
    QString resolve(StorageStatus& status);
    void report(const QString& line);

    Group group_;
    Sources sources_;
    std::shared_ptr<MigrationJournalStore> journal_;
    QString appVersion_;
    Print print_;
    Print log_;

    mutable QMutex lock_;
    bool resolved_ = false;
    QString folder_;
    std::exception_ptr error_;
    std::optional<StorageStatus> status_;
};

// The store's database file in the resolved data folder: directory() + "/tavlin.sqlite".
QString defaultDatabasePath();
// The attachment folder in the resolved data folder: directory() + "/attachments".
QString defaultAttachmentsPath();

}  // namespace tavlin
