#include "db/value_observation.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "db/database_writer.h"

namespace tavlin {

namespace {
// Fetches of observations run here, never on the thread that consumes the values.
QThreadPool& fetchPool() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        created->setExpiryTimeout(30000);
        return created;
    }();
    return *pool;
}
}  // namespace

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
    fetchPool().start([self = shared_from_this()] { self->run(); });
}

void ObserverBase::run() {
    auto writer = writer_.lock();
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || finished_ || !writer) {
            fetching_ = false;
            return;
        }
    }
    QSet<QString> region;
    try {
        writer->trackedRead(region, [this](Database& database) { fetch(database); });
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
