#include "sync/keychain_token_store.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

#include "platform/wakeup.h"
#include "records/json.h"

namespace tavlin {

KeychainError::KeychainError(int code, const QString& message)
    : std::runtime_error(QString::fromLatin1("keyring error %1: %2").arg(code).arg(message).toStdString()),
      code_(code) {}

KeychainTokenStore::KeychainTokenStore(QString service, QString account, std::chrono::milliseconds timeout)
    : service_(std::move(service)), account_(std::move(account)), timeout_(timeout) {
    QObject::connect(&lock_, &KeyringLock::changed, &lock_, [this] { keyringChanged(); });
}

KeychainTokenStore::~KeychainTokenStore() = default;

std::shared_ptr<KeychainTokenStore::Turn> KeychainTokenStore::enqueue(std::shared_ptr<Turn>& previous) {
    previous = tail_;
    auto mine = std::make_shared<Turn>();
    tail_ = mine;
    return mine;
}

namespace {

// Runs one keyring job and waits for it, at most `timeout`.
QCoro::Task<void> run(QKeychain::Job* job, std::chrono::milliseconds timeout) {
    job->setAutoDelete(false);
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job*)> owner(job, [](QKeychain::Job* j) { j->deleteLater(); });
    // One wake-up for the answer and the time-out, whichever comes first and however close together:
    // what the connections touch belongs to the wake-up, which is deleted later.
    const std::unique_ptr<Wakeup, void (*)(Wakeup*)> wake(new Wakeup, [](Wakeup* w) { w->deleteLater(); });
    auto* patience = new QTimer(wake.get());
    patience->setSingleShot(true);
    QObject::connect(patience, &QTimer::timeout, wake.get(), &Wakeup::notify);
    auto finished = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, wake.get(), [finished, w = wake.get()] {
        *finished = true;
        w->notify();
    });
    patience->start(timeout);
    job->start();
    if (!*finished) co_await wake->wait();
    if (!*finished) {
        // The job may still answer later; let it delete itself then.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        owner.release();
        throw KeychainError(KeychainError::timedOut, QString::fromLatin1("the keyring did not answer"));
    }
}

// Passes the turn on when the operation ends, however it ends.
struct TurnGuard {
    std::shared_ptr<SharedResult<bool>> turn;
    ~TurnGuard() { turn->succeed(true); }
};

QCoro::Task<void> waitFor(std::shared_ptr<SharedResult<bool>> previous) {
    if (!previous) co_return;
    auto waiting = SharedResult<bool>::wait(previous);
    co_await std::move(waiting);
}

}  // namespace

QCoro::Task<std::optional<QByteArray>> KeychainTokenStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    auto running = run(job, timeout_);
    co_await std::move(running);
    // Read before the next wait: the job is deleted on a later turn of the event loop.
    const QKeychain::Error error = job->error();
    const QString message = job->errorString();
    const QByteArray data = job->binaryData();
    if (error != QKeychain::NoError) {
        auto asking = lockedFailure();
        co_await std::move(asking);
    }
    if (error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (error != QKeychain::NoError) throw KeychainError(error, message);
    co_return data;
}

QCoro::Task<void> KeychainTokenStore::lockedFailure() {
    auto asking = lock_.isLocked();
    if (!co_await std::move(asking)) co_return;
    // Told when it is unlocked, so that what could not be read or written is tried again.
    lock_.watch();
    throw KeychainError(KeychainError::locked, QString::fromLatin1("the keyring is locked"));
}

QCoro::Task<void> KeychainTokenStore::write(QString key, QByteArray data) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setBinaryData(data);
    auto running = run(job, timeout_);
    co_await std::move(running);
    const QKeychain::Error error = job->error();
    const QString message = job->errorString();
    if (error != QKeychain::NoError) {
        auto asking = lockedFailure();
        co_await std::move(asking);
        throw KeychainError(error, message);
    }
}

QCoro::Task<void> KeychainTokenStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    auto running = run(job, timeout_);
    co_await std::move(running);
    const QKeychain::Error error = job->error();
    const QString message = job->errorString();
    // A locked keyring may answer "not found", or even success, for an item it still holds.
    auto asking = lockedFailure();
    co_await std::move(asking);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) throw KeychainError(error, message);
}

