#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <coroutine>
#include <utility>

#include "alerts/reminder_engine.h"
#include "app/notification_scheduler.h"
#include "language_fixture.h"
#include "platform/manual_clock.h"
#include "qt_environment.h"
#include "replication/sync_wire.h"
#include "store/alert_inputs.h"
#include "support/await.h"
#include "support/fake_notification_centre.h"
#include "support/fixed_calendars.h"
#include "support/wait_until.h"

namespace tavlin {
namespace {

using testsupport::FakeNotificationCentre;

// Monday 2025-03-10 10:00 in Berlin.
const Instant kNow = testsupport::utcInstant(2025, 3, 10, 9, 0);

// The notification scheduler, with a gate the test closes: a listing then waits until it is opened, so a run
// is held in the middle for as long as the test needs.
class GatedScheduler : public NotificationSignalScheduler {
public:
    explicit GatedScheduler(NotificationSignalScheduler& inner) : inner_(inner) {}
    bool closed = false;
    bool waiting() const { return bool(waiting_); }
    void open() {
        closed = false;
        if (auto held = std::exchange(waiting_, {})) held.resume();
    }

    QCoro::Task<PermissionState> authorization() override { return inner_.authorization(); }
    QCoro::Task<void> authorize() override { return inner_.authorize(); }
    QCoro::Task<std::vector<ScheduledSignal>> currentSignals() override {
        if (closed) co_await Gate{this};
        auto listing = inner_.currentSignals();
        co_return co_await std::move(listing);
    }
    QCoro::Task<void> schedule(PlannedSignal signal) override { return inner_.schedule(std::move(signal)); }
    QCoro::Task<void> cancel(EntityID id) override { return inner_.cancel(id); }

private:
    struct Gate {
        GatedScheduler* self;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { self->waiting_ = handle; }
        void await_resume() const noexcept {}
    };
    NotificationSignalScheduler& inner_;
    std::coroutine_handle<> waiting_;
};

class ReminderEngineTest : public testsupport::LanguageFixture {
protected:
    void SetUp() override {
        LanguageFixture::SetUp();
        defaults_ = std::make_unique<QSettings>(dir_.filePath("defaults.ini"), QSettings::IniFormat);
        scheduler_ = std::make_unique<NotificationScheduler>(centre_, *defaults_, [] { return testsupport::berlin(); });
        QObject::connect(&centre_, &NotificationCentre::responded, [](const NotificationResponse&) {});
    }

    std::unique_ptr<ReminderEngine> makeEngine(NotificationSignalScheduler* scheduler = nullptr,
                                               AlarmRinger* ringer = nullptr) {
        ReminderEngineEnvironment env;
        env.now = [this] {
            return followClock_ ? Instant::fromUnixSeconds(clock_.now().toMSecsSinceEpoch() / 1000.0) : now_;
        };
        env.clock = &clock_;
        env.calendar = [] { return testsupport::berlin(); };
        env.languageCode = [] { return LanguageState::shared().code(); };
        env.defaults = defaults_.get();
        env.ringer = ringer;
        env.installEventHandler = [this](std::function<void()> handler) { eventHandler_ = std::move(handler); };
        auto engine = std::make_unique<ReminderEngine>(store_, scheduler ? *scheduler : *scheduler_, env);
        QObject::connect(engine.get(), &ReminderEngine::runFinished, [this] { ++runs_; });
        return engine;
    }
    // Waits until `count` runs in all have finished and every worker is done.
    bool ranTimes(int count) {
        const bool reached = testsupport::waitUntil([&] { return runs_ >= count; });
        testsupport::settle();
        return reached && runs_ == count;
    }

    Item createTimed(const QString& title, Instant start, std::vector<int64_t> offsets,
                     ReminderLevel level = ReminderLevel::notify) {
        Item item;
        item.id = EntityID::nameBased(title);
        item.kind = ItemKind::task;
        item.title = title;
        item.timing = ItemTiming::at(start, "Europe/Berlin");
        item.createdAt = kNow;
        std::vector<Reminder> reminders;
        for (int64_t minutes : offsets) {
            Reminder r;
            r.id = EntityID::nameBased(title + QString::number(minutes));
            r.itemId = item.id;
            r.trigger = ReminderTrigger::offset(minutes);
            r.level = level;
            reminders.push_back(r);
        }
        return store_.createItem(item, reminders, {});
    }
    QStringList signalRequests() const {
        QStringList out;
        for (const auto& id : centre_.pendingIdentifiers())
            if (id.startsWith("tavlin.signal.")) out << id;
        return out;
    }

