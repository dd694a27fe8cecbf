#include "store/tavlin_store.h"

#include <QDateTime>
#include <QFileInfo>

#include <filesystem>

#include "records/freed_memory.h"
#include "store/data_folder_privacy.h"
#include "store/schema.h"

namespace tavlin {

TavlinStore::Clock TavlinStore::systemClock() {
    return [] { return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0); };
}

TavlinStore::TavlinStore(const QString& filePath, Clock clock) : clock_(std::move(clock)) {
    // The folder first: when it cannot be made, no database file is touched. The folder and the files are
    // the owner's alone; SQLite gives its -wal and -shm files the mode of the database file.
    const std::filesystem::path folder = std::filesystem::path(filePath.toStdString()).parent_path();
    if (!folder.empty()) DataFolderPrivacy::makeFolders(QString::fromStdString(folder.string()));
    for (const char* suffix : {"", "-wal", "-shm"}) DataFolderPrivacy::narrowFile(filePath + QLatin1String(suffix));
    // Another program's file is refused before the switch to write-ahead logging or any migration
    // writes to it.
    Schema::refuseForeign(filePath);
    DataFolderPrivacy::makeFile(filePath);
    writer_ = DatabasePool::open(filePath, DatabasePool::kDefaultMaxReaders, /*followsSuspension=*/true);
    migrate();
    // A store whose tables lost columns would otherwise answer every read with nothing.
    writer_->read([](Database& database) { Schema::verify(database); });
}

TavlinStore::TavlinStore(std::shared_ptr<DatabaseWriter> writer, Clock clock)
    : writer_(std::move(writer)), clock_(std::move(clock)) {}

TavlinStore TavlinStore::inMemory(Clock clock) {
    TavlinStore store(DatabaseQueue::inMemory(), std::move(clock));
    store.migrate();
    return store;
}

void TavlinStore::migrate() {
    Schema::makeMigrator(clock_).migrate(*writer_);
}

void handIdleMemoryBack(const TavlinStore* store) {
    if (store) store->writer().releaseIdleCaches();
    handFreedMemoryBack();
}

}  // namespace tavlin
