// Single-row write transactions per second: through the access layer and with the raw SQLite C API,
// side by side, on a WAL file and in memory. Run: bench_db_write [--benchmark_min_time=2]
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "db/database_writer.h"

namespace {

using namespace tavlin;

// id aliases SQLite's rowid, so an insert that gives only title and n gets its key assigned and
// has no separate index to maintain.
const char* kCreate = "CREATE TABLE entry (id INTEGER PRIMARY KEY, title TEXT NOT NULL, n INTEGER NOT NULL)";
const char* kInsert = "INSERT INTO entry (title, n) VALUES (?, ?)";

// Successful steps of BEGIN, INSERT and COMMIT return SQLITE_DONE, while open, exec and prepare
// return SQLITE_OK, so one check serves them all. Any other code but SQLITE_ROW aborts the
// process, and a failed run never yields a figure.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The same statements the layer runs: BEGIN IMMEDIATE, one INSERT, COMMIT, all prepared once.
void rawWrites(benchmark::State& state, bool inMemory) {
    QTemporaryDir dir;
    const QByteArray path = inMemory ? QByteArray(":memory:") : dir.filePath("raw.sqlite").toUtf8();
    sqlite3* db = nullptr;
    // NOMUTEX drops the connection's own lock, which is allowed only while no two threads use db
    // at once; here a single thread does.
    check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr),
          db);
    check(sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), db);
    // An in-memory database cannot use WAL, so only the file variant asks for it.
    if (!inMemory) check(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr), db);
    sqlite3_stmt *begin, *insert, *commit;
    check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db);
    check(sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr), db);
    check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db);
    const QByteArray title = QStringLiteral("Купить молоко").toUtf8();
    qint64 n = 0;
    for (auto _ : state) {
        check(sqlite3_step(begin), db);
        sqlite3_reset(begin);
        // The length is in UTF-8 bytes, not characters: 12 Cyrillic letters and a space make 25.
        // SQLITE_TRANSIENT makes SQLite copy the text at every bind.
        sqlite3_bind_text(insert, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, ++n);
        check(sqlite3_step(insert), db);
        // Without this reset the next round's binds would fail with SQLITE_MISUSE.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        check(sqlite3_step(commit), db);
        sqlite3_reset(commit);
    }
    // Each iteration commits one row, so items per second equals transactions per second.
    state.SetItemsProcessed(state.iterations());
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it open until the
    // last one is finalized.
    sqlite3_finalize(begin);
    sqlite3_finalize(insert);
    sqlite3_finalize(commit);
    sqlite3_close_v2(db);
}

void layerWrites(benchmark::State& state, bool inMemory) {
    // Declared before writer, so it is destroyed after this function's reference to the writer is
    // released.
    QTemporaryDir dir;
    std::shared_ptr<DatabaseWriter> writer;
    if (inMemory) {
        writer = DatabaseQueue::inMemory();
    } else {
        writer = DatabasePool::open(dir.filePath("layer.sqlite"));
    }
    writer->write([](Database& db) { db.execute(QString::fromLatin1(kCreate)); });
    const QString insert = QString::fromLatin1(kInsert);
    const QString title = QStringLiteral("Купить молоко");
    qint64 n = 0;
    for (auto _ : state) {
        writer->write([&](Database& db) { db.execute(insert, {title, ++n}); });
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RawFile(benchmark::State& state) {
    rawWrites(state, false);
}
void BM_LayerFile(benchmark::State& state) {
    layerWrites(state, false);
}
void BM_RawMemory(benchmark::State& state) {
    rawWrites(state, true);
}
void BM_LayerMemory(benchmark::State& state) {
    layerWrites(state, true);
}

// The same number of rows for both sides, so both tables grow alike.
BENCHMARK(BM_RawFile)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(3);
BENCHMARK(BM_LayerFile)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Repetitions(3);
// Each repetition calls the function anew and starts from an empty table, which here grows to
// 200000 rows against 2000 in the file runs.
BENCHMARK(BM_RawMemory)->Unit(benchmark::kMicrosecond)->Iterations(200000)->Repetitions(3);
BENCHMARK(BM_LayerMemory)->Unit(benchmark::kMicrosecond)->Iterations(200000)->Repetitions(3);

}  // namespace

// Stays outside the unnamed namespace because it defines the program's main.
BENCHMARK_MAIN();
