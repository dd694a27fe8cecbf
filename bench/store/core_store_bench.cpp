// The store's core write and queries against the raw SQLite C API, side by side in one run.
//  1. Creating an item through the store (row, replication state and outbox row in one write
//     transaction) against inserting the same row into the same table (with its indexes) with a
//     prepared statement in its own transaction.
//  2. On a store file of 100,000 items: the day's items and the scheduled items of a month through
//     the store (decoded records) against the same statements stepped through with the C API
//     (every column read).
//  Creation runs twice: both sides in memory, then both on a file (the store's own file and a raw
//  file database with the same journal mode and synchronous setting).
//  The raw side of the reads runs with the store readers' connection settings (read-only, query
//  only, the same page cache; the journal is the file's write-ahead log), rounds alternate the side
//  that goes first, the row counts of both sides are checked (exit status 2 otherwise) and the minor
//  page faults of one read of each side are reported.
// Prints the median time per operation of each side and their ratio.
// Usage: bench_store_core_store [rounds] [create|create-memory|create-file|queries|create-steps]
//  create-steps replays the statements of one creation with the raw C API, adding one at a time.

#include "records/freed_memory.h"
#include "records/iso8601.h"
#include "store/tavlin_store.h"
#include "store_bench_support.h"
#include "../process_usage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace tavlin;

namespace {

using bench::bindText;
using bench::check;
using bench::columnInstant;
using bench::idNumber;
using bench::median;
using bench::timed;

const char* kInsert =
    "INSERT INTO item (id, list_id, kind, title, body, status, done_at, in_inbox, start_at, tz, date, duration_min, "
    "rrule, important, sort, created_at, updated_at, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";


// The raw connections open as the store's do: no per-call locking (one thread uses a connection).
constexpr int kRawOpen = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Binds the columns of an item the way the store writes them.
void bindItem(sqlite3_stmt* s, const Item& item) {
    bindText(s, 1, item.id.string());
    if (item.listId) bindText(s, 2, item.listId->string()); else sqlite3_bind_null(s, 2);
    bindText(s, 3, toText(item.kind));
    bindText(s, 4, item.title);
    bindText(s, 5, item.body);
    bindText(s, 6, toText(item.status));
    if (item.doneAt) bindText(s, 7, columnInstant(*item.doneAt)); else sqlite3_bind_null(s, 7);
    sqlite3_bind_int(s, 8, item.inInbox);
    if (const auto* at = item.timing.asAt()) {
        bindText(s, 9, columnInstant(at->instant));
        bindText(s, 10, at->timeZone);
    } else {
        sqlite3_bind_null(s, 9);
        sqlite3_bind_null(s, 10);
    }
    if (const auto* allDay = item.timing.asAllDay()) bindText(s, 11, allDay->date.toString()); else sqlite3_bind_null(s, 11);
    if (item.durationMin) sqlite3_bind_int64(s, 12, *item.durationMin); else sqlite3_bind_null(s, 12);
    sqlite3_bind_null(s, 13);
    sqlite3_bind_int(s, 14, item.important);
    sqlite3_bind_int64(s, 15, item.sort);
    bindText(s, 16, columnInstant(item.createdAt));
    bindText(s, 17, columnInstant(item.updatedAt));
    sqlite3_bind_int(s, 18, item.deleted);
}

Item sampleItem(int64_t n, Instant now) {
    Item item;
    item.id = idNumber(n);
    item.kind = ItemKind::task;
    item.title = QStringLiteral("Позвонить в сервис %1").arg(n);
    item.body = QStringLiteral("уточнить время и стоимость");
    item.listId = idNumber(1'000'000 + n % 7);
    item.timing = ItemTiming::at(now + double(n * 3600), QStringLiteral("Europe/Berlin"));
    item.durationMin = 30;
    item.createdAt = now;
    item.updatedAt = now;
    return item;
}

// Runs a statement that returns no row on the raw connection.
void exec(sqlite3* db, const QString& sql, const char* what) {
    check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db, what);
}

sqlite3_stmt* prepareRaw(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), db, "prepare");
    return statement;
}

