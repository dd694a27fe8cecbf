/*
 * Settles where the application's data lives and hands that folder to the rest of the program.
 * directory() calls resolve() under lock_, and resolve() chooses by looking for database files and
 * may start a move into the group folder. A failed move is counted in a journal, which the next
 * start reads to decide whether to try again. The folder, status and error are kept in members
 * guarded by the same lock, and prepare() and the default path functions all go through
 * directory().
 */
#include "store/data_folder.h"

#include "store/data_folder_move.h"
#include "store/data_folder_privacy.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QThreadPool>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace tavlin {

namespace {

// Looks just for the file's presence, so even an empty or damaged database file counts as one.
bool hasDatabase(const QString& folder) {
    return QFileInfo(folder + QLatin1Char('/') + QLatin1String(StorageLocation::databaseName)).exists();
}

// Rethrowing is how the text is reached, since an exception_ptr cannot be inspected directly.
// Something thrown that is not a std::exception gets the fixed text.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void printToStandardOutput(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Output to a pipe or file is buffered in blocks, so without the flush a line could appear
    // late or be lost in a crash.
    std::fflush(stdout);
}

}  // namespace

QByteArray MigrationJournal::toJson() const {
    QJsonObject object{{QStringLiteral("appVersion"), appVersion}, {QStringLiteral("failures"), failures}};
    if (lastError) object.insert(QStringLiteral("lastError"), *lastError);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Strict on purpose of the count: a record with a wrong type in a field is refused as a whole, and
// resolve() then starts from zero failures.
std::optional<MigrationJournal> MigrationJournal::fromJson(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("appVersion"));
    const QJsonValue failures = object.value(QStringLiteral("failures"));
    const QJsonValue lastError = object.value(QStringLiteral("lastError"));
    if (!version.isString() || !failures.isDouble()) return std::nullopt;
    // JSON numbers arrive as doubles. A count of 3.0 passes and becomes 3, while 2.5 differs from
    // its truncated value and is refused.
    const double count = failures.toDouble();
    // Range first: converting a double outside int's range (1e300) is undefined.
    if (!(count >= std::numeric_limits<int>::min() && count <= std::numeric_limits<int>::max()) ||
        count != std::trunc(count))
        return std::nullopt;
    // An absent or null lastError means there is no text; a number or object makes the record
    // invalid.
    if (!lastError.isUndefined() && !lastError.isNull() && !lastError.isString()) return std::nullopt;
    MigrationJournal journal{version.toString(), static_cast<int>(count), std::nullopt};
    if (lastError.isString()) journal.lastError = lastError.toString();
    return journal;
}

std::optional<MigrationJournal> UserDefaultsMigrationJournal::load() {
    const QVariant value = SharedContainer::standardDefaults()->value(QString::fromLatin1(key));
    if (!value.isValid()) return std::nullopt;
    return MigrationJournal::fromJson(value.toByteArray());
}

void UserDefaultsMigrationJournal::save(const MigrationJournal& journal) {
    SharedContainer::standardDefaults()->setValue(QString::fromLatin1(key), journal.toJson());
}

StorageResolver::StorageResolver(Group group, Sources sources, std::shared_ptr<MigrationJournalStore> journal,
                                 QString appVersion, Print print)
    : group_(std::move(group)),
      sources_(std::move(sources)),
      journal_(std::move(journal)),
      appVersion_(std::move(appVersion)),
      print_(print ? std::move(print) : Print(printToStandardOutput)) {}

StorageResolver& StorageResolver::shared() {
    // Allocated once and not destroyed, so a pool thread still inside prepare() at exit does not
    // lose the object under it.
    static StorageResolver* resolver =
        new StorageResolver([] { return SharedContainer::groupDataDirectory(AppBundle::main()); },
                            [] { return QStringList{SharedContainer::legacyDataDirectory()}; },
                            std::make_shared<UserDefaultsMigrationJournal>(), appVersion(AppBundle::main()));
    return *resolver;
}

void StorageResolver::setLog(Print log) {
    QMutexLocker locker(&lock_);
    log_ = std::move(log);
}

// Runs with lock_ held, because resolve() is called from directory(). The print and log functions
// must therefore not call back into this resolver: the mutex is not recursive and would deadlock.
void StorageResolver::report(const QString& line) {
    print_(line);
    if (log_) log_(line);
}

QString StorageResolver::appVersion(const AppBundle& bundle) {
    const auto text = [&](const char* key) {
        const QVariant value = bundle.info.value(QString::fromLatin1(key));
        return value.isValid() ? value.toString() : QStringLiteral("?");
    };
    return text("CFBundleShortVersionString") + QStringLiteral(" (") + text("CFBundleVersion") + QLatin1Char(')');
}

