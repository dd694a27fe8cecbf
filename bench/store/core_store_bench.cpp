// The store's core write and queries against the raw SQLite C API, side by side in one run.
//  1. Creating an item through the store (row, replication state and outbox row in one write
//     transaction) against writing every row the store writes with the store's statements replayed
//     through the C API (the same work: the rows and bytes both wrote are checked, exit status 2
//     otherwise; the anchor of the goal in memory) and, on a file, against inserting the same row into
//     the same table (with its indexes) with a prepared statement in its own transaction.
//  2. On a store file of 100,000 items: the day's items and the scheduled items of a month through
//     the store (decoded records) against the best plan raw SQLite has for the same rows, stepped
//     through with the C API (every column read).
//  Creation runs twice: both sides in memory, then both on a file (the store's own file and a raw
//  file database with the same journal mode and synchronous setting).
//  The raw side of the reads runs with the store readers' connection settings (read-only, query
//  only, the same page cache; the journal is the file's write-ahead log), rounds alternate the side
//  that goes first, the row counts of both sides are checked (exit status 2 otherwise) and the minor
//  page faults of one read of each side are reported.
// Prints the median time per operation of each side and their ratio.
// Usage: bench_store_core_store [rounds] [create|create-memory|create-file|queries|create-steps]
//  create-steps replays the statements of one creation with the raw C API, adding one at a time.

#include "../alternation.h"
#include "../process_usage.h"
#include "records/freed_memory.h"
#include "records/iso8601.h"
#include "store/tavlin_store.h"
#include "store_bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
    if (item.listId)
        bindText(s, 2, item.listId->string());
    else
        sqlite3_bind_null(s, 2);
    bindText(s, 3, toText(item.kind));
    bindText(s, 4, item.title);
    bindText(s, 5, item.body);
    bindText(s, 6, toText(item.status));
    if (item.doneAt)
        bindText(s, 7, columnInstant(*item.doneAt));
    else
        sqlite3_bind_null(s, 7);
    sqlite3_bind_int(s, 8, item.inInbox);
    if (const auto* at = item.timing.asAt()) {
        bindText(s, 9, columnInstant(at->instant));
        bindText(s, 10, at->timeZone);
    } else {
        sqlite3_bind_null(s, 9);
        sqlite3_bind_null(s, 10);
    }
    if (const auto* allDay = item.timing.asAllDay())
        bindText(s, 11, allDay->date.toString());
    else
        sqlite3_bind_null(s, 11);
    if (item.durationMin)
        sqlite3_bind_int64(s, 12, *item.durationMin);
    else
        sqlite3_bind_null(s, 12);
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
        return db.fetchAll(
            QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite%' "
                           "AND %1 ORDER BY rowid")
                .arg(where),
            {}, [](const Row& row) { return row.value(0).text().value_or(QString()); });
    });
}

// The journal mode and synchronous setting of the store's writer connection, as pragma statements.
QStringList storePragmas(const TavlinStore& store) {
    return store.writer().writeWithoutTransaction([](Database& db) {
        return QStringList{
            QStringLiteral("PRAGMA journal_mode = ") +
                db.fetchValue(QStringLiteral("PRAGMA journal_mode"))->text().value(),
            QStringLiteral("PRAGMA synchronous = ") +
                QString::number(db.fetchValue(QStringLiteral("PRAGMA synchronous"))->integer().value()),
        };
    });
}

TavlinStore::Clock tickingClock(Instant start) {
    auto ticks = std::make_shared<std::atomic<int64_t>>(0);
    return [ticks, start] { return start + double(ticks->fetch_add(1)) / 1000.0; };
}

// The statements the store runs to create an item, replayed with the raw C API on a connection
// holding a copy of the store's whole schema: prepared once, the store's own ledger texts (read
// from a sample creation) bound. `create(item, steps)` runs the first `steps` of the six, in one
// BEGIN IMMEDIATE / COMMIT; all six write the rows the store writes.
class RawCreation {
public:
    static constexpr int kSteps = 6;