    Instant now_ = kNow;
    // The wake-up's clock; the engine reads the time from it too once `followClock_` is set.
    ManualClock clock_{QDateTime::fromMSecsSinceEpoch(qint64(kNow.unixSeconds() * 1000), QTimeZone::utc()),
                       QTimeZone("Europe/Berlin")};
    bool followClock_ = false;
    // The store's clock: when what the test writes here was written.
    Instant writtenAt_ = kNow;
    TavlinStore store_ = TavlinStore::inMemory([this] { return writtenAt_; });
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> defaults_;
    FakeNotificationCentre centre_;
    std::unique_ptr<NotificationScheduler> scheduler_;
    std::function<void()> eventHandler_;
    int runs_ = 0;
};

TEST_F(ReminderEngineTest, OneReminderArmedAndCompletingItRemovesBoth) {
    store_.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});
    const Item item = createTimed("Dentist", kNow + 3600, {-15});
    auto engine = makeEngine();
    engine->start();
    // The first launch re-arms for the language and the observation's first value starts a run.
    ASSERT_TRUE(testsupport::waitUntil([&] { return store_.alertStatuses().size() == 1 && runs_ >= 1; }));
    testsupport::settle();
    const auto statuses = store_.alertStatuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].state, AlertState::armed);
    EXPECT_EQ(statuses[0].itemId, item.id);
    EXPECT_EQ(statuses[0].fireAt, kNow + 2700);
    EXPECT_EQ(statuses[0].channel, "notification");
    EXPECT_EQ(statuses[0].deviceId, DeviceIdentity::id(*defaults_));
    ASSERT_EQ(signalRequests(), QStringList{"tavlin.signal." + statuses[0].signalId->string()});
    const auto* request = centre_.pending(signalRequests()[0]);
    EXPECT_EQ(request->content.title, "Dentist");
    EXPECT_EQ(request->content.userInfo.value("item_id").toString(), item.id.string());
    EXPECT_EQ(engine->lastError(), std::nullopt);
    EXPECT_EQ(engine->lastRun(), kNow);

    store_.setDone(item.id, true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return store_.alertStatuses().empty() && signalRequests().isEmpty(); }));
    EXPECT_TRUE(centre_.pendingIdentifiers().isEmpty());
}

TEST_F(ReminderEngineTest, RequestsDuringARunGiveOneFollowUp) {
    defaults_->setValue(ReminderEngine::signalsLanguageKey, LanguageState::shared().code());
    createTimed("A", kNow + 3600, {0});
    GatedScheduler gated(*scheduler_);
    gated.closed = true;
    auto engine = makeEngine(&gated);
    engine->reconcile();
    // The run is held at its listing: whatever the workers' timing, the next requests come during it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return gated.waiting(); }));
    engine->reconcile();
    engine->reconcile();
    engine->reconcile();
    EXPECT_EQ(runs_, 0);
    gated.open();
    EXPECT_TRUE(ranTimes(2));
    engine->reconcile();
    EXPECT_TRUE(ranTimes(3));
}

// Asked with the change journal's position it needs planned, the engine follows the run going on with another
// only when that run read the journal before the change.
TEST_F(ReminderEngineTest, ARequestForAChangeTheRunGoingOnReadGivesNoFollowUp) {
    defaults_->setValue(ReminderEngine::signalsLanguageKey, LanguageState::shared().code());
    store_.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});
    createTimed("A", kNow + 3600, {0});
    const auto position = [&] { return store_.read([](Database& db) { return AlertQueries::changePosition(db); }); };
    GatedScheduler gated(*scheduler_);
    gated.closed = true;
    auto engine = makeEngine(&gated);
    engine->reconcile();
    // Held at its listing, after its read.
    ASSERT_TRUE(testsupport::waitUntil([&] { return gated.waiting(); }));
    engine->reconcile(position());
    gated.open();
    EXPECT_TRUE(ranTimes(1)) << "the run going on read the change";
    EXPECT_EQ(engine->plannedThrough(), position());

    gated.closed = true;
    engine->reconcile();
    ASSERT_TRUE(testsupport::waitUntil([&] { return gated.waiting(); }));
    const int64_t read = position();
    createTimed("B", kNow + 7200, {0});  // committed after the run's read
    const int64_t changed = position();
    ASSERT_GT(changed, read);
    engine->reconcile(changed);
    engine->reconcile(read);
    gated.open();
    EXPECT_TRUE(ranTimes(3)) << "one follow-up plans the change";
    EXPECT_EQ(engine->plannedThrough(), changed);
    EXPECT_EQ(signalRequests().size(), 2);
}

