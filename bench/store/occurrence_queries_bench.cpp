// The occurrence lists of a calendar page against the raw reads of the same rows, side by side.
// A store file of 2,000 repeating items (daily, every other day, weekdays, weekly, monthly; whole-day
// and timed; about five exceptions each) and 20,000 one-off items over two years. For a day, a 7-day
// week and a 42-day month view: the store's scheduled occurrences (one read transaction: what changed
// since the reader's last read, the series and exceptions it names, the one-off items of the range;
// the kept list of the range brought up to date, expanding again only the changed series, then ordered
// and merged) against the same statements with the same arguments stepped through with the SQLite C
// API, every column read, nothing decoded: a raw reader that keeps its place in the series journal as
// the store's reader does, so it reads exactly the rows the store reads.
// The raw side runs with the store readers' connection settings (read-only, query only, the same page
// cache; the file's journal is the store's write-ahead log) and in one read transaction, as the store's
// read does. Rounds alternate the side that goes first. Work checks (exit status 2 otherwise): the
// one-off rows the raw side steps through are the store's non-repeating occurrences of the range, and
// the series rows it reads again are as many as the series the store expands again.
// Each view is read warm (nothing committed between reads) and right after a commit outside the range
// (a small row committed through the store before each timed read of either side: the store's readers
// and the raw connection then begin on a database another connection changed); the month is also read
// right after each edit a person makes in it (a new one-off entry, an occurrence ticked, skipped or
// moved, a series renamed or moved with all its repeats), before each timed read of either side.
// Prints the median time per list of each side, the minor page faults of one store list and the
// processor time of one store list summed over every thread of the process (the work it costs, which
// a loaded machine does not inflate as much as the elapsed time), and a row line per month case.
// Usage: occurrence_queries_bench [rounds] [view]   (view: day, week or month; all three by default)

