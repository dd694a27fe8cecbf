/*
 * Checks that a monitor tells which coming alarms a phone has armed and which it has not. The
 * first tests hand it snapshots built in memory: inputs() joins items, reminders and
 * acknowledgements, receive() waits for the plan, and the published lines, problems, armed keys
 * and items are compared. The later ones attach it to a real store, started on it or following a
 * reminder engine, edit the store and compare with a fresh monitor fed by one whole read. Time
 * comes from kNow or a manual clock, so nothing depends on the real hour.
 */
#include "alarms/alarm_delivery_monitor.h"

#include "app/qt_environment.h"
#include "db/database_suspension.h"
#include "platform/manual_clock.h"
#include "support/await.h"
#include "support/fixed_calendars.h"

#include <QPromise>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using namespace testsupport;

// 08:00 UTC on this day is 09:00 in Berlin, so UTC and Berlin agree on the date; the tests that
// turn an instant into a local day rely on that.
const Instant kNow = utcInstant(2026, 3, 9, 8);
const QString kPhone = QStringLiteral("phone-node");

// The two times are written through AlarmDelivery::iso, the monitor's own format, so the marker
// parses the way a stored one does.
JSONValue marker(Instant lastSeen) {
    return JSONValue::Object{{"platform", "ios"},
                             {"name", "Phone"},
                             {"created", AlarmDelivery::iso(lastSeen - 1000)},
                             {"last_seen", AlarmDelivery::iso(lastSeen)}};
}

// One item at `start` with one reminder at its start.
struct Entry {
    Item item;
    Reminder reminder;
};

// The id is derived from the number, so a test can name a stored item again by its n instead of
// keeping the object.
EntityID itemId(int n) {
    return EntityID::nameBased(QStringLiteral("item %1").arg(n));
}

// Two calls with the same n and start give the same ids, which lets a later step rebuild an entry
// and acknowledge the alarm already in the store. The level defaults to alarm because a reminder
// that only notifies gets no line.
Entry entry(int n, Instant start, ReminderLevel level = ReminderLevel::alarm) {
    Entry e;
    e.item.id = itemId(n);
    e.item.title = QStringLiteral("Дело %1").arg(n);
    e.item.timing = ItemTiming::at(start, QStringLiteral("Europe/Berlin"));
    e.item.createdAt = kNow - 86400;
    e.reminder.id = EntityID::nameBased(QStringLiteral("reminder %1").arg(n));
    e.reminder.itemId = e.item.id;
    // A zero offset makes the reminder fire exactly at `start`, so the tests pass that same
    // instant to ack() as fireAt.
    e.reminder.trigger = ReminderTrigger::offset(0);
    e.reminder.level = level;
    return e;
}

// The empty optional is the occurrence: these acknowledgements are for items that do not repeat,
// and their SignalKey has the same empty part.
AlertAck ack(const Entry& e, Instant fireAt, AlertAckStatus status, const QString& device = kPhone) {
    return AlertAck(device, e.item.id, e.reminder.id, std::nullopt, fireAt, status, {}, kNow, kNow, false);
}

AlarmDeliveryInputs inputs(const std::vector<Entry>& entries, std::vector<AlertAck> acks, bool phone = true) {
    AlarmDeliveryInputs in;
    for (const Entry& e : entries) {
        in.alerts.items.push_back(e.item);
        in.alerts.reminders.push_back(e.reminder);
    }
    // The marker is what makes the phone known. Without it hasPhone() is false and unarmed alarms
    // are no problems; an acknowledgement from a device without a marker does not count either.
    if (phone) in.alerts.settings.emplace(AlarmDelivery::deviceSettingKey(kPhone), marker(kNow - 60));
    in.acks = std::move(acks);
    return in;
}

class AlarmDeliveryMonitorTest : public ::testing::Test {
protected:
    AlarmDeliveryMonitor monitor{[] { return kNow; }, [] { return berlin(); }};
    // Waits for the plan to finish, so the expectations after it see the published result and not
    // the state before.
    void receive(AlarmDeliveryInputs in) { await(monitor.receive(std::move(in), kNow)); }
};