TEST_F(ReminderEngineTest, WakeUpInstants) {
    defaults_->setValue(ReminderEngine::signalsLanguageKey, LanguageState::shared().code());
    store_.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});
    auto engine = makeEngine();
    testsupport::await(engine->reconcile());
    EXPECT_EQ(engine->wakeUpAt(), std::nullopt) << "nothing to wait for";

    createTimed("Soon", kNow + 7200, {0});        // fires 12:00
    createTimed("Far", kNow + 8 * 86400.0, {0});  // enters the window in a day
    testsupport::await(engine->reconcile());
    EXPECT_EQ(engine->wakeUpAt(), kNow + 7200);
    EXPECT_EQ(engine->wakeUpDelay(), 7201.0);

    now_ = kNow + 7200;  // the run at 12:00: the signal at 12:00 no longer counts
    testsupport::await(engine->reconcile());
    EXPECT_EQ(engine->wakeUpAt(), kNow + 86400);
    EXPECT_EQ(engine->wakeUpDelay(), 86400 - 7200 + 1.0);
}

TEST_F(ReminderEngineTest, TheWakeUpCountsTimeAsleepAndFollowsASetClock) {
    using std::chrono::hours;
    using std::chrono::seconds;
    defaults_->setValue(ReminderEngine::signalsLanguageKey, LanguageState::shared().code());
    store_.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});
    followClock_ = true;
    const Instant due = kNow + 3 * 86400.0;
    createTimed("In three days", due, {0});
    createTimed("In five days", due + 2 * 86400.0, {0});
    auto engine = makeEngine();
    testsupport::await(engine->reconcile());
    ASSERT_EQ(engine->wakeUpAt(), due);
    const int runs = runs_;

    // The computer sleeps through the three days (the clock moves as time does, asleep or not): nothing runs
    // early, and the plan is redone a second after the instant, on waking.
    clock_.advance(hours(72));
    testsupport::settle();
    EXPECT_EQ(runs_, runs) << "no run before the wake-up";
    clock_.advance(seconds(1));
    ASSERT_TRUE(ranTimes(runs + 1));
    EXPECT_EQ(engine->lastRun(), due + 1);
    EXPECT_EQ(engine->wakeUpAt(), due + 2 * 86400.0) << "armed again for the next signal";

    // Setting the clock wakes it at once, and the plan follows the new time.
    clock_.setWallClock(QDateTime::fromMSecsSinceEpoch(qint64((due.unixSeconds() + 600) * 1000), QTimeZone::utc()));
    ASSERT_TRUE(ranTimes(runs + 2));
    EXPECT_EQ(engine->lastRun(), due + 600);
}

TEST_F(ReminderEngineTest, LanguageChangeReschedulesWithNewTexts) {
    const Item item = createTimed("", kNow + 3600, {0});
    auto engine = makeEngine();
    engine->start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return signalRequests().size() == 2; }));  // review and reminder
    testsupport::settle();
    EXPECT_EQ(defaults_->value(ReminderEngine::signalsLanguageKey).toString(), "ru");
    const QString reminder = "tavlin.signal." + store_.alertStatuses().at(0).signalId->string();
    EXPECT_EQ(centre_.pending(reminder)->content.title, "Напоминание");
    const int addsBefore = centre_.adds;

    choose(AppLanguage::en);
    testsupport::await(engine->languageChanged());
    testsupport::settle();
    EXPECT_EQ(defaults_->value(ReminderEngine::signalsLanguageKey).toString(), "en");
    EXPECT_EQ(centre_.pending(reminder)->content.title, "Reminder");
    EXPECT_EQ(centre_.adds, addsBefore + 2) << "both requests scheduled anew";
    (void)item;
}

TEST_F(ReminderEngineTest, LaunchWithTheSameLanguageRemovesNothing) {
    defaults_->setValue(ReminderEngine::signalsLanguageKey, "ru");
    createTimed("A", kNow + 3600, {0});
    auto engine = makeEngine();
    engine->start();
    ASSERT_TRUE(ranTimes(1));
    const QStringList pending = centre_.pendingIdentifiers();
    ASSERT_EQ(pending.size(), 2);
    const int adds = centre_.adds;
    engine->start();  // a second start does nothing
    testsupport::settle();
    EXPECT_EQ(runs_, 1);

    // The next launch in the same language leaves the pending requests alone.
    auto next = makeEngine();
    next->start();
    ASSERT_TRUE(ranTimes(2));
    EXPECT_EQ(centre_.pendingIdentifiers(), pending);
    EXPECT_EQ(centre_.adds, adds);
}

