/*
 * Lets plain, non-coroutine test code wait for a task: await hands it to a detail::collect wrapper
 * and turns the event loop until the wrapper reports its end, then returns the value or rethrows.
 */
#pragma once

#include "support/event_tick.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace tavlin::testsupport {

namespace detail {
template <class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
    try {
        *value = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<void> collect(QCoro::Task<void> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
}  // namespace detail

// Runs a coroutine to its end on the event loop and gives its value (or throws its error).
template <class T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    // The wrapper starts at once and runs on after the task returned here is dropped. It writes
    // through pointers to these locals, so await must not leave before done is set.
    detail::collect(std::move(task), &value, &error, &done);
    while (!done) waitForEventOrTick();
    if (error) std::rethrow_exception(error);
    // No error means that collect assigned value, so it holds something here.
    return std::move(*value);
}
inline void await(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    bool done = false;
    detail::collect(std::move(task), &error, &done);
    while (!done) waitForEventOrTick();
    if (error) std::rethrow_exception(error);
}

}  // namespace tavlin::testsupport
