// The dated lists of the store and their one-shot reads and observations.
#include "store/occurrence_queries.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "records/freed_memory.h"
#include "replication/record_rows.h"
#include "replication/row_coding.h"
#include "scheduling/recurrence.h"
#include "scheduling/zone_clock.h"
#include "store/core_queries.h"
#include "store/tavlin_store.h"

namespace tavlin {

namespace {

const QString kLiveSeries =
    QStringLiteral("SELECT * FROM item INDEXED BY item_rrule WHERE rrule IS NOT NULL AND deleted = 0");

// Whether a column's text is near the days ?1 through ?2: its first ten characters fall within them,
// or it is not a plain four-digit-year date or instant (such a text always counts as near).
QString near(const char* column) {
    return QStringLiteral(
               "(%1 IS NOT NULL AND (substr(%1, 1, 10) BETWEEN ?1 AND ?2 "
               "OR %1 NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'))")
        .arg(QLatin1String(column));
}

// The statement of `nearExceptionsStatement`.
QString nearRows() {
    const QString plain = QStringLiteral("'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'");
    const QString movedFromFar =
        QStringLiteral("(%1 OR %2) AND NOT %3").arg(near("new_start"), near("new_date"), near("original_start"));
    const QString dayRange = QStringLiteral(
        "INDEXED BY occurrence_%1_day WHERE deleted = 0 AND %1 IS NOT NULL AND "
        "substr(%1, 1, 10) BETWEEN ?1 AND ?2");
    const QString moved = QStringLiteral("SELECT *, 1 FROM occurrence ") + dayRange + QStringLiteral(" AND NOT ") +
                          near("original_start");
    return QStringLiteral("SELECT *, 0 AS moved_from_far FROM occurrence ") +
           dayRange.arg(QLatin1String("original_start")) + QStringLiteral(" UNION ALL ") +
           moved.arg(QLatin1String("new_start")) + QStringLiteral(" UNION ALL ") +
           moved.arg(QLatin1String("new_date")) + QStringLiteral(" UNION ALL SELECT *, ") + movedFromFar +
           QStringLiteral(
               " FROM occurrence INDEXED BY occurrence_undated WHERE deleted = 0 AND (original_start NOT "
               "GLOB %1 OR new_start NOT GLOB %1 OR new_date NOT GLOB %1)")
               .arg(plain);
}

// The live exceptions that can change the days [from, through]: those whose original start or new
// timing falls near them (or names no plain day), and every exception of an item with one moved near
// them from an original start far from them, so that the first exception of each original start is
// the same as among all of them (rows of one original start share its text, so those of a near one
// are all here already).
// Keys and instants are stored in UTC: a day's instants lie within a day of it, two days of margin
// keep clear of any zone. Exceptions of items that are not live series are left to expansion, which
// ignores them. By id.
std::vector<OccurrenceException> windowExceptions(Database& database, const LocalDate& from, const LocalDate& through) {
    static const QString& statement = *new QString(nearRows());  // never destroyed: read on workers
    std::vector<OccurrenceException> result;
    QSet<EntityID> movedInto;
    RecordRows<OccurrenceException>::forEach(database, statement,
                                             {from.plus(-2).toString(), through.plus(2).toString()},
                                             [&](const Row& row, OccurrenceException exception) {
                                                 // The flag is the statement's last column.
                                                 if (row.value(row.columnCount() - 1).integer().value_or(0) != 0)
                                                     movedInto.insert(exception.itemId);
                                                 result.push_back(std::move(exception));
                                             });
    if (!movedInto.isEmpty()) {
        // The rest of the exceptions of those items.
        QSet<EntityID> have;
        for (const auto& ex : result) have.insert(ex.id);
        const std::vector<EntityID> items(movedInto.begin(), movedInto.end());
        for (auto& ex : OccurrenceQueries::exceptions(database, items))
            if (!have.contains(ex.id)) result.push_back(std::move(ex));
    }
    // By id, each row once (a row near the days in two ways came twice).
    std::sort(result.begin(), result.end(),
              [](const OccurrenceException& a, const OccurrenceException& b) { return a.id.bytes() < b.id.bytes(); });
    result.erase(std::unique(result.begin(), result.end(),
                             [](const OccurrenceException& a, const OccurrenceException& b) { return a.id == b.id; }),
                 result.end());
    return result;
}

// The ids as one JSON array: one statement whatever their number.
QString idArray(const std::vector<EntityID>& ids) {
    QJsonArray array;
    for (const EntityID& id : ids) array.append(id.string());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Every live series of the store, in no particular order (the rule index picks the few items with a
// rule out of all of them).
using SeriesList = std::shared_ptr<const std::vector<Item>>;
SeriesList allSeries(Database& database) {
    return std::make_shared<const std::vector<Item>>(RecordRows<Item>::select(database, kLiveSeries, {}));
}

// A journal's first and last row, both 0 while it is empty.
struct JournalEnds {
    int64_t first = 0, last = 0;
};
// The statements of a journal (a table of `seq` and `item_id` rows): its first and last row (both 0 while
// empty), and the items it names after the row ?1, each once.
struct Journal {
    QString ends, since;
    explicit Journal(const QString& table)
        // Each end in a query of its own: a query that asks for both reads every row of the journal, one that
        // asks for one of them reads only that end of its key.
        : ends(QStringLiteral("SELECT ifnull((SELECT min(seq) FROM %1), 0), ifnull((SELECT max(seq) FROM %1), 0)")
                   .arg(table)),
          since(QStringLiteral("SELECT DISTINCT item_id FROM %1 WHERE seq > ?1").arg(table)) {}
};
// The series journal: the item of every written row with a rule before or after, and of every written
// exception, by any connection (Schema::migrateV16).
const Journal& seriesJournal() {
    static const Journal& journal = *new Journal(QStringLiteral("series_journal"));  // never destroyed
    return journal;
}
// The one-off journal: the item of every written row without a rule before or after (Schema::migrateV17).
const Journal& oneOffJournal() {
    static const Journal& journal = *new Journal(QStringLiteral("one_off_journal"));  // never destroyed
    return journal;
}
JournalEnds journalEnds(Database& database, const Journal& journal) {
    JournalEnds ends;
    database.forEachRow(journal.ends, {}, [&](const Row& row) {
        ends.first = row.value(0).integer().value_or(0);
        ends.last = row.value(1).integer().value_or(0);
    });
    return ends;
}
// The items the journal names after the row `position`, each once.
std::vector<EntityID> journalSince(Database& database, int64_t position, const Journal& journal) {
    std::vector<EntityID> ids;
    database.forEachRow(journal.since, {qint64(position)}, [&](const Row& row) {
        if (const auto text = row.utf8(0))
            if (const auto id = EntityID::fromString(QLatin1StringView(*text))) ids.push_back(*id);
    });
    return ids;
}
// Whether so many series changed that reading or expanding them all costs little more.
bool manyOf(size_t changed, size_t series) {
    return changed > std::max<size_t>(64, series / 8);
}

// One entry's place in the list order: the start (an all-day entry at the first instant of its day
// in the list's calendar, untimed ones after every real instant), the item's sort, then the
// occurrence id; `index` is the entry's place among those of its run.
struct ListKey {
    double start;
    int64_t sort;
    OccurrenceIdKey id;
    uint32_t index;
};

int compareInList(const ListKey& a, const ListKey& b) {
    if (a.start != b.start) return a.start < b.start ? -1 : 1;
    if (a.sort != b.sort) return a.sort < b.sort ? -1 : 1;
    return a.id.compare(b.id);
}

// Entries put in list order: added in any order, then sorted (equal ones keep the order of adding).
class ListRun {
public:
    explicit ListRun(const Calendar& calendar) : clock_(calendar) {}
    void reserve(size_t n) { keys_.reserve(n); }
    // The original start, if any, must outlive the run.
    void add(const ItemTiming& timing, const Item& item, const OccurrenceStart* original) {
        const auto index = static_cast<uint32_t>(keys_.size());
        keys_.push_back({start(timing), item.sort, OccurrenceIdKey(item.id, original), index});
    }
    // The keys in the order added.
    std::vector<ListKey> keys() && { return std::move(keys_); }
    std::vector<ListKey> sorted() && {
        std::sort(keys_.begin(), keys_.end(), [](const ListKey& a, const ListKey& b) {
            if (const int c = compareInList(a, b)) return c < 0;
            return a.index < b.index;
        });
        return std::move(keys_);
    }

private:
    double start(const ItemTiming& timing) {
        if (const auto* day = timing.asAllDay()) {
            const int64_t n = day->date.dayNumber();
            auto found = dayStarts_.find(n);
            if (found == dayStarts_.end()) found = dayStarts_.emplace(n, clock_.startOfDay(day->date).seconds).first;
            return found->second;
        }
        if (const auto* at = timing.asAt())
            if (!std::isnan(at->instant.seconds)) return at->instant.seconds;
        return std::numeric_limits<double>::infinity();
    }

    ZoneClock clock_;  // the list calendar's day starts, without asking its zone each time
    std::vector<ListKey> keys_;
    std::unordered_map<int64_t, double> dayStarts_;
};

// Waits until `ready()` holds: first by watching it for a short while (a thread put to sleep can
// take a millisecond or more to wake on a busy machine, which a list being put together should not
// wait for), then by `block()`.
template <typename Ready, typename Block>
void awaitSoon(const Ready& ready, const Block& block) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (!ready()) {
        for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();  // the PAUSE instruction, without the 50,000 lines of <immintrin.h>
#else
            std::this_thread::yield();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) {
            block();
            return;
        }
    }
}

// The day buckets of a list's entries: one per day from `origin`, and one at each end for the
// entries before the first day and after the last.
class DayBuckets {
public:
    DayBuckets(double origin, size_t days) : origin_(origin), count_(days + 2) {}
    size_t count() const { return count_; }
    size_t of(double start) const {
        const double day = std::floor((start - origin_) / 86400.0) + 1;  // NaN never reaches here
        if (!(day > 0)) return 0;
        if (!(day < double(count_ - 1))) return count_ - 1;
        return size_t(day);
    }

private:
    double origin_;
    size_t count_;
};

// Entries of one run in list order, dealt into day buckets first (every entry of a bucket comes
// before every entry of the next) and each bucket then sorted, equal entries in the order added.
struct DayOrdered {
    std::vector<ListKey> keys;
    std::vector<size_t> begins;  // where each bucket's entries begin, then the end