#include "../alternation.h"
#include "../process_usage.h"
#include "occurrence_bench_data.h"
#include "records/freed_memory.h"
#include "records/iso8601.h"
#include "store/core_queries.h"
#include "store/occurrence_queries.h"
#include "store/tavlin_store.h"
#include "store_bench_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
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
// `nullColumn` is NULL (every row without a column).
int64_t stepAll(sqlite3* db, sqlite3_stmt* statement, int64_t* nullRows = nullptr, int nullColumn = -1) {
    int64_t touched = 0;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (nullRows && (nullColumn < 0 || sqlite3_column_type(statement, nullColumn) == SQLITE_NULL)) ++*nullRows;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    touched += sqlite3_column_int64(statement, c);
                    break;
                case SQLITE_TEXT:
                    sqlite3_column_text(statement, c);
                    touched += sqlite3_column_bytes(statement, c);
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

// A raw reader of the same file: it keeps its place in the series journal between reads, as a store
// reader does, and reads the rows the store's reader reads.
class RawReader {
public:
    explicit RawReader(const QString& path) {
        check(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr),
              db_, "open");
        // The settings of the store's readers (no per-call locking: one thread uses the connection).
        check(sqlite3_exec(db_, "PRAGMA query_only = ON; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr), db_,
              "pragmas");
        dataVersion_ = prepare("PRAGMA data_version");
        ends_ = prepare(OccurrenceQueries::journalEndsStatement());
        since_ = prepare(OccurrenceQueries::journalSinceStatement());
        series_ = prepare(OccurrenceQueries::seriesByIdStatement());
        exceptions_ = prepare(OccurrenceQueries::exceptionsStatement());
        allSeries_ = prepare(OccurrenceQueries::liveSeriesStatement());
        nearExceptions_ = prepare(OccurrenceQueries::nearExceptionsStatement());
        oneOffs_ = prepare(Queries::scheduledOneOffsStatement());
        for (int c = 0; c < sqlite3_column_count(oneOffs_); ++c)
            if (QByteArray(sqlite3_column_name(oneOffs_, c)) == "rrule") ruleColumn_ = c;
    }
    ~RawReader() {
        for (sqlite3_stmt* s :
             {dataVersion_, ends_, since_, series_, exceptions_, allSeries_, nearExceptions_, oneOffs_})
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    struct Read {
        int64_t oneOffRows = 0;       // rows of one-off items (without a rule) in the range
        int64_t seriesReadAgain = 0;  // series rows read on their own (those a change named)
    };
    // One list's rows in one read transaction: what changed since the last read (once another
    // connection committed), the series and exceptions it names (all of them at the first read), and
    // the one-off items of the days.
    Read read(const LocalDate& from, const LocalDate& through, const Calendar& calendar) {
        Read result;
        check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_, "begin");
        check(sqlite3_step(dataVersion_), db_, "data version");
        const int64_t version = sqlite3_column_int64(dataVersion_, 0);
        sqlite3_reset(dataVersion_);
        if (position_ < 0 || version != version_) {
            check(sqlite3_step(ends_), db_, "journal ends");
            const int64_t first = sqlite3_column_int64(ends_, 0), last = sqlite3_column_int64(ends_, 1);
            sqlite3_reset(ends_);
            if (position_ < 0 || last != position_) {
                QJsonArray ids;
                if (position_ >= 0 && first <= position_ + 1) {
                    sqlite3_bind_int64(since_, 1, position_);
                    while (stepRow(since_))
                        ids.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(since_, 0))));
                    sqlite3_reset(since_);
                }
                if (ids.isEmpty()) {  // the first read: every series, the exceptions near the days
                    sink_ += stepAll(db_, allSeries_);
                    bindText(nearExceptions_, 1, from.plus(-2).toString());
                    bindText(nearExceptions_, 2, through.plus(2).toString());
                    sink_ += stepAll(db_, nearExceptions_);
                } else {
                    const QString array = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
                    bindText(series_, 1, array);
                    int64_t rows = 0;
                    sink_ += stepAll(db_, series_, &rows);
                    result.seriesReadAgain = rows;
                    bindText(exceptions_, 1, array);
                    sink_ += stepAll(db_, exceptions_);
                }
                position_ = last;
            }
            version_ = version;
        }
        bindText(oneOffs_, 1, from.toString());
        bindText(oneOffs_, 2, through.toString());
        bindText(oneOffs_, 3, columnInstant(from.startOfDay(calendar)));
        bindText(oneOffs_, 4, columnInstant(through.adding(1, calendar).startOfDay(calendar)));
        sink_ += stepAll(db_, oneOffs_, &result.oneOffRows, ruleColumn_);
        check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit");
        return result;
    }
    int64_t sink() const { return sink_; }

