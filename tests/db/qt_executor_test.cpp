#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db/database_writer.h"

namespace tavlin {
namespace {

qint64 countRows(Database& db) { return *db.fetchValue(QStringLiteral("SELECT count(*) FROM t"))->integer(); }

// The application hands observation values to the GUI thread through its event loop.
TEST(QtExecutorTest, DeliversOnTheContextsThreadAndDropsTasksOfADestroyedContext) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    auto queue = DatabaseQueue::inMemory();
    queue->write([](Database& db) { db.execute(QStringLiteral("CREATE TABLE t (x)")); });

    QObject context;
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    std::vector<qint64> values;
    std::thread::id deliveredOn;
    auto observation = queue->observe<qint64>(countRows, qtExecutor(&context), [&](const qint64& value) {
        values.push_back(value);
        deliveredOn = std::this_thread::get_id();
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
            posted = true;
        },
        [&](const qint64&) { deliveredToDoomed = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!posted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(posted);
    doomed.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(deliveredToDoomed);
}

}  // namespace
}  // namespace tavlin
