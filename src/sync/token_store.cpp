/*
 * Implements the in-memory store: the load operations go through the synchronous readers, and each
 * access to a value holds the one mutex.
 */
#include "sync/token_store.h"

namespace tavlin {

QCoro::Task<std::optional<AuthSession>> InMemoryTokenStore::load() {
    co_return storedSession();
}

QCoro::Task<void> InMemoryTokenStore::save(AuthSession session) {
    // No co_await may be added while this lock is held: the coroutine could resume on another
    // thread, and a std::mutex must be unlocked by the thread that locked it.
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    co_return;
}

QCoro::Task<void> InMemoryTokenStore::clear() {
    std::lock_guard lock(mutex_);
    session_.reset();
    co_return;
}

QCoro::Task<std::optional<QString>> InMemoryTokenStore::loadPendingLogout() {
    co_return storedPendingLogout();
}

QCoro::Task<void> InMemoryTokenStore::savePendingLogout(std::optional<QString> token) {
    std::lock_guard lock(mutex_);
    pendingLogout_ = std::move(token);
    co_return;
}

std::optional<AuthSession> InMemoryTokenStore::storedSession() const {
    std::lock_guard lock(mutex_);
    return session_;
}

std::optional<QString> InMemoryTokenStore::storedPendingLogout() const {
    std::lock_guard lock(mutex_);
    return pendingLogout_;
}

}  // namespace tavlin
