#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "sync/keyring_lock.h"
#include "sync/shared_result.h"
#include "sync/token_store.h"

namespace tavlin {

// A keyring call failed: `code` is the keyring library's error number (or `timedOut`, or `locked` when
// the keyring is locked, whatever the library answered). Never carries the secret.
class KeychainError : public std::runtime_error {
public:
    static constexpr int timedOut = -1;
    static constexpr int locked = -2;
    KeychainError(int code, const QString& message);
    int code() const { return code_; }
    bool operator==(const KeychainError& other) const { return code_ == other.code_; }

private:
    int code_;
};

// The session and the pending logout as two secrets of the desktop's keyring (the Secret Service on
// Linux), under one service: the account name holds the session's JSON form, the account name followed
// by ".pending-logout" the pending token's UTF-8 bytes. Never falls back to plain text: without a keyring
// every operation fails with KeychainError.
//
// Operations run one at a time in call order (a write is queued the moment it is called), so a later
// write always lands after an earlier one; loads called while a load is the last queued operation share
// it. A keyring that does not answer within `timeout` fails the operation with KeychainError::timedOut.
//
// A locked keyring answers a read as if the item were absent: a read that finds nothing while the
// keyring is locked fails with KeychainError::locked instead, and nothing is removed. A rotated session
// that cannot be written because the keyring is locked is kept in memory (loads answer it) and written
// when the keyring is unlocked.
class KeychainTokenStore : public TokenStore {
public:
    KeychainTokenStore(QString service, QString account, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~KeychainTokenStore() override;

    // The application's service name and account.
    static constexpr const char* defaultService = "app.velmora.Velmora.auth";
    static constexpr const char* defaultAccount = "session";

    QCoro::Task<std::optional<AuthSession>> load() override;
    QCoro::Task<void> save(AuthSession session) override;
    QCoro::Task<void> clear() override;
    QCoro::Task<std::optional<QString>> loadPendingLogout() override;
    QCoro::Task<void> savePendingLogout(std::optional<QString> token) override;
    QCoro::Task<void> saveRotated(AuthSession session) override;
    bool holdsUnsaved() const override { return unsaved_.has_value(); }
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

    const QString& service() const { return service_; }
    const QString& account() const { return account_; }

private:
    using Turn = SharedResult<bool>;
    // Waits for every operation queued before this one; the returned turn must be finished afterwards.
    std::shared_ptr<Turn> enqueue(std::shared_ptr<Turn>& previous);
    QCoro::Task<std::optional<QByteArray>> read(QString key);
    QCoro::Task<void> write(QString key, QByteArray data);
    QCoro::Task<void> remove(QString key);
    QCoro::Task<std::optional<AuthSession>> loadQueued();
    // Throws KeychainError::locked when the keyring is locked (and follows it from then on).
    QCoro::Task<void> lockedFailure();
    // The keyring may have been unlocked: writes a kept session.
    QCoro::Task<void> keyringChanged();
    void setUnsaved(std::optional<AuthSession> session);

    QString service_;
    QString account_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<Turn> tail_;
    std::shared_ptr<SharedResult<std::optional<AuthSession>>> sharedLoad_;
    KeyringLock lock_;
    std::optional<AuthSession> unsaved_;
    uint64_t writes_ = 0;  // saves and clears called so far
    std::function<void()> onChange_;
};

}  // namespace tavlin
