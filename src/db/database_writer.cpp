#include "db/database_writer.h"

#include "db/database_suspension.h"

#include <sqlite3.h>

namespace tavlin {

void SerialGate::enter() {
    std::unique_lock lock(mutex_);
    const quint64 ticket = nextTicket_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
    owner_.store(std::this_thread::get_id());
}

bool SerialGate::tryEnter() {
    std::lock_guard lock(mutex_);
    if (nextTicket_ != serving_) return false;
    ++nextTicket_;
    owner_.store(std::this_thread::get_id());
    return true;
}

void SerialGate::leave() {
    {
        std::lock_guard lock(mutex_);
        owner_.store(std::thread::id{});
        ++serving_;
    }
    turn_.notify_all();
}

int SerialGate::waiting() const {
    std::lock_guard lock(mutex_);
    return int(nextTicket_ - serving_) - (owner_.load() == std::thread::id{} ? 0 : 1);
}

namespace {
struct GateHold {
    explicit GateHold(SerialGate& gate) : gate(gate) { gate.enter(); }
    ~GateHold() { gate.leave(); }
    SerialGate& gate;
};
}  // namespace

void DatabaseWriter::trackedRead(QSet<QString>& region, const std::function<void(Database&)>& body) {
    runRead([&](Database& database) {
        Database::ReadTracking tracking(database, region);
        body(database);
    });
}

void DatabaseWriter::publish(const QSet<QString>& tables) {
    std::vector<std::shared_ptr<ObserverBase>> live;
    {
        std::lock_guard lock(observersMutex_);
        std::erase_if(observers_, [&](const std::weak_ptr<ObserverBase>& weak) {
            auto observer = weak.lock();
            if (!observer || !observer->isActive()) return true;
            live.push_back(std::move(observer));
            return false;
        });
    }
    for (const auto& observer : live) observer->databaseChanged(tables);
}

// MARK: pool

std::shared_ptr<DatabasePool> DatabasePool::open(const QString& path, int maxReaders, bool followsSuspension) {
    return std::make_shared<DatabasePool>(path, maxReaders, followsSuspension);
}

DatabasePool::DatabasePool(const QString& path, int maxReaders, bool followsSuspension)
    : path_(path), maxReaders_(std::max(1, maxReaders)), followsSuspension_(followsSuspension) {
    writer_ = std::make_unique<Database>(path);
    const auto mode = writer_->fetchValue(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode || mode->text().value_or(QString()).toLower() != QLatin1String("wal")) {
        throw DatabaseError(SQLITE_ERROR, SQLITE_ERROR, QStringLiteral("could not switch the database to WAL mode"),
                            path);
    }
    writer_->setCommitListener([this](const QSet<QString>& tables) { publish(tables); });
}

DatabasePool::~DatabasePool() {
    stopFetches();
    idleReaders_.clear();
    writer_.reset();
}

void DatabasePool::refuseWhenSuspended() const {
    if (followsSuspension_ && DatabaseSuspension::isSuspended())
        throw DatabaseError(SQLITE_INTERRUPT, SQLITE_INTERRUPT, QStringLiteral("the database is suspended"));
}

void DatabasePool::runWrite(const std::function<void(Database&)>& body, bool transaction) {
    refuseWhenSuspended();
    if (gate_.heldByCurrentThread()) {
        // A write inside a write on this thread: part of the open transaction.
        transaction ? writer_->inTransaction(body) : body(*writer_);
        return;
    }
    GateHold hold(gate_);
    transaction ? writer_->inTransaction(body) : body(*writer_);
}

void DatabasePool::runRead(const std::function<void(Database&)>& body) {
    refuseWhenSuspended();
    std::unique_ptr<Database> reader;
    {
        std::unique_lock lock(readersMutex_);
        readerFreed_.wait(lock, [&] { return !idleReaders_.empty() || readerCount_ < maxReaders_; });
        if (!idleReaders_.empty()) {
            reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
        } else {
            ++readerCount_;
        }
    }
    if (!reader) {
        try {
            reader = std::make_unique<Database>(path_);
            reader->makeQueryOnly();
            // Room for a whole store of ordinary size: lists and calendar pages read every row of
            // the tables they cover, and pages held here are not read from the file again.
            reader->execute(QStringLiteral("PRAGMA cache_size = -16384"));
        } catch (...) {
            {
                std::lock_guard lock(readersMutex_);
                --readerCount_;
            }
            readerFreed_.notify_one();
            throw;
        }
    }
    struct Return {
        DatabasePool& pool;
        std::unique_ptr<Database>& reader;
        ~Return() {
            {
                std::lock_guard lock(pool.readersMutex_);
                pool.idleReaders_.push_back(std::move(reader));
                // Once no read runs, the readers that only concurrent reads needed give their cached pages
                // back: each holds up to its whole cache (a copy of the store), which a burst of reads would
                // otherwise keep for the life of the process. The reader just returned (the next one taken)
                // keeps its pages for the next read; the others read theirs from the file again when next
                // needed, as they would after any commit by the writer anyway.
                if (int(pool.idleReaders_.size()) == pool.readerCount_) {
                    for (size_t i = 0; i + 1 < pool.idleReaders_.size(); ++i)
                        sqlite3_db_release_memory(pool.idleReaders_[i]->handle());
                }
            }
            pool.readerFreed_.notify_one();
        }
    } giveBack{*this, reader};
    reader->inReadTransaction(body);
}

void DatabasePool::releaseIdleCaches() {
    {
        std::lock_guard lock(readersMutex_);
        for (const auto& reader : idleReaders_) reader->releaseCachedPages();
    }
    if (gate_.heldByCurrentThread() || !gate_.tryEnter()) return;
    writer_->releaseCachedPages();  // never throws
    gate_.leave();
}

// MARK: queue

std::shared_ptr<DatabaseQueue> DatabaseQueue::inMemory() {
    return std::make_shared<DatabaseQueue>();
}

DatabaseQueue::DatabaseQueue() {
    database_ = std::make_unique<Database>(QStringLiteral(":memory:"));
    database_->setCommitListener([this](const QSet<QString>& tables) { publish(tables); });
}

DatabaseQueue::~DatabaseQueue() {
    stopFetches();
}

void DatabaseQueue::runWrite(const std::function<void(Database&)>& body, bool transaction) {
    if (gate_.heldByCurrentThread()) {
        transaction ? database_->inTransaction(body) : body(*database_);
        return;
    }
    GateHold hold(gate_);
    transaction ? database_->inTransaction(body) : body(*database_);
}

void DatabaseQueue::runRead(const std::function<void(Database&)>& body) {
    if (gate_.heldByCurrentThread()) {
        body(*database_);
        return;
    }
    GateHold hold(gate_);
    database_->inReadTransaction(body);
}

}  // namespace tavlin