TEST_F(ReminderEngineTest, PermissionPromptsAndStatuses) {
    defaults_->setValue(ReminderEngine::signalsLanguageKey, "ru");
    centre_.authorization = NotificationCentre::Authorization::notDetermined;
    createTimed("A", kNow + 3600, {0});
    auto engine = makeEngine();
    EXPECT_EQ(engine->notificationPermission(), PermissionState::allowed) << "before the first refresh";
    testsupport::await(engine->reconcile());
    EXPECT_EQ(engine->notificationPermission(), PermissionState::notDetermined);
    EXPECT_EQ(store_.alertStatuses().at(0).state, AlertState::noPermission);
    EXPECT_EQ(centre_.prompts, 0);

    engine->allowPermissionPrompts();
    ASSERT_TRUE(ranTimes(2));
    EXPECT_TRUE(defaults_->value(ReminderEngine::mayAskKey).toBool());
    EXPECT_EQ(centre_.prompts, 1);
    EXPECT_EQ(engine->notificationPermission(), PermissionState::allowed);
    EXPECT_EQ(store_.alertStatuses().at(0).state, AlertState::armed);

    engine->allowPermissionPrompts();  // decided and allowed: nothing happens
    testsupport::settle();
    EXPECT_EQ(runs_, 2);
}

TEST_F(ReminderEngineTest, NotificationEventsAndSnooze) {
    defaults_->setValue(ReminderEngine::signalsLanguageKey, "ru");
    const Item item = createTimed("A", kNow + 3600, {0});
    auto engine = makeEngine();
    engine->start();
    ASSERT_TRUE(ranTimes(1));
    ASSERT_TRUE(eventHandler_);
    eventHandler_();
    EXPECT_TRUE(ranTimes(2));

    now_ = testsupport::utcInstant(2025, 3, 10, 13, 3, 20);
    testsupport::await(engine->snoozeAgain(item.id, 10));
    testsupport::await(engine->snoozeAgain(item.id, 10));
    std::vector<Reminder> fixed;
    for (const auto& r : store_.reminders(item.id))
        if (r.trigger.asAt()) fixed.push_back(r);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0].trigger.asAt()->instant, testsupport::utcInstant(2025, 3, 10, 13, 13, 20));
}

// The ringer as the engine feeds it: the signals of the latest run.
class RecordingRinger : public AlarmRinger {
public:
    std::vector<PlannedSignal> last;
    QSet<EntityID> lastItems;  // the identifiers of the items the latest run gave
    QSet<EntityID> ringing;
    void update(const std::vector<PlannedSignal>& planned, const std::vector<Item>& items, Instant) override {
        last = planned;
        lastItems.clear();
        for (const Item& item : items) lastItems.insert(item.id);
    }
    QSet<EntityID> ringingItems() const override { return ringing; }
    void setSnoozeHandler(SnoozeHandler) override {}
    void enableLaunchAtLogin() override {}
};

class LateReminderTest : public ReminderEngineTest {
protected:
    void SetUp() override {
        ReminderEngineTest::SetUp();
        // Written here two days ago, before every instant of these tests: late only because this device learns of
        // them late (as after a sync, or a run that never planned them).
        writtenAt_ = kNow - 2 * 86400;
        defaults_->setValue(ReminderEngine::signalsLanguageKey, LanguageState::shared().code());
        store_.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});
    }
    // The titles of the requests handed to the centre since the last call, pending or delivered.
    QStringList shownTitles() {
        QStringList titles;
        const QStringList requests = signalRequests();
        for (const QString& id : requests)
            if (!seen_.contains(id)) titles << centre_.pending(id)->content.title;
        seen_ = QSet<QString>(requests.begin(), requests.end());
        return titles;
    }
    // A run of a fresh engine, as after a restart, and one more of the same engine.
    void runTwiceAfterARestart() {
        auto engine = makeEngine();
        testsupport::await(engine->reconcile());
        testsupport::await(engine->reconcile());
    }
    QSet<QString> seen_;
};