TEST_F(AlarmDeliveryMonitorTest, LineOfEachReport) {
    const Instant at = kNow + 7200;
    const Entry e = entry(1, at);
    struct Case {
        const char* name;
        std::vector<AlertAck> acks;
        // Optional to match what line() returns; an empty value would mean that the reminder is
        // not judged at all, which is different from missing.
        std::optional<AlarmDeliveryMonitor::Line> line;
    };
    const Case cases[] = {
        {"armed", {ack(e, at, AlertAckStatus::armed)}, AlarmDeliveryMonitor::Line::delivered()},
        {"nothing reported", {}, AlarmDeliveryMonitor::Line::missing()},
        {"only deferred", {ack(e, at, AlertAckStatus::deferred)}, AlarmDeliveryMonitor::Line::missing()},
        {"no permission",
         {ack(e, at, AlertAckStatus::noPermission)},
         AlarmDeliveryMonitor::Line::reported(AlertAckStatus::noPermission)},
        {"limit", {ack(e, at, AlertAckStatus::limit)}, AlarmDeliveryMonitor::Line::reported(AlertAckStatus::limit)},
        {"armed by an unknown device",
         {ack(e, at, AlertAckStatus::armed, QStringLiteral("stranger"))},
         AlarmDeliveryMonitor::Line::missing()},
    };
    // One monitor goes through all cases, so each snapshot must fully replace the one before: the
    // armed key of the first case has to be gone in the second.
    for (const Case& c : cases) {
        receive(inputs({e}, c.acks));
        EXPECT_EQ(monitor.line(e.reminder), c.line) << c.name;
        EXPECT_EQ(monitor.problems().empty(), c.line == AlarmDeliveryMonitor::Line::delivered()) << c.name;
        EXPECT_EQ(monitor.armed().contains(SignalKey{e.reminder.id, std::nullopt}),
                  c.line == AlarmDeliveryMonitor::Line::delivered())
            << c.name;
    }
}

TEST_F(AlarmDeliveryMonitorTest, NoPhoneNoLineAndNoProblems) {
    const Entry e = entry(1, kNow + 7200);
    // The alarm is unacknowledged, which would be a problem if a phone were known; the missing
    // marker alone keeps the list empty.
    receive(inputs({e}, {}, false));
    EXPECT_FALSE(monitor.hasPhone());
    EXPECT_TRUE(monitor.problems().empty());
    EXPECT_FALSE(monitor.line(e.reminder));
    // A phone, but a reminder that only notifies: no line either.
    const Entry notify = entry(2, kNow + 7200, ReminderLevel::notify);
    receive(inputs({notify}, {}));
    EXPECT_TRUE(monitor.hasPhone());
    EXPECT_FALSE(monitor.line(notify.reminder));
}

TEST_F(AlarmDeliveryMonitorTest, OnlyTheNextSixDaysAreJudged) {
    // The window is open at now and closed at six days: 6 * 86400 = 518400 is still judged, one
    // second more is not, and an alarm at this very instant or earlier is already past.
    const struct {
        double after;
        bool judged;
    } cases[] = {{518400, true}, {518401, false}, {0, false}, {-60, false}, {60, true}};
    for (const auto& c : cases) {
        const Entry e = entry(1, kNow + c.after);
        receive(inputs({e}, {}));
        // With no acknowledgements a judged alarm has the missing line, so the presence of a line
        // is enough to tell on which side of the edge it falls.
        EXPECT_EQ(monitor.line(e.reminder).has_value(), c.judged) << c.after;
    }
}

TEST_F(AlarmDeliveryMonitorTest, ItemsAndHeadingsComeFromTheSnapshot) {
    const Entry a = entry(1, kNow + 3600);
    const Entry b = entry(2, kNow + 7200);
    const Entry notify = entry(3, kNow + 3600, ReminderLevel::notify);
    // Only b is armed, which leaves a as the single problem, while items() must still hold both.
    receive(inputs({a, b, notify}, {ack(b, kNow + 7200, AlertAckStatus::armed)}));
    ASSERT_EQ(monitor.problems().size(), 1u);
    EXPECT_EQ(monitor.problems()[0].itemId, a.item.id);
    // The items of the important reminders: no problem can name the one that only notifies.
    EXPECT_EQ(monitor.items().size(), 2);
    EXPECT_EQ(monitor.items()[a.item.id].title, QStringLiteral("Дело 1"));
    EXPECT_FALSE(monitor.items().contains(notify.item.id));
}

