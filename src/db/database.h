#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "db/database_error.h"
#include "db/database_value.h"
#include "db/statement.h"

struct sqlite3;

namespace tavlin {

struct DatabaseOptions {
    bool readOnly = false;
    bool foreignKeys = true;
    int busyTimeoutMs = 5000;
};

// One SQLite connection: cached prepared statements, typed arguments and rows, scripts, transactions
// with savepoints for nesting, and the bookkeeping of which tables statements read and write.
// A connection is used by one thread at a time (the pool and the queue see to that).
class Database {
public:
    // path: a file path, or ":memory:" for a private in-memory database.
    Database(const QString& path, const DatabaseOptions& options = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Executes one statement (any rows it returns are skipped).
    void execute(const QString& sql, const Arguments& arguments = {});
    // Executes a text of several statements, without arguments.
    void executeScript(const QString& sql);

    // Calls body(const Row&) for every row.
    template <class F>
    void forEachRow(const QString& sql, const Arguments& arguments, F&& body);
    // Maps every row with map(const Row&).
    template <class F>
    auto fetchAll(const QString& sql, const Arguments& arguments, F&& map)
        -> std::vector<std::invoke_result_t<F, const Row&>>;
    // Maps the first row, if any.
    template <class F>
    auto fetchOne(const QString& sql, const Arguments& arguments, F&& map)
        -> std::optional<std::invoke_result_t<F, const Row&>>;
    // The first column of the first row; absent when there is no row.
    std::optional<DatabaseValue> fetchValue(const QString& sql, const Arguments& arguments = {});

    qint64 lastInsertRowId() const;
    int changes() const;  // rows changed by the last INSERT, UPDATE or DELETE
    bool isInsideTransaction() const;
    bool tableExists(const QString& name);

    // Runs body(Database&) in a transaction: BEGIN IMMEDIATE at the top, a savepoint when nested.
    // Any exception rolls it back (to the savepoint when nested) and is rethrown.
    template <class F>
    auto inTransaction(F&& body) -> std::invoke_result_t<F, Database&>;
    // A read transaction (BEGIN DEFERRED): one consistent snapshot for the whole body.
    template <class F>
    auto inReadTransaction(F&& body) -> std::invoke_result_t<F, Database&>;

    sqlite3* handle() const { return handle_; }

    // Refuses every write from now on (a reader of a pool).
    void makeQueryOnly();
    bool isQueryOnly() const { return queryOnly_; }
    // Gives back the pages this connection keeps cached: for a read that went over much of the store once,
    // whose pages would otherwise stay with the connection until its next read. Pages a running statement
    // holds stay; the others are read from the file again when next needed.
    void releaseCachedPages();
    // Changes whenever another connection has committed since this connection's last read; read
    // inside a read transaction, it belongs to that transaction's snapshot.
    qint64 dataVersion();
    // A value of type T kept with this connection while it is open, made on first use: for what a
    // connection may reuse from one transaction to the next (its user decides when it is stale).
    template <class T>
    T& connectionData() {
        auto& slot = connectionData_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *std::static_pointer_cast<T>(slot);
    }

    // Called after each commit with the (lowercase) names of the tables the transaction wrote.
    // Not called for a rollback, nor for a transaction that wrote nothing.
    void setCommitListener(std::function<void(const QSet<QString>&)> listener) {
        commitListener_ = std::move(listener);
    }

    // While alive, records the tables read by the statements this connection runs.
    class ReadTracking {
    public:
        ReadTracking(Database& database, QSet<QString>& region);
        ~ReadTracking();
        ReadTracking(const ReadTracking&) = delete;
        ReadTracking& operator=(const ReadTracking&) = delete;

    private:
        Database& database_;
        QSet<QString>* previous_;
    };

    // A statement borrowed from the cache (or prepared for this use when the cached one is busy);
    // reset on release.
    class StatementUse {
    public:
        StatementUse(Statement* statement, std::unique_ptr<Statement> owned);
        StatementUse(StatementUse&& other) noexcept;
        ~StatementUse();
        Statement& operator*() const { return *statement_; }
        Statement* operator->() const { return statement_; }

    private:
        Statement* statement_;
        std::unique_ptr<Statement> owned_;
    };
    StatementUse cachedStatement(const QString& sql);

    [[noreturn]] void throwError(int resultCode, const QString& sql) const;
    // UTF-8 of text in a buffer of this connection, valid until the next call.
    QByteArrayView encodeUtf8(const QString& text);

private:
    friend class Statement;
    std::unique_ptr<Statement> prepare(const QString& sql);
    void statementStarted(const Statement& statement);
    void statementFinished();
    void commit();
    void rollback();
    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
    static void rolledBack(void* self);

    sqlite3* handle_ = nullptr;
    std::unordered_map<QString, std::unique_ptr<Statement>> cache_;
    struct Collector {
        QSet<QString> read;
        QSet<QString> written;
    };
    Collector* collector_ = nullptr;
    QSet<QString>* readRegion_ = nullptr;
    QSet<QString> pendingWrites_;
    std::function<void(const QSet<QString>&)> commitListener_;
    int savepointDepth_ = 0;
    std::unique_ptr<Statement> begin_;
    std::unique_ptr<Statement> commit_;
    QByteArray encodeBuffer_;
    bool queryOnly_ = false;
    std::unordered_map<std::type_index, std::shared_ptr<void>> connectionData_;
    void runTransactionStatement(std::unique_ptr<Statement>& statement, const char* sql);

public:
    void beginImmediate() { runTransactionStatement(begin_, "BEGIN IMMEDIATE"); }
};

template <class F>
void Database::forEachRow(const QString& sql, const Arguments& arguments, F&& body) {
    auto statement = cachedStatement(sql);
    statement->bind(arguments);
    while (statement->step()) body(Row(*statement));
}

template <class F>
auto Database::fetchAll(const QString& sql, const Arguments& arguments, F&& map)
    -> std::vector<std::invoke_result_t<F, const Row&>> {
    std::vector<std::invoke_result_t<F, const Row&>> result;
    forEachRow(sql, arguments, [&](const Row& row) { result.push_back(map(row)); });
    return result;
}

template <class F>
auto Database::fetchOne(const QString& sql, const Arguments& arguments, F&& map)
    -> std::optional<std::invoke_result_t<F, const Row&>> {
    auto statement = cachedStatement(sql);
    statement->bind(arguments);
    if (!statement->step()) return std::nullopt;
    return map(Row(*statement));
}

template <class F>
auto Database::inTransaction(F&& body) -> std::invoke_result_t<F, Database&> {
    using Result = std::invoke_result_t<F, Database&>;
    if (!isInsideTransaction()) {
        beginImmediate();
        try {
            if constexpr (std::is_void_v<Result>) {
                body(*this);
                commit();
            } else {
                Result result = body(*this);
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    } else {
        const QString name = QStringLiteral("nested%1").arg(++savepointDepth_);
        struct Depth {
            int& depth;
            ~Depth() { --depth; }
        } depth{savepointDepth_};
        execute(QStringLiteral("SAVEPOINT ") + name);
        try {
            if constexpr (std::is_void_v<Result>) {
                body(*this);
                execute(QStringLiteral("RELEASE ") + name);
            } else {
                Result result = body(*this);
                execute(QStringLiteral("RELEASE ") + name);
                return result;
            }
        } catch (...) {
            if (isInsideTransaction()) {
                try {
                    execute(QStringLiteral("ROLLBACK TO ") + name);
                    execute(QStringLiteral("RELEASE ") + name);
                } catch (...) {
                }
            }
            throw;
        }
    }
}

template <class F>
auto Database::inReadTransaction(F&& body) -> std::invoke_result_t<F, Database&> {
    using Result = std::invoke_result_t<F, Database&>;
    if (isInsideTransaction()) return body(*this);
    execute(QStringLiteral("BEGIN DEFERRED"));
    try {
        if constexpr (std::is_void_v<Result>) {
            body(*this);
            commit();
        } else {
            Result result = body(*this);
            commit();
            return result;
        }
    } catch (...) {
        rollback();
        throw;
    }
}

}  // namespace tavlin