    DayOrdered(std::vector<ListKey> added, const DayBuckets& buckets) : begins(buckets.count() + 1, 0) {
        for (const ListKey& key : added) ++begins[buckets.of(key.start) + 1];
        for (size_t b = 1; b < begins.size(); ++b) begins[b] += begins[b - 1];
        keys.resize(added.size(), ListKey{0, 0, OccurrenceIdKey(EntityID(), nullptr), 0});
        std::vector<size_t> next(begins.begin(), begins.end() - 1);
        for (const ListKey& key : added) keys[next[buckets.of(key.start)]++] = key;
        for (size_t b = 0; b + 1 < begins.size(); ++b)
            std::sort(keys.begin() + ptrdiff_t(begins[b]), keys.begin() + ptrdiff_t(begins[b + 1]),
                      [](const ListKey& x, const ListKey& y) {
                          if (const int c = compareInList(x, y)) return c < 0;
                          return x.index < y.index;
                      });
    }
};

// The entries of a run put in the order of its keys, each key then giving its entry's new place:
// the list is later built by walking each run's entries in turn rather than here and there.
template <typename Entry>
std::vector<Entry> inKeyOrder(std::vector<Entry> entries, std::vector<ListKey>& keys) {
    std::vector<Entry> ordered;
    ordered.reserve(entries.size());
    for (ListKey& key : keys) {
        ordered.push_back(std::move(entries[key.index]));
        key.index = uint32_t(ordered.size() - 1);
    }
    return ordered;
}

// The occurrences of one part of the series, in list order, and their keys.
struct SeriesPart {
    std::vector<OccurrenceSlot> found;
    std::optional<DayOrdered> ordered;
};

// The occurrences of every series over some days, in list order, with their keys (each key's index is
// its occurrence's place; its id points into that occurrence's original start), and the days, calendar
// and journal row they were built for. Never changed once built: a reader keeps its last ones, and
// lists share them while they are built from them.
struct SeriesRun {
    LocalDate from, through;
    Calendar calendar;
    int64_t position = 0;  // the journal's last row when built
    std::vector<Occurrence> occurrences;
    std::vector<ListKey> keys;