// The schema objects of the store (tables with their indexes), in creation order; `where` narrows them.
std::vector<QString> storeSchema(const TavlinStore& store, const QString& where) {
    return store.read([&](Database& db) {
        return db.fetchAll(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite%' "
                                          "AND %1 ORDER BY rowid").arg(where),
                           {}, [](const Row& row) { return row.value(0).text().value_or(QString()); });
    });
}

// The journal mode and synchronous setting of the store's writer connection, as pragma statements.
QStringList storePragmas(const TavlinStore& store) {
    return store.writer().writeWithoutTransaction([](Database& db) {
        return QStringList{
            QStringLiteral("PRAGMA journal_mode = ") + db.fetchValue(QStringLiteral("PRAGMA journal_mode"))->text().value(),
            QStringLiteral("PRAGMA synchronous = ") +
                QString::number(db.fetchValue(QStringLiteral("PRAGMA synchronous"))->integer().value()),
        };
    });
}

// One side-by-side line: creating through the store against inserting the same row into the same
// table (with its indexes) with one prepared statement in BEGIN IMMEDIATE / COMMIT.
void benchCreation(const char* label, TavlinStore& store, sqlite3* raw, int rounds, int perRound, Instant start) {
    for (const QString& sql : storeSchema(store, QStringLiteral("tbl_name = 'item'"))) exec(raw, sql, "schema");
    sqlite3_stmt* insert = prepareRaw(raw, kInsert);

    std::vector<double> storeTimes, rawTimes;
    int64_t next = 0;
    for (int round = 0; round < rounds; ++round) {
        storeTimes.push_back(timed(perRound, [&](int) { store.createItem(sampleItem(++next, start)); }));
        rawTimes.push_back(timed(perRound, [&](int) {
            const Item item = sampleItem(++next, start);
            check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw, "begin");
            bindItem(insert, item);
            check(sqlite3_step(insert), raw, "insert");
            sqlite3_reset(insert);
            check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
        }));
    }
    sqlite3_finalize(insert);
    const double s = median(storeTimes), r = median(rawTimes);
    std::printf("create item, %-6s store %8.1f us   raw %8.1f us   ratio %5.2f  (goal <= 3)\n", label, s * 1e6,
                r * 1e6, s / r);
}

TavlinStore::Clock tickingClock(Instant start) {
    auto ticks = std::make_shared<std::atomic<int64_t>>(0);
    return [ticks, start] { return start + double(ticks->fetch_add(1)) / 1000.0; };
}