private:
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v3(db_, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr),
              db_, "prepare");
        return statement;
    }
    bool stepRow(sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE) check(rc == SQLITE_ROW ? SQLITE_OK : rc, db_, "step");
        return rc == SQLITE_ROW;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt *dataVersion_, *ends_, *since_, *series_, *exceptions_, *allSeries_, *nearExceptions_, *oneOffs_;
    int ruleColumn_ = -1;
    int64_t version_ = -1, position_ = -1;
    int64_t sink_ = 0;
};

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
    RawReader raw(path);

    struct View {
        const char* name;
        LocalDate from;
        LocalDate through;
    };
    const View views[] = {{"day", today, today},
                          {"week (7 days)", today, today.plus(6)},
                          {"month (42 days)", LocalDate{2025, 9, 29}, LocalDate{2025, 11, 9}}};
    const View& month = views[2];
    // A one-off entry committed through the store, `on` the given day.
    int64_t created = 0;
    const auto createOneOff = [&](const LocalDate& on) {
        Item item;
        item.id = idNumber(900'000 + ++created);
        item.kind = ItemKind::task;
        item.title = QStringLiteral("Новая запись %1").arg(created);
        item.timing = ItemTiming::allDay(on);
        item.createdAt = now;
        item.updatedAt = now;
        store.createItem(item);
    };
    // The month's occurrences of series, whole-day and timed ones, to edit.
    std::vector<Occurrence> wholeDay, timedOnes;
    for (const Occurrence& o : store.scheduledOccurrences(month.from, month.through, calendar)) {
        if (!o.isRecurring() || o.status() == ItemStatus::done) continue;
        (o.timing.asAllDay() ? wholeDay : timedOnes).push_back(o);
    }
    std::mt19937_64 random(5);
    std::shuffle(wholeDay.begin(), wholeDay.end(), random);
    std::shuffle(timedOnes.begin(), timedOnes.end(), random);
    if (wholeDay.empty() || timedOnes.size() < 2) return 2;
    const Occurrence ticked = wholeDay.front();
    bool tickedDone = false;
    size_t skipped = 1;  // each skip takes another occurrence (of another series, mostly)
    const Occurrence moved = timedOnes.front();
    bool movedAway = false;
    Item renamed = *store.item(timedOnes.back().stored().id);
    const QString title = renamed.title;
    // The series moved takes its occurrence `shifted` an hour later, then back.
    const EntityID shiftedSeries = timedOnes[timedOnes.size() / 2].stored().id;
    OccurrenceStart shifted = *timedOnes[timedOnes.size() / 2].original;
    bool shiftedLater = false;

    struct Edit {
        const char* name;
        std::function<void()> write;
    };
    const std::vector<Edit> edits{
        {"a new one-off entry in the month", [&] { createOneOff(today.plus(created % 20)); }},
        {"a tick",  // an occurrence ticked off or on
         [&] { store.setOccurrenceDone(ticked.stored().id, *ticked.original, tickedDone = !tickedDone); }},
        {"an occurrence skipped",
         [&] {
             const Occurrence& o = wholeDay[skipped++ % wholeDay.size()];
             store.skipOccurrence(o.stored().id, *o.original);
         }},
        {"an occurrence moved",
         [&] {
             movedAway = !movedAway;
             const Instant at = moved.timing.asAt()->instant + (movedAway ? 3 * 86400.0 + 1800 : 0.0);
             store.moveOccurrence(moved.stored().id, *moved.original, ItemTiming::at(at, moved.timing.asAt()->timeZone),
                                  30);
         }},
        {"a series renamed",
         [&] {
             renamed.title = renamed.title == title ? title + QStringLiteral(" (новое)") : title;
             renamed = store.updateItem(renamed);
         }},
        {"a series moved with all its repeats",
         [&] {
             shiftedLater = !shiftedLater;
             const Instant to = *shifted.asInstant() + (shiftedLater ? 3600.0 : -3600.0);
             store.shiftSeries(shiftedSeries, shifted, ItemTiming::at(to, QStringLiteral("Europe/Berlin")), 30,
                               calendar);
             shifted = OccurrenceStart::instant(to);
         }},
    };

    std::printf(
        "store: scheduledOccurrences (one read transaction: what changed since the reader's last read, the\n"
        "  series and exceptions it names, the range's one-off items; the kept list of the range brought up\n"
        "  to date, only the changed series expanded again, all ordered)\n"
        "raw: the same statements with the same arguments in one read transaction, every column read, by a\n"
        "  raw reader that keeps its place in the series journal as the store's reader does\n"
        "store cpu ms: processor time of one store list summed over every thread of the process\n");
    bool agree = true;
    struct Case {
        const char* view;   // a name in `views`
        const char* after;  // none: warm
        std::function<void()> write;
    };
    std::vector<Case> cases;
    for (const View& view : views) cases.push_back({view.name, nullptr, {}});
    for (const View& view : views)
        cases.push_back({view.name, "a commit", [&] { createOneOff(LocalDate{2031, 1, 1}.plus(created % 300)); }});
    for (const Edit& edit : edits) cases.push_back({month.name, edit.name, edit.write});
    const char* heading = "";
    for (const Case& c : cases) {
        const View& view = *std::find_if(std::begin(views), std::end(views),
                                         [&](const View& v) { return QByteArray(v.name) == c.view; });
        if (!only.isEmpty() && !QByteArray(view.name).startsWith(only)) continue;
        const char* group = !c.after ? "warm (nothing committed between reads):"
                            : QByteArray(c.after) != "a commit"
                                ? "right after an edit in the month (before each timed read, on both sides):"
                                : "right after a commit (a small row committed before each timed read, on both sides):";
        if (QByteArray(group) != heading) {
            heading = group;
            std::printf("\n%s\n%-32s %10s %12s %7s %12s %12s %12s\n", group, "view", "store ms", "raw rows ms", "ratio",
                        "occurrences", "faults/list", "store cpu ms");
        }
        std::vector<double> storeTimes, rawTimes, faults, cpu;
        size_t count = 0;
        int64_t storeExpanded = 0, rawSeries = 0, rawOneOff = 0, storeOneOff = 0;
        constexpr int kReads = 5;
        // Each side first reads what the other side's edits changed (not timed): its timed reads then
        // each follow one edit.
        const auto runStore = [&] {
            store.scheduledOccurrences(view.from, view.through, calendar);
            double seconds = 0, cpuSeconds = 0;
            int64_t minorFaults = 0;
            for (int i = 0; i < kReads; ++i) {
                if (c.write) c.write();
                const auto before = bench::processUsage();
                const uint64_t expanded = OccurrenceQueries::expandedSeries();
                seconds +=
                    timed(1, [&] { count = store.scheduledOccurrences(view.from, view.through, calendar).size(); });
                storeExpanded += int64_t(OccurrenceQueries::expandedSeries() - expanded);
                const auto after = bench::processUsage();
                minorFaults += after.minorFaults - before.minorFaults;
                cpuSeconds += after.cpuSeconds - before.cpuSeconds;
            }
            storeTimes.push_back(seconds / kReads);
            faults.push_back(double(minorFaults) / kReads);
            cpu.push_back(cpuSeconds / kReads);
        };
        const auto runRaw = [&] {
            raw.read(view.from, view.through, calendar);
            double seconds = 0;
            for (int i = 0; i < kReads; ++i) {
                if (c.write) c.write();
                seconds += timed(1, [&] {
                    const RawReader::Read read = raw.read(view.from, view.through, calendar);
                    rawOneOff = read.oneOffRows;
                    rawSeries += read.seriesReadAgain;
                });
            }
            rawTimes.push_back(seconds / kReads);
            // The store's list of the same rows.
            const auto list = store.scheduledOccurrences(view.from, view.through, calendar);
            storeOneOff = std::count_if(list.begin(), list.end(), [](const Occurrence& o) { return !o.isRecurring(); });
        };
        // A first read of each side outside the rounds: the lists of other days kept from earlier cases
        // give way to this one's.
        runStore();
        runRaw();
        storeTimes.clear(), rawTimes.clear(), faults.clear(), cpu.clear();
        storeExpanded = rawSeries = 0;
        for (int round = 0; round < rounds; ++round) bench::runAlternated(round, {runStore, runRaw});
        const double s = median(storeTimes), r = median(rawTimes);
        const bool same = storeOneOff == rawOneOff && storeExpanded == rawSeries;
        agree = agree && same;
        const QByteArray label = QByteArray(view.name) + (c.after ? QByteArray(", after ") + c.after : QByteArray());
        std::printf("%-32s %10.2f %12.2f %7.1f %12zu %12.0f %12.2f%s\n", label.constData(), s * 1e3, r * 1e3, s / r,
                    count, median(faults), median(cpu) * 1e3,
                    same ? ""
                         : QStringLiteral("  WORK DIFFERS (one-off rows %1/%2, series %3/%4)")
                               .arg(storeOneOff)
                               .arg(rawOneOff)
                               .arg(storeExpanded)
                               .arg(rawSeries)
                               .toUtf8()
                               .constData());
        // The goal holds after any commit or edit in the month.
        const char* goal = &view == &month && c.after ? "< 12" : "-";
        std::printf("row: occurrence list, %s (anchor: raw rows) | %.3f | %.3f | ms | %s\n", label.constData(), s * 1e3,
                    r * 1e3, goal);
        std::printf("row: occurrence list, %s (minor faults/list) | %.0f | - | | -\n", label.constData(),
                    median(faults));
        std::printf("row: occurrence list, %s (processor ms/list, all threads) | %.3f | - | ms | -\n",
                    label.constData(), median(cpu) * 1e3);
    }
    if (raw.sink() == 42) std::printf("\n");
    return agree ? 0 : 2;
}