TEST_F(AlarmDeliveryMonitorTest, SnapshotReplacedDuringPlanningPublishesNothing) {
    const Entry first = entry(1, kNow + 3600);
    const Entry second = entry(2, kNow + 3600);
    // Holds a copy of the problems at each signal, so both the number of publications and their
    // content can be checked afterwards.
    std::vector<std::vector<AlarmDelivery::Problem>> published;
    QObject::connect(&monitor, &AlarmDeliveryMonitor::problemsChanged,
                     [&] { published.push_back(monitor.problems()); });
    // Plans finish only when the test says so.
    std::vector<std::pair<std::shared_ptr<QPromise<SignalPlan>>, std::function<SignalPlan()>>> running;
    // Stores the plan function without running it and returns an unfinished future. The promise is
    // kept in `running` because destroying an unfinished QPromise cancels its future.
    monitor.setPlanner([&](std::function<SignalPlan()> plan) {
        auto promise = std::make_shared<QPromise<SignalPlan>>();
        promise->start();
        running.emplace_back(promise, std::move(plan));
        return promise->future();
    });
    // Computes the stored plan only now, completes its future and lets the waiting monitor
    // continue before the test looks. The index lets plans finish in an order the test picks.
    const auto finish = [&](size_t index) {
        running[index].first->addResult(running[index].second());
        running[index].first->finish();
        settle();
    };
    // The second snapshot arrives while the first one's plan is still computed.
    monitor.receive(inputs({first}, {}), kNow);
    // Neither call is awaited: both would wait for a plan that finish() has not yet delivered, and
    // the test would never get further.
    monitor.receive(inputs({second}, {}), kNow);
    ASSERT_EQ(running.size(), 2u);
    // The first plan belongs to a snapshot already replaced, so its result must be dropped;
    // finishing the second gives the one publication.
    finish(0);
    EXPECT_TRUE(published.empty());
    finish(1);
    ASSERT_EQ(published.size(), 1u);
    ASSERT_EQ(published[0].size(), 1u);
    EXPECT_EQ(published[0][0].itemId, second.item.id);
}

TEST_F(AlarmDeliveryMonitorTest, UnchangedRecomputeNotifiesNothing) {
    const Entry e = entry(1, kNow + 3600);
    receive(inputs({e}, {}));
    // The spies are made after the first receive, so its own signals are not counted.
    QSignalSpy problems(&monitor, &AlarmDeliveryMonitor::problemsChanged);
    QSignalSpy armed(&monitor, &AlarmDeliveryMonitor::armedChanged);
    QSignalSpy items(&monitor, &AlarmDeliveryMonitor::itemsChanged);
    QSignalSpy phone(&monitor, &AlarmDeliveryMonitor::hasPhoneChanged);
    // Both ways to the same result are tried: planning again from the kept snapshot, then
    // receiving an equal one.
    await(monitor.recompute(kNow));
    receive(inputs({e}, {}));
    EXPECT_EQ(problems.count() + armed.count() + items.count() + phone.count(), 0);
}

TEST_F(AlarmDeliveryMonitorTest, FailedObservationEmptiesTheProblemsAndTheTickRepublishes) {
    const Entry e = entry(1, kNow + 3600);
    receive(inputs({e}, {}));
    ASSERT_EQ(monitor.problems().size(), 1u);
    monitor.observationFailed();
    EXPECT_TRUE(monitor.problems().empty());
    // No new snapshot is given, so the problem can come back only from the one the monitor kept
    // through the failure. The alarm is still 59 minutes ahead at that time.
    await(monitor.recompute(kNow + 60));
    EXPECT_EQ(monitor.problems().size(), 1u);
}

TEST_F(AlarmDeliveryMonitorTest, NoSnapshotNoEffect) {
    QSignalSpy phone(&monitor, &AlarmDeliveryMonitor::hasPhoneChanged);
    // The await must also return: a recompute with nothing to plan from still completes.
    await(monitor.recompute(kNow));
    EXPECT_EQ(phone.count(), 0);
    EXPECT_FALSE(monitor.hasPhone());
}