    RawCreation(TavlinStore& store, sqlite3* raw, Instant start) : raw_(raw) {
        const Item sample = store.createItem(sampleItem(0, start));
        store.read([&](Database& db) {
            fields_ = db.fetchValue(QStringLiteral("SELECT fields FROM sync_record WHERE entity_id = ?"),
                                    {sample.id.string()})
                          ->text()
                          .value()
                          .toUtf8();
            payload_ =
                db.fetchValue(QStringLiteral("SELECT payload FROM outbox WHERE entity_id = ?"), {sample.id.string()})
                    ->text()
                    .value()
                    .toUtf8();
            node_ = db.fetchValue(QStringLiteral("SELECT value FROM sync_meta WHERE key = 'hlc_node'"))->text().value();
        });
        for (const QString& sql : storeSchema(store, QStringLiteral("1"))) exec(raw, sql, "schema");
        exec(raw, QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('hlc_node', '%1')").arg(node_), "node");
        exec(raw, QStringLiteral("INSERT INTO sync_meta (key, value) VALUES ('hlc_last', '')"), "last");
        insert_ = prepareRaw(raw, kInsert);
        loadState_ =
            prepareRaw(raw, "SELECT fields, deleted, deleted_hlc FROM sync_record WHERE entity = ? AND entity_id = ?");
        schemaVersion_ = prepareRaw(raw, "PRAGMA schema_version");
        getMeta_ = prepareRaw(
            raw, "SELECT (SELECT value FROM sync_meta WHERE key = ?), (SELECT value FROM sync_meta WHERE key = ?)");
        setMeta_ = prepareRaw(raw, "UPDATE sync_meta SET value = ? WHERE key = ?");
        saveState_ = prepareRaw(
            raw,
            "INSERT INTO sync_record (entity, entity_id, fields, deleted, deleted_hlc) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT (entity, entity_id) DO UPDATE SET fields = excluded.fields, deleted = excluded.deleted, "
            "deleted_hlc = excluded.deleted_hlc");
        outbox_ = prepareRaw(
            raw,
            "INSERT INTO outbox (entity, entity_id, op, payload, created_at, change_id, failed) VALUES (?, ?, ?, ?, ?, ?, ?)");
        stamp_ = QStringLiteral("2025-02-19T21:20:00.000Z|0000|") + node_;
    }
    ~RawCreation() {
        for (sqlite3_stmt* statement : {insert_, schemaVersion_, loadState_, getMeta_, setMeta_, saveState_, outbox_})
            sqlite3_finalize(statement);
    }
    RawCreation(const RawCreation&) = delete;
    RawCreation& operator=(const RawCreation&) = delete;

    void create(const Item& item, int steps = kSteps) {
        const QString id = item.id.string();
        check(sqlite3_exec(raw_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw_, "begin");
        bindItem(insert_, item);
        run(insert_);
        if (steps >= 2) {
            run(schemaVersion_);
            run(schemaVersion_);
        }
        if (steps >= 3) {
            bindText(loadState_, 1, QStringLiteral("item"));
            bindText(loadState_, 2, id);
            run(loadState_);
        }
        if (steps >= 4) {
            bindText(getMeta_, 1, QStringLiteral("hlc_node"));
            bindText(getMeta_, 2, QStringLiteral("hlc_last"));
            run(getMeta_);
            bindText(setMeta_, 1, stamp_);
            bindText(setMeta_, 2, QStringLiteral("hlc_last"));
            run(setMeta_);
        }
        if (steps >= 5) {
            bindText(saveState_, 1, QStringLiteral("item"));
            bindText(saveState_, 2, id);
            bindUtf8(saveState_, 3, fields_);
            sqlite3_bind_int(saveState_, 4, 0);
            bindText(saveState_, 5, stamp_);
            run(saveState_);
        }
        if (steps >= 6) {
            bindText(outbox_, 1, QStringLiteral("item"));
            bindText(outbox_, 2, id);
            bindText(outbox_, 3, QStringLiteral("create"));
            bindUtf8(outbox_, 4, payload_);
            bindText(outbox_, 5, QStringLiteral("2025-02-19 21:20:00.000"));
            bindText(outbox_, 6, id);
            sqlite3_bind_null(outbox_, 7);
            run(outbox_);
        }
        check(sqlite3_exec(raw_, "COMMIT", nullptr, nullptr, nullptr), raw_, "commit");
    }

    qint64 fieldsBytes() const { return fields_.size(); }
    qint64 payloadBytes() const { return payload_.size(); }

private:
    static void bindUtf8(sqlite3_stmt* statement, int index, const QByteArray& text) {
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_STATIC);
    }
    void run(sqlite3_stmt* statement) {
        check(sqlite3_step(statement), raw_, "step");
        sqlite3_reset(statement);
    }

    sqlite3* raw_;
    // The ledger texts as the rows hold them, in UTF-8 (as they are written, not converted each time).
    QByteArray fields_, payload_;
    QString node_, stamp_;
    sqlite3_stmt *insert_ = nullptr, *loadState_ = nullptr, *schemaVersion_ = nullptr, *getMeta_ = nullptr,
                 *setMeta_ = nullptr, *saveState_ = nullptr, *outbox_ = nullptr;
};

// The rows of the item, replication state and outbox tables of a connection, and the bytes of
// their identifiers, titles and ledger texts.
struct Written {
    int64_t rows = 0, bytes = 0;
};
Written written(sqlite3* db) {
    Written result;
    for (const char* sql : {"SELECT count(*), total(length(CAST(id AS BLOB)) + length(CAST(title AS BLOB))) FROM item",
                            "SELECT count(*), total(length(CAST(fields AS BLOB))) FROM sync_record",
                            "SELECT count(*), total(length(CAST(payload AS BLOB))) FROM outbox"}) {
        sqlite3_stmt* statement = prepareRaw(db, sql);
        check(sqlite3_step(statement), db, "count");
        result.rows += sqlite3_column_int64(statement, 0);
        result.bytes += int64_t(sqlite3_column_double(statement, 1));
        sqlite3_finalize(statement);
    }
    return result;
}

// One side-by-side line: creating through the store against (2) writing every row the store writes
// for it (the item row, its replication state and its outbox row) with the store's statements replayed
// through the C API, and on a file also against (1) inserting the same item row into the same table
// (with its indexes) with one prepared statement in BEGIN IMMEDIATE / COMMIT. In memory (2) is the
// anchor of the goal (at most 1.5 times): (1) does a third of the work there. On a file, where the
// commit's sync dominates, the goal is at most 3 times (1).
// Rounds alternate the order of the sides; the rows and bytes the store and (2) wrote are checked
// to agree (bytes within one part in a hundred: the ledger texts of (2) are one sample's). Returns
// whether they do.
bool benchCreation(const char* label, TavlinStore& store, sqlite3* raw, sqlite3* rawSame, int rounds, int perRound,
                   Instant start) {
    const bool itemRow = raw != nullptr;
    sqlite3_stmt* insert = nullptr;
    if (itemRow) {
        // The table and its indexes, without the triggers that keep the store's journals of changes.
        for (const QString& sql :
             storeSchema(store, QStringLiteral("tbl_name = 'item' AND type IN ('table', 'index')")))
            exec(raw, sql, "schema");
        insert = prepareRaw(raw, kInsert);
    }
    TavlinStore sampleStore = TavlinStore::inMemory(tickingClock(start));
    RawCreation same(sampleStore, rawSame, start);

    std::vector<double> storeTimes, rawTimes, sameTimes;
    int64_t next = 0, storeCount = 0, sameCount = 0;
    const auto runStore = [&] {
        storeTimes.push_back(timed(perRound, [&](int) { store.createItem(sampleItem(++next, start)); }));
        storeCount += perRound;
    };
    const auto runRaw = [&] {
        rawTimes.push_back(timed(perRound, [&](int) {
            const Item item = sampleItem(++next, start);
            check(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), raw, "begin");
            bindItem(insert, item);
            check(sqlite3_step(insert), raw, "insert");
            sqlite3_reset(insert);
            check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
        }));
    };
    const auto runSame = [&] {
        sameTimes.push_back(timed(perRound, [&](int) { same.create(sampleItem(++next, start)); }));
        sameCount += perRound;
    };
    for (int round = 0; round < rounds; ++round) {
        if (itemRow)
            bench::runAlternated(round, {runStore, runRaw, runSame});
        else
            bench::runAlternated(round, {runStore, runSame});
    }
    if (insert) sqlite3_finalize(insert);
    const Written byStore = store.read([](Database& db) { return written(db.handle()); });
    const Written bySame = written(rawSame);
    const bool agree = storeCount == sameCount && byStore.rows == bySame.rows &&
                       std::abs(double(byStore.bytes - bySame.bytes)) <= 0.01 * double(byStore.bytes);
    const double s = median(storeTimes), w = median(sameTimes);
    if (itemRow) {
        const double r = median(rawTimes);
        std::printf(
            "create item, %-6s store %8.1f us   raw %8.1f us   ratio %5.2f  (goal <= 3)   raw same rows %8.1f us"
            "   ratio %5.2f%s\n",
            label, s * 1e6, r * 1e6, s / r, w * 1e6, s / w, agree ? "" : "  WRITTEN ROWS DIFFER");
    } else {
        std::printf("create item, %-6s store %8.1f us   raw same rows %8.1f us   ratio %5.2f  (goal <= 1.5)%s\n", label,
                    s * 1e6, w * 1e6, s / w, agree ? "" : "  WRITTEN ROWS DIFFER");
    }
    const double perStore = double(std::max<int64_t>(storeCount, 1)), perSame = double(std::max<int64_t>(sameCount, 1));
    std::printf("  written per item: store %.0f rows %.0f bytes, raw same rows %.0f rows %.0f bytes\n",
                double(byStore.rows) / perStore, double(byStore.bytes) / perStore, double(bySame.rows) / perSame,
                double(bySame.bytes) / perSame);
    return agree;
}