    bool covers(const LocalDate& otherFrom, const LocalDate& otherThrough, const Calendar& otherCalendar) const {
        return from == otherFrom && through == otherThrough && calendar == otherCalendar;
    }
    // Appends the key of the occurrence appended last: `key`'s start and sort, that occurrence's place
    // and original start.
    void keyLast(const ListKey& key) {
        const Occurrence& added = occurrences.back();
        keys.push_back({key.start, key.sort, key.id.movedTo(added.original ? &*added.original : nullptr),
                        uint32_t(occurrences.size() - 1)});
    }
};

// What a reader connection keeps from one read to the next: every live series, decoded once, and the
// runs of the last two lists it built (a calendar page and the day's list take turns on a reader). The
// series journal tells what changed since (it is asked only after another connection committed): only
// the series it names are read again, and a kept run of the same days gets only those series expanded
// again. Paging through a calendar decodes no series; ticking an occurrence or renaming a series
// expands that one series.
struct KeptSeries {
    qint64 version = -1;    // the connection's data version when the series were brought up to date
    int64_t position = -1;  // the journal's last row then (-1 before the first read)
    int64_t first = 0;      // the journal's first row then: the rows before it are gone
    QHash<EntityID, std::shared_ptr<const Item>> series;
    SeriesList whole;  // the same series in one list, until one of them is read again on its own
    std::array<std::shared_ptr<SeriesRun>, 2> runs;  // the latest first; lists copy from them
    // The items the journal named after the row `since` when the series were last read on their own.
    int64_t since = -1;
    std::vector<EntityID> named;

