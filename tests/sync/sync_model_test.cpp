#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>

#include "engine_fixture.h"
#include "platform/manual_clock.h"
#include "sync/sync_model.h"

namespace tavlin {
namespace {

using testsupport::EngineFixture;
using testsupport::kNow;
using Fault = testing::TestServer::Fault;
using namespace std::chrono_literals;

// The account side as the model sees it: a switchable sign-in state over the fixture's client.
class FakeAccount : public SyncAccount {
public:
    bool signedIn = true;
    TavlinClient* current = nullptr;
    int loads = 0;
    std::function<void()> onLoad;

    bool isSignedIn() const override { return signedIn; }
    TavlinClient* client() const override { return current; }
    QCoro::Task<void> load() override {
        ++loads;
        if (onLoad) onLoad();
        co_return;
    }
    QString failureMessage(const std::exception_ptr& error) const override {
        try {
            std::rethrow_exception(error);
        } catch (const SyncError& e) {
            return QStringLiteral("failed: ") + e.description();
        } catch (...) {
            return QStringLiteral("failed");
        }
    }
};

// A live channel that fails every run at once, or stays connected until cancelled.
class FakeLive : public LiveChannel {
public:
    struct Script {
        int runs = 0;
        bool connect = false;
        std::optional<SyncError> failWith = SyncError::network(NetworkCode::cannotConnectToHost);
        std::vector<double> startedAt;  // seconds on the manual clock
        LiveListener::OnChanged onChanged;
        // False once the script is gone: a run the model left waiting must not touch it.
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        Script() = default;
        Script(const Script&) = delete;
        ~Script() { *alive = false; }
        int cancels = 0;
        std::function<void()> end;  // ends a connected run with `endWith`, a dropped connection unless set
        std::optional<SyncError> endWith;
        bool endAtOnce = false;  // a connected run ends (with `endWith`) as soon as it was announced
    };
    FakeLive(Script& script, std::function<double()> now) : script_(script), now_(std::move(now)) {}
    // A run still waiting when the channel goes (at the end of a test) ends without touching it again.
    ~FakeLive() override { *alive_ = false; }

    QCoro::Task<void> run(LiveListener::OnConnected onConnected, LiveListener::OnChanged onChanged) override {
        const std::shared_ptr<bool> channel = alive_;
        const std::shared_ptr<bool> script = script_.alive;
        const auto alive = [channel, script] { return *channel && *script; };
        ++script_.runs;
        script_.startedAt.push_back(now_());
        if (!script_.connect) throw *script_.failWith;
        auto connecting = onConnected();
        co_await std::move(connecting);
        if (!alive()) co_return;
        if (script_.endAtOnce) throw script_.endWith.value_or(SyncError::network(NetworkCode::networkConnectionLost));
        script_.onChanged = onChanged;
        QObject waker;
        bool ended = false;
        bool cancelled = false;
        cancel_ = [&] {
            cancelled = true;
            QMetaObject::invokeMethod(
                &waker, [] {}, Qt::QueuedConnection);
        };
        script_.end = [&] { ended = true; };
        while (!ended && !cancelled) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(5);
            co_await tick;
            if (!alive()) co_return;
        }
        cancel_ = {};
        script_.end = {};
        if (cancelled) throw LiveListener::Cancelled();
        throw script_.endWith.value_or(SyncError::network(NetworkCode::networkConnectionLost));
    }
    void cancel() override {
        ++script_.cancels;
        if (cancel_) cancel_();
    }

private:
    Script& script_;
    std::function<double()> now_;
    std::function<void()> cancel_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs the event loop until `done`, looking at it after every event and every tick; false after 20 s.
bool spin(const std::function<bool()>& done) {
    return testsupport::waitUntil(done, 20000);
}

class SyncModelTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ASSERT_TRUE(settingsFolder_.isValid());
        settings_ =
            std::make_unique<QSettings>(settingsFolder_.filePath(QStringLiteral("velmora.ini")), QSettings::IniFormat);
        account_.current = client_.get();
        sync();  // binds the store, so later edits go straight to the outbox
        makeModel();
    }
    void TearDown() override {
        if (model_) {
            EXPECT_TRUE(spin([&] { return !model_->isSyncing(); }));
        }
        model_.reset();
    }