TEST_F(LateReminderTest, AReminderLearnedOfAfterItsInstantIsShownOnceAsMissed) {
    auto engine = makeEngine();
    testsupport::await(engine->reconcile());
    // Synced in ten minutes after its instant.
    createTimed("Synced late", kNow - 600, {0});
    testsupport::await(engine->reconcile());
    const int adds = centre_.adds;
    EXPECT_EQ(shownTitles(), QStringList{"Synced late"});
    const auto* request = centre_.pending(signalRequests().value(0));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->trigger.fireAt, QDateTime::fromSecsSinceEpoch(qint64((kNow - 600).unixSeconds()), Qt::UTC));
    testsupport::await(engine->reconcile());
    runTwiceAfterARestart();
    EXPECT_EQ(centre_.adds, adds) << "shown once, also across a restart";
}

// What the person writes here after its instant (an entry typed with a time already past) is neither shown as
// missed nor rung, now or after a restart; one written here before its instant and learned of late still is.
TEST_F(LateReminderTest, AReminderWrittenHereAfterItsInstantIsNotShown) {
    RecordingRinger ringer;
    auto engine = makeEngine(nullptr, &ringer);
    testsupport::await(engine->reconcile());
    createTimed("Written before", kNow - 600, {0});
    writtenAt_ = kNow;
    createTimed("Typed late", kNow - 600, {0});
    createTimed("Typed late, important", kNow - 60, {0}, ReminderLevel::alarm);
    testsupport::await(engine->reconcile());
    EXPECT_EQ(shownTitles(), QStringList{"Written before"});
    EXPECT_TRUE(std::none_of(ringer.last.begin(), ringer.last.end(),
                             [](const PlannedSignal& signal) { return signal.level == ReminderLevel::alarm; }));
    runTwiceAfterARestart();
    EXPECT_TRUE(shownTitles().isEmpty());
}