    // Brings the series up to the read's snapshot.
    void update(Database& database) {
        const qint64 now = database.dataVersion();
        if (position >= 0 && now == version) return;
        const JournalEnds ends = journalEnds(database, seriesJournal());
        if (position < 0 || ends.last != position) {
            std::vector<EntityID> changed;
            if (position >= 0 && ends.first <= position + 1)
                changed = journalSince(database, position, seriesJournal());
            since = -1;
            if (changed.empty() || manyOf(changed.size(), size_t(series.size()))) {
                position = -1;  // nothing kept should the read fail
                series.clear();
                whole.reset();  // the old list goes before the new one is read
                replaceAll(allSeries(database));
            } else {
                static const QString& statement =
                    *new QString(OccurrenceQueries::seriesByIdStatement());  // never destroyed
                const auto read = std::make_shared<const std::vector<Item>>(
                    RecordRows<Item>::select(database, statement, {idArray(changed)}));
                for (const EntityID& id : changed) series.remove(id);
                for (const Item& item : *read) series.insert(item.id, std::shared_ptr<const Item>(read, &item));
                whole.reset();
                since = position;
                named = std::move(changed);
            }
        }
        version = now;
        position = ends.last;
        first = ends.first;
    }
    // Every series in one list (made anew when some were read on their own since).
    SeriesList all() {
        if (!whole) {
            std::vector<Item> items;
            items.reserve(size_t(series.size()));
            for (const auto& item : std::as_const(series)) items.push_back(*item);
            replaceAll(std::make_shared<const std::vector<Item>>(std::move(items)));
        }
        return whole;
    }
    // The items the journal names after the row `row` (at most `position`), each once.
    std::vector<EntityID> changedSince(Database& database, int64_t row) const {
        if (row == position) return {};
        if (row == since) return named;
        return journalSince(database, row, seriesJournal());
    }
    // The kept run of the days, if any, no longer kept.
    std::shared_ptr<SeriesRun> take(const LocalDate& from, const LocalDate& through, const Calendar& calendar) {
        for (auto& run : runs)
            if (run && run->covers(from, through, calendar)) return std::exchange(run, nullptr);
        return nullptr;
    }
    // Keeps a run in place of any other of its days, as the latest.
    void keep(std::shared_ptr<SeriesRun> run) {
        for (auto& kept : runs)
            if (kept && kept->covers(run->from, run->through, run->calendar)) kept.reset();
        std::stable_partition(runs.begin(), runs.end(), [](const auto& kept) { return kept != nullptr; });
        std::rotate(runs.begin(), runs.end() - 1, runs.end());
        runs[0] = std::move(run);
    }

private:
    void replaceAll(SeriesList list) {
        series.clear();
        for (const Item& item : *list) series.insert(item.id, std::shared_ptr<const Item>(list, &item));
        whole = std::move(list);
    }
};

// How many series the lists of this process have expanded.
std::atomic<uint64_t> expandedSeriesCount = 0;

// Appends the one-off ones of `items` to `to`, held in one block no larger than they are: each shares it, and it
// lives as long as any of them.
void shareOneOffs(std::vector<std::shared_ptr<const Item>>& to, std::vector<Item> items) {
    if (items.empty()) return;
    items.shrink_to_fit();
    const auto block = std::make_shared<const std::vector<Item>>(std::move(items));
    for (const Item& item : *block)
        if (!item.rrule) to.emplace_back(block, &item);
}

// A list being gathered: its one-off items and the occurrences of the series, put in list order
// before any occurrence is built. The series are expanded and put in order on workers, in parts for
// long lists, while this thread reads the exceptions and the one-off items (which needs no calendar
// meanwhile); this thread then merges the parts into the run of the series, each occurrence built
// once, and merges that run with the one-off items into the list. A reader's kept run of the same
// days, brought up to date by expanding again only the series changed since, stands in for the
// expansion.
class ListBuilder {
public:
    // The list's entries mostly fall on the `days` days from the instant `origin` on.
    ListBuilder(const Calendar& calendar, Instant origin, size_t days)
        : calendar_(calendar), buckets_(origin.seconds, days) {}
    ~ListBuilder() {
        releaseWorkers();  // a failed read leaves them waiting: they go on with no exceptions
        try {
            waitForParts();
        } catch (...) {  // the read failed already, or its result is not taken
        }
    }
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    void addOneOffs(std::vector<Item> candidates) { shareOneOffs(oneOffs_, std::move(candidates)); }
    void addOneOffs(const std::vector<std::shared_ptr<const Item>>& items) {
        oneOffs_.insert(oneOffs_.end(), items.begin(), items.end());
    }
    void addSeries(Database& database, const LocalDate& from, const LocalDate& through) {
        from_ = from;
        through_ = through;
        if (database.isQueryOnly()) {
            kept_ = &database.connectionData<KeptSeries>();
            kept_->update(database);
            if (kept_->series.isEmpty()) return;
            if (auto run = kept_->take(from, through, calendar_); run && run->position >= kept_->first - 1) {
                std::vector<EntityID> changed = kept_->changedSince(database, run->position);
                if (!manyOf(changed.size(), size_t(kept_->series.size()))) {
                    if (!changed.empty()) run = updated(database, std::move(run), std::move(changed));
                    kept_->keep(run);
                    reused_ = std::move(run);
                    releaseWorkers();
                    return;
                }
            }
            series_ = kept_->all();
        } else {
            series_ = allSeries(database);
        }
        if (series_->empty()) return;
        expandedSeriesCount.fetch_add(series_->size(), std::memory_order_relaxed);
        // The workers find the rules and original starts of the series while this thread reads the
        // exceptions, then wait for them.
        const std::shared_future<void> read = exceptionsRead_.get_future().share();
        // One thread reads meanwhile: the parts share the other processors (at most four).
        const size_t others = size_t(std::max(2, QThread::idealThreadCount())) - 1;
        const size_t parts = std::clamp<size_t>(series_->size() / 250, 1, std::min<size_t>(others, 4));
        parts_.resize(parts);
        for (size_t part = 0; part < parts; ++part)
            futures_.push_back(QtConcurrent::run([this, read, from, through, part, parts] {
                begun_.fetch_add(1, std::memory_order_relaxed);
                SeriesPart& result = parts_[part];
                result.found = Recurrence::occurrenceSlots(
                    *series_,
                    [&]() -> const std::vector<OccurrenceException>& {
                        awaitSoon([&] { return released_.load(std::memory_order_acquire); }, [&] { read.wait(); });
                        return exceptions_;
                    },
                    from, through, calendar_, part, parts);
                ListRun run(calendar_);
                run.reserve(result.found.size());
                for (const OccurrenceSlot& slot : result.found)
                    run.add(slot.timing, (*series_)[slot.item], slot.original ? &*slot.original : nullptr);
                result.ordered.emplace(std::move(run).keys(), buckets_);
                result.found = inKeyOrder(std::move(result.found), result.ordered->keys);
            }));
        exceptions_ = windowExceptions(database, from, through);
        releaseWorkers();
    }

