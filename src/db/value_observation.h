#pragma once

#include <QSet>
#include <QString>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace tavlin {

class Database;
class DatabaseWriter;

// Where an observation hands over its values: a function that runs a task, in order, somewhere.
using Executor = std::function<void(std::function<void()>)>;

// Runs each task at once on the thread that produced the value (a database worker).
Executor immediateExecutor();
// Queues each task to the thread of `context` (the GUI thread in the application); tasks that arrive
// after `context` is destroyed are dropped.
Executor qtExecutor(QObject* context);

// Stops the fetches of every observation for good and waits for the running ones. The application calls it
// before returning from main: a fetch still running then would use objects that exit destroys.
void stopObservationWorkers();

// What the fetches of one database pass through: closed by the database before it goes away, which waits
// for the fetches inside; a fetch that comes later finds it closed and does nothing.
class FetchGate {
public:
    // False once closed; otherwise the caller is inside until leave().
    bool enter();
    void leave();
    // Lets no one in any more and waits until nobody is inside.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable empty_;
    int inside_ = 0;
    bool closed_ = false;
};

// The shared part of an observation: tracks the tables its fetch read, re-fetches after commits that
// changed one of them (one fetch at a time, later commits coalesced into one more fetch), and hands over
// values that differ from the last one delivered.
class ObserverBase : public std::enable_shared_from_this<ObserverBase> {
public:
    virtual ~ObserverBase() = default;

    void start();
    void cancel();
    bool isActive() const;
    // Called after every commit of the writer, in commit order, with the tables it changed.
    void databaseChanged(const QSet<QString>& tables);

protected:
    // writer is used only while inside gate, which the writer closes before it goes away.
    ObserverBase(DatabaseWriter* writer, std::shared_ptr<FetchGate> gate, Executor executor)
        : writer_(writer), gate_(std::move(gate)), executor_(std::move(executor)) {}

    // Runs the fetch and keeps its result.
    virtual void fetch(Database& database) = 0;
    // Hands the kept result over unless it equals the last one handed over.
    virtual void deliverIfChanged() = 0;
    virtual void deliverError(std::exception_ptr error) = 0;
    void post(std::function<void()> task);

private:
    void schedule();
    void run();

    DatabaseWriter* writer_;
    std::shared_ptr<FetchGate> gate_;
    Executor executor_;
    mutable std::mutex mutex_;
    // Held while a value is handed to the executor and while cancelling, so that once cancel() returns no
    // task reaches the executor any more and its context may be destroyed. Recursive: a delivery may cancel.
    std::recursive_mutex postMutex_;
    bool cancelled_ = false;
    bool finished_ = false;
    bool fetching_ = false;
    QSet<QString> region_;
    QSet<QString> changedDuringFetch_;
};

template <class T>
class Observer final : public ObserverBase {
public:
    Observer(DatabaseWriter* writer, std::shared_ptr<FetchGate> gate, Executor executor,
             std::function<T(Database&)> fetch, std::function<void(const T&)> onValue,
             std::function<void(std::exception_ptr)> onError)
        : ObserverBase(writer, std::move(gate), std::move(executor)),
          fetch_(std::move(fetch)),
          onValue_(std::move(onValue)),
          onError_(std::move(onError)) {}

private:
    void fetch(Database& database) override { latest_.emplace(fetch_(database)); }
    // The value is held once, for the next comparison, and the delivery shares it: a value can be a thousand rows.
    void deliverIfChanged() override {
        T value = std::move(*latest_);
        latest_.reset();
        if (lastDelivered_ && *lastDelivered_ == value) return;
        lastDelivered_ = std::make_shared<const T>(std::move(value));
        post([this, delivered = lastDelivered_] { onValue_(*delivered); });
    }
    void deliverError(std::exception_ptr error) override {
        if (onError_) post([this, error] { onError_(error); });
    }

    std::function<T(Database&)> fetch_;
    std::function<void(const T&)> onValue_;
    std::function<void(std::exception_ptr)> onError_;
    std::optional<T> latest_;  // between a fetch and its delivery
    std::shared_ptr<const T> lastDelivered_;
};

// The handle of a running observation; dropping it (or cancel()) stops the fetches and the deliveries.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::shared_ptr<ObserverBase> observer) : observer_(std::move(observer)) {}
    Observation(Observation&&) noexcept = default;
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            cancel();
            observer_ = std::move(other.observer_);
        }
        return *this;
    }
    ~Observation() { cancel(); }

    void cancel() {
        if (observer_) observer_->cancel();
        observer_.reset();
    }
    // False once cancelled or ended by an error.
    bool isActive() const { return observer_ && observer_->isActive(); }

private:
    std::shared_ptr<ObserverBase> observer_;
};

}  // namespace tavlin