QString StorageResolver::directory() {
    QMutexLocker locker(&lock_);
    if (!resolved_) {
        // Set before the attempt, so that a failure is final for this process as well and is not
        // tried again by the next caller.
        resolved_ = true;
        try {
            // Filled in a local first, so status_ stays empty if resolve() throws. If narrowing
            // the folder throws afterwards, status_ is already set although directory() reports
            // the error.
            StorageStatus status;
            folder_ = resolve(status);
            status_ = status;
            DataFolderPrivacy::narrowDataFolder(folder_);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    if (error_) std::rethrow_exception(error_);
    return folder_;
}

// The task uses this object, so the resolver must outlive it. The promise is shared because the
// task still needs it after this call returns.
QFuture<QString> StorageResolver::prepare() {
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([this, promise] {
        try {
            promise->addResult(directory());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

bool StorageResolver::isResolved() const {
    QMutexLocker locker(&lock_);
    return resolved_;
}

// Neither the old folders nor the journal is looked at, so true may still end without a move.
// While a resolution is running, the lock makes this call wait for it.
bool StorageResolver::mightMove() const {
    {
        QMutexLocker locker(&lock_);
        if (resolved_) return false;
    }
    const auto group = group_();
    return group && !hasDatabase(*group);
}

std::optional<StorageStatus> StorageResolver::status() const {
    QMutexLocker locker(&lock_);
    return status_;
}

// The cases go from no group folder, to a group database, to no database at all, and the move
// comes last. Each return fills status first.
QString StorageResolver::resolve(StorageStatus& status) {
    const QStringList sources = sources_();
    if (sources.isEmpty()) {
        throw std::filesystem::filesystem_error("no data folder",
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    const QString legacy = sources.first();
    const auto group = group_();
    if (!group) {
        status = {StorageStatus::Place::legacy, false, 0, std::nullopt, false, false};
        return legacy;
    }
    std::optional<QString> source;
    // The order of the sources matters: the first folder with a database is used and later ones
    // are not considered.
    for (const QString& folder : sources) {
        if (hasDatabase(folder)) {
            source = folder;
            break;
        }
    }
    // A database in the group folder wins even when the old one is newer. The newer one is
    // reported and named in the status.
    if (hasDatabase(*group)) {
        const bool newer = source && StorageLocation::isNewer(*source, *group);
        if (newer) {
            report(QStringLiteral("storage: ") + *source +
                   QStringLiteral(" has a database written after the move into the App Group; not merged (D-31)"));
        }
        status = {StorageStatus::Place::group, false, 0, std::nullopt, false, newer};
        if (newer) status.newerLegacyFolder = *source;
        return *group;
    }
    if (!source) {
        status = {StorageStatus::Place::group, false, 0, std::nullopt, false, false};
        return *group;
    }
    MigrationJournal journal{appVersion_, 0, std::nullopt};
    // A record from another version is ignored: 3 failures under the previous version count as 0
    // after an update, which allows new attempts.
    if (const auto stored = journal_->load(); stored && stored->appVersion == appVersion_) journal = *stored;
    if (journal.failures >= maxAttempts) {
        status = {StorageStatus::Place::legacy, false, journal.failures, journal.lastError, true, false};
        return *source;
    }
    try {
        StorageLocation::move(*source, *group);
    } catch (...) {
        // With 2 failures stored, this one makes 3. That reaches maxAttempts, so the status says
        // at once that retrying has stopped, and the next start of this version returns before the
        // move.
        const int failures = journal.failures + 1;
        const QString text = describe(std::current_exception());
        journal_->save({appVersion_, failures, text});
        report(QStringLiteral("storage: moving data into the App Group failed (") + QString::number(failures) +
               QStringLiteral("), staying in ") + *source + QStringLiteral(": ") + text +
               (failures >= maxAttempts ? QStringLiteral("; no more attempts until the application is updated")
                                        : QString()));
        status = {StorageStatus::Place::legacy, false, failures, text, failures >= maxAttempts, false};
        return *source;
    }
    // Clears earlier failures of this version after a success; with none counted there is nothing
    // to write.
    if (journal.failures > 0) journal_->save({appVersion_, 0, std::nullopt});
    status = {StorageStatus::Place::group, true, 0, std::nullopt, false, false};
    return *group;
}

// The first caller may have to wait for the whole move here, and a failed resolution is thrown
// from this function.
QString defaultDatabasePath() {
    return StorageResolver::shared().directory() + QLatin1Char('/') + QLatin1String(StorageLocation::databaseName);
}

QString defaultAttachmentsPath() {
    return StorageResolver::shared().directory() + QLatin1Char('/') + QLatin1String(StorageLocation::attachmentsName);
}

}  // namespace tavlin
