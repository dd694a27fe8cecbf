/*
 * Wraps one SQLite connection, caching statements by their text and recording which tables they
 * read and write. While a statement is compiled, the authorizer fills a Collector with its tables;
 * statementStarted later adds them to the pending writes and to the tracked read region. Once the
 * connection is back in autocommit, statementFinished passes the pending tables to the commit
 * listener, while a rollback discards them. The connection is opened without SQLite's mutex and
 * the members are shared without locks, so only one thread may use it at a time.
 */
#include "db/database.h"

#include <QStringEncoder>

#include <sqlite3.h>

namespace tavlin {

Database::Database(const QString& path, const DatabaseOptions& options) {
    // SQLite's statistics of its memory use cost a process-wide lock on every allocation, and
    // nothing here reads them. Set before SQLite starts; refused (harmlessly) once it has.
    static const int memoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)memoryStatistics;
    const int flags =
        (options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and it has to be closed. The
        // message belongs to that handle, so it is copied first; without a handle the text comes
        // from the code alone.
        const QString message =
            handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int extended = handle_ ? sqlite3_extended_errcode(handle_) : rc;
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
        throw DatabaseError(rc & 0xff, extended, message, {});
    }
    sqlite3_extended_result_codes(handle_, 1);
    // A double-quoted name that matches no column must fail, not turn into a text: a damaged schema
    // would otherwise read as empty results.
    sqlite3_db_config(handle_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(handle_, options.busyTimeoutMs);
    // SQLite keeps this pointer for both callbacks, so the object must stay at its address while
    // the connection is open.
    sqlite3_set_authorizer(handle_, &Database::authorize, this);
    sqlite3_rollback_hook(handle_, &Database::rolledBack, this);
    try {
        if (options.foreignKeys) execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Fails for a file that is not a database.
        fetchValue(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
        // A constructor that throws runs no destructor, so the connection is closed here, after
        // the statements that belong to it.
        cache_.clear();
        begin_.reset();
        commit_.reset();
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
        throw;
    }
}

Database::~Database() {
    // Members are destroyed only after this body, so the statements are dropped by hand to be
    // finalized before the connection closes.
    cache_.clear();
    begin_.reset();
    commit_.reset();
    sqlite3_close_v2(handle_);
}

void Database::throwError(int resultCode, const QString& sql) const {
    // The low byte is the primary code: 2067, a unique constraint, gives 19, the general
    // constraint error. A code without extended bits is looked up on the connection.
    const int extended = resultCode > 0xff ? resultCode : sqlite3_extended_errcode(handle_);
    throw DatabaseError(resultCode & 0xff, extended, QString::fromUtf8(sqlite3_errmsg(handle_)), sql);
}

int Database::authorize(void* self, int action, const char* a, const char*, const char*, const char*) {
    auto* database = static_cast<Database*>(self);
    Collector* collector = database->collector_;
    // A collector is set only while prepare or executeScript compiles. SQLite may also call this
    // when it recompiles a statement after a schema change, and then nothing is recorded.
    if (!collector || !a) return SQLITE_OK;
    // SQLite ignores the case of table names, so differently written names must become one entry.
    const QString table = QString::fromUtf8(a).toLower();
    if (table.startsWith(QLatin1String("sqlite_"))) return SQLITE_OK;
    switch (action) {
        case SQLITE_READ:
            collector->read.insert(table);
            break;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
        case SQLITE_DROP_TABLE:
        case SQLITE_ALTER_TABLE:
            collector->written.insert(table);
            break;
        default:
            break;
    }
    return SQLITE_OK;
}

void Database::rolledBack(void* self) {
    // Also runs when SQLite rolls back by itself after an error, so those tables are not reported
    // with a later commit.
    static_cast<Database*>(self)->pendingWrites_.clear();
}

std::unique_ptr<Statement> Database::prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    Collector collector;
    collector_ = &collector;
    sqlite3_stmt* handle = nullptr;
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(handle_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &handle, &tail);
    // Cleared before anything can throw, as it points to a local variable.
    collector_ = nullptr;
    if (rc != SQLITE_OK) throwError(rc, sql);
    // Blank text or a lone comment compiles without error but gives no statement.
    if (!handle) throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    // "SELECT 1; " passes, while a second statement or even a trailing comment is refused. No
    // Statement owns the handle yet, so it is finalized here.
    if (tail && QByteArray(tail).trimmed().size() > 0) {
        sqlite3_finalize(handle);
        throw DatabaseError(SQLITE_MISUSE, SQLITE_MISUSE,
                            QStringLiteral("several statements given where one is expected"), sql);
    }
    return std::make_unique<Statement>(*this, handle, sql, std::move(collector.read), std::move(collector.written));
}

Database::StatementUse::StatementUse(Statement* statement, std::unique_ptr<Statement> owned)
    : statement_(statement), owned_(std::move(owned)) {
    statement_->inUse_ = true;
}

Database::StatementUse::StatementUse(StatementUse&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), owned_(std::move(other.owned_)) {}

Database::StatementUse::~StatementUse() {
    // A moved-from use holds null, so the statement is reset and released only once.
    if (!statement_) return;
    statement_->reset();
    statement_->inUse_ = false;
}

Database::StatementUse Database::cachedStatement(const QString& sql) {
    auto found = cache_.find(sql);
    if (found == cache_.end()) found = cache_.emplace(sql, prepare(sql)).first;
    if (found->second->inUse_) {
        // The same text is already running further up (a nested query): use a fresh statement.
        auto owned = prepare(sql);
        Statement* statement = owned.get();
        return StatementUse(statement, std::move(owned));
    }
    return StatementUse(found->second.get(), nullptr);
}

void Database::statementStarted(const Statement& statement) {
    // The tables were gathered at compile time, so a cached statement reports them here again on
    // each start.
    if (readRegion_) readRegion_->unite(statement.readTables());
    const QSet<QString>& written = statement.writtenTables();
    if (written.isEmpty()) return;
    if (pendingWrites_.isEmpty()) {
        pendingWrites_ = written;  // shared, not copied
    } else if (pendingWrites_ != written) {
        pendingWrites_.unite(written);
    }
}

// The view points into a shared buffer and is good only until the next call.
QByteArrayView Database::encodeUtf8(const QString& text) {
    // At most three bytes per UTF-16 unit.
    if (encodeBuffer_.size() < text.size() * 3) encodeBuffer_.resize(text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8);
    char* end = encoder.appendToBuffer(encodeBuffer_.data(), text);
    return QByteArrayView(encodeBuffer_.constData(), end - encodeBuffer_.constData());
}

void Database::runTransactionStatement(std::unique_ptr<Statement>& statement, const char* sql) {
    if (!statement) statement = prepare(QString::fromLatin1(sql));
    // Resets the kept statement even when a step throws, so it can run again.
    struct Reset {
        Statement& s;
        ~Reset() { s.reset(); }
    } reset{*statement};
    while (statement->step()) {
    }
}

void Database::statementFinished() {
    // A write outside an explicit transaction commits on its own.
    if (!pendingWrites_.isEmpty() && sqlite3_get_autocommit(handle_)) {
        QSet<QString> changed;
        // Emptied before the listener is called, so writes made by the listener start a new set.
        changed.swap(pendingWrites_);
        if (commitListener_) commitListener_(changed);
    }
}

void Database::execute(const QString& sql, const Arguments& arguments) {
    auto statement = cachedStatement(sql);
    statement->bind(arguments);
    while (statement->step()) {
    }
}

void Database::executeScript(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    const char* cursor = utf8.constData();
    const char* end = cursor + utf8.size();
    // Each statement is compiled only after the one before has run, so an INSERT can use a table
    // created earlier in the script. An error does not undo earlier statements unless a
    // transaction is open.
    while (cursor < end) {
        Collector collector;
        collector_ = &collector;
        sqlite3_stmt* handle = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(handle_, cursor, int(end - cursor), &handle, &tail);
        collector_ = nullptr;
        const QString text = QString::fromUtf8(cursor, int((tail ? tail : end) - cursor)).trimmed();
        if (rc != SQLITE_OK) throwError(rc, text);
        cursor = tail ? tail : end;
        if (!handle) continue;  // blanks or a comment
        Statement statement(*this, handle, text, std::move(collector.read), std::move(collector.written));
        while (statement.step()) {
        }
    }
}

std::optional<DatabaseValue> Database::fetchValue(const QString& sql, const Arguments& arguments) {
    return fetchOne(sql, arguments, [](const Row& row) { return row.value(0); });
}

qint64 Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(handle_);
}

