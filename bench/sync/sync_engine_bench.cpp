// Synchronisation against the test server on 127.0.0.1: an empty sync end to end, preparing a push page
// of 2,000 changes, pulling and applying 5,000 records (with the longest stall of the GUI thread meanwhile),
// and the outbox summary with 50,000 queued rows. Prints the median of several rounds of each, and for
// the pull where its time goes (HTTP exchanges, parsing, applying) and the same stall ticker on an idle
// GUI thread (the machine's own share of a stall).
// Usage: bench_sync_sync_engine [rounds]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include "median.h"

#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "store/tavlin_store.h"
#include "support/test_server.h"
#include "sync/api_messages.h"
#include "sync/push_batching.h"
#include "sync/server_address.h"
#include "sync/sync_engine.h"
#include "sync/tavlin_client.h"
#include "sync/token_store.h"

namespace {

using namespace tavlin;

using tavlin::bench::median;

// Runs the event loop until the task is done. The loop sleeps between events, as the application's
// does: a loop that polls would keep a core busy and slow down every other thread of the benchmark.
template <class T>
T wait(QCoro::Task<T>&& task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto driver = run();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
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

    // The server runs on a thread of its own, so that building its answers never counts as a stall of the
    // client's GUI thread; everything asked of it directly runs there too.
    QThread serverThread;
    serverThread.start();
    auto* serverContext = new QObject;
    serverContext->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, serverContext, &QObject::deleteLater);
    auto onServer = [&](const std::function<void()>& body) {
        QMetaObject::invokeMethod(serverContext, body, Qt::BlockingQueuedConnection);
    };
    std::unique_ptr<testing::TestServer> owned;
    bool started = false;
    onServer([&] {
        owned = std::make_unique<testing::TestServer>();
        owned->setNow(now);
        started = owned->start();
    });
    if (!started) return 1;
    testing::TestServer& server = *owned;
    EntityID user;
    onServer([&] { user = server.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("pw")); });
    const auto finish = [&](int code) {
        onServer([&] { owned.reset(); });
        serverThread.quit();
        serverThread.wait();
        return code;
    };
    QNetworkAccessManager http;
    auto signIn = [&](std::shared_ptr<InMemoryTokenStore> tokens) {
        testing::TestServer::DeviceSession device;
        onServer([&] { device = server.signIn(user); });
        wait([&]() -> QCoro::Task<int> {
            auto saving = tokens->save(AuthSession{user, std::nullopt, device.deviceId, device.accessToken,
                                                   device.accessExpiresAt, device.refreshToken, device.refreshExpiresAt,
                                                   ServerAddress::origin(server.baseUrl())});
            co_await std::move(saving);
            co_return 0;
        }());
    };

    // 1. An empty sync, end to end.
    auto tokens = std::make_shared<InMemoryTokenStore>();
    signIn(tokens);
    TavlinClient client(server.baseUrl(), tokens, DeviceInfo{QStringLiteral("linux"), QStringLiteral("bench")},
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
        if (bytes == 0) return finish(1);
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
        TavlinClient other(server.baseUrl(), otherTokens, DeviceInfo{QStringLiteral("linux"), QStringLiteral("other")},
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
            return finish(1);
        }
    }
    std::printf(
        "pull of 5,000 records parsed and applied: %.1f ms (median of %d); longest GUI-thread stall %.1f ms (median)\n",
        median(pulls), rounds, median(stalls));

    // The same ticker on a GUI thread with nothing to do, for as long as a pull took: the gaps the
    // machine itself (its load, the scheduler) causes, beside which the stall above is read.
    {
        std::vector<double> idle;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer sinceTick;
            double longest = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
                sinceTick.restart();
            });
            QEventLoop loop;
            QTimer::singleShot(int(median(pulls)), &loop, &QEventLoop::quit);
            sinceTick.start();
            ticker.start(1);
            loop.exec();
            idle.push_back(longest);
        }
        std::printf("  longest gap of the same ticker on an idle GUI thread: %.1f ms (median of %d)\n", median(idle),
                    rounds);
    }

    // 3b. Where that time goes: the pages fetched and parsed (server answer, transfer, parsing), then applied
    //     to a fresh store (store work alone).
    {
        auto otherTokens = std::make_shared<InMemoryTokenStore>();
        signIn(otherTokens);
        TavlinClient other(server.baseUrl(), otherTokens, DeviceInfo{QStringLiteral("linux"), QStringLiteral("split")},
                           [now] { return now; });
        std::vector<PullPage> pages;
        QElapsedTimer timer;
        timer.start();
        int64_t after = 0;
        for (;;) {
            pages.push_back(wait(other.pull(after, 500)));
            if (!pages.back().hasMore) break;
            after = pages.back().nextAfter;
        }
        const double fetched = double(timer.nsecsElapsed()) / 1e6;
        TavlinStore fresh = stepping(now.seconds + 150);
        fresh.bindAccount(user.string());
        timer.restart();
        int64_t applied = 0;
        for (const PullPage& page : pages) applied += fresh.applyPulled(page.records, page.nextAfter, user.string());
        const double applying = double(timer.nsecsElapsed()) / 1e6;
        if (applied < 5000) return finish(1);
        std::printf("  of which: pages fetched and parsed %.1f ms; applied to the store %.1f ms\n", fetched, applying);

        // The fetch split once more: the bare HTTP exchanges (server answer and transfer), then parsing
        // those same bodies.
        testing::TestServer::DeviceSession device;
        onServer([&] { device = server.signIn(user, QStringLiteral("raw")); });
        std::vector<QByteArray> bodies;
        timer.restart();
        after = 0;
        for (;;) {
            QUrl url = server.baseUrl().resolved(QUrl(QStringLiteral("v1/sync/pull")));
            url.setQuery(QStringLiteral("after=%1").arg(after));
            QNetworkRequest request(url);
            request.setRawHeader("Authorization", "Bearer " + device.accessToken.toUtf8());
            QNetworkReply* reply = http.get(request);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished()) loop.exec();
            bodies.push_back(reply->readAll());
            reply->deleteLater();
            const PullPage page = PullPage::decode(bodies.back());
            if (!page.hasMore) break;
            after = page.nextAfter;
        }
        const double exchanged = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        size_t parsedRecords = 0;
        for (const QByteArray& body : bodies) parsedRecords += PullPage::decode(body).records.size();
        const double parsing = double(timer.nsecsElapsed()) / 1e6;
        if (parsedRecords < 5000) return finish(1);
        std::printf(
            "  the fetch alone: %zu bare HTTP exchanges %.1f ms (with one parse each); parsing them again %.1f ms\n",
            bodies.size(), exchanged - parsing, parsing);
    }

    // 4. The outbox summary with 50,000 queued rows: the store's query (index ranges) beside the earlier
    //    whole-table sums, on the same store in the same run.
    TavlinStore queued = stepping(now.seconds + 200);
    queued.bindAccount(user.string());
    createItems(queued, 50000);
    std::vector<double> summaries;
    std::vector<double> sums;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const OutboxSummary summary = queued.outboxSummary();
        summaries.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (summary.pending < 50000) return finish(1);
        timer.restart();
        const auto pending = queued.read([](Database& db) {
            return db.fetchValue(
                QStringLiteral("SELECT COALESCE(SUM(failed IS NULL), 0), "
                               "COALESCE(SUM(failed IS NOT NULL), 0) FROM outbox"));
        });
        sums.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!pending || pending->integer().value_or(0) != summary.pending) return finish(1);
    }
    std::printf("outbox summary with 50,000 queued rows: %.3f ms (median of %d); whole-table sums %.3f ms\n",
                median(summaries), rounds, median(sums));
    return finish(0);
}