// Everything the monitor publishes.
struct Published {
    bool hasPhone = false;
    std::vector<AlarmDelivery::Problem> problems;
    QSet<SignalKey> armed;
    QHash<EntityID, Item> items;
    // Compares all four parts, the problems in their order as well; EXPECT_NE uses it too, since
    // C++20 derives != from it.
    bool operator==(const Published&) const = default;
};

Published published(const AlarmDeliveryMonitor& monitor) {
    return {monitor.hasPhone(), monitor.problems(), monitor.armed(), monitor.items()};
}

// Goes through whole milliseconds, as now() of the fixture does on the way back, so whole-second
// instants survive the round trip unchanged.
QDateTime wall(Instant instant) {
    return QDateTime::fromMSecsSinceEpoch(qint64(instant.unixSeconds() * 1000), QTimeZone::utc());
}

// A notification centre that takes every signal it is given.
class TakingScheduler : public NotificationSignalScheduler {
public:
    QCoro::Task<PermissionState> authorization() override { co_return PermissionState::allowed; }
    QCoro::Task<void> authorize() override { co_return; }
    QCoro::Task<std::vector<ScheduledSignal>> currentSignals() override {
        std::vector<ScheduledSignal> listed;
        for (const PlannedSignal& signal : held_) listed.push_back({signal.id, signal.fireDate(), false});
        co_return listed;
    }
    // Appends without looking for the same id; cancel() removes every signal with the id and does
    // nothing for an unknown one.
    QCoro::Task<void> schedule(PlannedSignal signal) override {
        held_.push_back(std::move(signal));
        co_return;
    }
    QCoro::Task<void> cancel(EntityID id) override {
        std::erase_if(held_, [&](const PlannedSignal& signal) { return signal.id == id; });
        co_return;
    }

private:
    std::vector<PlannedSignal> held_;
};

// Monitors on a store, on a manual clock that their `now` follows: started on the store itself, or following a
// reminder engine of the store.
class StartedMonitorTest : public ::testing::Test {
protected:
    enum class Way { started, following };
    static const char* nameOf(Way way) { return way == Way::started ? "started on the store" : "following the engine"; }

    ManualClock clock{wall(kNow), berlin().timeZone()};
    Instant now() const { return Instant::fromUnixSeconds(double(clock.now().toMSecsSinceEpoch()) / 1000); }

    // A monitor on `store`. Following, the engine reads the time from this test's clock but waits for its wake-ups
    // on a clock of its own that never moves: it plans when the store changes, never because time passed. The
    // monitor's own planner then fails the test if it is ever asked.
    std::unique_ptr<AlarmDeliveryMonitor> monitorOn(const TavlinStore& store, Way way) {
        // The lambdas hold the fixture's `this`, so the monitor must not outlive the test.
        auto monitor = std::make_unique<AlarmDeliveryMonitor>([this] { return now(); }, [] { return berlin(); });
        if (way == Way::started) {
            monitor->start(store, clock);
            return monitor;
        }
        ReminderEngineEnvironment env;
        env.now = [this] { return now(); };
        env.clock = &engineClock_;
        env.calendar = [] { return berlin(); };
        env.languageCode = [] { return QStringLiteral("ru"); };
        env.defaults = &defaults_;
        engine_ = std::make_unique<ReminderEngine>(store, scheduler_, env);
        engine_->start();
        // Set before follow(), so no request can reach the default planner. The ready, empty plan
        // lets a wrong request end as a test failure instead of a hang.
        monitor->setPlanner([](std::function<SignalPlan()>) {
            ADD_FAILURE() << "a monitor following the engine planned a week of its own";
            return QtFuture::makeReadyFuture(SignalPlan{});
        });
        monitor->follow(*engine_, store, clock);
        return monitor;
    }

