// Synchronisation against the test server on 127.0.0.1: an empty sync end to end, preparing a push page
// of 2,000 changes, pulling and applying 5,000 records (with the longest stall of the GUI thread meanwhile),
// and the outbox summary with 50,000 queued rows. Prints the median of several rounds of each.
// Usage: bench_sync_sync_engine [rounds]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "store/tavlin_store.h"
#include "support/test_server.h"
#include "sync/push_batching.h"
#include "sync/sync_engine.h"
#include "sync/tavlin_client.h"
#include "sync/token_store.h"

namespace {

using namespace tavlin;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <class T>
T wait(QCoro::Task<T>&& task) {
    std::optional<T> value;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        value.emplace(co_await std::move(task));
        done = true;
    };
    auto driver = run();
    QTimer tick;
    tick.start(1);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return std::move(*value);
}

TavlinStore stepping(double start) {
    auto readings = std::make_shared<std::atomic<int>>(0);
    return TavlinStore::inMemory([readings, start] { return Instant{start + 0.001 * double(readings->fetch_add(1))}; });
}

void createItems(const TavlinStore& store, int count) {
    for (int n = 0; n < count; ++n) {
        Item item;
        item.id = EntityID::generate(store.now());
        item.kind = ItemKind::task;
        item.title = QStringLiteral("item %1").arg(n);
        item.createdAt = store.now();
        store.createItem(item);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const Instant now = Instant::fromUnixSeconds(1785000000.0);

    testing::TestServer server;
    server.setNow(now);
    if (!server.start()) return 1;
    const EntityID user = server.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    QNetworkAccessManager http;
    auto signIn = [&](std::shared_ptr<InMemoryTokenStore> tokens) {
        const auto device = server.signIn(user);
        wait([&]() -> QCoro::Task<int> {
            auto saving = tokens->save(AuthSession{user, std::nullopt, device.deviceId, device.accessToken, device.accessExpiresAt,
                                                   device.refreshToken, device.refreshExpiresAt});
            co_await std::move(saving);
            co_return 0;
        }());
    };

    // 1. An empty sync, end to end.
    auto tokens = std::make_shared<InMemoryTokenStore>();
    signIn(tokens);
    TavlinClient client(server.baseUrl(), tokens, DeviceInfo{QStringLiteral("linux"), QStringLiteral("bench")}, &http,
                        [now] { return now; });
    TavlinStore store = stepping(now.seconds);
    SyncEngine engine(store, &client, std::nullopt, std::nullopt, 500);
    wait(engine.sync());
    std::vector<double> empty;
    for (int r = 0; r < std::max(rounds, 20); ++r) {
        QElapsedTimer timer;
        timer.start();
        wait(engine.sync());
        empty.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("empty sync on loopback: %.2f ms (median of %zu)\n", median(empty), empty.size());

    // 2. Preparing a push page of 2,000 changes (read from the outbox, cut into bodies), as the worker does.
    createItems(store, 2000);
    std::vector<double> prepare;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<PendingChange> page = store.pendingChanges(SyncEngine::pageLimit);
        size_t bytes = 0;
        for (const auto& batch : PushBatching::split(page, 500, PushBatching::maxBytes)) {
            std::vector<QByteArray> encoded;
            for (const auto& change : batch) encoded.push_back(change.json);
            bytes += size_t(PushBatching::body(encoded).size());
        }
        prepare.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (bytes == 0) return 1;
    }
    std::printf("push page of 2,000 changes prepared: %.2f ms (median of %d)\n", median(prepare), rounds);

    // 3. Pulling 5,000 records into a fresh store, with the longest gap between GUI-thread ticks meanwhile.
    createItems(store, 3000);
    wait(engine.sync());  // the server now holds 5,000 items
    std::vector<double> pulls;
    std::vector<double> stalls;
    for (int r = 0; r < rounds; ++r) {
        auto otherTokens = std::make_shared<InMemoryTokenStore>();
        signIn(otherTokens);
        TavlinClient other(server.baseUrl(), otherTokens, DeviceInfo{QStringLiteral("linux"), QStringLiteral("other")}, &http,
                           [now] { return now; });
        TavlinStore fresh = stepping(now.seconds + 100);
        SyncEngine pulling(fresh, &other, std::nullopt, std::nullopt, 500);
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        QElapsedTimer timer;
        timer.start();
        sinceTick.start();
        ticker.start(1);
        const SyncReport report = wait(pulling.sync());
        pulls.push_back(double(timer.nsecsElapsed()) / 1e6);
        ticker.stop();
        stalls.push_back(longest);
        if (report.pulled < 5000) {
            std::printf("pulled only %lld\n", static_cast<long long>(report.pulled));
            return 1;
        }
    }
    std::printf("pull of 5,000 records parsed and applied: %.1f ms (median of %d); longest GUI-thread stall %.1f ms (median)\n",
                median(pulls), rounds, median(stalls));

    // 4. The outbox summary with 50,000 queued rows.
    TavlinStore queued = stepping(now.seconds + 200);
    queued.bindAccount(user.string());
    createItems(queued, 50000);
    std::vector<double> summaries;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const OutboxSummary summary = queued.outboxSummary();
        summaries.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (summary.pending < 50000) return 1;
    }
    std::printf("outbox summary with 50,000 queued rows: %.3f ms (median of %d)\n", median(summaries), rounds);
    return 0;
}
