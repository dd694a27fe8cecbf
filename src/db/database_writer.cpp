#include "db/database_writer.h"

#include "db/database_suspension.h"

#include <QDebug>

#include <sqlite3.h>

namespace tavlin {

namespace {
[[noreturn]] void refuseClosed() {
    throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("the database is closed"));
}
}  // namespace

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
    if (!writer_) refuseClosed();
    transaction ? writer_->inTransaction(body) : body(*writer_);
}

void DatabasePool::runRead(const std::function<void(Database&)>& body) {
    refuseWhenSuspended();
    std::unique_ptr<Database> reader;
    {
        std::unique_lock lock(readersMutex_);
        // A write that was inside before the close still reads to its end (the close waits for it).
        const bool inFlightWrite = gate_.heldByCurrentThread();
        readerFreed_.wait(
            lock, [&] { return (closed_ && !inFlightWrite) || !idleReaders_.empty() || readerCount_ < maxReaders_; });
        if (closed_ && !inFlightWrite) refuseClosed();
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
            readerReturned(nullptr);
            throw;
        }
    }
    struct Return {
        DatabasePool& pool;
        std::unique_ptr<Database>& reader;
        ~Return() { pool.readerReturned(std::move(reader)); }
    } giveBack{*this, reader};
    reader->inReadTransaction(body);
}

void DatabasePool::readerReturned(std::unique_ptr<Database> reader) {
    bool closing = false;
    {
        std::lock_guard lock(readersMutex_);
        closing = closed_;
        if (!reader) {
            --readerCount_;  // never opened
        } else {
            idleReaders_.push_back(std::move(reader));
            // Once no read runs, the readers that only concurrent reads needed give their cached pages
            // back: each holds up to its whole cache (a copy of the store), which a burst of reads would
            // otherwise keep for the life of the process. The reader just returned (the next one taken)
            // keeps its pages for the next read; the others read theirs from the file again when next
            // needed, as they would after any commit by the writer anyway.
            if (int(idleReaders_.size()) == readerCount_) {
                for (size_t i = 0; i + 1 < idleReaders_.size(); ++i)
                    sqlite3_db_release_memory(idleReaders_[i]->handle());
            }
        }
    }
    // The close waits on the same condition as the reads that wait for a reader: while closing, all hear it.
    closing ? readerFreed_.notify_all() : readerFreed_.notify_one();
}

void DatabasePool::close() {
    stopFetches();
    {
        std::unique_lock lock(readersMutex_);
        closed_ = true;
        readerFreed_.notify_all();  // the reads waiting for a reader fail
        readerFreed_.wait(lock, [&] { return int(idleReaders_.size()) == readerCount_; });
    }
    // Every write that took its turn before this one runs first; the later ones find no writer.
    GateHold hold(gate_);
    std::vector<std::unique_ptr<Database>> readers;
    {
        std::lock_guard lock(readersMutex_);
        readers.swap(idleReaders_);
        readerCount_ = 0;
    }
    readers.clear();
    if (!writer_) return;
    try {
        writer_->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const DatabaseError& error) {
        // Another process reading the file holds the log: it is moved into the file at the last close.
        qWarning().noquote() << "the write-ahead log of" << path_
                             << "was not moved into the file at its close:" << error.message();
    }
    writer_.reset();
}

void DatabasePool::releaseIdleCaches() {
    {
        std::lock_guard lock(readersMutex_);
        for (const auto& reader : idleReaders_) reader->releaseCachedPages();
    }
    if (gate_.heldByCurrentThread() || !gate_.tryEnter()) return;
    if (writer_) writer_->releaseCachedPages();  // never throws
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

void DatabaseQueue::close() {
    stopFetches();
    GateHold hold(gate_);
    database_.reset();
}

Database& DatabaseQueue::database() const {
    if (!database_) refuseClosed();
    return *database_;
}

void DatabaseQueue::runWrite(const std::function<void(Database&)>& body, bool transaction) {
    if (gate_.heldByCurrentThread()) {
        transaction ? database_->inTransaction(body) : body(*database_);
        return;
    }
    GateHold hold(gate_);
    transaction ? database().inTransaction(body) : body(database());
}

void DatabaseQueue::runRead(const std::function<void(Database&)>& body) {
    if (gate_.heldByCurrentThread()) {
        body(*database_);
        return;
    }
    GateHold hold(gate_);
    database().inReadTransaction(body);
}

}  // namespace tavlin
