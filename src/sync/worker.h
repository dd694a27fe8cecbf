#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavlin {

// Runs `body` on a worker thread of the global pool and resumes the awaiting coroutine on its own
// thread with the body's value, or rethrows the body's error there. The store's synchronous
// operations reach the database this way, so the GUI thread never waits for it.
template <class T>
QCoro::Task<T> onWorker(std::function<T()> body) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // The outcome travels behind a pointer: awaiting a future copies its result, and a large value
    // (a pulled page) copied and freed there would cost the resuming thread what the worker saved.
    QFuture<std::shared_ptr<Outcome>> future = QtConcurrent::run([body = std::move(body)]() {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->value.emplace(body());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        return outcome;
    });
    const std::shared_ptr<Outcome> outcome = co_await future;
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

inline QCoro::Task<void> onWorkerVoid(std::function<void()> body) {
    QFuture<std::exception_ptr> future = QtConcurrent::run([body = std::move(body)]() -> std::exception_ptr {
        try {
            body();
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr error = co_await future;
    if (error) std::rethrow_exception(error);
}

}  // namespace tavlin
