/*
 * Checks how qtExecutor brings observed values to the thread of a QObject, and that nothing
 * arrives once that object is destroyed, whether a task was already posted or a fetch was still
 * running. Each test creates its own QCoreApplication, because posted tasks run only when its
 * events are processed, and wraps the executor where it must know if or when it was called.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "db/database_writer.h"

namespace tavlin {
namespace {

qint64 countRows(Database& db) {
    return *db.fetchValue(QStringLiteral("SELECT count(*) FROM t"))->integer();
}

// The application hands observation values to the GUI thread through its event loop.
TEST(QtExecutorTest, DeliversOnTheContextsThreadAndDropsTasksOfADestroyedContext) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    auto queue = DatabaseQueue::inMemory();
    queue->write([](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (x)")); });

    QObject context;
    QEventLoop loop;
    // Ends the loop after five seconds in case the value 1 never arrives.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    std::vector<qint64> values;
    std::thread::id deliveredOn;
    auto observation = queue->observe<qint64>(countRows, qtExecutor(&context), [&](const qint64& value) {
        values.push_back(value);
        deliveredOn = std::this_thread::get_id();
        // A count of 0, taken before the insert, may come first, so the loop ends only at 1 and
        // the check looks at the last value.
        if (value == 1) loop.quit();
    });
    queue->write([](Database& db) { db.execute(QStringLiteral("INSERT INTO t VALUES (1)")); });
    loop.exec();
    EXPECT_EQ(values.back(), 1);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    auto doomed = std::make_unique<QObject>();
    std::atomic<bool> posted{false};
    bool deliveredToDoomed = false;
    Executor inner = qtExecutor(doomed.get());
    auto second = queue->observe<qint64>(
        countRows,
        [&](std::function<void()> task) {
            inner(std::move(task));
            // Set after the task was handed over. This thread processes no events while it waits,
            // so the task is still pending when the context is destroyed.
            posted = true;
        },
        [&](const qint64&) { deliveredToDoomed = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!posted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(posted);
    doomed.reset();
    // Would run the pending task if it had outlived its context.
    QCoreApplication::processEvents();
    EXPECT_FALSE(deliveredToDoomed);
}

// A view that goes away while its observation is fetching: the fetch ends later and must post nothing to it.
TEST(QtExecutorTest, AFetchEndingAfterItsContextWentPostsNothing) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    auto queue = DatabaseQueue::inMemory();
    queue->write([](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (x)")); });

    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> fetches{0};
    std::atomic<int> executorCalls{0};
    auto doomed = std::make_unique<QObject>();
    Executor inner = qtExecutor(doomed.get());
    bool delivered = false;
    auto observation = queue->observe<qint64>(
        [&](Database& db) {
            // fetches++ yields the former value, so only the first fetch is held.
            if (fetches++ == 0) {
                entered.set_value();
                released.wait();
            }
            return countRows(db);
        },
        [&](std::function<void()> task) {
            ++executorCalls;
            inner(std::move(task));
        },
        [&](const qint64&) { delivered = true; });
    entered.get_future().wait();
    // Must return while the fetch is still blocked, since release is set only further down.
    observation = Observation();  // the view goes away while its fetch runs
    doomed.reset();
    release.set_value();
    // The one connection of an in-memory queue: this read runs once the observer's fetch is done.
    queue->read([](Database&) {});
    QCoreApplication::processEvents();
    // Stricter than the next check: the ended observation must not even call the executor.
    EXPECT_EQ(executorCalls.load(), 0);
    EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace tavlin
