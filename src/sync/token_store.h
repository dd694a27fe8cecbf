#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <mutex>
#include <optional>

#include "sync/auth_session.h"

namespace tavlin {

// Where the signed-in session and one pending logout live between runs. The two are independent:
// `clear()` keeps the pending logout and `savePendingLogout` keeps the session. Operations are
// asynchronous (a keyring answers later); each may fail with the store's own error.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    // The stored session, or none.
    virtual QCoro::Task<std::optional<AuthSession>> load() = 0;
    // Replaces the stored session.
    virtual QCoro::Task<void> save(AuthSession session) = 0;
    // Removes the stored session; removing a missing one succeeds.
    virtual QCoro::Task<void> clear() = 0;
    // The pending-logout text, or none.
    virtual QCoro::Task<std::optional<QString>> loadPendingLogout() = 0;
    // Stores the pending-logout text; none removes it.
    virtual QCoro::Task<void> savePendingLogout(std::optional<QString> token) = 0;

    // Stores a session the server has just rotated (the stored one no longer works). Fails as `save`;
    // a store that can write it later keeps it meanwhile and writes it then (a later save or clear
    // replaces it).
    virtual QCoro::Task<void> saveRotated(AuthSession session) { return save(std::move(session)); }
    // Whether a rotated session is kept in memory, not written yet.
    virtual bool holdsUnsaved() const { return false; }
    // Called on the GUI thread when holdsUnsaved() changes, or when a read may now answer differently
    // than it did (a keyring was unlocked).
    virtual void setOnChange(std::function<void()> onChange) { (void)onChange; }
};

// Keeps both values in memory for the life of the object; never fails. Thread-safe.
class InMemoryTokenStore : public TokenStore {
public:
    explicit InMemoryTokenStore(std::optional<AuthSession> session = std::nullopt,
                                std::optional<QString> pendingLogout = std::nullopt)
        : session_(std::move(session)), pendingLogout_(std::move(pendingLogout)) {}

    QCoro::Task<std::optional<AuthSession>> load() override;
    QCoro::Task<void> save(AuthSession session) override;
    QCoro::Task<void> clear() override;
    QCoro::Task<std::optional<QString>> loadPendingLogout() override;
    QCoro::Task<void> savePendingLogout(std::optional<QString> token) override;

    // The current values, read synchronously (for tests and diagnostics).
    std::optional<AuthSession> storedSession() const;
    std::optional<QString> storedPendingLogout() const;

private:
    mutable std::mutex mutex_;
    std::optional<AuthSession> session_;
    std::optional<QString> pendingLogout_;
};

}  // namespace tavlin
