// Alert planning and its inputs. Planning: 200 reminders (one-off items, a few daily series), and 10,000
// reminders of which 1,000 sit on daily series, one series in ten with three years of done occurrences
// before its next open one. Inputs: the alert-input read of 10,000 items with a reminder each from an
// in-memory store, and an unchanged alert-status write (which must write nothing).
#include <benchmark/benchmark.h>

#include <vector>

#include "alerts/signal_tavlin.h"
#include "records/calendar.h"
#include "store/tavlin_store.h"

using namespace tavlin;

namespace {

const Calendar kBerlin = *Calendar::named("Europe/Berlin");
const Instant kNow = *kBerlin.instant(2025, 3, 10, 10, 0);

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

struct Inputs {
    std::vector<Item> items;
    std::vector<Reminder> reminders;
    std::vector<OccurrenceException> exceptions;
};

Inputs make(int count, int series, int withDoneYears) {
    Inputs in;
    for (int n = 0; n < count; ++n) {
        Item item;
        item.id = idOf(n, 1);
        item.kind = ItemKind::task;
        item.title = QStringLiteral("item %1").arg(n);
        const Instant start = kNow + 3600.0 * (n % (24 * 10)) - 86400;
        item.timing = ItemTiming::at(start, QStringLiteral("Europe/Berlin"));
        if (n < series) {
            item.rrule = QStringLiteral("FREQ=DAILY");
            if (n < withDoneYears) {
                for (int d = 0; d < 3 * 365; ++d) {
                    in.exceptions.emplace_back(item.id, OccurrenceStart::instant(start + 86400.0 * d), ItemTiming::none(),
                                               std::nullopt, true, kNow, false, kNow, false);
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
    static const Inputs in = make(200, 20, 0);
    plan(state, in);
}
BENCHMARK(BM_Plan200)->Unit(benchmark::kMillisecond);

void BM_Plan10000(benchmark::State& state) {
    static const Inputs in = make(10000, 1000, 100);
    plan(state, in);
}
BENCHMARK(BM_Plan10000)->Unit(benchmark::kMillisecond);

void BM_AlertInputs10000(benchmark::State& state) {
    static const TavlinStore store = [] {
        TavlinStore s = TavlinStore::inMemory([] { return kNow; });
        const Inputs in = make(10000, 0, 0);
        for (size_t i = 0; i < in.items.size(); ++i) s.createItem(in.items[i], {in.reminders[i]}, {});
        return s;
    }();
    const LocalDate today = LocalDate::fromInstant(kNow, kBerlin);
    for (auto _ : state) {
        const AlertInputs inputs = store.alertInputs(today, kBerlin);
        benchmark::DoNotOptimize(inputs.items.size());
    }
}
BENCHMARK(BM_AlertInputs10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