    // What a monitor fed with a whole read of the store publishes.
    Published whole(const TavlinStore& store) {
        AlarmDeliveryMonitor fresh{[this] { return now(); }, [] { return berlin(); }};
        // The day is taken from kNow but the time from now(). That fits as long as callers stay
        // within kNow's Berlin day; the furthest any of them moves the clock is 60 s.
        const LocalDate today = LocalDate::fromInstant(kNow, berlin());
        await(fresh.receive({store.alertInputs(today, berlin()), store.alertAcks()}, now()));
        return published(fresh);
    }

    // Entry n with its alarm, repeating by `rrule` when one is given.
    static void create(const TavlinStore& store, int n, Instant start, const std::optional<QString>& rrule = {}) {
        Entry e = entry(n, start);
        e.item.rrule = rrule;
        store.createItem(e.item, {e.reminder}, {});
    }

private:
    // Members are destroyed from the last up: the engine goes before the scheduler, clock and
    // settings it was given, and the settings before the directory their file lies in.
    QTemporaryDir dir_;
    QSettings defaults_{dir_.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    ManualClock engineClock_{wall(kNow), berlin().timeZone()};
    TakingScheduler scheduler_;
    std::unique_ptr<ReminderEngine> engine_;
};

TEST_F(StartedMonitorTest, AfterEachEditPublishesWhatAWholeReadGives) {
    for (const Way way : {Way::started, Way::following}) {
        SCOPED_TRACE(nameOf(way));
        const TavlinStore store = TavlinStore::inMemory([this] { return now(); });
        // An empty list of acknowledgements still makes the phone known to the store; without it
        // the wait for two problems below would not end well.
        store.writeAlertAcks({}, QStringLiteral("Phone"), kNow);
        create(store, 1, kNow + 7200);
        create(store, 2, kNow + 86400 + 3600);
        const auto watching = monitorOn(store, way);
        AlarmDeliveryMonitor& monitor = *watching;
        ASSERT_TRUE(waitUntil([&] { return monitor.problems().size() == 2; }));
        EXPECT_EQ(published(monitor), whole(store));

        // Acknowledgements must carry the store's own node, the device registered above; kPhone
        // would be an unknown device here.
        const QString node = store.nodeId();
        // The steps build on each other and their order matters: renaming and deleting need alarm
        // 3, skipping needs the daily alarm 4, and the day off hits one of that alarm's days.
        const struct {
            const char* name;
            std::function<void()> edit;
        } steps[] = {
            {"an alarm added", [&] { create(store, 3, kNow + 5 * 3600); }},
            {"an alarm renamed",
             [&] {
                 Item item = *store.item(itemId(3));
                 item.title = QStringLiteral("Другое дело");
                 store.updateItem(item, {});
             }},
            {"a daily alarm added", [&] { create(store, 4, kNow + 3 * 3600, QStringLiteral("FREQ=DAILY")); }},
            {"an occurrence skipped",
             [&] { store.skipOccurrence(itemId(4), OccurrenceStart::instant(kNow + 86400 + 3 * 3600)); }},
            {"a day off", [&] { store.setDayOff(LocalDate::fromInstant(kNow + 2 * 86400, berlin()), true); }},
            {"an alarm armed on the phone",
             [&] {
                 const Entry first = entry(1, kNow + 7200);
                 store.writeAlertAcks({ack(first, kNow + 7200, AlertAckStatus::armed, node)}, QStringLiteral("Phone"),
                                      kNow);
             }},
            {"an alarm moved",
             [&] {
                 Item item = *store.item(itemId(2));
                 // Moves the alarm from tomorrow to four days ahead, still within the six days
                 // judged, so it stays a problem with a new instant rather than vanishing.
                 item.timing = ItemTiming::at(kNow + 4 * 86400, QStringLiteral("Europe/Berlin"));
                 store.updateItem(item, {});
             }},
            {"an alarm deleted", [&] { store.deleteItem(itemId(3)); }},
        };
        for (const auto& step : steps) {
            // Taken before the edit to prove that the expected state differs; otherwise the wait
            // below could be met at once by a monitor that noticed nothing.
            const Published before = published(monitor);
            step.edit();
            const Published expected = whole(store);
            EXPECT_NE(expected, before) << step.name;  // each edit shows in what is published
            EXPECT_TRUE(waitUntil([&] { return published(monitor) == expected; })) << step.name;
        }
    }
}

TEST_F(StartedMonitorTest, AReadThatFailedIsMadeWholeByTheNextJob) {
    // Declared before the store, so the database is closed before its directory is removed.
    QTemporaryDir dir;
    const TavlinStore store(dir.filePath(QStringLiteral("velmora.sqlite")), [this] { return now(); });
    create(store, 1, kNow + 7200);
    create(store, 3, kNow + 4 * 3600);
    // Alarm 1 armed on the phone: what is published then needs the acknowledgements as well as the inputs.
    store.writeAlertAcks({ack(entry(1, kNow + 7200), kNow + 7200, AlertAckStatus::armed, store.nodeId())},
                         QStringLiteral("Phone"), kNow);
    AlarmDeliveryMonitor monitor{[this] { return now(); }, [] { return berlin(); }};
    // Jobs run when the test says so.
    std::vector<std::pair<std::shared_ptr<QPromise<SignalPlan>>, std::function<SignalPlan()>>> jobs;
    monitor.setPlanner([&](std::function<SignalPlan()> job) {
        auto promise = std::make_shared<QPromise<SignalPlan>>();
        promise->start();
        jobs.emplace_back(promise, std::move(job));
        return promise->future();
    });
    // Index of the first job not yet run. jobs.size() > run therefore means that a job is waiting.
    size_t run = 0;
    const auto runAll = [&] {
        // The size is read anew each turn, so a job queued while another finishes is run as well.
        for (; run < jobs.size(); ++run) {
            jobs[run].first->addResult(jobs[run].second());
            jobs[run].first->finish();
        }
        settle();
    };
    monitor.start(store, clock);
    // The condition runs the jobs itself, as nothing else does. It holds once alarm 3 is the
    // problem and alarm 1 is armed.
    ASSERT_TRUE(waitUntil([&] {
        runAll();
        return monitor.problems().size() == 1 && monitor.armed().size() == 1;
    }));

    // An alarm added, and the read of it fails.
    create(store, 2, kNow + 3 * 3600);
    // Waits until the job for the new alarm is queued but leaves it unrun, so that the suspension
    // covers exactly its read.
    ASSERT_TRUE(waitUntil([&] { return jobs.size() > run; }));
    DatabaseSuspension::post(DatabaseSuspension::suspendNotification);
    runAll();
    DatabaseSuspension::post(DatabaseSuspension::resumeNotification);
    // Alarm 3 is still unarmed, yet the list is empty: after a failed read the old problems are
    // withdrawn, not kept.
    EXPECT_TRUE(monitor.problems().empty());

    // The minute's recompute reads again, and sees the alarm.
    clock.advance(std::chrono::seconds(60));
    // The advance alone must have queued a job; no store change happens here that could have
    // caused it.
    ASSERT_LT(run, jobs.size());
    runAll();
    // Alarms 2 and 3 are missing and alarm 1 is armed, so both the inputs and the acknowledgements
    // were read again.
    EXPECT_EQ(monitor.problems().size(), 2u);
    EXPECT_EQ(published(monitor), whole(store));
}

TEST_F(StartedMonitorTest, TheMinuteTakesPassedAlarmsOff) {
    for (const Way way : {Way::started, Way::following}) {
        SCOPED_TRACE(nameOf(way));
        // The round before left the clock 120 s later, so it is set back for the second way.
        clock.setWallClock(wall(kNow));
        const TavlinStore store = TavlinStore::inMemory([this] { return now(); });
        store.writeAlertAcks({}, QStringLiteral("Phone"), kNow);
        create(store, 1, kNow + 90);
        create(store, 2, kNow + 7200);
        const auto monitor = monitorOn(store, way);
        ASSERT_TRUE(waitUntil([&] { return monitor->problems().size() == 2; }));
        // Passes alarm 1 at 90 s and leaves alarm 2 ahead. When following, the engine's clock
        // stands still and the monitor may not plan, so it must drop the passed alarm from the
        // plan it already has.
        clock.advance(std::chrono::seconds(120));
        ASSERT_TRUE(waitUntil([&] { return monitor->problems().size() == 1; }));
        EXPECT_EQ(monitor->problems()[0].itemId, itemId(2));
    }
}

}  // namespace
}  // namespace tavlin
