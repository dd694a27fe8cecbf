#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <utility>

namespace tavlin {

// A coroutine's wait for "something changed": the coroutine checks its own conditions, awaits `wait()`,
// and is resumed once, on a later turn of the event loop, however many `notify()` calls came meanwhile.
// (Awaiting a signal through QCoro queues one resumption per emission, and a second emission before the
// first resumption touches the freed awaiter.) A notify while nobody waits does nothing: the waiter
// checks its conditions before it awaits. Destroying the Wakeup drops a pending resumption.
class Wakeup : public QObject {
public:
    using QObject::QObject;

    void notify() {
        if (!waiting_ || scheduled_) return;
        scheduled_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                scheduled_ = false;
                if (auto waiting = std::exchange(waiting_, {})) waiting.resume();
            },
            Qt::QueuedConnection);
    }

    auto wait() {
        struct Awaiter {
            Wakeup* self;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept { self->waiting_ = waiting; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    std::coroutine_handle<> waiting_;
    bool scheduled_ = false;
};

}  // namespace tavlin