    void makeModel() {
        model_ = std::make_unique<SyncModel>(localStore_, *files_, account_, clock_, *settings_);
        model_->setLiveChannelFactory(
            [this](TavlinClient*) { return std::make_unique<FakeLive>(live_, [this] { return seconds(); }); });
    }
    double seconds() const { return double(clock_.now().toMSecsSinceEpoch() - start_.toMSecsSinceEpoch()) / 1000.0; }
    size_t pulls() const { return server_.requests(QStringLiteral("v1/sync/pull")).size(); }
    // Moves the clock in steps of at most 100 ms, after each step letting what it woke run and a sync it
    // started finish.
    void advance(std::chrono::milliseconds by) {
        while (by.count() > 0) {
            const auto step = std::min(by, std::chrono::milliseconds(100));
            clock_.advance(step);
            by -= step;
            for (int n = 0; n < 3; ++n) QCoreApplication::processEvents();
            ASSERT_TRUE(spin([&] { return !model_->isSyncing(); }));
        }
    }
    void settle() {
        ASSERT_TRUE(spin([&] { return !model_->isSyncing(); }));
    }

    QDateTime start_ = QDateTime::fromSecsSinceEpoch(1785000000, Qt::UTC);
    ManualClock clock_{start_, QTimeZone("Europe/Berlin")};
    QTemporaryDir settingsFolder_;
    std::unique_ptr<QSettings> settings_;
    FakeAccount account_;
    FakeLive::Script live_;
    std::unique_ptr<SyncModel> model_;
};

TEST_F(SyncModelTest, EditsStartOneSyncOneAndAHalfSecondsAfterTheFirst) {
    model_->start();
    ASSERT_TRUE(spin([&] { return model_->outbox() == OutboxSummary{}; }));
    server_.clearLog();
    createItem(QStringLiteral("one"));
    ASSERT_TRUE(spin([&] { return model_->outbox().pending == 1; }));
    advance(1000ms);
    createItem(QStringLiteral("two"));
    createItem(QStringLiteral("three"));
    ASSERT_TRUE(spin([&] { return model_->outbox().pending == 3; }));
    // Activating the window while the delay is pending schedules nothing new.
    model_->setActive(true);
    advance(499ms);
    EXPECT_EQ(pulls(), 0u);
    advance(1ms);
    EXPECT_EQ(pulls(), 1u);
    EXPECT_EQ(pushSizes(), std::vector<int>{3});
    // The pushed changes make the pending count fall: nothing more is scheduled.
    ASSERT_TRUE(spin([&] { return model_->outbox().pending == 0; }));
    advance(10s);
    EXPECT_EQ(pulls(), 1u);
    EXPECT_EQ(model_->lastSync(), clock_.now().addMSecs(-10000));
}

TEST_F(SyncModelTest, FailuresBackOffAndASuccessResetsTheDelay) {
    for (int n = 0; n < 3; ++n) server_.script("GET", QStringLiteral("v1/sync/pull"), Fault(503, "busy"));
    server_.clearLog();
    auto first = model_->syncNow();
    settle();
    EXPECT_EQ(model_->lastError(),
              QStringLiteral("failed: ") + SyncError::server(503, QStringLiteral("busy")).description());
    const std::vector<std::pair<std::chrono::milliseconds, size_t>> steps = {{4999ms, 1}, {1ms, 2},     {9999ms, 2},
                                                                             {1ms, 3},    {19999ms, 3}, {1ms, 4}};
    for (const auto& [by, expected] : steps) {
        advance(by);
        EXPECT_EQ(pulls(), expected) << seconds();
    }
    // The fourth run succeeded: no error, delay back to 0, and the next failure waits 5 s again.
    EXPECT_EQ(model_->lastError(), std::nullopt);
    EXPECT_EQ(model_->retryDelay(), 0);
    server_.script("GET", QStringLiteral("v1/sync/pull"), Fault(500));
    auto again = model_->syncNow();
    settle();
    EXPECT_EQ(model_->retryDelay(), 5);
    advance(5s);
    EXPECT_EQ(pulls(), 6u);
}