void benchCreation(int rounds, bool memory, bool file) {
    const Instant start = Instant::fromUnixSeconds(1'740'000'000);
    if (memory) {
        // Both in memory.
        TavlinStore store = TavlinStore::inMemory(tickingClock(start));
        sqlite3* raw = nullptr;
        check(sqlite3_open_v2(":memory:", &raw, kRawOpen, nullptr), raw, "open");
        benchCreation("memory", store, raw, rounds, 2000, start);
        sqlite3_close(raw);
    }
    if (file) {
        // Both on a file: the store's own file (write-ahead log, its pragmas) and a raw file database
        // with the same journal mode and synchronous setting.
        QTemporaryDir folder;
        TavlinStore store(folder.filePath(QStringLiteral("store.sqlite")), tickingClock(start));
        sqlite3* raw = nullptr;
        check(sqlite3_open_v2(folder.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &raw, kRawOpen, nullptr),
              raw, "open");
        for (const QString& pragma : storePragmas(store)) exec(raw, pragma, "pragma");
        benchCreation("file", store, raw, rounds, 500, start);
        sqlite3_close(raw);
    }
}

// Where the time of one creation goes: the statements the store runs for it, replayed with the raw C
// API (prepared once, the store's own texts bound), added one after another, each set in one
// BEGIN IMMEDIATE / COMMIT on an in-memory copy of the store's schema. The last line is the floor
// of any creation that writes these rows.
void benchCreationSteps(int rounds) {
    const Instant start = Instant::fromUnixSeconds(1'740'000'000);
    TavlinStore store = TavlinStore::inMemory(tickingClock(start));
    const Item sample = store.createItem(sampleItem(0, start));
    struct Ledger {
        QString fields, payload, node;
    };
    const Ledger ledger = store.read([&](Database& db) {
        return Ledger{
            db.fetchValue(QStringLiteral("SELECT fields FROM sync_record WHERE entity_id = ?"), {sample.id.string()})->text().value(),
            db.fetchValue(QStringLiteral("SELECT payload FROM outbox"))->text().value(),
            db.fetchValue(QStringLiteral("SELECT value FROM sync_meta WHERE key = 'hlc_node'"))->text().value()};
    });

    sqlite3* raw = nullptr;
    check(sqlite3_open_v2(":memory:", &raw, kRawOpen, nullptr), raw, "open");
    for (const QString& sql : storeSchema(store, QStringLiteral("1"))) exec(raw, sql, "schema");
    exec(raw, QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('hlc_node', '%1')").arg(ledger.node), "node");
    sqlite3_stmt* insert = prepareRaw(raw, kInsert);
    sqlite3_stmt* loadState = prepareRaw(raw, "SELECT fields, deleted, deleted_hlc FROM sync_record WHERE entity = ? AND entity_id = ?");
    sqlite3_stmt* schemaVersion = prepareRaw(raw, "PRAGMA schema_version");
    sqlite3_stmt* getMeta = prepareRaw(raw,
        "SELECT (SELECT value FROM sync_meta WHERE key = ?), (SELECT value FROM sync_meta WHERE key = ?)");
    sqlite3_stmt* setMeta = prepareRaw(raw, "UPDATE sync_meta SET value = ? WHERE key = ?");
    exec(raw, QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('hlc_last', '')"), "last");
    sqlite3_stmt* saveState = prepareRaw(raw,
        "INSERT INTO sync_record (entity, entity_id, fields, deleted, deleted_hlc) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (entity, entity_id) DO UPDATE SET fields = excluded.fields, deleted = excluded.deleted, "
        "deleted_hlc = excluded.deleted_hlc");
    sqlite3_stmt* outbox = prepareRaw(raw,
        "INSERT INTO outbox (entity, entity_id, op, payload, created_at, change_id, failed) VALUES (?, ?, ?, ?, ?, ?, ?)");
    auto run = [&](sqlite3_stmt* statement) {
        check(sqlite3_step(statement), raw, "step");
        sqlite3_reset(statement);
    };
    const QString stamp = QStringLiteral("2025-02-19T21:20:00.000Z|0000|") + ledger.node;
    const QString created = QStringLiteral("2025-02-19 21:20:00.000");

    const char* names[] = {"item row (table with its indexes)", "+ column lists checked (schema version, twice)",
                           "+ replication state read (no row)", "+ clock: node and last stamp read, last stamp written",
                           "+ replication state written", "+ outbox row written"};
    int64_t next = 1;
    std::printf("creation, step by step (raw C API, in memory, cumulative):\n");
    // Rounds interleave the step counts, so the database's growth weighs on each alike.
    std::vector<double> times[6];
    for (int round = 0; round < rounds; ++round) {
        for (int steps = 1; steps <= 6; ++steps) {
            times[steps - 1].push_back(timed(2000, [&](int) {
                const Item item = sampleItem(++next, start);
                const QString id = item.id.string();
                check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw, "begin");
                bindItem(insert, item);
                run(insert);
                if (steps >= 2) {
                    run(schemaVersion);
                    run(schemaVersion);
                }
                if (steps >= 3) {
                    bindText(loadState, 1, QStringLiteral("item"));
                    bindText(loadState, 2, id);
                    run(loadState);
                }
                if (steps >= 4) {
                    bindText(getMeta, 1, QStringLiteral("hlc_node"));
                    bindText(getMeta, 2, QStringLiteral("hlc_last"));
                    run(getMeta);
                    bindText(setMeta, 1, stamp);
                    bindText(setMeta, 2, QStringLiteral("hlc_last"));
                    run(setMeta);
                }
                if (steps >= 5) {
                    bindText(saveState, 1, QStringLiteral("item"));
                    bindText(saveState, 2, id);
                    bindText(saveState, 3, ledger.fields);
                    sqlite3_bind_int(saveState, 4, 0);
                    bindText(saveState, 5, stamp);
                    run(saveState);
                }
                if (steps >= 6) {
                    bindText(outbox, 1, QStringLiteral("item"));
                    bindText(outbox, 2, id);
                    bindText(outbox, 3, QStringLiteral("create"));
                    bindText(outbox, 4, ledger.payload);
                    bindText(outbox, 5, created);
                    bindText(outbox, 6, id);
                    sqlite3_bind_null(outbox, 7);
                    run(outbox);
                }
                check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
            }));
        }
    }
    for (int steps = 1; steps <= 6; ++steps)
        std::printf("  %-55s %8.1f us\n", names[steps - 1], median(times[steps - 1]) * 1e6);
    for (sqlite3_stmt* statement : {insert, schemaVersion, loadState, getMeta, setMeta, saveState, outbox})
        sqlite3_finalize(statement);
    sqlite3_close(raw);
    std::printf("  (replication state %lld bytes, outbox payload %lld bytes per item)\n",
                static_cast<long long>(ledger.fields.toUtf8().size()), static_cast<long long>(ledger.payload.toUtf8().size()));
}

// Steps through every row of the statement, reading every column; adds the rows to `rows`.
int64_t stepAll(sqlite3* db, sqlite3_stmt* statement, int64_t* rows = nullptr) {
    int64_t touched = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (rows) ++*rows;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: touched += sqlite3_column_int64(statement, c); break;
            case SQLITE_TEXT: touched += sqlite3_column_bytes(statement, c); sqlite3_column_text(statement, c); break;
            default: break;
            }
        }
    }
    check(rc, db, "step");
    sqlite3_reset(statement);
    return touched;
}

