#pragma once

#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace tavlin {

// Wakes the coroutines that wait for one shared operation.
class Completion : public QObject {
    Q_OBJECT
public:
    bool done = false;
Q_SIGNALS:
    void finished();
};

// The result of one operation that several coroutines await: the first finisher sets it once, every
// waiter gets the same value or the same error. Holders keep it alive with a shared_ptr.
template <class T>
class SharedResult {
public:
    void succeed(T value) {
        value_ = std::move(value);
        finish();
    }
    void fail(std::exception_ptr error) {
        error_ = std::move(error);
        finish();
    }
    bool isDone() const { return completion_->done; }

    // Waits for the result; rethrows the shared error.
    static QCoro::Task<T> wait(std::shared_ptr<SharedResult> shared) {
        if (!shared->completion_->done) co_await qCoro(shared->completion_.get(), &Completion::finished);
        if (shared->error_) std::rethrow_exception(shared->error_);
        // A copy: the task library would move from the shared value, and every waiter needs it.
        co_return T(*shared->value_);
    }

private:
    void finish() {
        completion_->done = true;
        Q_EMIT completion_->finished();
    }

    std::unique_ptr<Completion> completion_ = std::make_unique<Completion>();
    std::optional<T> value_;
    std::exception_ptr error_;
};

}  // namespace tavlin
