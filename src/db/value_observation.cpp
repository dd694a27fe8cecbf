#include "db/value_observation.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "db/database_writer.h"

namespace tavlin {

namespace {
// Fetches of observations run here, never on the thread that consumes the values. Made once and never
// destroyed (its threads may outlive main); stopObservationWorkers() empties it before exit.
struct FetchPool {
    QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        created->setExpiryTimeout(30000);
        return created;
    }();
    std::mutex mutex;
    bool stopped = false;
};

FetchPool& fetchPool() {
    static FetchPool* pool = new FetchPool;  // never destroyed: reached from worker threads
    return *pool;
}
}  // namespace

void stopObservationWorkers() {
    FetchPool& fetches = fetchPool();
    {
        std::lock_guard lock(fetches.mutex);
        fetches.stopped = true;
    }
    fetches.pool->clear();
    fetches.pool->waitForDone();
}

bool FetchGate::enter() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    ++inside_;
    return true;
}

void FetchGate::leave() {
    std::lock_guard lock(mutex_);
    if (--inside_ == 0) empty_.notify_all();
}

void FetchGate::close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    empty_.wait(lock, [&] { return inside_ == 0; });
}

Executor immediateExecutor() {
    return [](std::function<void()> task) { task(); };
}

Executor qtExecutor(QObject* context) {
    // A fetch that ends after its view went away must not post to the destroyed context.
    return [context = QPointer<QObject>(context)](std::function<void()> task) {
        if (QObject* target = context.data()) QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
    };
}

void ObserverBase::start() {
    {
        std::lock_guard lock(mutex_);
        fetching_ = true;
    }
    schedule();
}

void ObserverBase::cancel() {
    std::lock_guard posting(postMutex_);
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

bool ObserverBase::isActive() const {
    std::lock_guard lock(mutex_);
    return !cancelled_ && !finished_;
}

void ObserverBase::databaseChanged(const QSet<QString>& tables) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || finished_) return;
        if (fetching_) {
            // The running fetch may have read before this commit: decided when it has found its region.
            changedDuringFetch_.unite(tables);
            return;
        }
        if (!region_.intersects(tables)) return;
        fetching_ = true;
    }
    schedule();
}

void ObserverBase::post(std::function<void()> task) {
    {
        // Cancelled while a fetch ran: the executor's context may be gone with its owner.
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
    }
    auto self = shared_from_this();
    std::lock_guard posting(postMutex_);
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;  // the executor's context may already be gone
    }
    executor_([self, task = std::move(task)] {
        {
            std::lock_guard lock(self->mutex_);
            if (self->cancelled_) return;
        }
        task();
    });
}

void ObserverBase::schedule() {
    FetchPool& fetches = fetchPool();
    std::lock_guard stopping(fetches.mutex);
    if (!fetches.stopped) {
        fetches.pool->start([self = shared_from_this()] { self->run(); });
        return;
    }
    std::lock_guard lock(mutex_);
    fetching_ = false;
}

void ObserverBase::run() {
    // Inside the gate the writer is alive; it waits for this fetch and its delivery before it goes away.
    const bool entered = gate_->enter();
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || finished_ || !entered) {
            fetching_ = false;
            if (entered) gate_->leave();
            return;
        }
    }
    struct Leave {
        FetchGate& gate;
        ~Leave() { gate.leave(); }
    } leave{*gate_};
    QSet<QString> region;
    try {
        writer_->trackedRead(region, [this](Database& database) { fetch(database); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            fetching_ = false;
        }
        deliverError(std::current_exception());
        return;
    }
    deliverIfChanged();
    bool again = false;
    {
        std::lock_guard lock(mutex_);
        region_ = std::move(region);
        again = !cancelled_ && changedDuringFetch_.intersects(region_);
        changedDuringFetch_.clear();
        fetching_ = again;
    }
    if (again) schedule();
}

}  // namespace tavlin