TEST_F(SyncModelTest, RateLimitWaitsAtLeastItsRetryAfterWithinTheCap) {
    struct Case {
        QByteArray retryAfter;
        std::chrono::milliseconds wait;
    };
    const Case cases[] = {{"2", 5s}, {"42", 42s}, {"999999", 3600s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retryAfter.constData());
        model_.reset();
        makeModel();
        server_.script("GET", QStringLiteral("v1/sync/pull"),
                       Fault(429, "rate_limited", "slow down", std::nullopt, {{"Retry-After", c.retryAfter}}));
        server_.clearLog();
        auto run = model_->syncNow();
        settle();
        advance(c.wait - 1ms);
        EXPECT_EQ(pulls(), 1u);
        advance(1ms);
        EXPECT_EQ(pulls(), 2u);
    }
}

// One edit a second for 100 s against a server that refuses every push: the pushes keep to the back-off (and
// to the server's Retry-After), however many edits ask for a sync in between.
TEST_F(SyncModelTest, EditsWaitForTheBackOffAndTheServersRetryAfter) {
    struct Case {
        const char* name;
        Fault refusal;
        std::vector<double> gaps;  // seconds between one push and the next
    };
    const std::vector<Case> cases{
        {"429 with Retry-After 40",
         Fault(429, "rate_limited", "slow down", std::nullopt, {{"Retry-After", "40"}}),
         {40, 40}},
        {"503 without Retry-After", Fault(503, "busy"), {5, 10, 20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        makeModel();
        for (int n = 0; n < 100; ++n) server_.script("POST", QStringLiteral("v1/sync/push"), c.refusal);
        server_.clearLog();
        // Pushes refused in an earlier case left their changes waiting.
        const int64_t waiting = localStore_.outboxSummary().pending;
        model_->start();
        const double start = seconds();
        std::vector<double> pushedAt;
        for (int second = 0; second < 100; ++second) {
            createItem(QStringLiteral("edit %1").arg(second));
            // The model learns of each edit before the clock moves on.
            ASSERT_TRUE(spin([&] { return model_->outbox().pending == waiting + second + 1; }));
            for (int step = 0; step < 10; ++step) {
                advance(100ms);
                while (pushedAt.size() < server_.requests(QStringLiteral("v1/sync/push")).size())
                    pushedAt.push_back(seconds() - start);
            }
        }
        std::cout << c.name << ": " << pushedAt.size() << " pushes in 100 s, at";
        for (const double at : pushedAt) std::cout << ' ' << at;
        std::cout << " s\n";
        // The first push comes the edit delay after the first edit; the next ones only when the back-off ends.
        ASSERT_EQ(pushedAt.size(), c.gaps.size() + 1);
        EXPECT_NEAR(pushedAt.front(), 1.5, 0.01);
        for (size_t n = 0; n < c.gaps.size(); ++n) EXPECT_NEAR(pushedAt[n + 1] - pushedAt[n], c.gaps[n], 0.01) << n;
        server_.clearFaults();
    }
}

// Changes still waiting after a sync that pushed (made while it ran, their count hidden by the ones it completed)
// go in a sync shortly after; a sync that pushed nothing starts no other.
TEST_F(SyncModelTest, ChangesLeftAfterASyncThatPushedGoShortlyAfter) {
    model_->start();
    createItem(QStringLiteral("first"));
    createItem(QStringLiteral("second"));
    ASSERT_TRUE(spin([&] { return model_->outbox().pending == 2; }));
    const std::vector<PendingChange> waiting = localStore_.pendingChanges(10);
    ASSERT_EQ(waiting.size(), 2u);
    // The server takes the first change only, then none.
    const int64_t seq = server_.serverSeq() + 1;
    const QByteArray first =
        QStringLiteral(R"({"results":[{"change_id":"%1","status":"applied","seq":%2}],"server_seq":%2})")
            .arg(waiting.front().changeId)
            .arg(seq)
            .toUtf8();
    server_.script("POST", QStringLiteral("v1/sync/push"), Fault(200, {}, {}, first));
    server_.script("POST", QStringLiteral("v1/sync/push"),
                   Fault(200, {}, {}, QStringLiteral(R"({"results":[],"server_seq":%1})").arg(seq).toUtf8()));
    server_.clearLog();
    advance(1500ms);
    EXPECT_EQ(pushSizes(), (std::vector<int>{2, 1}));
    EXPECT_EQ(model_->outbox().pending, 1);
    advance(1500ms);
    EXPECT_EQ(pushSizes(), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(model_->outbox().pending, 0);
    advance(10s);
    EXPECT_EQ(pushSizes().size(), 3u);
}

// Counts the model's queued calls (the outbox observation's deliveries). Once armed, holds the next one that
// comes while a sync runs until the run has ended, releasing the run's held pull: a value the observation read
// during the run so reaches the model after the run has shown its own reading of the outbox.
class DeliveryAfterTheRun : public QObject {
public:
    DeliveryAfterTheRun(SyncModel& model, testing::TestServer& server) : model_(model), server_(server) {
        model_.installEventFilter(this);
    }
    int delivered() const { return delivered_; }
    void arm() { armed_ = true; }
    bool heldBack() const { return heldBack_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MetaCall) return false;
        ++delivered_;
        if (!armed_ || !model_.isSyncing()) return false;
        armed_ = false;
        heldBack_ = true;
        server_.releaseHeld();
        EXPECT_TRUE(spin([&] { return !model_.isSyncing(); }));
        return false;
    }

private:
    SyncModel& model_;
    testing::TestServer& server_;
    int delivered_ = 0;
    bool armed_ = false;
    bool heldBack_ = false;
};

// An edit written in the last moments of a sync that pushed nothing (after its push, before its last look at
// the outbox) goes the edit delay after the observation reports it, although the ended run showed it already.
TEST_F(SyncModelTest, AnEditInTheLastMomentsOfASyncThatPushedNothingGoesAfterTheEditDelay) {
    DeliveryAfterTheRun delivery(*model_, server_);
    model_->start();
    ASSERT_TRUE(spin([&] { return delivery.delivered() == 1; }));  // the empty outbox
    Fault held(200);
    held.passThrough = true;
    held.hold = true;
    server_.script("GET", QStringLiteral("v1/sync/pull"), held);
    server_.clearLog();
    auto run = model_->syncNow();
    ASSERT_TRUE(spin([&] { return server_.heldCount() == 1; }));  // pushed nothing, now pulling
    createItem(QStringLiteral("late"));
    delivery.arm();
    settle();
    ASSERT_TRUE(delivery.heldBack());
    EXPECT_TRUE(pushSizes().empty());
    EXPECT_EQ(model_->outbox().pending, 1);

    advance(1499ms);
    EXPECT_TRUE(pushSizes().empty());
    advance(1ms);
    EXPECT_EQ(pushSizes(), std::vector<int>{1});
    EXPECT_EQ(model_->outbox().pending, 0);
}

TEST_F(SyncModelTest, FailingFileUploadsKeepBackingOff) {
    const Attachment attachment = attach("refused bytes");
    for (int n = 0; n < 4; ++n) server_.script("PUT", QStringLiteral("v1/files/") + attachment.sha256, Fault(413));
    server_.clearLog();
    auto run = model_->syncNow();
    settle();
    EXPECT_EQ(model_->fileProblems(), 1);
    EXPECT_EQ(model_->lastError(), std::nullopt);
    // 5, 10, 20 s: not every 5 s.
    for (const auto& [by, expected] : std::vector<std::pair<std::chrono::milliseconds, size_t>>{
             {5s, 2}, {9999ms, 2}, {1ms, 3}, {19999ms, 3}, {1ms, 4}}) {
        advance(by);
        EXPECT_EQ(server_.requests(QStringLiteral("v1/files/") + attachment.sha256).size(), expected) << seconds();
    }
}

// A file the server refuses keeps its own retry and holds back no edit: an edit goes the edit delay after it
// reached the outbox, whether it was made while the file's retry waits or while the sync that found the file
// refused was still running.
TEST_F(SyncModelTest, ARefusedFileHoldsBackNoEdit) {
    struct Case {
        const char* name;
        bool duringTheRun;
    };
    for (const Case& c : {Case{"while the file's retry waits", false}, Case{"while the refusing sync runs", true}}) {
        SCOPED_TRACE(c.name);
        model_.reset();
        makeModel();
        server_.clearFaults();
        const int64_t waiting = localStore_.outboxSummary().pending;
        const Attachment attachment = attach(QByteArray("refused ") + c.name);
        const QString file = QStringLiteral("v1/files/") + attachment.sha256;
        for (int n = 0; n < 10; ++n) server_.script("PUT", file, Fault(413));
        model_->start();
        ASSERT_TRUE(spin([&] { return model_->outbox().pending == waiting + 2; }));
        if (c.duringTheRun) {
            Fault held(200);
            held.passThrough = true;
            held.hold = true;
            server_.script("GET", QStringLiteral("v1/sync/pull"), held);
        }
        auto run = model_->syncNow();
        if (c.duringTheRun) {
            // Pushed what it could, now pulling: the edit comes in while the run is still going.
            ASSERT_TRUE(spin([&] { return server_.heldCount() == 1; }));
            createItem(QStringLiteral("edit %1").arg(QLatin1String(c.name)));
            ASSERT_TRUE(spin([&] { return model_->outbox().pending == 2; }));
            server_.releaseHeld();
            settle();
        } else {
            settle();
            // Two retries of the file (after 5 and 10 s) go by; the next would come 20 s later.
            advance(15s);
            ASSERT_EQ(server_.requests(file).size(), 3u);
            createItem(QStringLiteral("edit %1").arg(QLatin1String(c.name)));
            ASSERT_TRUE(spin([&] { return model_->outbox().pending == 2; }));
        }
        EXPECT_EQ(model_->fileProblems(), 1);
        const size_t pushes = pushSizes().size();
        advance(1499ms);
        EXPECT_EQ(pushSizes().size(), pushes);
        advance(1ms);
        ASSERT_EQ(pushSizes().size(), pushes + 1);
        EXPECT_EQ(pushSizes().back(), 1);
        // The attachment waits for its file; nothing else does.
        ASSERT_TRUE(spin([&] { return model_->outbox().pending == 1; }));
    }
}

// A back-off that network errors caused ends when the server is shown reachable: a wake-up or the network
// coming back, or the live channel opening; a sync follows shortly. The back-off of the server's own answers
// (a 5xx, a Retry-After) holds, and an activation whose live channel is refused shows nothing.
TEST_F(SyncModelTest, AServerShownReachableEndsOnlyABackOffOfNetworkErrors) {
    enum class Shown { wakeUp, liveOpens, liveRefused };
    struct Case {
        const char* name;
        Fault refusal;
        Shown shown;
        bool ends;
    };
    Fault dropped;
    dropped.drop = true;
    const Fault busy(503, "busy");
    const Fault slowDown(429, "rate_limited", "slow down", std::nullopt, {{"Retry-After", "120"}});
    const std::vector<Case> cases{
        {"network errors, a wake-up", dropped, Shown::wakeUp, true},
        {"network errors, the live channel opens", dropped, Shown::liveOpens, true},
        {"network errors, the live channel refused", dropped, Shown::liveRefused, false},
        {"503, a wake-up", busy, Shown::wakeUp, false},
        {"503, the live channel opens", busy, Shown::liveOpens, false},
        {"429 with Retry-After, a wake-up", slowDown, Shown::wakeUp, false},
        {"429 with Retry-After, the live channel opens", slowDown, Shown::liveOpens, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model_.reset();
        live_.connect = false;
        makeModel();
        server_.clearFaults();
        server_.script("POST", QStringLiteral("v1/sync/push"), c.refusal);
        createItem(QStringLiteral("unsent %1").arg(QLatin1String(c.name)));
        model_->start();
        ASSERT_TRUE(spin([&] { return model_->outbox().pending >= 1; }));
        advance(1500ms);
        ASSERT_EQ(server_.scriptedFaults("POST", QStringLiteral("v1/sync/push")), 0u);
        ASSERT_TRUE(model_->lastError());
        ASSERT_EQ(model_->retryDelay(), 5);
        advance(1s);
        // The server answers again, and the device learns it.
        const size_t pushes = server_.requests(QStringLiteral("v1/sync/push")).size();
        switch (c.shown) {
            case Shown::wakeUp:
                model_->resume();
                break;
            case Shown::liveOpens:
                live_.connect = true;
                model_->setActive(true);
                ASSERT_TRUE(spin([&] { return model_->isLive(); }));
                break;
            case Shown::liveRefused:
                model_->setActive(true);
                break;
        }
        advance(300ms);
        EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/push")).size(), pushes + (c.ends ? 1 : 0));
        EXPECT_EQ(model_->lastError().has_value(), !c.ends);
        if (!c.ends) {
            // The back-off (5 s, or the server's 120 s) runs to its end.
            advance(c.refusal.status == 429 ? 117s : 2s);
            EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/push")).size(), pushes);
            advance(2s);
            EXPECT_EQ(server_.requests(QStringLiteral("v1/sync/push")).size(), pushes + 1);
        }
        ASSERT_TRUE(spin([&] { return model_->outbox().pending == 0; }));
    }
}

TEST_F(SyncModelTest, SignedOutAnswerReloadsTheAccountAndStopsTheLiveChannel) {
    live_.connect = true;
    model_->setActive(true);
    ASSERT_TRUE(spin([&] { return model_->isLive(); }));
    advance(300ms);
    // The session is gone on this device: the engine finds no session.
    await(store_->clear());
    makeClient(server_.baseUrl());
    account_.current = client_.get();
    account_.onLoad = [&] { account_.signedIn = false; };
    const std::optional<QString> errorBefore = model_->lastError();
    auto run = model_->syncNow();
    settle();
    EXPECT_EQ(account_.loads, 1);
    EXPECT_FALSE(model_->isLive());
    EXPECT_EQ(live_.cancels, 1);
    EXPECT_EQ(model_->lastError(), errorBefore);
    // No retry is scheduled, and while signed out nothing starts.
    advance(600s);
    EXPECT_EQ(account_.loads, 1);
    model_->setActive(true);
    EXPECT_EQ(live_.runs, 1);
}

// The session ends while the live channel waits out its back-off, and the account reports the change
// (which stops the channel) before the sync that found it stops the channel again: the waiting loop
// is woken twice before it runs, and must end once, touching nothing freed.
TEST_F(SyncModelTest, ASessionEndingDuringTheLiveBackOffEndsTheLoopOnce) {
    model_->setActive(true);
    ASSERT_EQ(live_.runs, 1);  // failed at once: the loop waits 1 s
    await(store_->clear());
    makeClient(server_.baseUrl());
    account_.current = client_.get();
    account_.onLoad = [&] {
        account_.signedIn = false;
        model_->accountChanged();
    };
    auto run = model_->syncNow();
    settle();
    EXPECT_EQ(account_.loads, 1);
    EXPECT_FALSE(model_->isLive());
    advance(120s);
    EXPECT_EQ(live_.runs, 1);
    // Signed in again, the channel starts anew and backs off from one second again.
    account_.onLoad = {};
    signedIn();
    makeClient(server_.baseUrl());
    account_.current = client_.get();
    account_.signedIn = true;
    model_->accountChanged();
    EXPECT_EQ(live_.runs, 2);
    advance(1s);
    EXPECT_EQ(live_.runs, 3);
}

// The live channel ends because the session is gone (its refresh was refused): the account learns it
// at once, not at the next sync.
TEST_F(SyncModelTest, ALiveChannelEndingSignedOutReloadsTheAccount) {
    live_.connect = true;
    model_->setActive(true);
    ASSERT_TRUE(spin([&] { return model_->isLive(); }));
    advance(300ms);
    account_.onLoad = [&] { account_.signedIn = false; };
    live_.endWith = SyncError(SyncError::Case::notSignedIn);
    live_.end();
    ASSERT_TRUE(spin([&] { return account_.loads == 1; }));
    EXPECT_FALSE(model_->isLive());
    advance(120s);
    EXPECT_EQ(live_.runs, 1);
    EXPECT_EQ(account_.loads, 1);
}

TEST_F(SyncModelTest, LiveReconnectsBackOffFromOneToSixtySeconds) {
    model_->setActive(true);
    EXPECT_EQ(live_.runs, 1);
    for (int n = 0; n < 9; ++n) advance(60s);
    EXPECT_EQ(live_.startedAt, (std::vector<double>{0, 1, 3, 7, 15, 31, 63, 123, 183, 243, 303, 363, 423, 483}));
}

// A server that takes the channel and ends it at once is reopened on the back-off of one that refuses it; a
// connection that held is tried again one second after it drops, the back-off starting anew.
TEST_F(SyncModelTest, AChannelEndedRightAfterItsOpeningBacksOffLikeARefusedOne) {
    live_.connect = true;
    live_.endAtOnce = true;
    model_->setActive(true);
    EXPECT_EQ(live_.runs, 1);
    for (int n = 0; n < 4; ++n) advance(60s);
    EXPECT_EQ(live_.startedAt, (std::vector<double>{0, 1, 3, 7, 15, 31, 63, 123, 183}));
    EXPECT_FALSE(model_->isLive());

    live_.endAtOnce = false;
    advance(60s);  // connected at 243 s, and holds
    ASSERT_TRUE(model_->isLive());
    advance(60s);
    live_.endAtOnce = true;  // every later opening is ended at once again
    live_.end();
    ASSERT_TRUE(spin([&] { return !model_->isLive(); }));
    const double dropped = seconds();
    advance(60s);
    EXPECT_EQ(live_.startedAt, (std::vector<double>{0, 1, 3, 7, 15, 31, 63, 123, 183, 243, dropped + 1, dropped + 3,
                                                    dropped + 7, dropped + 15, dropped + 31}));
}

// However short an established connection held, its drop starts the schedule anew at one second: a channel up
// 25 s when its server restarts, and one the server ended soon after a change had passed on it. The grown back-off
// is kept for a server that ends the channel right after its opening with nothing passing.
TEST_F(SyncModelTest, AnEstablishedConnectionThatDropsIsRetriedFromOneSecond) {
    live_.connect = true;
    live_.endAtOnce = true;
    model_->setActive(true);
    advance(31s);
    ASSERT_EQ(live_.startedAt, (std::vector<double>{0, 1, 3, 7, 15, 31}));

    live_.endAtOnce = false;
    advance(32s);  // connected at 63 s
    ASSERT_TRUE(model_->isLive());
    advance(25s);
    live_.connect = false;  // the server restarts: refused until it is back
    live_.end();
    ASSERT_TRUE(spin([&] { return !model_->isLive(); }));
    double dropped = seconds();
    advance(8s);
    EXPECT_EQ(std::vector<double>(live_.startedAt.begin() + 6, live_.startedAt.end()),
              (std::vector<double>{63, dropped + 1, dropped + 3, dropped + 7}));

    live_.connect = true;  // back: the try at dropped + 15 connects
    advance(8s);
    ASSERT_TRUE(model_->isLive());
    auto changed = live_.onChanged(3);
    advance(2s);
    live_.connect = false;
    live_.end();
    ASSERT_TRUE(spin([&] { return !model_->isLive(); }));
    const double reopened = dropped + 15;
    dropped = seconds();
    advance(4s);
    EXPECT_EQ(std::vector<double>(live_.startedAt.begin() + 10, live_.startedAt.end()),
              (std::vector<double>{reopened, dropped + 1, dropped + 3}));
}

TEST_F(SyncModelTest, DroppedConnectionIsRetriedAfterOneSecondAndChangedFramesSync) {
    live_.connect = true;
    model_->setActive(true);
    ASSERT_TRUE(spin([&] { return model_->isLive(); }));
    advance(300ms);  // the sync of the connection
    server_.clearLog();
    auto changed = live_.onChanged(7);
    advance(299ms);
    EXPECT_EQ(pulls(), 0u);
    advance(1ms);
    EXPECT_EQ(pulls(), 1u);

    live_.connect = false;
    live_.end();
    ASSERT_TRUE(spin([&] { return !model_->isLive(); }));
    const double dropped = seconds();
    advance(999ms);
    EXPECT_EQ(live_.runs, 1);
    advance(1ms);
    EXPECT_EQ(live_.runs, 2);
    EXPECT_EQ(live_.startedAt.back(), dropped + 1);
    // Going inactive stops the channel for good.
    model_->setActive(false);
    advance(120s);
    EXPECT_EQ(live_.runs, 2);
}

TEST_F(SyncModelTest, WakingOrTheNetworkComingBackPullsAndRetriesTheLiveChannelAtOnce) {
    model_->setActive(true);
    advance(20s);  // the channel was refused at 0, 1, 3, 7 and 15 s; the next attempt would come at 31 s
    ASSERT_EQ(live_.runs, 5);
    server_.clearLog();
    model_->resume();
    for (int n = 0; n < 3; ++n) QCoreApplication::processEvents();
    EXPECT_EQ(live_.runs, 6);
    EXPECT_EQ(live_.startedAt.back(), 20);
    advance(299ms);
    EXPECT_EQ(pulls(), 0u);
    advance(1ms);
    EXPECT_EQ(pulls(), 1u);

    // A connected channel is left as it is; the pull comes all the same.
    live_.connect = true;
    advance(60s);
    ASSERT_TRUE(model_->isLive());
    const int runs = live_.runs;
    server_.clearLog();
    model_->resume();
    advance(300ms);
    EXPECT_EQ(pulls(), 1u);
    EXPECT_EQ(live_.runs, runs);
    EXPECT_EQ(live_.cancels, 0);
}

TEST_F(SyncModelTest, LastSyncSurvivesARestartAndOverlappingCallsCount) {
    auto first = model_->syncNow();
    auto second = model_->syncNow();
    EXPECT_TRUE(model_->isSyncing());
    ASSERT_TRUE(spin([&] { return server_.requests(QStringLiteral("v1/sync/pull")).size() >= 3; }));
    settle();
    const std::optional<QDateTime> synced = model_->lastSync();
    ASSERT_TRUE(synced);
    model_.reset();
    settings_->sync();
    settings_ =
        std::make_unique<QSettings>(settingsFolder_.filePath(QStringLiteral("velmora.ini")), QSettings::IniFormat);
    makeModel();
    EXPECT_EQ(model_->lastSync(), synced);
}

TEST_F(SyncModelTest, WhileSignedOutNothingStarts) {
    account_.signedIn = false;
    server_.clearLog();
    model_->start();
    createItem(QStringLiteral("offline"));
    ASSERT_TRUE(spin([&] { return model_->outbox().pending == 1; }));
    auto run = model_->syncNow();
    model_->setActive(true);
    model_->resume();
    advance(600s);
    EXPECT_TRUE(server_.log().empty());
    EXPECT_EQ(live_.runs, 0);
    EXPECT_FALSE(model_->isSyncing());
    const QByteArray present("here already");
    files_->store(present);
    account_.signedIn = true;
    await(model_->download(testsupport::sha256Hex(present)));
    EXPECT_TRUE(server_.log().empty());
}

}  // namespace
}  // namespace tavlin