    std::vector<Occurrence> build() {
        // Watched while every part runs on a worker; a part no worker has begun yet is run here.
        awaitSoon(
            [&] {
                return begun_.load(std::memory_order_relaxed) < futures_.size() ||
                       std::all_of(futures_.begin(), futures_.end(),
                                   [](const QFuture<void>& f) { return f.isFinished(); });
            },
            [] {});
        waitForParts();
        ListRun oneOffRun(calendar_);
        oneOffRun.reserve(oneOffs_.size());
        for (const auto& item : oneOffs_) oneOffRun.add(item->timing, *item, nullptr);
        DayOrdered oneOffOrder(std::move(oneOffRun).keys(), buckets_);
        oneOffs_ = inKeyOrder(std::move(oneOffs_), oneOffOrder.keys);
        // The one-off items and the series run are each in list order: they are merged, of equal
        // entries the one-off item first, each entry built once in its place.
        std::shared_ptr<const SeriesRun> run = reused_;
        std::shared_ptr<SeriesRun> built;
        if (!run && !parts_.empty()) {
            built = seriesRun();
            run = built;
            if (kept_) kept_->keep(built);
        }
        // A run only this list uses gives its occurrences up instead of copying them.
        const bool take = built && !kept_;
        const std::vector<ListKey>& oneOffKeys = oneOffOrder.keys;
        const std::vector<ListKey> none;
        const std::vector<ListKey>& seriesKeys = run ? run->keys : none;
        std::vector<Occurrence> result;
        result.reserve(oneOffKeys.size() + seriesKeys.size());
        preferLargePages(result.data(), result.capacity() * sizeof(Occurrence));  // a long range's list
        size_t a = 0, b = 0;
        while (a < oneOffKeys.size() || b < seriesKeys.size()) {
            if (b == seriesKeys.size() || (a < oneOffKeys.size() && compareInList(seriesKeys[b], oneOffKeys[a]) >= 0)) {
                result.emplace_back(oneOffs_[oneOffKeys[a++].index]);
            } else if (take) {
                result.push_back(std::move(built->occurrences[b++]));
            } else {
                result.push_back(run->occurrences[b++]);
            }
        }
        return result;
    }

private:
    // The parts merged into one run in list order, of equal entries the earliest part's, each
    // occurrence built once in its place (each slot's timing and original start taken).
    std::shared_ptr<SeriesRun> seriesRun() {
        auto run =
            std::make_shared<SeriesRun>(SeriesRun{from_, through_, calendar_, kept_ ? kept_->position : 0, {}, {}});
        std::vector<size_t> at(parts_.size(), 0);
        size_t total = 0;
        for (const SeriesPart& part : parts_) total += part.ordered->keys.size();
        run->occurrences.reserve(total);
        run->keys.reserve(total);
        for (size_t n = 0; n < total; ++n) {
            size_t least = parts_.size();
            for (size_t r = 0; r < parts_.size(); ++r) {
                const auto& keys = parts_[r].ordered->keys;
                if (at[r] < keys.size() &&
                    (least == parts_.size() || compareInList(keys[at[r]], parts_[least].ordered->keys[at[least]]) < 0))
                    least = r;
            }
            const ListKey& key = parts_[least].ordered->keys[at[least]];
            OccurrenceSlot& slot = parts_[least].found[at[least]++];
            Recurrence::appendOccurrence(run->occurrences, std::shared_ptr<const Item>(series_, &(*series_)[slot.item]),
                                         std::move(slot));
            run->keyLast(key);
        }
        return run;
    }