// Whether a reminder that is past when it reaches the engine was due while nothing could ring it depends on when its
// time was set, on whichever device: one set after its instant rings and shows nowhere; one set before it and learned
// of late is shown as missed and, within 90 s, rung, whatever was changed of it afterwards.
TEST_F(LateReminderTest, APastReminderIsLateOnlyWhenItsTimeWasSetBeforeItsInstant) {
    const Instant before = kNow - 2 * 86400;
    const Instant after = kNow - 20;  // 40 s after the instant: the reminder is due at kNow - 60 s
    struct Case {
        const char* what;
        Instant setAt;
        bool setHere;                           // else on another device, pulled here
        std::optional<Instant> renamedAt;       // renamed here or there after that
        std::optional<Instant> movedEarlierAt;  // its time moved to kNow - 30 s (still past) then
        bool late;
        // A series: its rule, and the rule it is changed to at kNow - 10 s (here or there, as it was set); it starts
        // at the instant due, else two days earlier.
        const char* rule = nullptr;
        const char* ruleChangedTo = nullptr;
        bool startsEarlier = false;
    };
    const Case cases[] = {
        {"set after its instant here", after, true, {}, {}, false},
        {"set after its instant on another device", after, false, {}, {}, false},
        {"set before its instant here, learned of late", before, true, {}, {}, true},
        {"set before its instant on another device, pulled late", before, false, {}, {}, true},
        {"set before, renamed here after its instant", before, true, kNow - 10, {}, true},
        {"set before, renamed on another device after its instant", before, false, kNow - 10, {}, true},
        {"set before, moved on another device after its instant", before, false, {}, kNow - 10, false},
        {"a daily series set before, made weekly on another device after its first instant",
         before,
         false,
         {},
         {},
         true,
         "FREQ=DAILY",
         "FREQ=WEEKLY"},
        {"a weekly series made daily on another device after the instant its change made",
         before,
         false,
         {},
         {},
         false,
         "FREQ=WEEKLY",
         "FREQ=DAILY",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TavlinStore store = TavlinStore::inMemory([this] { return writtenAt_; });
        ASSERT_TRUE(store.bindAccount(QStringLiteral("A")));
        store.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});
        Instant peerAt = c.setAt;
        TavlinStore peer = TavlinStore::inMemory([&peerAt] { return peerAt; });
        std::int64_t seq = 0;
        // The device's rows as the server hands them on: each record's fields with their own clocks.
        const auto pull = [&](const QStringList& records) {
            std::vector<RemoteRecord> page;
            for (const QString& record : records) {
                const QString entity = record.section(QLatin1Char(':'), 0, 0), id = record.section(QLatin1Char(':'), 1);
                const std::optional<RecordState> state = peer.syncState(entity, id);
                ASSERT_TRUE(state) << record.toStdString();
                page.push_back(RemoteRecord{entity, id, ++seq, state->fields, state->deleted});
            }
            store.applyPulled(page, seq, QStringLiteral("A"));
        };
        TavlinStore& writer = c.setHere ? store : peer;
        writtenAt_ = c.setAt;
        Item item;
        item.id = EntityID::nameBased(QString::fromLatin1(c.what));
        item.kind = ItemKind::task;
        item.title = QStringLiteral("Pills");
        item.timing = ItemTiming::at(kNow - 60 - (c.startsEarlier ? 2 * 86400 : 0), "Europe/Berlin");
        if (c.rule) item.rrule = QString::fromLatin1(c.rule);
        item.createdAt = c.setAt;
        Reminder reminder;
        reminder.id = EntityID::nameBased(QString::fromLatin1(c.what) + "/reminder");
        reminder.itemId = item.id;
        reminder.level = ReminderLevel::alarm;
        item = writer.createItem(item, {reminder}, {});
        const QStringList records = {"item:" + item.id.string(), "reminder:" + reminder.id.string()};
        if (!c.setHere) pull(records);
        if (c.renamedAt || c.movedEarlierAt) {
            writtenAt_ = peerAt = c.renamedAt ? *c.renamedAt : *c.movedEarlierAt;
            Item changed = writer.item(item.id).value();
            if (c.renamedAt)
                changed.title = QStringLiteral("Pills, renamed");
            else
                changed.timing = ItemTiming::at(kNow - 30, "Europe/Berlin");
            writer.updateItem(changed);
            if (!c.setHere) pull({records[0]});
        }
        if (c.ruleChangedTo) {
            writtenAt_ = peerAt = kNow - 10;
            Item changed = writer.item(item.id).value();
            changed.rrule = QString::fromLatin1(c.ruleChangedTo);
            writer.updateItem(changed);
            if (!c.setHere) pull({records[0]});
        }

        QSettings defaults(dir_.filePath(QString::fromLatin1(c.what) + ".ini"), QSettings::IniFormat);
        defaults.setValue(ReminderEngine::signalsLanguageKey, LanguageState::shared().code());
        FakeNotificationCentre centre;
        NotificationScheduler scheduler(centre, defaults, [] { return testsupport::berlin(); });
        RecordingRinger ringer;
        ReminderEngineEnvironment env;
        env.now = [] { return kNow; };
        env.clock = &clock_;
        env.calendar = [] { return testsupport::berlin(); };
        env.languageCode = [] { return LanguageState::shared().code(); };
        env.defaults = &defaults;
        env.ringer = &ringer;
        ReminderEngine engine(store, scheduler, env);
        // Every run gives the ringer what is late again: the next run (another entry, a sync) too. It is shown once.
        int adds = 0;
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            testsupport::await(engine.reconcile());
            // Of a series, only the occurrence due at kNow - 60 s: the later ones are armed as usual.
            QStringList shown;
            for (const QString& id : centre.pendingIdentifiers())
                if (id.startsWith("tavlin.signal.") &&
                    centre.pending(id)->trigger.fireAt.toSecsSinceEpoch() <= qint64(kNow.unixSeconds()))
                    shown << centre.pending(id)->content.title;
            if (run == 1)
                adds = centre.adds;
            else
                EXPECT_EQ(centre.adds, adds);
            const bool rung = std::any_of(ringer.last.begin(), ringer.last.end(), [](const PlannedSignal& signal) {
                return signal.level == ReminderLevel::alarm && *signal.fireDate() <= kNow;
            });
            if (run == 1) {
                EXPECT_EQ(!shown.isEmpty(), c.late) << shown.join(", ").toStdString();
            }
            EXPECT_EQ(rung, c.late);
            EXPECT_EQ(engine.lastError(), std::nullopt);
        }
    }
}

TEST_F(LateReminderTest, AReminderTheCentreHadBeforeItsInstantIsNotShownAgainAfterIt) {
    createTimed("On time", kNow + 60, {0});
    auto engine = makeEngine();
    testsupport::await(engine->reconcile());
    ASSERT_EQ(shownTitles(), QStringList{"On time"});
    centre_.fire(signalRequests().value(0));
    const int adds = centre_.adds;
    now_ = kNow + 61;
    testsupport::await(engine->reconcile());
    runTwiceAfterARestart();
    EXPECT_EQ(centre_.adds, adds);
}

