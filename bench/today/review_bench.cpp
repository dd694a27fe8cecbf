// The inbox review's work per change: keeping a queue of 10,000 entries in step with the inbox, and
// recomputing free slots, the suggestion and conflicts when the calendar panel's start or length changes.
#include "platform/manual_clock.h"
#include "today/inbox_review_model.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace tavlin;

namespace {

const QString kZone = QStringLiteral("Europe/Berlin");

// Entries are 60 seconds apart, so 10,000 of them reach back just under seven days from newest.
std::vector<Item> inbox(int count, Instant newest) {
    std::vector<Item> items;  // newest first, as the store lists them
    items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Item item;
        item.createdAt = newest - 60.0 * i;
        item.id = EntityID::generate(item.createdAt);
        item.title = QStringLiteral("запись %1").arg(i);
        item.inInbox = true;
        items.push_back(item);
    }
    return items;
}

void BM_QueueSync(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Instant newest = Instant::fromUnixSeconds(1772805600);
    std::vector<Item> items = inbox(count, newest);
    // Taken before the two changes below and reversed, so the queue runs oldest first and still
    // lacks the new entry.
    const std::vector<Item> queue(items.rbegin(), items.rend());
    // One entry captured, one completed elsewhere.
    Item fresh = inbox(1, newest + 60).front();
    // It is a minute newer than the rest, so only the front keeps the newest-first order. The
    // erase then hits the former items[4999] for a count of 10,000, which is queue[5000].
    items.insert(items.begin(), fresh);
    items.erase(items.begin() + count / 2);
    std::set<EntityID> decided;
    for (auto _ : state) {
        benchmark::DoNotOptimize(InboxReviewModel::synced(queue, count / 3, items, decided));
    }
}
BENCHMARK(BM_QueueSync)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CalendarPanelChange(benchmark::State& state) {
    const int perDay = static_cast<int>(state.range(0));
    ManualClock clock(QDateTime(QDate(2026, 3, 6), QTime(9, 10), QTimeZone("Europe/Berlin")),
                      QTimeZone("Europe/Berlin"));
    InboxReviewModel review(nullptr, clock);
    const Calendar calendar(clock.timeZone());
    BusyData busy;
    busy.itemsLoaded = busy.daysOffLoaded = true;
    // 23 days of timed tasks with gaps between them.
    for (int day = -1; day < 22; ++day) {
        for (int n = 0; n < perDay; ++n) {
            Item task;
            task.kind = ItemKind::task;
            task.title = QStringLiteral("дело %1").arg(n);
            // Six a day start at 08:00, 10:37, 12:14, 14:51, 16:28 and 18:05. With 20 a day the
            // starts are not sorted: n = 8 gives 13:56, n = 9 gives 13:33. Days run from 5 to 27,
            // within March, so the date passed stays valid.
            const Instant start = *calendar.instant(2026, 3, 6 + day, 8 + (n * 13) / perDay, (n * 37) % 60);
            task.id = EntityID::generate(start);
            task.timing = ItemTiming::at(start, kZone);
            task.durationMin = 30;
            busy.items.push_back(Occurrence(task));
        }
    }
    review.setBusy(busy);
    int step = 0;
    for (auto _ : state) {
        // Starts step by 15 minutes from 10:00 to 19:45 and wrap after 40, so no pass repeats the
        // start of the one before.
        review.setStart(*calendar.instant(2026, 3, 6, 10, 0) + 900.0 * (step++ % 40));
        benchmark::DoNotOptimize(review.freeSlots());
        benchmark::DoNotOptimize(review.suggestionText());
        benchmark::DoNotOptimize(review.conflictText());
        benchmark::DoNotOptimize(review.showsTimeFree());
    }
}
// Over 23 days this makes 138 and 460 tasks.
BENCHMARK(BM_CalendarPanelChange)->Arg(6)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Written out instead of BENCHMARK_MAIN so that the application object exists before the first
    // benchmark runs and outlives the last.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
