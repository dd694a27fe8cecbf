// A program that returns from main while observations of its store are fetching, as the application does
// when the person quits. Started by the quit test. Arguments: a folder for the store, and "scoped" (the
// store goes out of scope at the end of main) or "leaked" (the store is never destroyed and the
// observation workers are stopped before returning, like the application's main).
// Exits with 3 when a fetch runs once the process has begun to exit.
#include <QString>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/tavlin_store.h"

// The "leaked" store and its observations: kept until the process ends, reachable from here as the
// application's are from its static services (so a leak checker sees them as kept, not lost). Outside the
// unnamed namespace so that the compiler keeps the stores to them.
tavlin::TavlinStore* keptStore = nullptr;
std::vector<tavlin::Observation>* keptObservations = nullptr;

namespace {

std::atomic<bool> exiting{false};

void refuseDuringExit() {
    if (exiting.load()) {
        std::fputs("a fetch ran while the process was exiting\n", stderr);
        std::_Exit(3);
    }
}

// A read of a few milliseconds over the list table, so that fetches are in flight when main returns.
qint64 slowCount(tavlin::Database& database) {
    refuseDuringExit();
    const qint64 rows = database
                            .fetchValue(QStringLiteral(
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                                "SELECT count(*) FROM c, list"))
                            ->integer()
                            .value_or(-1);
    refuseDuringExit();
    return rows;
}

void observeAndQuitSoon(const tavlin::TavlinStore& store, std::vector<tavlin::Observation>& observations) {
    for (int i = 0; i < 3; ++i) {
        tavlin::TavlinList list;
        list.id = tavlin::EntityID::generate(store.now());
        list.title = QStringLiteral("list %1").arg(i);
        store.createList(list);
    }
    for (int i = 0; i < 24; ++i) {
        observations.push_back(store.observe<qint64>(slowCount, tavlin::immediateExecutor(), [](const qint64&) {}));
    }
    // Every observation fetches again after this write.
    tavlin::TavlinList list;
    list.id = tavlin::EntityID::generate(store.now());
    list.title = QStringLiteral("last");
    store.createList(list);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER scoped|leaked\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/tavlin.sqlite");
    if (std::strcmp(argv[2], "leaked") == 0) {
        keptStore = new tavlin::TavlinStore(path);
        keptObservations = new std::vector<tavlin::Observation>;
        observeAndQuitSoon(*keptStore, *keptObservations);
        tavlin::stopObservationWorkers();
    } else {
        tavlin::TavlinStore store(path);
        std::vector<tavlin::Observation> observations;
        observeAndQuitSoon(store, observations);
    }
    // Registered last, so it runs first once main has returned and the process exits.
    std::atexit([] { exiting.store(true); });
    return 0;
}