int Database::changes() const {
    return sqlite3_changes(handle_);
}

bool Database::isInsideTransaction() const {
    return !sqlite3_get_autocommit(handle_);
}

void Database::makeQueryOnly() {
    execute(QStringLiteral("PRAGMA query_only = ON"));
    queryOnly_ = true;
}

void Database::releaseCachedPages() {
    sqlite3_db_release_memory(handle_);
}

qint64 Database::dataVersion() {
    // The number changes when another connection commits, not through this connection's own
    // writes.
    return fetchValue(QStringLiteral("PRAGMA data_version"))->integer().value_or(-1);
}

bool Database::tableExists(const QString& name) {
    return fetchValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                      {name})
        .has_value();
}

void Database::commit() {
    // If COMMIT fails because the database is busy, this throws with the transaction still open
    // and the pending tables kept.
    runTransactionStatement(commit_, "COMMIT");
    // statementFinished published the tables once COMMIT left autocommit on.
}

void Database::rollback() {
    // SQLite may already have rolled back after an error, and a ROLLBACK without a transaction
    // would itself fail.
    if (isInsideTransaction()) {
        try {
            execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
    pendingWrites_.clear();
}

// Trackings nest: the inner region replaces the outer one until it ends, so they must end in
// reverse order, and inner reads are not added to the outer region.
Database::ReadTracking::ReadTracking(Database& database, QSet<QString>& region)
    : database_(database), previous_(database.readRegion_) {
    database.readRegion_ = &region;
}

Database::ReadTracking::~ReadTracking() {
    database_.readRegion_ = previous_;
}

}  // namespace tavlin
