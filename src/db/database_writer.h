#pragma once

#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "db/database.h"
#include "db/value_observation.h"

namespace tavlin {

// Lets one thread in at a time, in the order they asked (a ticket lock); the holder may re-enter.
class SerialGate {
public:
    bool heldByCurrentThread() const { return owner_.load() == std::this_thread::get_id(); }
    void enter();
    // Enters only when no thread holds the gate or waits for it; true when it entered.
    bool tryEnter();
    void leave();
    // Threads waiting for their turn (diagnostics and tests).
    int waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    quint64 nextTicket_ = 0;
    quint64 serving_ = 0;
    std::atomic<std::thread::id> owner_{};
};

// Where every store operation reaches SQLite: serialised write transactions, reads, observations.
// Always held by std::shared_ptr (observations keep a weak reference).
class DatabaseWriter : public std::enable_shared_from_this<DatabaseWriter> {
public:
    virtual ~DatabaseWriter() = default;

    // Runs body(Database&) in one write transaction: one at a time, in the order of submission.
    // Any exception rolls the transaction back and is rethrown. Called again from inside a write on the
    // same thread, it runs in a savepoint of the open transaction.
    template <class F>
    auto write(F&& body) -> std::invoke_result_t<F, Database&>;
    // Like write, on the writer connection but outside a transaction (pragmas, VACUUM, backups).
    template <class F>
    auto writeWithoutTransaction(F&& body) -> std::invoke_result_t<F, Database&>;
    // Runs body(Database&) on one consistent snapshot of the last committed state.
    template <class F>
    auto read(F&& body) -> std::invoke_result_t<F, Database&>;

    // Starts observing fetch: its first value, then a new one after every commit that changed a table the
    // last fetch read, values equal to the last delivered one dropped, all handed to onValue through
    // executor in commit order. The first error goes to onError and ends the observation.
    // Returns at once; the fetches run on database workers.
    template <class T>
    Observation observe(std::function<T(Database&)> fetch, Executor executor, std::function<void(const T&)> onValue,
                        std::function<void(std::exception_ptr)> onError = {});

    // Writes submitted and not yet started (diagnostics and tests).
    virtual int waitingWrites() const = 0;

    // A read whose statements' tables are added to region.
    void trackedRead(QSet<QString>& region, const std::function<void(Database&)>& body);

    // The connections no read or write is using give back the pages they keep cached; the next statement
    // on them reads its pages from the file, as after any other connection's commit. Never waits: a
    // connection in use keeps its pages. For a moment the program knows it is idle, not per read.
    virtual void releaseIdleCaches() {}

    // The end of the database, whoever still holds it: lets no new read, write or observation fetch in, waits for
    // those already inside (a write that waited for its turn before the close still runs), moves every change
    // into the file and truncates the write-ahead log, and closes every connection. From then on each read and
    // write fails with a DatabaseError (SQLITE_MISUSE, "the database is closed") and touches no connection.
    // Idempotent; never from inside one of its own reads or writes.
    virtual void close() = 0;

protected:
    // Closes the observations' way in and waits for the fetches running on this database: the first
    // thing the destructor of every writer does, before its connections go.
    void stopFetches() { fetchGate_->close(); }

    virtual void runWrite(const std::function<void(Database&)>& body, bool transaction) = 0;
    virtual void runRead(const std::function<void(Database&)>& body) = 0;
    // Told to every live observation; called by the writer connection after each commit.
    void publish(const QSet<QString>& tables);

private:
    std::shared_ptr<FetchGate> fetchGate_ = std::make_shared<FetchGate>();
    std::mutex observersMutex_;
    std::vector<std::weak_ptr<ObserverBase>> observers_;
};

// A database file in write-ahead-log mode: one writer connection, up to maxReaders reader connections.
class DatabasePool final : public DatabaseWriter {
public:
    static constexpr int kDefaultMaxReaders = 5;
    // With followsSuspension, reads and writes that start while DatabaseSuspension holds fail.
    static std::shared_ptr<DatabasePool> open(const QString& path, int maxReaders = kDefaultMaxReaders,
                                              bool followsSuspension = false);

    DatabasePool(const QString& path, int maxReaders, bool followsSuspension = false);
    ~DatabasePool() override;
    int waitingWrites() const override { return gate_.waiting(); }
    void releaseIdleCaches() override;
    void close() override;

private:
    void runWrite(const std::function<void(Database&)>& body, bool transaction) override;
    void runRead(const std::function<void(Database&)>& body) override;

    void refuseWhenSuspended() const;
    // A reader went back (none: it could not be opened): wakes a read waiting for one, every waiter while closing.
    void readerReturned(std::unique_ptr<Database> reader);

    QString path_;
    int maxReaders_;
    bool followsSuspension_;
    SerialGate gate_;
    std::unique_ptr<Database> writer_;
    std::mutex readersMutex_;
    std::condition_variable readerFreed_;
    std::vector<std::unique_ptr<Database>> idleReaders_;
    int readerCount_ = 0;
    bool closed_ = false;  // under readersMutex_; writer_ is gone once it is set and the gate passed
};

// A private in-memory database: one connection, reads and writes one at a time in submission order.
class DatabaseQueue final : public DatabaseWriter {
public:
    static std::shared_ptr<DatabaseQueue> inMemory();

    DatabaseQueue();
    ~DatabaseQueue() override;
    int waitingWrites() const override { return gate_.waiting(); }
    void close() override;

private:
    void runWrite(const std::function<void(Database&)>& body, bool transaction) override;
    void runRead(const std::function<void(Database&)>& body) override;
    Database& database() const;

    SerialGate gate_;
    std::unique_ptr<Database> database_;
};

template <class F>
auto DatabaseWriter::write(F&& body) -> std::invoke_result_t<F, Database&> {
    using Result = std::invoke_result_t<F, Database&>;
    if constexpr (std::is_void_v<Result>) {
        runWrite([&](Database& database) { body(database); }, true);
    } else {
        std::optional<Result> result;
        runWrite([&](Database& database) { result.emplace(body(database)); }, true);
        return std::move(*result);
    }
}

template <class F>
auto DatabaseWriter::writeWithoutTransaction(F&& body) -> std::invoke_result_t<F, Database&> {
    using Result = std::invoke_result_t<F, Database&>;
    if constexpr (std::is_void_v<Result>) {
        runWrite([&](Database& database) { body(database); }, false);
    } else {
        std::optional<Result> result;
        runWrite([&](Database& database) { result.emplace(body(database)); }, false);
        return std::move(*result);
    }
}

template <class F>
auto DatabaseWriter::read(F&& body) -> std::invoke_result_t<F, Database&> {
    using Result = std::invoke_result_t<F, Database&>;
    if constexpr (std::is_void_v<Result>) {
        runRead([&](Database& database) { body(database); });
    } else {
        std::optional<Result> result;
        runRead([&](Database& database) { result.emplace(body(database)); });
        return std::move(*result);
    }
}

template <class T>
Observation DatabaseWriter::observe(std::function<T(Database&)> fetch, Executor executor,
                                    std::function<void(const T&)> onValue,
                                    std::function<void(std::exception_ptr)> onError) {
    auto observer = std::make_shared<Observer<T>>(this, fetchGate_, std::move(executor), std::move(fetch),
                                                  std::move(onValue), std::move(onError));
    {
        std::lock_guard lock(observersMutex_);
        observers_.push_back(observer);
    }
    observer->start();
    return Observation(std::move(observer));
}

}  // namespace tavlin