bool benchCreation(int rounds, bool memory, bool file) {
    const Instant start = Instant::fromUnixSeconds(1'740'000'000);
    bool agree = true;
    if (memory) {
        // All in memory.
        TavlinStore store = TavlinStore::inMemory(tickingClock(start));
        sqlite3* rawSame = nullptr;
        check(sqlite3_open_v2(":memory:", &rawSame, kRawOpen, nullptr), rawSame, "open");
        agree = benchCreation("memory", store, nullptr, rawSame, rounds, 2000, start) && agree;
        sqlite3_close(rawSame);
    }
    if (file) {
        // All on a file: the store's own file (write-ahead log, its pragmas) and raw file databases
        // with the same journal mode and synchronous setting.
        QTemporaryDir folder;
        TavlinStore store(folder.filePath(QStringLiteral("store.sqlite")), tickingClock(start));
        sqlite3 *raw = nullptr, *rawSame = nullptr;
        check(sqlite3_open_v2(folder.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &raw, kRawOpen,
                              nullptr),
              raw, "open");
        check(sqlite3_open_v2(folder.filePath(QStringLiteral("raw-same.sqlite")).toUtf8().constData(), &rawSame,
                              kRawOpen, nullptr),
              rawSame, "open");
        for (const QString& pragma : storePragmas(store)) {
            exec(raw, pragma, "pragma");
            exec(rawSame, pragma, "pragma");
        }
        agree = benchCreation("file", store, raw, rawSame, rounds, 500, start) && agree;
        sqlite3_close(raw);
        sqlite3_close(rawSame);
    }
    return agree;
}

// Where the time of one creation goes: the statements the store runs for it, replayed with the raw C
// API (prepared once, the store's own texts bound), added one after another, each set in one
// BEGIN IMMEDIATE / COMMIT on an in-memory copy of the store's schema. The last line is the floor
// of any creation that writes these rows.
void benchCreationSteps(int rounds) {
    const Instant start = Instant::fromUnixSeconds(1'740'000'000);
    TavlinStore store = TavlinStore::inMemory(tickingClock(start));
    sqlite3* raw = nullptr;
    check(sqlite3_open_v2(":memory:", &raw, kRawOpen, nullptr), raw, "open");
    {
        RawCreation creation(store, raw, start);
        const char* names[] = {
            "item row (table with its indexes)", "+ column lists checked (schema version, twice)",
            "+ replication state read (no row)", "+ clock: node and last stamp read, last stamp written",
            "+ replication state written",       "+ outbox row written"};
        int64_t next = 1;
        std::printf("creation, step by step (raw C API, in memory, cumulative):\n");
        // Rounds interleave the step counts, so the database's growth weighs on each alike.
        std::vector<double> times[RawCreation::kSteps];
        for (int round = 0; round < rounds; ++round)
            for (int steps = 1; steps <= RawCreation::kSteps; ++steps)
                times[steps - 1].push_back(
                    timed(2000, [&](int) { creation.create(sampleItem(++next, start), steps); }));
        for (int steps = 1; steps <= RawCreation::kSteps; ++steps)
            std::printf("  %-55s %8.1f us\n", names[steps - 1], median(times[steps - 1]) * 1e6);
        std::printf("  (replication state %lld bytes, outbox payload %lld bytes per item)\n",
                    static_cast<long long>(creation.fieldsBytes()), static_cast<long long>(creation.payloadBytes()));
    }
    sqlite3_close(raw);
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
                case SQLITE_INTEGER:
                    touched += sqlite3_column_int64(statement, c);
                    break;
                case SQLITE_TEXT:
                    touched += sqlite3_column_bytes(statement, c);
                    sqlite3_column_text(statement, c);
                    break;
                default:
                    break;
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
            if (shape < 4)
                item.timing = ItemTiming::allDay(date);
            else if (shape < 8)
                item.timing = ItemTiming::at(date.startOfDay(calendar) + double(random() % 86400),
                                             QStringLiteral("Europe/Berlin"));
            else
                item.timing = ItemTiming::none();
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
    check(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr), raw,
          "open");
    // The settings of the store's readers (no per-call locking: one thread uses the connection).
    check(sqlite3_exec(raw, "PRAGMA query_only = ON; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr), raw,
          "pragmas");
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v3(raw, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), raw, "prepare");
        return statement;
    };
    // The best plan SQLite has for the same rows: two ranges of the open items' date and start indexes
    // (one `date < ? OR start_at < ?` condition under the order walks every open item).
    sqlite3_stmt* overdue = prepare(
        "SELECT * FROM item WHERE status = ?1 AND deleted = 0 AND date < ?2 UNION ALL "
        "SELECT * FROM item WHERE status = ?1 AND deleted = 0 AND start_at < ?3 AND (date IS NULL OR date >= ?2) "
        "ORDER BY date, start_at, sort, id");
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
            storeMonth.push_back(timed(
                perRound, [&](int) { monthCount = store.scheduledItems(monthStart, monthEnd, calendar).size(); }));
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
    for (int round = 0; round < rounds; ++round) bench::runAlternated(round, {runStore, runRaw});
    sqlite3_finalize(overdue);
    sqlite3_finalize(scheduled);
    sqlite3_close(raw);
    const bool same = int64_t(dayCount) == rawDayRows && int64_t(monthCount) == rawMonthRows;
    std::printf(
        "reads: store = decoded records of one read transaction; raw = the best plan for the same rows stepped through\n"
        "  in one read transaction, every column read, nothing decoded\n");
    double s = median(storeDay), r = median(rawDay);
    std::printf(
        "day's items       store %8.1f us   raw %8.1f us   ratio %5.2f  (goal <= 2; %zu items, raw %lld rows)\n",
        s * 1e6, r * 1e6, s / r, dayCount, static_cast<long long>(rawDayRows));
    s = median(storeMonth), r = median(rawMonth);
    std::printf(
        "month scheduled   store %8.1f us   raw %8.1f us   ratio %5.2f  (goal <= 1.5; %zu items, raw %lld rows)\n",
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
    bool agree = true;
    if (only.isEmpty() || only == "create" || only == "create-memory" || only == "create-file")
        agree = benchCreation(rounds, only != "create-file", only != "create-memory");
    if (only == "create-steps") benchCreationSteps(rounds);
    if (only.isEmpty() || only == "queries") agree = benchQueries(rounds) && agree;
    return agree ? 0 : 2;
}
