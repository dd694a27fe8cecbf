#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/http_exchange.h"
#include "support/test_server.h"
#include "support/wait_until.h"
#include "sync/server_address.h"
#include "sync/sync_error.h"
#include "sync/tavlin_client.h"
#include "sync/token_store.h"

namespace tavlin {

inline void PrintTo(const SyncError& error, std::ostream* out) {
    *out << error.description().toStdString();
}
inline void PrintTo(const AuthSession& s, std::ostream* out) {
    *out << "{user " << s.userId.string().toStdString() << ", email " << s.email.value_or("-").toStdString()
         << ", access " << s.accessToken.toStdString() << " until " << s.accessExpiresAt.seconds << ", refresh "
         << s.refreshToken.toStdString() << "}";
}

}  // namespace tavlin

namespace tavlin::testsupport {

// One QCoreApplication for the whole test program.
class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "velmora-sync-tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
};

inline ::testing::Environment* const coreEnvironment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

// Runs a task to its end in a nested event loop and hands back its value or rethrows its error (the
// library's own helper never returns when a task fails after it has suspended).
template <class T>
QCoro::Task<void> drive(QCoro::Task<T>& task, std::optional<T>& result, std::exception_ptr& error, bool& done,
                        QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> drive(QCoro::Task<void>& task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

template <class T>
T wait(QCoro::Task<T>&& task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = drive(task, result, error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void wait(QCoro::Task<void>&& task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto driver = drive(task, error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

// Runs the event loop until `done` holds, or fails the test after a generous bound.
inline bool spinUntil(const std::function<bool()>& done) {
    return waitUntil(done, 10000);
}

// A token store in memory that counts reads and can fail or hold its operations.
class ScriptedTokenStore : public InMemoryTokenStore {
public:
    using InMemoryTokenStore::InMemoryTokenStore;
    int loads = 0;
    int clears = 0;
    std::function<void()> failLoad;  // throws when set
    std::function<void()> failSave;
    bool unsaved = false;            // what holdsUnsaved() answers
    std::function<void()> onChange;  // as set by the store's user

    bool holdsUnsaved() const override { return unsaved; }
    void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }

    QCoro::Task<std::optional<AuthSession>> load() override {
        ++loads;
        if (failLoad) failLoad();
        auto loading = InMemoryTokenStore::load();
        co_return co_await std::move(loading);
    }
    QCoro::Task<void> save(AuthSession session) override {
        if (failSave) failSave();
        auto saving = InMemoryTokenStore::save(std::move(session));
        co_await std::move(saving);
    }
    QCoro::Task<void> clear() override {
        ++clears;
        auto clearing = InMemoryTokenStore::clear();
        co_await std::move(clearing);
    }
};

// The shared instant of the server's and the client's clocks.
inline const Instant kNow = Instant::fromUnixSeconds(1785000000.0);

// A test server on 127.0.0.1, one account signed in on it, and a client of it with a fixed clock.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server_.setNow(kNow);
        ASSERT_TRUE(server_.start(basePath()));
        userId_ = server_.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("correct horse"));
        store_ = std::make_shared<ScriptedTokenStore>();
        makeClient(server_.baseUrl());
    }

    virtual QString basePath() const { return {}; }

    void makeClient(const QUrl& base) {
        client_ = std::make_unique<TavlinClient>(base, store_,
                                                 DeviceInfo{QStringLiteral("linux"), QStringLiteral("Ann's desk")},
                                                 [this] { return clientNow_; });
        client_->setAcceptLanguage([this] { return language_; });
        // Far above a request's way on a busy computer (a TLS handshake under the sanitizers took more than 5 s):
        // only a server that never answers reaches it. The tests of time-outs set their own.
        client_->setTimeoutCap(std::chrono::seconds(30));
    }

    // Signs the account in on the server and stores that session as the client's.
    AuthSession signedIn(double expiresIn = 900) {
        server_.setAccessLifetime(expiresIn);
        const auto device = server_.signIn(userId_);
        AuthSession session{userId_,
                            QStringLiteral("ann@example.com"),
                            device.deviceId,
                            device.accessToken,
                            device.accessExpiresAt,
                            device.refreshToken,
                            device.refreshExpiresAt,
                            ServerAddress::origin(server_.baseUrl())};
        testsupport::wait(store_->save(session));
        return session;
    }

    template <class T>
    T await(QCoro::Task<T>&& task) {
        return testsupport::wait(std::move(task));
    }
    void await(QCoro::Task<void>&& task) { testsupport::wait(std::move(task)); }

    // The SyncError a task fails with; none when it succeeds or fails otherwise (the test then fails).
    template <class T>
    std::optional<SyncError> failure(QCoro::Task<T>&& task) {
        try {
            testsupport::wait(std::move(task));
        } catch (const SyncError& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "unexpected error: " << other.what();
            return std::nullopt;
        }
        ADD_FAILURE() << "the task succeeded";
        return std::nullopt;
    }

    // Requests still on their way are answered before their clients go: a request cut off with its client leaves
    // the task awaiting it suspended for good, its frames never freed. (A request a test holds on purpose is not
    // waited for beyond the bound.)
    static void finishRequestsOf(const std::vector<TavlinClient*>& clients) {
        const auto running = [&] {
            for (TavlinClient* client : clients) {
                if (!client->findChildren<HttpExchange*>().isEmpty()) return true;
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (running() && waited.elapsed() < 3000) {
            testsupport::waitForEventOrTick();
        }
    }

    std::vector<QString> paths() const {
        std::vector<QString> out;
        for (const auto& request : server_.log())
            out.push_back(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        return out;
    }

    tavlin::testing::TestServer server_;
    QNetworkAccessManager http_;
    std::shared_ptr<ScriptedTokenStore> store_;
    std::unique_ptr<TavlinClient> client_;
    Instant clientNow_ = kNow;
    QString language_ = QStringLiteral("ru");
    EntityID userId_;
};

inline SyncError error(SyncError::Case value) {
    return SyncError(value);
}

}  // namespace tavlin::testsupport