TEST_F(LateReminderTest, OnlyWithinTheLastDayAndOnceNotificationsAreAllowed) {
    createTimed("A day and a minute ago", kNow - 86460, {0});
    centre_.authorization = NotificationCentre::Authorization::denied;
    createTimed("While denied", kNow - 60, {0});
    auto engine = makeEngine();
    testsupport::await(engine->reconcile());
    EXPECT_EQ(centre_.adds, 0);
    centre_.authorization = NotificationCentre::Authorization::authorized;
    testsupport::await(engine->reconcile());
    EXPECT_EQ(shownTitles(), QStringList{"While denied"});
}

TEST_F(LateReminderTest, AnAlarmThatComesInLateReachesTheRinger) {
    createTimed("Pills", kNow - 60, {0}, ReminderLevel::alarm);
    RecordingRinger ringer;
    auto engine = makeEngine(nullptr, &ringer);
    testsupport::await(engine->reconcile());
    ASSERT_EQ(ringer.last.size(), 1u);
    EXPECT_EQ(ringer.last[0].level, ReminderLevel::alarm);
    EXPECT_EQ(ringer.last[0].fireDate(), kNow - 60);
    EXPECT_EQ(shownTitles(), QStringList{"Pills"}) << "and is shown as missed";
}

// The ringer looks for the items of what rings among the ones a run gives it: every run gives the items of alarms and
// those ringing, also one whose reminder is no longer an alarm, in a run about another entry.
TEST_F(LateReminderTest, EveryRunGivesTheRingerTheItemsOfAlarmsAndOfWhatRings) {
    const Item pills = createTimed("Pills", kNow + 3600, {0}, ReminderLevel::alarm);
    const Item ringing = createTimed("Ringing", kNow - 30, {0}, ReminderLevel::alarm);
    const Item other = createTimed("Other", kNow + 7200, {-10});
    RecordingRinger ringer;
    auto engine = makeEngine(nullptr, &ringer);
    testsupport::await(engine->reconcile());
    EXPECT_EQ(ringer.lastItems, (QSet<EntityID>{pills.id, ringing.id}));

    ringer.ringing = {ringing.id};
    Reminder quieter = store_.reminders(ringing.id).at(0);
    quieter.level = ReminderLevel::notify;
    store_.updateReminder(quieter);
    testsupport::await(engine->reconcile());
    EXPECT_EQ(ringer.lastItems, (QSet<EntityID>{pills.id, ringing.id}));

    Item renamed = other;
    renamed.title = QStringLiteral("Other, renamed");
    store_.updateItem(renamed);
    testsupport::await(engine->reconcile());
    EXPECT_EQ(ringer.lastItems, (QSet<EntityID>{pills.id, ringing.id}));

    ringer.ringing.clear();
    testsupport::await(engine->reconcile());
    EXPECT_EQ(ringer.lastItems, (QSet<EntityID>{pills.id}));
}

// Records, as each signal reaches the centre, the reminders marked as handed over in the defaults file on disk (a
// copy is read, as this process shares unsaved values between its settings objects); refuses the n-th signal.
class DiskWatchingScheduler : public NotificationSignalScheduler {
public:
    DiskWatchingScheduler(NotificationSignalScheduler& inner, QString file) : inner_(inner), file_(std::move(file)) {}
    int refuseCall = 0;
    std::vector<QStringList> markedAtEachCall;
    QStringList markedOnDisk() const {
        const QString copy = file_ + QStringLiteral(".copy");
        QFile::remove(copy);
        QFile::copy(file_, copy);
        return QSettings(copy, QSettings::IniFormat).value(ReminderEngine::handedOverKey).toStringList();
    }

    QCoro::Task<PermissionState> authorization() override { return inner_.authorization(); }
    QCoro::Task<void> authorize() override { return inner_.authorize(); }
    QCoro::Task<std::vector<ScheduledSignal>> currentSignals() override { return inner_.currentSignals(); }
    QCoro::Task<void> schedule(PlannedSignal signal) override {
        markedAtEachCall.push_back(markedOnDisk());
        if (int(markedAtEachCall.size()) == refuseCall) throw NotificationError::failed(QStringLiteral("refused"));
        auto scheduling = inner_.schedule(std::move(signal));
        co_await std::move(scheduling);
    }
    QCoro::Task<void> cancel(EntityID id) override { return inner_.cancel(id); }

private:
    NotificationSignalScheduler& inner_;
    QString file_;
};

