// Latency from a commit to the delivery of the new value, with 100 live observations of which 10 read the
// changed table; the other 90 must run no fetch. Run: bench_store_observation_latency [rounds]
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "store/tavlin_store.h"

using namespace tavlin;
using Clock = std::chrono::steady_clock;

namespace {

// Returns whether the 90 others ran no fetch.
bool measure(const TavlinStore& store, const char* label, int rounds) {
    const QStringList otherTables = {"list",    "subtask",    "reminder",   "day_note", "day_off",
                                     "setting", "occurrence", "attachment", "habit"};
    constexpr int kObservations = 100;
    constexpr int kOnItem = 10;
    // Sized once and never grown, since atomics can be neither copied nor moved. Each observation
    // bumps its own counter without taking the mutex.
    std::vector<std::atomic<int>> fetches(kObservations);
    // Guards deliveries, committedAt and both latency vectors, which this thread shares with the
    // delivery callbacks.
    std::mutex mutex;
    std::condition_variable delivered;
    int deliveries = 0;
    Clock::time_point committedAt;
    std::vector<double> latencies;    // every delivery, microseconds
    std::vector<double> lastOfRound;  // the tenth delivery of each round

    std::vector<Observation> observations;
    for (int i = 0; i < kObservations; ++i) {
        // The first ten watch item; the other 90 cycle through nine tables, ten on each. For
        // example i = 10 gives 10 % 9 = 1, subtask.
        const QString table = i < kOnItem ? QStringLiteral("item") : otherTables[i % otherTables.size()];
        observations.push_back(store.observe<qint64>(
            [&, i, table](Database& db) {
                ++fetches[i];
                return *db.fetchValue(QStringLiteral("SELECT count(*) FROM %1 WHERE deleted = 0").arg(table))
                            ->integer();
            },
            immediateExecutor(),
            [&](const qint64&) {
                std::lock_guard lock(mutex);
                ++deliveries;
                delivered.notify_all();
            }));
    }
    {
        std::unique_lock lock(mutex);
        // The predicate looks at the count itself, so deliveries made before this wait begins are
        // not missed.
        delivered.wait(lock, [&] { return deliveries == kObservations; });  // the first values
    }
    const auto delivery = [&](const qint64&) {
        // Read before locking, so that time spent waiting for the mutex does not count as latency.
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        latencies.push_back(std::chrono::duration<double, std::micro>(now - committedAt).count());
        // Holds once per round, for the delivery that brings the count from 9 to 10; its latency,
        // just pushed, is the time until all ten have the value.
        if (++deliveries == kOnItem) lastOfRound.push_back(latencies.back());
        delivered.notify_all();
    };
    // The ten item observations report latencies from here on.
    for (int i = 0; i < kOnItem; ++i) {
        observations[i] = store.observe<qint64>(
            [&, i](Database& db) {
                ++fetches[i];
                return *db.fetchValue(QStringLiteral("SELECT count(*) FROM item WHERE deleted = 0"))->integer();
            },
            immediateExecutor(),
            [&](const qint64& v) {
                // The first value is 0 on the still empty table and is dropped here, before
                // committedAt has been set. After the first insert the count is at least 1, so
                // every round's value passes.
                if (v > 0) delivery(v);
            });
    }
    // Let the new observations deliver their first value (count 0, not measured).
    for (int wait = 0; wait < 1000; ++wait) {
        bool settled = true;
        for (int i = 0; i < kOnItem; ++i) settled = settled && fetches[i] >= 1;
        if (settled) break;
        std::this_thread::yield();
    }
    // Baseline taken after the setup fetches, so the final difference covers the rounds alone.
    const int othersBefore = [&] {
        int sum = 0;
        for (int i = kOnItem; i < kObservations; ++i) sum += fetches[i];
        return sum;
    }();

    for (int round = 1; round <= rounds; ++round) {
        {
            std::lock_guard lock(mutex);
            // Must come before the write: deliveries of this round may arrive before write
            // returns, and a later reset would erase them.
            deliveries = 0;
        }
        store.write([&](Database& db) {
            db.execute(QStringLiteral("INSERT INTO item (id, kind, title, created_at, updated_at) "
                                      "VALUES (?, 'note', 'x', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')"),
                       {QStringLiteral("00000000-0000-4000-8000-%1").arg(round, 12, 10, QLatin1Char('0'))});
            std::lock_guard lock(mutex);
            // Set last in the transaction body, so the insert is excluded but the COMMIT is
            // included. The lock is needed because delivery reads this value, possibly on another
            // thread.
            committedAt = Clock::now();  // the COMMIT follows at once
        });
        std::unique_lock lock(mutex);
        // Holds the next round back until all ten have delivered; otherwise it could overwrite
        // committedAt while a delivery still needs it.
        delivered.wait(lock, [&] { return deliveries == kOnItem; });
    }

    int othersAfter = 0;
    for (int i = kOnItem; i < kObservations; ++i) othersAfter += fetches[i];
    auto percentile = [](std::vector<double> values, double p) {
        std::sort(values.begin(), values.end());
        // Takes the value at index p * size, capped at the last one: 300 rounds give 3000
        // latencies, so the median is index 1500 and p99 index 2970. The list must not be empty,
        // or size() - 1 would wrap around.
        return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
    };
    std::printf("%s: %d rounds, %d observations (%d on the changed table)\n", label, rounds, kObservations, kOnItem);
    std::printf("commit -> delivery, each of the 10:   median %.1f us, p99 %.1f us\n", percentile(latencies, 0.5),
                percentile(latencies, 0.99));
    std::printf("commit -> all 10 delivered:           median %.1f us, p99 %.1f us\n", percentile(lastOfRound, 0.5),
                percentile(lastOfRound, 0.99));
    std::printf("fetches of the 90 others during the rounds: %d (%s)\n", othersAfter - othersBefore,
                othersAfter == othersBefore ? "none, as required" : "UNEXPECTED");
    return othersAfter == othersBefore;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    // Text that is not a number becomes 0 through atoi and is refused here too. At least one round
    // is needed for percentile to have a value.
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds, at least 1]\n", argv[0]);
        return 2;
    }
    const auto clock = [] { return Instant{800000000}; };
    bool ok = measure(TavlinStore::inMemory(clock), "in-memory store", rounds);
    QTemporaryDir dir;
    // Times from before COMMIT: on a file they include the commit's own sync to disk.
    ok = measure(TavlinStore(dir.filePath("bench.sqlite"), clock), "file store (WAL)", rounds) && ok;
    return ok ? 0 : 1;
}