QCoro::Task<std::optional<AuthSession>> KeychainTokenStore::load() {
    // A load that is still the last queued operation answers for this call too.
    if (sharedLoad_ && !sharedLoad_->isDone()) {
        auto joining = SharedResult<std::optional<AuthSession>>::wait(sharedLoad_);
        co_return co_await std::move(joining);
    }
    auto loading = loadQueued();
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<AuthSession>> KeychainTokenStore::loadQueued() {
    std::shared_ptr<Turn> previous;
    TurnGuard guard{enqueue(previous)};
    auto shared = std::make_shared<SharedResult<std::optional<AuthSession>>>();
    sharedLoad_ = shared;
    auto waiting = waitFor(previous);
    co_await std::move(waiting);
    try {
        // A rotated session not written yet is newer than the stored one.
        std::optional<AuthSession> session = unsaved_;
        if (!session) {
            auto reading = read(account_);
            const auto data = co_await std::move(reading);
            if (data) session = AuthSession::fromJSON(TavlinJSON::read(*data));
        }
        shared->succeed(session);
    } catch (...) {
        shared->fail(std::current_exception());
    }
    if (sharedLoad_ == shared) sharedLoad_.reset();
    auto result = SharedResult<std::optional<AuthSession>>::wait(shared);
    co_return co_await std::move(result);
}

QCoro::Task<void> KeychainTokenStore::save(AuthSession session) {
    const QByteArray data = TavlinJSON::write(QJsonValue(session.toJSON()));
    std::shared_ptr<Turn> previous;
    TurnGuard guard{enqueue(previous)};
    sharedLoad_.reset();  // a later load must see this write
    ++writes_;
    setUnsaved(std::nullopt);  // this one replaces a kept one
    auto waiting = waitFor(previous);
    co_await std::move(waiting);
    auto writing = write(account_, data);
    co_await std::move(writing);
}

QCoro::Task<void> KeychainTokenStore::clear() {
    std::shared_ptr<Turn> previous;
    TurnGuard guard{enqueue(previous)};
    sharedLoad_.reset();
    ++writes_;
    setUnsaved(std::nullopt);
    auto waiting = waitFor(previous);
    co_await std::move(waiting);
    auto removing = remove(account_);
    co_await std::move(removing);
}

QCoro::Task<std::optional<QString>> KeychainTokenStore::loadPendingLogout() {
    std::shared_ptr<Turn> previous;
    TurnGuard guard{enqueue(previous)};
    auto waiting = waitFor(previous);
    co_await std::move(waiting);
    auto reading = read(account_ + QString::fromLatin1(".pending-logout"));
    const auto data = co_await std::move(reading);
    if (!data) co_return std::nullopt;
    co_return QString::fromUtf8(*data);
}

QCoro::Task<void> KeychainTokenStore::savePendingLogout(std::optional<QString> token) {
    std::shared_ptr<Turn> previous;
    TurnGuard guard{enqueue(previous)};
    auto waiting = waitFor(previous);
    co_await std::move(waiting);
    const QString key = account_ + QString::fromLatin1(".pending-logout");
    auto changing = token ? write(key, token->toUtf8()) : remove(key);
    co_await std::move(changing);
}

QCoro::Task<void> KeychainTokenStore::saveRotated(AuthSession session) {
    uint64_t mine = 0;
    std::exception_ptr failure;
    bool locked = false;
    try {
        auto saving = save(session);
        mine = writes_;
        co_await std::move(saving);
    } catch (const KeychainError& error) {
        failure = std::current_exception();
        locked = error.code() == KeychainError::locked;
    } catch (...) {
        failure = std::current_exception();
    }
    // Kept unless something newer was saved or cleared meanwhile.
    if (locked && writes_ == mine) {
        setUnsaved(session);
        lock_.watch();
    }
    if (failure) std::rethrow_exception(failure);
}

void KeychainTokenStore::setUnsaved(std::optional<AuthSession> session) {
    if (unsaved_ == session) return;
    unsaved_ = std::move(session);
    if (onChange_) onChange_();
}

QCoro::Task<void> KeychainTokenStore::keyringChanged() {
    if (onChange_) onChange_();
    if (!unsaved_) co_return;
    const AuthSession session = *unsaved_;
    const QByteArray data = TavlinJSON::write(QJsonValue(session.toJSON()));
    std::shared_ptr<Turn> previous;
    TurnGuard guard{enqueue(previous)};
    auto waiting = waitFor(previous);
    co_await std::move(waiting);
    if (unsaved_ != session) co_return;
    try {
        auto writing = write(account_, data);
        co_await std::move(writing);
    } catch (...) {
        // Still locked (or failing): the next change of the keyring tries again.
        co_return;
    }
    if (unsaved_ == session) setUnsaved(std::nullopt);
}

}  // namespace tavlin