bool benchQueries(int rounds) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.sqlite"));
    const Instant now = Instant::fromUnixSeconds(1'760'000'000);
    TavlinStore store(path, [now] { return now; });
    const Calendar calendar = *Calendar::named(QStringLiteral("Europe/Berlin"));
    const LocalDate today{2025, 10, 15};

    // 100,000 items over three years: 40 % all-day, 40 % timed, 20 % without a date; nearly all
    // past items done. Written in one transaction (the rows only; reads do not look at the ledger).
    std::mt19937_64 random(7);
    store.write([&](Database& db) {
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_prepare_v2(db.handle(), kInsert, -1, &insert, nullptr), db.handle(), "prepare");
        const LocalDate first{2024, 1, 1};
        for (int64_t n = 1; n <= 100'000; ++n) {
            Item item = sampleItem(n, now);
            const LocalDate date = first.plus(int64_t(random() % 1096));
            const int shape = int(random() % 10);
            if (shape < 4) item.timing = ItemTiming::allDay(date);
            else if (shape < 8) item.timing = ItemTiming::at(date.startOfDay(calendar) + double(random() % 86400), QStringLiteral("Europe/Berlin"));
            else item.timing = ItemTiming::none();
            if (date < today && random() % 100 < 97) {
                item.status = ItemStatus::done;
                item.doneAt = now;
            }
            item.sort = int64_t(random() % 100);
            bindItem(insert, item);
            check(sqlite3_step(insert), db.handle(), "insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    });

    sqlite3* raw = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr), raw, "open");
    // The settings of the store's readers (no per-call locking: one thread uses the connection).
    check(sqlite3_exec(raw, "PRAGMA query_only = ON; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr), raw,
          "pragmas");
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v3(raw, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), raw, "prepare");
        return statement;
    };
    sqlite3_stmt* overdue = prepare(
        "SELECT * FROM item WHERE deleted = 0 AND status = ? AND (date < ? OR start_at < ?) ORDER BY date, start_at, sort, id");
    sqlite3_stmt* scheduled = prepare(
        "SELECT * FROM item WHERE deleted = 0 AND ((date >= ? AND date <= ?) OR (start_at >= ? AND start_at < ?)) "
        "ORDER BY date, start_at, sort, id");
    auto bindScheduled = [&](const LocalDate& from, const LocalDate& through) {
        bindText(scheduled, 1, from.toString());
        bindText(scheduled, 2, through.toString());
        bindText(scheduled, 3, columnInstant(from.startOfDay(calendar)));
        bindText(scheduled, 4, columnInstant(through.adding(1, calendar).startOfDay(calendar)));
    };
    const LocalDate monthStart{2025, 10, 1}, monthEnd{2025, 10, 31};

    size_t dayCount = 0, monthCount = 0;
    int64_t rawDayRows = 0, rawMonthRows = 0;
    int64_t sink = 0;
    std::vector<double> storeDay, rawDay, storeMonth, rawMonth, storeMonthFaults, rawMonthFaults;
    const int perRound = 20;
    const auto faultsOf = [&](std::vector<double>& into, const std::function<void()>& body) {
        const auto before = bench::processUsage().minorFaults;
        body();
        into.push_back(double(bench::processUsage().minorFaults - before) / perRound);
    };
    const auto runStore = [&] {
        storeDay.push_back(timed(perRound, [&](int) { dayCount = store.todayItems(today, calendar).size(); }));
        faultsOf(storeMonthFaults, [&] {
            storeMonth.push_back(
                timed(perRound, [&](int) { monthCount = store.scheduledItems(monthStart, monthEnd, calendar).size(); }));
        });
    };
    const auto runRaw = [&] {
        rawDay.push_back(timed(perRound, [&](int) {
            check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw, "begin");
            rawDayRows = 0;
            bindText(overdue, 1, QStringLiteral("open"));
            bindText(overdue, 2, today.toString());
            bindText(overdue, 3, columnInstant(today.startOfDay(calendar)));
            sink += stepAll(raw, overdue, &rawDayRows);
            bindScheduled(today, today);
            sink += stepAll(raw, scheduled, &rawDayRows);
            check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
        }));
        faultsOf(rawMonthFaults, [&] {
            rawMonth.push_back(timed(perRound, [&](int) {
                // One read transaction, as the store's read.
                check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw, "begin");
                rawMonthRows = 0;
                bindScheduled(monthStart, monthEnd);
                sink += stepAll(raw, scheduled, &rawMonthRows);
                check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
            }));
        });
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            runStore();
            runRaw();
        } else {
            runRaw();
            runStore();
        }
    }
    sqlite3_finalize(overdue);
    sqlite3_finalize(scheduled);
    sqlite3_close(raw);
    const bool same = int64_t(dayCount) == rawDayRows && int64_t(monthCount) == rawMonthRows;
    std::printf("reads: store = decoded records of one read transaction; raw = the same statements stepped through\n"
                "  in one read transaction, every column read, nothing decoded\n");
    double s = median(storeDay), r = median(rawDay);
    std::printf("day's items       store %8.1f us   raw %8.1f us   ratio %5.2f  (goal <= 2; %zu items, raw %lld rows)\n",
                s * 1e6, r * 1e6, s / r, dayCount, static_cast<long long>(rawDayRows));
    s = median(storeMonth), r = median(rawMonth);
    std::printf("month scheduled   store %8.1f us   raw %8.1f us   ratio %5.2f  (goal <= 1.5; %zu items, raw %lld rows)\n",
                s * 1e6, r * 1e6, s / r, monthCount, static_cast<long long>(rawMonthRows));
    std::printf("month read faults store %8.0f      raw %8.0f      (minor page faults per read)\n",
                median(storeMonthFaults), median(rawMonthFaults));
    if (!same) std::printf("ROW COUNTS DIFFER\n");
    if (sink == 42) std::printf("\n");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();  // the allocator policy the application runs with
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (only.isEmpty() || only == "create" || only == "create-memory" || only == "create-file")
        benchCreation(rounds, only != "create-file", only != "create-memory");
    if (only == "create-steps") benchCreationSteps(rounds);
    if (only.isEmpty() || only == "queries") return benchQueries(rounds) ? 0 : 2;
    return 0;
}
