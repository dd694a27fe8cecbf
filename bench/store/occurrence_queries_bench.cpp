// The occurrence lists of a calendar page against the raw reads of the same rows, side by side.
// A store file of 2,000 repeating items (daily, every other day, weekdays, weekly, monthly; whole-day
// and timed; about five exceptions each) and 20,000 one-off items over two years. For a day, a 7-day
// week and a 42-day month view: the store's scheduled occurrences (one read: the one-off items of the
// range, every live series, the exceptions that can change the range, expansion and ordering)
// against the same statements stepped through with the SQLite C API, every column read, nothing
// decoded.
// The raw side runs with the store readers' connection settings (read-only, query only, the same page
// cache; the file's journal is the store's write-ahead log) and in one read transaction, as the store's
// read does. Rounds alternate the side that goes first. Work check: the one-off rows the raw side
// steps through are the store's non-repeating occurrences of the range (exit status 2 otherwise).
// Each view is read warm (nothing committed between reads) and right after a commit (a small row
// committed through the store before each timed read of either side: the store's readers and the raw
// connection then begin on a database another connection changed, as after any edit in the app).
// Prints the median time per list of each side, the minor page faults of one store list and the
// processor time of one store list summed over every thread of the process (the work it costs, which
// a loaded machine does not inflate as much as the elapsed time).
// Usage: occurrence_queries_bench [rounds] [view]   (view: day, week or month; all three by default)

#include "records/freed_memory.h"
#include "records/iso8601.h"
#include "store/core_queries.h"
#include "store/occurrence_queries.h"
#include "store/tavlin_store.h"
#include "occurrence_bench_data.h"
#include "store_bench_support.h"
#include "../alternation.h"
#include "../process_usage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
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

using bench::bindOptionalText;

