#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

#include "db/value_observation.h"

namespace tavlin::testsupport {

// Collects the values of an observation in a blocking queue, as a test consumer.
template <class T>
class ValueQueue {
public:
    std::function<void(const T&)> onValue() {
        return [this](const T& value) {
            {
                std::lock_guard lock(mutex_);
                values_.push_back(value);
            }
            changed_.notify_all();
        };
    }
    std::function<void(std::exception_ptr)> onError() {
        return [this](std::exception_ptr error) {
            {
                std::lock_guard lock(mutex_);
                error_ = error;
            }
            changed_.notify_all();
        };
    }

    // The next value; absent when none arrives in time (a failure in every test that calls it).
    std::optional<T> next(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return !values_.empty(); })) return std::nullopt;
        T value = values_.front();
        values_.pop_front();
        return value;
    }
    // Takes values until one satisfies done; every value taken is appended to seen.
    template <class P>
    bool nextUntil(P done, std::vector<T>& seen, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        while (auto value = next(timeout)) {
            seen.push_back(*value);
            if (done(*value)) return true;
        }
        return false;
    }
    std::exception_ptr waitForError(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return error_ != nullptr; });
        return error_;
    }
    size_t pending() {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<T> values_;
    std::exception_ptr error_;
};

}  // namespace tavlin::testsupport