    // The run `old` with the series `changed` names expanded again (any of their exceptions read now),
    // the occurrences of the other series taken from it (it is this reader's alone: lists copy from it).
    std::shared_ptr<SeriesRun> updated(Database& database, std::shared_ptr<SeriesRun> old,
                                       std::vector<EntityID> changed) {
        std::vector<Item> items;
        for (const EntityID& id : changed)
            if (const auto item = kept_->series.value(id)) items.push_back(*item);
        const auto series = std::make_shared<const std::vector<Item>>(std::move(items));
        expandedSeriesCount.fetch_add(series->size(), std::memory_order_relaxed);
        const std::vector<OccurrenceException> exceptions = OccurrenceQueries::exceptions(database, changed);
        std::vector<OccurrenceSlot> found =
            Recurrence::occurrenceSlots(*series, exceptions, from_, through_, calendar_);
        ListRun order(calendar_);
        order.reserve(found.size());
        for (const OccurrenceSlot& slot : found)
            order.add(slot.timing, (*series)[slot.item], slot.original ? &*slot.original : nullptr);
        const std::vector<ListKey> keys = std::move(order).sorted();

        // An occurrence of a changed series: a few are compared by their keys (without reaching the
        // occurrences' items), more are looked up.
        std::vector<OccurrenceIdKey> few;
        if (changed.size() <= 8)
            for (const EntityID& id : changed) few.emplace_back(id, nullptr);
        const QSet<EntityID> many = few.empty() ? QSet<EntityID>(changed.begin(), changed.end()) : QSet<EntityID>();
        const auto isChanged = [&](size_t at) {
            if (few.empty()) return many.contains(old->occurrences[at].stored().id);
            const OccurrenceIdKey& key = old->keys[at].id;
            return std::any_of(few.begin(), few.end(), [&](const OccurrenceIdKey& item) { return item.sameItem(key); });
        };
        auto run = std::make_shared<SeriesRun>(SeriesRun{from_, through_, calendar_, kept_->position, {}, {}});
        run->occurrences.reserve(old->occurrences.size() + found.size());
        run->keys.reserve(old->occurrences.size() + found.size());
        size_t a = 0, b = 0;  // the old run's keys are in the order of its occurrences
        while (a < old->keys.size() || b < keys.size()) {
            if (a < old->keys.size() && isChanged(a)) {
                ++a;
            } else if (b == keys.size() || (a < old->keys.size() && compareInList(old->keys[a], keys[b]) <= 0)) {
                run->occurrences.push_back(std::move(old->occurrences[a]));
                run->keyLast(old->keys[a++]);
            } else {
                OccurrenceSlot& slot = found[keys[b].index];
                Recurrence::appendOccurrence(
                    run->occurrences, std::shared_ptr<const Item>(series, &(*series)[slot.item]), std::move(slot));
                run->keyLast(keys[b++]);
            }
        }
        return run;
    }

    void releaseWorkers() {
        if (released_.load(std::memory_order_relaxed)) return;
        released_.store(true, std::memory_order_release);
        exceptionsRead_.set_value();
    }
    // Every part, whether or not an earlier one failed (the workers read this builder's members);
    // then the first failure, if any, is raised.
    void waitForParts() {
        std::vector<QFuture<void>> futures = std::move(futures_);
        futures_.clear();
        std::exception_ptr failed;
        for (auto& future : futures) {
            try {
                future.waitForFinished();
            } catch (...) {
                if (!failed) failed = std::current_exception();
            }
        }
        if (failed) std::rethrow_exception(failed);
    }