// Steps through every row, reading every column; counts in `nullRows` the rows whose column
// `nullColumn` is NULL.
int64_t stepAll(sqlite3* db, sqlite3_stmt* statement, int64_t* nullRows = nullptr, int nullColumn = -1) {
    int64_t touched = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (nullRows && sqlite3_column_type(statement, nullColumn) == SQLITE_NULL) ++*nullRows;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: touched += sqlite3_column_int64(statement, c); break;
            case SQLITE_TEXT: sqlite3_column_text(statement, c); touched += sqlite3_column_bytes(statement, c); break;
            default: break;
            }
        }
    }
    check(rc, db, "step");
    sqlite3_reset(statement);
    return touched;
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();  // the allocator policy the application runs with
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.sqlite"));
    const Instant now = Instant::fromUnixSeconds(1'760'000'000);
    TavlinStore store(path, [now] { return now; });
    const Calendar calendar = *Calendar::named(QStringLiteral("Europe/Berlin"));
    const LocalDate today{2025, 10, 15};
    bench::fillOccurrenceData(store, calendar, today, now);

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
    // The one-off items of the range, in no particular order (the list orders them with the rest).
    sqlite3_stmt* scheduled = prepare(Queries::scheduledOneOffsStatement().toUtf8().constData());
    // The statements the store runs for the series (none of the exceptions was moved near from far
    // away, so no exceptions of whole items follow).
    sqlite3_stmt* series = prepare(OccurrenceQueries::liveSeriesStatement().toUtf8().constData());
    sqlite3_stmt* exceptions = prepare(OccurrenceQueries::nearExceptionsStatement().toUtf8().constData());

    int ruleColumn = -1;
    for (int c = 0; c < sqlite3_column_count(scheduled); ++c)
        if (QByteArray(sqlite3_column_name(scheduled, c)) == "rrule") ruleColumn = c;

    struct View {
        const char* name;
        LocalDate from;
        LocalDate through;
    };
    const View views[] = {{"day", today, today}, {"week (7 days)", today, today.plus(6)},
                          {"month (42 days)", LocalDate{2025, 9, 29}, LocalDate{2025, 11, 9}}};
    // A small row committed through the store before a read (a one-off entry years after every view, so
    // the lists stay the same): every connection then starts its next read on a database another one
    // changed.
    int64_t committed = 0;
    const auto commitSmallRow = [&] {
        Item item;
        item.id = idNumber(900'000 + ++committed);
        item.kind = ItemKind::task;
        item.title = QStringLiteral("Новая запись %1").arg(committed);
        item.timing = ItemTiming::allDay(LocalDate{2031, 1, 1}.plus(committed % 300));
        item.createdAt = now;
        item.updatedAt = now;
        store.createItem(item);
    };
    int64_t sink = 0;
    bool agree = true;
    std::printf("store: scheduledOccurrences (one read transaction: the range's one-off items, every live series, the\n"
                "  exceptions near the range; rows decoded, series expanded, exceptions applied, all ordered)\n"
                "raw: the same rows read with the same three statements in one read transaction, every column read\n"
                "  (their plans are index ranges: the best SQLite has for these rows)\n"
                "store cpu ms: processor time of one store list summed over every thread of the process\n");
    // An occurrence of a series in the month, ticked off and on again before each read of the third kind:
    // the lists of the days that hold it change, so nothing kept from an earlier list can stand in.
    std::optional<Occurrence> ticked;
    for (const Occurrence& o : store.scheduledOccurrences(views[2].from, views[2].through, calendar))
        if (o.isRecurring() && !ticked && o.timing.asAllDay() && !(o.timing.asAllDay()->date < today) &&
            !(today < o.timing.asAllDay()->date))
            ticked = o;
    bool tickedDone = false;
    const auto tick = [&] {
        tickedDone = !tickedDone;
        store.setOccurrenceDone(ticked->stored().id, *ticked->original, tickedDone);
    };
    for (const int mode : {0, 1, 2}) {
        const bool afterCommit = mode == 1;
        const bool afterTick = mode == 2;
        if (afterTick && !ticked) continue;
        std::printf("\n%s\n", afterTick     ? "right after an occurrence of the day is ticked off or on (before each timed read, on both sides):"
                               : afterCommit ? "right after a commit (a small row committed before each timed read, on both sides):"
                                             : "warm (nothing committed between reads):");
        std::printf("%-32s %10s %12s %7s %12s %12s %12s\n", "view", "store ms", "raw rows ms", "ratio", "occurrences",
                    "faults/list", "store cpu ms");
        for (const View& view : views) {
            if (!only.isEmpty() && !QByteArray(view.name).startsWith(only)) continue;
            std::vector<double> storeTimes, rawTimes, faults, cpu;
            size_t count = 0, oneOff = 0;
            int64_t rawOneOff = 0;
            constexpr int kReads = 5;
            const auto runStore = [&] {
                double seconds = 0, cpuSeconds = 0;
                int64_t minorFaults = 0;
                for (int i = 0; i < kReads; ++i) {
                    if (afterCommit) commitSmallRow();
                    if (afterTick) tick();
                    const auto before = bench::processUsage();
                    seconds += timed(1, [&] {
                        const auto list = store.scheduledOccurrences(view.from, view.through, calendar);
                        count = list.size();
                        oneOff = size_t(std::count_if(list.begin(), list.end(),
                                                      [](const Occurrence& o) { return !o.isRecurring(); }));
                    });
                    const auto after = bench::processUsage();
                    minorFaults += after.minorFaults - before.minorFaults;
                    cpuSeconds += after.cpuSeconds - before.cpuSeconds;
                }
                storeTimes.push_back(seconds / kReads);
                faults.push_back(double(minorFaults) / kReads);
                cpu.push_back(cpuSeconds / kReads);
            };
            const auto runRaw = [&] {
                double seconds = 0;
                for (int i = 0; i < kReads; ++i) {
                    if (afterCommit) commitSmallRow();
                    if (afterTick) tick();
                    seconds += timed(1, [&] {
                        check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw, "begin");
                        bindText(scheduled, 1, view.from.toString());
                        bindText(scheduled, 2, view.through.toString());
                        bindText(scheduled, 3, columnInstant(view.from.startOfDay(calendar)));
                        bindText(scheduled, 4, columnInstant(view.through.adding(1, calendar).startOfDay(calendar)));
                        rawOneOff = 0;
                        sink += stepAll(raw, scheduled, &rawOneOff, ruleColumn);
                        sink += stepAll(raw, series);
                        bindText(exceptions, 1, view.from.plus(-2).toString());
                        bindText(exceptions, 2, view.through.plus(2).toString());
                        sink += stepAll(raw, exceptions);
                        check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
                    });
                }
                rawTimes.push_back(seconds / kReads);
            };
            for (int round = 0; round < rounds; ++round) bench::runAlternated(round, {runStore, runRaw});
            const double s = median(storeTimes), r = median(rawTimes);
            const bool same = int64_t(oneOff) == rawOneOff;
            agree = agree && same;
            const QByteArray label = QByteArray(view.name) + (afterTick ? ", after a tick" : afterCommit ? ", after a commit" : "");
            std::printf("%-32s %10.2f %12.2f %7.1f %12zu %12.0f %12.2f%s\n", label.constData(), s * 1e3, r * 1e3, s / r,
                        count, median(faults), median(cpu) * 1e3, same ? "" : "  ONE-OFF ROWS DIFFER");
        }
    }
    sqlite3_finalize(scheduled);
    sqlite3_finalize(series);
    sqlite3_finalize(exceptions);
    sqlite3_close(raw);
    if (sink == 42) std::printf("\n");
    return agree ? 0 : 2;
}