// Every late reminder is marked on disk in one save before the first is shown; the one the centre refused is
// unmarked afterwards and shown by the next run.
TEST_F(LateReminderTest, AllLateRemindersAreMarkedBeforeTheFirstIsShownAndARefusedOneIsShownLater) {
    createTimed("Ten minutes ago", kNow - 600, {0});
    createTimed("Five minutes ago", kNow - 300, {0});
    createTimed("A minute ago", kNow - 60, {0});
    DiskWatchingScheduler watching(*scheduler_, defaults_->fileName());
    watching.refuseCall = 2;
    auto engine = makeEngine(&watching);
    testsupport::await(engine->reconcile());
    ASSERT_EQ(watching.markedAtEachCall.size(), 3u);
    for (const QStringList& marked : watching.markedAtEachCall)
        EXPECT_EQ(marked.size(), 3) << marked.join(' ').toStdString();
    EXPECT_EQ(shownTitles().size(), 2);
    EXPECT_EQ(watching.markedOnDisk().size(), 2) << "the refused one is unmarked";
    watching.refuseCall = 0;
    testsupport::await(engine->reconcile());
    EXPECT_EQ(shownTitles().size(), 1) << "and shown by the next run";
    EXPECT_EQ(watching.markedOnDisk().size(), 3);
}

// Runs after changes read only what changed, keep the decisions nothing touched and write only the statuses that
// differ: what they leave is what a new engine, reading and planning everything, leaves.
TEST_F(ReminderEngineTest, RunsAfterChangesLeaveWhatAFullRunLeaves) {
    defaults_->setValue(ReminderEngine::signalsLanguageKey, "ru");
    const Item renamed = createTimed("Renamed", kNow + 3600, {0, -30});
    const Item ticked = createTimed("Ticked", kNow + 7200, {-10});
    createTimed("Far", kNow + 9 * 86400.0, {0});
    Item weekly = createTimed("Weekly", kNow + 1800, {-5});
    weekly.rrule = QStringLiteral("FREQ=DAILY");
    weekly = store_.updateItem(weekly);
    auto engine = makeEngine();
    engine->start();
    ASSERT_TRUE(ranTimes(1));

    const std::vector<std::function<void()>> changes = {
        [&] {
            Item item = *store_.item(renamed.id);
            item.title = QStringLiteral("Renamed again");
            store_.updateItem(item);
        },
        [&] { store_.setDone(ticked.id, true); },
        [&] { createTimed("New", kNow + 5400, {-15}); },
        [&] { store_.skipOccurrence(weekly.id, OccurrenceStart::instant(kNow + 1800 + 86400)); },
        [&] { store_.deleteReminder(store_.reminders(renamed.id).front().id); },
        [&] {
            store_.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});
        },
    };
    int runs = 1;
    for (const auto& change : changes) {
        now_ = now_ + 600;
        change();
        ASSERT_TRUE(ranTimes(++runs));
    }
    now_ = kNow + 2 * 86400.0;  // the first occurrences fired, "Far" comes nearer
    testsupport::await(engine->reconcile());

    const auto content = [](std::vector<ReminderAlertStatus> statuses) {
        for (auto& status : statuses) status.updatedAt = Instant{};
        return statuses;
    };
    const auto statuses = content(store_.alertStatuses());
    const QStringList requests = signalRequests();
    EXPECT_FALSE(statuses.empty());
    auto fresh = makeEngine();
    testsupport::await(fresh->reconcile());
    EXPECT_EQ(content(store_.alertStatuses()), statuses);
    EXPECT_EQ(signalRequests(), requests);
}

TEST(DeviceIdentity, StableAcrossRestarts) {
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.ini");
    QString first;
    {
        QSettings defaults(file, QSettings::IniFormat);
        first = DeviceIdentity::id(defaults);
        EXPECT_EQ(first.size(), 36);
        EXPECT_EQ(first, first.toLower());
        EXPECT_TRUE(EntityID::fromString(first));
        EXPECT_EQ(DeviceIdentity::id(defaults), first);
    }
    QSettings again(file, QSettings::IniFormat);
    EXPECT_EQ(DeviceIdentity::id(again), first);
    again.setValue(DeviceIdentity::key, "not a uuid");
    EXPECT_EQ(DeviceIdentity::id(again), "not a uuid");
}

}  // namespace
}  // namespace tavlin