    const Calendar& calendar_;
    DayBuckets buckets_;
    std::vector<std::shared_ptr<const Item>> oneOffs_;
    SeriesList series_;
    LocalDate from_, through_;                     // the days of the series
    KeptSeries* kept_ = nullptr;                   // what a reader keeps
    std::shared_ptr<const SeriesRun> reused_;      // a kept run of the list's days, brought up to date
    std::vector<OccurrenceException> exceptions_;  // written before the workers are released
    std::promise<void> exceptionsRead_;
    std::atomic<bool> released_ = false;
    std::vector<QFuture<void>> futures_;
    std::vector<SeriesPart> parts_;  // each written by its worker only
    std::atomic<size_t> begun_ = 0;  // parts a worker (or this thread) has begun
};

// The number of days from `from` through `through` (at least one), kept within what a list can hold.
size_t dayCount(const LocalDate& from, const LocalDate& through) {
    return size_t(std::clamp<int64_t>(through.dayNumber() - from.dayNumber() + 1, 1, 100000));
}

}  // namespace

QString OccurrenceQueries::nearExceptionsStatement() {
    return nearRows();
}

QString OccurrenceQueries::liveSeriesStatement() {
    return kLiveSeries;
}

QString OccurrenceQueries::journalEndsStatement() {
    return seriesJournal().ends;
}

QString OccurrenceQueries::journalSinceStatement() {
    return seriesJournal().since;
}

QString OccurrenceQueries::seriesByIdStatement() {
    return QStringLiteral(
        "SELECT * FROM item WHERE id IN (SELECT value FROM json_each(?1)) AND rrule IS NOT NULL AND deleted = 0");
}

QString OccurrenceQueries::exceptionsStatement() {
    return QStringLiteral(
        "SELECT * FROM occurrence WHERE deleted = 0 AND item_id IN (SELECT value FROM json_each(?1)) ORDER BY id");
}

uint64_t OccurrenceQueries::expandedSeries() {
    return expandedSeriesCount.load(std::memory_order_relaxed);
}

std::vector<OccurrenceException> OccurrenceQueries::exceptions(Database& database,
                                                               const std::vector<EntityID>& itemIds) {
    if (itemIds.empty()) return {};
    static const QString& statement = *new QString(exceptionsStatement());  // never destroyed
    return RecordRows<OccurrenceException>::select(database, statement, {idArray(itemIds)});
}

std::vector<Item> OccurrenceQueries::recurringItems(Database& database) {
    return RecordRows<Item>::select(
        database, QStringLiteral("SELECT * FROM item WHERE rrule IS NOT NULL AND deleted = 0 ORDER BY id"), {});
}

std::vector<Occurrence> OccurrenceQueries::scheduled(Database& database, const LocalDate& from,
                                                     const LocalDate& through, const Calendar& calendar) {
    const auto bounds = Queries::DayBounds::of(from, through, calendar);
    ListBuilder list(calendar, bounds.lower, dayCount(from, through));
    list.addSeries(database, from, through);
    list.addOneOffs(Queries::scheduledOneOffs(database, from, through, bounds));
    return list.build();
}

struct OccurrenceQueries::KeptOneOffs {
    std::mutex reading;     // held by the read that uses what is kept
    int64_t position = -1;  // the one-off journal's last row when read (-1: nothing kept)
    LocalDate day;
    std::optional<Calendar> calendar;
    // The open one-off items dated before the day (only when `overdueToo`), and the day's own, each in no
    // particular order.
    std::vector<std::shared_ptr<const Item>> overdue, scheduled;
    bool overdueToo = true;

