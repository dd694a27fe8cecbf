#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace tavlin {

// What an account operation's step came to: what it threw (null: it succeeded).
struct Outcome {
    std::exception_ptr failure;
};

// Awaits the step and hands back what it threw instead of throwing it, so that the caller can first see whether
// the model still exists and then show the failure its own way. The step's value goes to `into`, which the
// caller keeps until the returned task is done.
template <typename T, typename Into>
QCoro::Task<Outcome> caught(QCoro::Task<T> step, Into& into) {
    Outcome outcome;
    try {
        into = co_await std::move(step);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The same for a step without a value.
inline QCoro::Task<Outcome> caught(QCoro::Task<void> step) {
    Outcome outcome;
    try {
        co_await std::move(step);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The failure as an error of that kind; none when it is of another.
template <typename Error>
std::optional<Error> errorOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace tavlin
