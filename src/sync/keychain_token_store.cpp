#include "sync/keychain_token_store.h"

#include <qt6keychain/keychain.h>

#include "records/json.h"

namespace tavlin {

KeychainError::KeychainError(int code, const QString& message)
    : std::runtime_error(QString::fromLatin1("keyring error %1: %2").arg(code).arg(message).toStdString()), code_(code) {}

KeychainTokenStore::KeychainTokenStore(QString service, QString account, std::chrono::milliseconds timeout)
    : service_(std::move(service)), account_(std::move(account)), timeout_(timeout) {}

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
    job->start();
    auto finishing = qCoro(job, &QKeychain::Job::finished, timeout);
    const auto finished = co_await std::move(finishing);
    if (!finished) {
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
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw KeychainError(job->error(), job->errorString());
    co_return job->binaryData();
}

QCoro::Task<void> KeychainTokenStore::write(QString key, QByteArray data) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setBinaryData(data);
    auto running = run(job, timeout_);
    co_await std::move(running);
    if (job->error() != QKeychain::NoError) throw KeychainError(job->error(), job->errorString());
}

QCoro::Task<void> KeychainTokenStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    auto running = run(job, timeout_);
    co_await std::move(running);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw KeychainError(job->error(), job->errorString());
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
        auto reading = read(account_);
        const auto data = co_await std::move(reading);
        std::optional<AuthSession> session;
        if (data) session = AuthSession::fromJSON(TavlinJSON::read(*data));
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
    auto waiting = waitFor(previous);
    co_await std::move(waiting);
    auto writing = write(account_, data);
    co_await std::move(writing);
}

QCoro::Task<void> KeychainTokenStore::clear() {
    std::shared_ptr<Turn> previous;
    TurnGuard guard{enqueue(previous)};
    sharedLoad_.reset();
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

}  // namespace tavlin