    // Brings the items up to the read's snapshot.
    void update(Database& database, const LocalDate& ofDay, const Calendar& inCalendar) {
        const auto bounds = Queries::DayBounds::of(ofDay, ofDay, inCalendar);
        const Instant dayStart = ofDay.startOfDay(inCalendar);
        // The journal is read before the items: a commit in between is named again by the next read.
        const JournalEnds ends = journalEnds(database, oneOffJournal());
        const bool reaches = position >= 0 && day == ofDay && calendar && *calendar == inCalendar &&
                             ends.last >= position && ends.first <= position + 1;
        if (reaches && ends.last == position) return;
        std::vector<EntityID> changed;
        if (reaches) changed = journalSince(database, position, oneOffJournal());
        position = -1;  // nothing kept should the read fail
        if (!reaches || manyOf(changed.size(), overdue.size() + scheduled.size())) {
            overdue.clear();
            scheduled.clear();
            if (overdueToo) shareOneOffs(overdue, Queries::overdueOneOffs(database, ofDay, dayStart));
            shareOneOffs(scheduled, Queries::scheduledOneOffs(database, ofDay, ofDay, bounds));
        } else {
            // Each changed item leaves both lists and comes back as it is now where it still belongs.
            const QString among = idArray(changed);
            const QSet<EntityID> named(changed.begin(), changed.end());
            const auto isNamed = [&](const std::shared_ptr<const Item>& item) { return named.contains(item->id); };
            std::erase_if(overdue, isNamed);
            std::erase_if(scheduled, isNamed);
            if (overdueToo) shareOneOffs(overdue, Queries::overdueOneOffs(database, ofDay, dayStart, among));
            shareOneOffs(scheduled, Queries::scheduledOneOffs(database, ofDay, ofDay, bounds, among));
        }
        day = ofDay;
        calendar = inCalendar;
        position = ends.last;
    }
};

std::shared_ptr<OccurrenceQueries::KeptOneOffs> OccurrenceQueries::keepOneOffs() {
    return std::make_shared<KeptOneOffs>();
}

std::shared_ptr<OccurrenceQueries::KeptOneOffs> OccurrenceQueries::keepDayOneOffs() {
    auto kept = std::make_shared<KeptOneOffs>();
    kept->overdueToo = false;
    return kept;
}

std::vector<Occurrence> OccurrenceQueries::scheduledOn(Database& database, const LocalDate& day,
                                                       const Calendar& calendar, KeptOneOffs& kept) {
    const auto bounds = Queries::DayBounds::of(day, day, calendar);
    ListBuilder list(calendar, bounds.lower, 1);
    list.addSeries(database, day, day);
    const std::lock_guard hold(kept.reading);
    kept.update(database, day, calendar);
    list.addOneOffs(kept.scheduled);
    return list.build();
}

std::vector<Occurrence> OccurrenceQueries::today(Database& database, const LocalDate& day, const Calendar& calendar,
                                                 KeptOneOffs* kept) {
    ListBuilder list(calendar, day.adding(-7, calendar).startOfDay(calendar), 8);
    list.addSeries(database, day.adding(-7, calendar), day);
    if (kept) {
        Q_ASSERT(kept->overdueToo);
        const std::lock_guard hold(kept->reading);
        kept->update(database, day, calendar);
        list.addOneOffs(kept->overdue);
        list.addOneOffs(kept->scheduled);
    } else {
        const auto bounds = Queries::DayBounds::of(day, day, calendar);
        list.addOneOffs(Queries::overdueOneOffs(database, day, day.startOfDay(calendar)));
        list.addOneOffs(Queries::scheduledOneOffs(database, day, day, bounds));
    }
    return list.build();
}

std::vector<Occurrence> OccurrenceQueries::sorted(std::vector<Occurrence> occurrences, const Calendar& calendar) {
    ListRun run(calendar);
    run.reserve(occurrences.size());
    for (const Occurrence& occurrence : occurrences)
        run.add(occurrence.timing, occurrence.stored(), occurrence.original ? &*occurrence.original : nullptr);
    std::vector<Occurrence> result;
    result.reserve(occurrences.size());
    for (const ListKey& key : std::move(run).sorted()) result.push_back(std::move(occurrences[key.index]));
    return result;
}

std::vector<Occurrence> TavlinStore::scheduledOccurrences(const LocalDate& from, const LocalDate& through,
                                                          const Calendar& calendar) const {
    return read([&](Database& database) { return OccurrenceQueries::scheduled(database, from, through, calendar); });
}

std::vector<Occurrence> TavlinStore::todayOccurrences(const LocalDate& day, const Calendar& calendar) const {
    return read([&](Database& database) { return OccurrenceQueries::today(database, day, calendar); });
}

std::vector<OccurrenceException> TavlinStore::occurrenceExceptions(const EntityID& of) const {
    return read([&](Database& database) { return OccurrenceQueries::exceptions(database, {of}); });
}

Observation TavlinStore::observeScheduledOccurrences(const LocalDate& from, const LocalDate& through,
                                                     const Calendar& calendar, Executor executor,
                                                     OccurrencesHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<Occurrence>>(
        [from, through, calendar](Database& database) {
            return OccurrenceQueries::scheduled(database, from, through, calendar);
        },
        std::move(executor), std::move(onValue), std::move(onError));
}

Observation TavlinStore::observeTodayOccurrences(const LocalDate& day, const Calendar& calendar, Executor executor,
                                                 OccurrencesHandler onValue, ErrorHandler onError) const {
    return observe<std::vector<Occurrence>>(
        [day, calendar, kept = OccurrenceQueries::keepOneOffs()](Database& database) {
            return OccurrenceQueries::today(database, day, calendar, kept.get());
        },
        std::move(executor), std::move(onValue), std::move(onError));
}

}  // namespace tavlin
