// Alert planning and its inputs. Planning: 200 reminders (one-off items, a few daily series), and 10,000
// reminders of which 1,000 sit on daily series, one series in ten with three years of done occurrences
// before its next open one. Inputs: the alert-input read of 10,000 items with a reminder each from an
// in-memory store, beside the reminder rows read through their JSON form (the way they were read before
// they had a reader by position). Statuses: writing 10,000 unchanged statuses (compared, nothing written)
// beside writing 10,000 that changed.
#include <benchmark/benchmark.h>

#include <vector>

#include "alerts/signal_tavlin.h"
#include "records/calendar.h"
#include "replication/record_rows.h"
#include "store/tavlin_store.h"

using namespace tavlin;

namespace {

// Synthetic items, reminders, exceptions and statuses are generated from plain counters, then
// passed straight to the planner or through an in-memory store. The planning runs share one timed
// loop and differ only in their input. The three read benchmarks share one store, filled on first
// use and only read afterwards, while the status benchmarks write and so make a store of their
// own. Ids are computed from a number and a kind, so separately built records can refer to the
// same reminder or item.
const Calendar kBerlin = *Calendar::named("Europe/Berlin");
// Needs kBerlin to be initialised first; within one source file that follows the order of
// definition, so keep these two lines in this order.
const Instant kNow = *kBerlin.instant(2025, 3, 10, 10, 0);

// Builds the same id for the same n and kind on every call. The kind goes in the first byte and n
// in the last four, highest byte first: idOf(258, 2) starts with 2 and ends in 0, 0, 1, 2.
// Different kinds keep an item, its reminder and its signal apart although they share n.
EntityID idOf(uint32_t n, uint8_t kind) {
    EntityID::Bytes bytes{};
    bytes[0] = kind;
    bytes[6] = 0x70;
    bytes[8] = 0x80;
    bytes[12] = static_cast<uint8_t>(n >> 24);
    bytes[13] = static_cast<uint8_t>(n >> 16);
    bytes[14] = static_cast<uint8_t>(n >> 8);
    bytes[15] = static_cast<uint8_t>(n);
    return EntityID(bytes);
}

// items[n] and reminders[n] belong together, since make() appends both in the same pass;
// storeOf10000() relies on this pairing.
struct Inputs {
    std::vector<Item> items;
    std::vector<Reminder> reminders;
    std::vector<OccurrenceException> exceptions;
};

// The first `series` items repeat daily, and the first `withDoneYears` of those also get
// exceptions. That second count is tested inside the first, so a value above `series` adds
// nothing.
Inputs make(int count, int series, int withDoneYears) {
    Inputs in;
    for (int n = 0; n < count; ++n) {
        Item item;
        item.id = idOf(n, 1);
        item.kind = ItemKind::task;
        item.title = QStringLiteral("item %1").arg(n);
        // Starts run hourly from 24 hours before kNow and wrap after 240 items: n = 0 is a day
        // ago, n = 24 is kNow itself, n = 239 is 215 hours ahead, and n = 240 is a day ago again.
        const Instant start = kNow + 3600.0 * (n % (24 * 10)) - 86400;
        item.timing = ItemTiming::at(start, QStringLiteral("Europe/Berlin"));
        if (n < series) {
            item.rrule = QStringLiteral("FREQ=DAILY");
            if (n < withDoneYears) {
                // Adds 1,095 exceptions per item, so the 100 such series of BM_Plan10000 bring
                // 109,500 in all.
                for (int d = 0; d < 3 * 365; ++d) {
                    in.exceptions.emplace_back(item.id, OccurrenceStart::instant(start + 86400.0 * d),
                                               ItemTiming::none(), std::nullopt, true, kNow, false, kNow, false);
                }
            }
        }
        Reminder r;
        r.id = idOf(n, 2);
        r.itemId = item.id;
        r.trigger = ReminderTrigger::offset(-10);
        in.items.push_back(item);
        in.reminders.push_back(r);
    }
    return in;
}

void plan(benchmark::State& state, const Inputs& in) {
    for (auto _ : state) {
        const SignalPlan plan = SignalTavlin::plan(in.items, in.reminders, in.exceptions, {}, AlertSettings::defaults(),
                                                   kNow, kBerlin, SignalTavlin::defaultWindow, SignalBudget{}, false);
        benchmark::DoNotOptimize(plan.plannedSignals.size());
    }
}

void BM_Plan200(benchmark::State& state) {
    // Static because the library may call a benchmark function several times while it settles the
    // iteration count; the input is then built only once.
    static const Inputs in = make(200, 20, 0);
    plan(state, in);
}
BENCHMARK(BM_Plan200)->Unit(benchmark::kMillisecond);

void BM_Plan10000(benchmark::State& state) {
    static const Inputs in = make(10000, 1000, 100);
    plan(state, in);
}
BENCHMARK(BM_Plan10000)->Unit(benchmark::kMillisecond);

// Declared ahead because the benchmark below uses it before its definition.
const TavlinStore& storeOf10000();

void BM_AlertInputs10000(benchmark::State& state) {
    const TavlinStore& store = storeOf10000();
    const LocalDate today = LocalDate::fromInstant(kNow, kBerlin);
    for (auto _ : state) {
        const AlertInputs inputs = store.alertInputs(today, kBerlin);
        // A wrong count is reported as an error, so that an incomplete read cannot pass for a fast
        // one.
        if (inputs.items.size() != 10000 || inputs.reminders.size() != 10000) state.SkipWithError("wrong input count");
        benchmark::DoNotOptimize(inputs.items.size());
    }
}
BENCHMARK(BM_AlertInputs10000)->Unit(benchmark::kMillisecond);

// The first caller fills the store, outside its timed loop because each benchmark fetches the
// reference beforehand. Later callers get the same store, so its contents must stay as they are: a
// changed row count would trip the checks in the read benchmarks.
const TavlinStore& storeOf10000() {
    static const TavlinStore store = [] {
        TavlinStore s = TavlinStore::inMemory([] { return kNow; });
        // No series and no exceptions here: 10,000 one-off items, each stored with the reminder at
        // the same index.
        const Inputs in = make(10000, 0, 0);
        for (size_t i = 0; i < in.items.size(); ++i) s.createItem(in.items[i], {in.reminders[i]}, {});
        return s;
    }();
    return store;
}

// The reminder rows of the alert inputs, read by position (now) and through their JSON form (before).
void BM_Reminders10000ByPosition(benchmark::State& state) {
    const TavlinStore& store = storeOf10000();
    for (auto _ : state) {
        const auto reminders = store.read([](Database& database) {
            return RecordRows<Reminder>::select(database,
                                                QStringLiteral("SELECT * FROM reminder WHERE deleted = 0 ORDER BY id"));
        });
        if (reminders.size() != 10000) state.SkipWithError("wrong reminder count");
        benchmark::DoNotOptimize(reminders.data());
    }
}
BENCHMARK(BM_Reminders10000ByPosition)->Unit(benchmark::kMillisecond);

void BM_Reminders10000ThroughJSON(benchmark::State& state) {
    const TavlinStore& store = storeOf10000();
    for (auto _ : state) {
        // The query is the same as in the benchmark by position, so the two figures differ by how
        // rows are decoded. Keep both texts equal. The column list is looked up once per read,
        // inside the timed part, and reused for every row.
        const auto reminders = store.read([](Database& database) {
            const auto columns = RowCoding::columns(database, QStringLiteral("reminder"));
            std::vector<Reminder> out;
            database.forEachRow(QStringLiteral("SELECT * FROM reminder WHERE deleted = 0 ORDER BY id"), {},
                                [&](const Row& row) { out.push_back(RecordRows<Reminder>::decode(row, columns)); });
            return out;
        });
        if (reminders.size() != 10000) state.SkipWithError("wrong reminder count");
        benchmark::DoNotOptimize(reminders.data());
    }
}
BENCHMARK(BM_Reminders10000ThroughJSON)->Unit(benchmark::kMillisecond);

// Instants are ten minutes apart, and `shift` moves all of them by the same number of seconds
// while the ids stay the same. Two calls with different shifts therefore describe the same
// reminders at other times.
std::vector<ReminderAlertStatus> statuses(int count, double shift) {
    std::vector<ReminderAlertStatus> out;
    for (int n = 0; n < count; ++n) {
        ReminderAlertStatus status;
        status.reminderId = idOf(n, 2);
        status.itemId = idOf(n, 1);
        status.deviceId = QStringLiteral("bench-device");
        status.channel = QStringLiteral("notification");
        status.fireAt = kNow + 600.0 * n + shift;
        status.signalId = idOf(n, 3);
        status.state = AlertState::armed;
        status.updatedAt = kNow;
        out.push_back(status);
    }
    return out;
}

// The same 10,000 statuses again: compared with the stored ones, nothing written.
void BM_Statuses10000Unchanged(benchmark::State& state) {
    TavlinStore store = TavlinStore::inMemory([] { return kNow; });
    const auto planned = statuses(10000, 0);
    // Stores the first set before timing starts; without it the first timed call would meet an
    // empty table.
    store.replaceAlertStatuses(planned);
    auto again = planned;
    for (auto& status : again) status.updatedAt = kNow + 60;  // only the write time differs
    for (auto _ : state) store.replaceAlertStatuses(again);
}
BENCHMARK(BM_Statuses10000Unchanged)->Unit(benchmark::kMillisecond);

// 10,000 statuses whose instants changed each time: the table is rewritten.
void BM_Statuses10000Changed(benchmark::State& state) {
    TavlinStore store = TavlinStore::inMemory([] { return kNow; });
    // The sets differ by 60 s in every instant: status 1 is due 600 s after kNow in one and 660 s
    // in the other. Taking them in turn means each call after the first finds the other set
    // stored, so no row matches. Both are built before the loop to keep that work out of the
    // figure.
    const std::vector<ReminderAlertStatus> planned[2] = {statuses(10000, 0), statuses(10000, 60)};
    int turn = 0;
    for (auto _ : state) store.replaceAlertStatuses(planned[turn++ % 2]);
}
BENCHMARK(BM_Statuses10000Changed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
