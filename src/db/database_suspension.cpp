/*
 * Holds one process-wide flag that threads may set and read without a mutex.
 */
#include "db/database_suspension.h"

#include <atomic>

namespace tavlin::DatabaseSuspension {
namespace {
std::atomic<bool> suspended{false};
}

// Suspends are not counted: one resume clears them all.
void post(const QString& name) {
    if (name == suspendNotification)
        suspended.store(true);
    else if (name == resumeNotification)
        suspended.store(false);
}

bool isSuspended() {
    return suspended.load();
}

}  // namespace tavlin::DatabaseSuspension
