#include "alarms/alarm_ringer.h"

#include "app/qt_environment.h"
#include "platform/manual_clock.h"
#include "support/fixed_calendars.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace tavlin {
namespace {

using testsupport::utcInstant;
using namespace std::chrono_literals;

struct FakePresence : Presence {
    bool here = true;
    mutable int asked = 0;
    bool inUse() const override {
        ++asked;
        return here;
    }
};

struct FakeSound : RingerSound {
    int prepares = 0;
    int plays = 0;
    int stops = 0;
    bool playing = false;
    std::function<void(const char*)> told;  // hears "sound ready" and "sound"
    void prepare() override {
        ++prepares;
        if (told) told("sound ready");
    }
    void play() override {
        if (told) told("sound");
        ++plays;
        playing = true;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
};

QDateTime toDateTime(Instant instant) {
    return QDateTime::fromMSecsSinceEpoch(qint64(instant.unixSeconds() * 1000), Qt::UTC);
}

class AlarmRingerTest : public ::testing::Test {
protected:
    const Instant start = utcInstant(2026, 3, 9, 8, 0);
    ManualClock clock{toDateTime(start), QTimeZone("Europe/Berlin")};
    FakePresence presence;
    FakeSound sound;
    int launchSteps = 0;
    DesktopAlarmRinger ringer{clock, presence, &sound, [this] { ++launchSteps; }};

    Instant now() const { return Instant::fromUnixSeconds(double(clock.now().toMSecsSinceEpoch()) / 1000.0); }

    Item item(const QString& title, ItemStatus status = ItemStatus::open, bool deleted = false) {
        Item item;
        item.id = EntityID::generate(start);
        item.title = title;
        item.status = status;
        item.deleted = deleted;
        return item;
    }
    static PlannedSignal alarm(const Item& item, Instant at, ReminderLevel level = ReminderLevel::alarm,
                               SignalChannel channel = SignalChannel::notification) {
        PlannedSignal signal;
        signal.id = EntityID::generate(at);
        signal.channel = channel;
        signal.level = level;
        signal.schedule = SignalSchedule::once(at);
        signal.source = SignalSource::reminder({EntityID::generate(at), item.id, item.title, ItemTiming::none(), {}});
        return signal;
    }
};

TEST_F(AlarmRingerTest, LateSignalsRingUpToTheLimitOnly) {
    // (how late at update, rings): 60 s late rings at once; exactly 90 s late is not taken at all.
    const struct {
        double late;
        bool rings;
    } cases[] = {{0, true}, {60, true}, {89.5, true}, {90, false}, {91, false}};
    for (const auto& c : cases) {
        DesktopAlarmRinger fresh(clock, presence, &sound, {});
        const Item one = item(QStringLiteral("Созвон"));
        fresh.update({alarm(one, now() - c.late)}, {one}, now());
        clock.advance(0ms);
        EXPECT_EQ(fresh.ringing().size(), c.rings ? 1u : 0u) << c.late;
        fresh.stop();
    }
}

TEST_F(AlarmRingerTest, ARingFoundDueMoreThanNinetySecondsLateIsOnlyHandled) {
    const Item one = item(QStringLiteral("A"));
    const Item two = item(QStringLiteral("B"));
    const PlannedSignal first = alarm(one, start + 100);
    const PlannedSignal second = alarm(two, start + 200);
    ringer.update({first, second}, {one, two}, now());
    // The wall clock jumped ahead: when the timer fires both rings are long past their limit.
    clock.setWallClock(toDateTime(start + 290));
    clock.advance(100s);  // fires with the wall clock at start + 390
    EXPECT_TRUE(ringer.ringing().empty());
    EXPECT_TRUE(ringer.isHandled(first.id));
    EXPECT_TRUE(ringer.isHandled(second.id));
    EXPECT_EQ(sound.plays, 0);
}

TEST_F(AlarmRingerTest, NinetySecondsLateAtFiringStillRings) {
    const Item one = item(QStringLiteral("A"));
    const Item two = item(QStringLiteral("B"));
    ringer.update({alarm(one, start + 10), alarm(two, start + 11)}, {one, two}, now());
    clock.setWallClock(toDateTime(start + 100 - 10));  // fires at start + 100: 90 s and 89 s late
    clock.advance(10s);
    ASSERT_EQ(ringer.ringing().size(), 2u);
    // And one second later it would not have: 91 s.
    DesktopAlarmRinger other(clock, presence, &sound, {});
    other.update({alarm(one, now() + 5)}, {one}, now());
    clock.setWallClock(toDateTime(now() + 91));
    clock.advance(5s);
    EXPECT_TRUE(other.ringing().empty());
}

TEST_F(AlarmRingerTest, OnlyOnceAlarmsOfRemindersRing) {
    const Item one = item(QStringLiteral("A"));
    PlannedSignal daily = alarm(one, start + 10);
    daily.schedule = SignalSchedule::daily(ClockTime{9, 0});
    PlannedSignal review = alarm(one, start + 10);
    review.source = SignalSource::inboxReview();
    const PlannedSignal notify = alarm(one, start + 10, ReminderLevel::notify);
    const PlannedSignal onAlarmChannel = alarm(one, start + 10, ReminderLevel::alarm, SignalChannel::alarm);
    ringer.update({daily, review, notify, onAlarmChannel}, {one}, now());
    ASSERT_EQ(ringer.upcoming().size(), 1u);
    EXPECT_EQ(ringer.upcoming().front().signalId, onAlarmChannel.id);
}

TEST_F(AlarmRingerTest, SameInstantRingsTogetherInPlanOrderWithOneSound) {
    const Item one = item(QStringLiteral("B first in plan"));
    const Item two = item(QStringLiteral("A second"));
    const Item early = item(QStringLiteral("earlier"));
    QSignalSpy shown(&ringer, &DesktopAlarmRinger::panelRequested);
    ringer.update({alarm(one, start + 60), alarm(two, start + 60), alarm(early, start + 30)}, {one, two, early}, now());
    clock.advance(30s);
    ASSERT_EQ(ringer.ringing().size(), 1u);
    clock.advance(30s);
    ASSERT_EQ(ringer.ringing().size(), 3u);
    EXPECT_EQ(ringer.ringing()[0].title, QStringLiteral("earlier"));
    EXPECT_EQ(ringer.ringing()[1].title, QStringLiteral("B first in plan"));
    EXPECT_EQ(ringer.ringing()[2].title, QStringLiteral("A second"));
    EXPECT_EQ(sound.plays, 1);  // the second ring joins the sound that plays
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(AlarmRingerTest, HandledSignalIsIgnoredForADay) {
    const Item one = item(QStringLiteral("A"));
    PlannedSignal signal = alarm(one, start + 10);
    ringer.update({signal}, {one}, now());
    clock.advance(10s);
    ringer.stop();
    // The plan lists the same signal again with a later instant: not taken while the day lasts.
    signal.schedule = SignalSchedule::once(start + 3600);
    ringer.update({signal}, {one}, now());
    EXPECT_TRUE(ringer.upcoming().empty());
    clock.setWallClock(toDateTime(start + 10 + 86399));
    signal.schedule = SignalSchedule::once(now() + 60);
    ringer.update({signal}, {one}, now());
    EXPECT_TRUE(ringer.upcoming().empty());
    clock.setWallClock(toDateTime(start + 10 + 86400));
    signal.schedule = SignalSchedule::once(now() + 60);
    ringer.update({signal}, {one}, now());
    EXPECT_EQ(ringer.upcoming().size(), 1u);
}

// A ring dealt with (stopped, snoozed, or only marked as handled) is not rung again by the next run, started
// within the 90 s a late ring still rings; the snooze's own reminder rings at its new time, once.
TEST_F(AlarmRingerTest, WhatWasDealtWithStaysDealtWithAcrossARestart) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    const Item one = item(QStringLiteral("Принять таблетки"));
    const PlannedSignal due = alarm(one, start + 10);
    const PlannedSignal snoozed = alarm(one, start + 10 + 600);
    const struct {
        const char* what;
        bool snooze;
    } cases[] = {{"stopped", false}, {"snoozed", true}};
    for (const auto& c : cases) {
        QFile::remove(file);
        clock.setWallClock(toDateTime(start));
        {
            QSettings memory(file, QSettings::IniFormat);
            DesktopAlarmRinger first(clock, presence, &sound, {}, &memory);
            first.update({due}, {one}, now());
            clock.advance(10s);
            ASSERT_EQ(first.ringing().size(), 1u) << c.what;
            if (c.snooze)
                first.snoozeAll();
            else
                first.stop();
        }  // the run ends (a kill keeps what was saved already)

        clock.advance(30s);
        QSettings memory(file, QSettings::IniFormat);
        DesktopAlarmRinger next(clock, presence, &sound, {}, &memory);
        std::vector<PlannedSignal> planned{due};
        if (c.snooze) planned.push_back(snoozed);
        next.update(planned, {one}, now());
        clock.advance(0ms);
        EXPECT_TRUE(next.ringing().empty()) << c.what;
        EXPECT_TRUE(next.isHandled(due.id)) << c.what;
        if (!c.snooze) continue;
        clock.advance(600s);
        EXPECT_EQ(next.ringing().size(), 1u) << c.what;
        next.stop();
        QSettings after(file, QSettings::IniFormat);
        DesktopAlarmRinger third(clock, presence, &sound, {}, &after);
        third.update(planned, {one}, now());
        clock.advance(0ms);
        EXPECT_TRUE(third.ringing().empty()) << c.what;
    }
}

// A run that ends (or is killed) while a ring is unanswered leaves it to the next start as an alarm that fell due
// meanwhile: rung again within the 90 s a late ring still rings. What rang too late or to nobody in the same run
// stays dealt with. The end stops the sound and hides the panel.
TEST_F(AlarmRingerTest, ARingUnansweredWhenTheRunEndsIsTheNextStartsToRing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("defaults.conf"));
    const Item one = item(QStringLiteral("Принять таблетки"));
    const Item gone = item(QStringLiteral("Проспал"));
    const PlannedSignal due = alarm(one, start + 200);
    const PlannedSignal tooLate = alarm(gone, start + 1);
    {
        QSettings memory(file, QSettings::IniFormat);
        FakeSound firstSound;
        DesktopAlarmRinger first(clock, presence, &firstSound, {}, &memory);
        QSignalSpy hidden(&first, &DesktopAlarmRinger::panelDismissed);
        first.update({tooLate, due}, {one, gone}, now());
        clock.setWallClock(toDateTime(start + 150));  // the wall clock jumped: the first fires 150 s late
        clock.advance(1s);
        ASSERT_TRUE(first.ringing().empty());
        clock.advance(49s);
        ASSERT_EQ(first.ringing().size(), 1u);
        ASSERT_TRUE(firstSound.playing);
        first.endOfRun();
        EXPECT_FALSE(firstSound.playing);
        EXPECT_FALSE(first.panelShown());
        EXPECT_EQ(hidden.count(), 1);
    }
    clock.advance(30s);
    QSettings memory(file, QSettings::IniFormat);
    DesktopAlarmRinger next(clock, presence, &sound, {}, &memory);
    EXPECT_FALSE(next.isHandled(due.id));
    EXPECT_TRUE(next.isHandled(tooLate.id));
    next.update({tooLate, due}, {one, gone}, now());
    clock.advance(0ms);
    ASSERT_EQ(next.ringing().size(), 1u);
    EXPECT_EQ(next.ringing().front().signalId, due.id);
    // Answered now, it is dealt with for the start after.
    next.stop();
    QSettings after(file, QSettings::IniFormat);
    DesktopAlarmRinger third(clock, presence, &sound, {}, &after);
    EXPECT_TRUE(third.isHandled(due.id));
}

TEST_F(AlarmRingerTest, WhileAnEndAsksWhatRingsStepsBackAndComesBackWhenTheRunGoesOn) {
    const Item one = item(QStringLiteral("A"));
    const Item two = item(QStringLiteral("B"));
    QSignalSpy shown(&ringer, &DesktopAlarmRinger::panelRequested);
    QSignalSpy hidden(&ringer, &DesktopAlarmRinger::panelDismissed);
    ringer.update({alarm(one, start + 5), alarm(two, start + 60)}, {one, two}, now());
    EXPECT_FALSE(ringer.holdForEnd()) << "nothing rang yet";
    ringer.resumeAfterEnd();
    clock.advance(5s);
    ASSERT_TRUE(sound.playing);
    ASSERT_EQ(shown.count(), 1);

    EXPECT_TRUE(ringer.holdForEnd());
    EXPECT_FALSE(sound.playing);
    EXPECT_FALSE(ringer.panelShown());
    EXPECT_EQ(hidden.count(), 1);
    // A ring that falls due while the questions wait neither shows nor sounds.
    clock.advance(55s);
    EXPECT_EQ(ringer.ringing().size(), 2u);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_FALSE(sound.playing);
    EXPECT_FALSE(ringer.isHandled(one.id)) << "stepping back is no answer";

    // The run goes on: both ring again, the sound within its limit.
    ringer.resumeAfterEnd();
    EXPECT_TRUE(ringer.panelShown());
    EXPECT_EQ(shown.count(), 2);
    EXPECT_TRUE(sound.playing);
    // The limit counts from the first ring (5 s after the start, 55 s before now).
    clock.advance(std::chrono::seconds(int(DesktopAlarmRinger::soundLimit) - 55 + 1));
    EXPECT_FALSE(sound.playing);
    EXPECT_TRUE(ringer.panelShown());

    // Held again and the run ends: nothing comes back.
    ringer.holdForEnd();
    ringer.endOfRun();
    EXPECT_FALSE(ringer.panelShown());
    EXPECT_FALSE(sound.playing);
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(AlarmRingerTest, DoneOrDeletedItemStopsItsRingAndTheSound) {
    const Item one = item(QStringLiteral("A"));
    const Item two = item(QStringLiteral("B"));
    QSignalSpy hidden(&ringer, &DesktopAlarmRinger::panelDismissed);
    ringer.update({alarm(one, start + 5), alarm(two, start + 5)}, {one, two}, now());
    clock.advance(5s);
    ASSERT_EQ(ringer.ringing().size(), 2u);
    EXPECT_EQ(ringer.ringingItems(), (QSet<EntityID>{one.id, two.id}));

    Item doneOne = one;
    doneOne.status = ItemStatus::done;
    ringer.update({}, {doneOne, two}, now());
    ASSERT_EQ(ringer.ringing().size(), 1u);
    EXPECT_EQ(ringer.ringingItems(), (QSet<EntityID>{two.id}));
    EXPECT_TRUE(sound.playing);
    EXPECT_EQ(hidden.count(), 0);

    Item deletedTwo = two;
    deletedTwo.deleted = true;
    ringer.update({}, {doneOne, deletedTwo}, now());
    EXPECT_TRUE(ringer.ringing().empty());
    EXPECT_FALSE(sound.playing);
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(AlarmRingerTest, SnoozeCallsTheHandlerOncePerItem) {
    const Item one = item(QStringLiteral("A"));
    const Item two = item(QStringLiteral("B"));
    std::vector<EntityID> snoozed;
    ringer.setSnoozeHandler([&](EntityID id) -> QCoro::Task<void> {
        snoozed.push_back(id);
        co_return;
    });
    ringer.update({alarm(one, start + 5), alarm(one, start + 5), alarm(two, start + 5)}, {one, two}, now());
    clock.advance(5s);
    ASSERT_EQ(ringer.ringing().size(), 3u);
    ringer.snoozeAll();
    EXPECT_TRUE(ringer.ringing().empty());
    EXPECT_FALSE(sound.playing);
    ASSERT_EQ(snoozed.size(), 2u);
    EXPECT_EQ(QSet<EntityID>(snoozed.begin(), snoozed.end()), (QSet<EntityID>{one.id, two.id}));
}

TEST_F(AlarmRingerTest, SoundStopsAfterFiveMinutesWhileThePanelStays) {
    const Item one = item(QStringLiteral("A"));
    ringer.update({alarm(one, start + 1)}, {one}, now());
    clock.advance(1s);
    clock.advance(299s);
    EXPECT_TRUE(sound.playing);
    clock.advance(1s);
    EXPECT_FALSE(sound.playing);
    EXPECT_TRUE(ringer.panelShown());
    EXPECT_EQ(ringer.ringing().size(), 1u);
    // A ring that starts afterwards begins a new sound.
    const Item two = item(QStringLiteral("B"));
    ringer.update({alarm(two, now() + 1)}, {one, two}, now());
    clock.advance(1s);
    EXPECT_EQ(sound.plays, 2);
}

TEST_F(AlarmRingerTest, NobodyHereUsesTheRingUp) {
    presence.here = false;
    const Item one = item(QStringLiteral("A"));
    const PlannedSignal signal = alarm(one, start + 5);
    ringer.update({signal}, {one}, now());
    clock.advance(5s);
    EXPECT_TRUE(ringer.ringing().empty());
    EXPECT_EQ(presence.asked, 1);
    // Back at the computer, the used-up ring does not come again.
    presence.here = true;
    ringer.update({signal}, {one}, now());
    EXPECT_TRUE(ringer.upcoming().empty());
}

TEST_F(AlarmRingerTest, FiringARingingSignalAgainAddsNothingButShowsThePanel) {
    const Item one = item(QStringLiteral("A"));
    const PlannedSignal signal = alarm(one, start + 5);
    QSignalSpy shown(&ringer, &DesktopAlarmRinger::panelRequested);
    ringer.update({signal}, {one}, now());
    clock.advance(5s);
    const Item two = item(QStringLiteral("B"));
    ringer.update({alarm(two, now() + 5)}, {one, two}, now());
    clock.advance(5s);
    EXPECT_EQ(ringer.ringing().size(), 2u);
    EXPECT_EQ(shown.count(), 2);
    ringer.stop();
    EXPECT_TRUE(ringer.ringing().empty());
}

}  // namespace
}  // namespace tavlin

namespace tavlin {
namespace {

// The panel and the sound are made ready before the first ring, prepareLead ahead of it (at once when it is planned
// closer), and only once; the ring then shows the panel and starts the sound. Without an alarm coming nothing is
// made ready: the media module stays unloaded.
TEST_F(AlarmRingerTest, WhatARingNeedsIsMadeReadyBeforeTheFirstInstant) {
    std::vector<std::string> heard;
    sound.told = [&](const char* what) { heard.push_back(what); };
    QObject::connect(&ringer, &DesktopAlarmRinger::panelPrepareRequested, [&] { heard.push_back("panel ready"); });
    QObject::connect(&ringer, &DesktopAlarmRinger::panelRequested, [&] { heard.push_back("panel"); });
    const Item one = item(QStringLiteral("Созвон"));
    const Item two = item(QStringLiteral("Таблетки"));

    ringer.update({alarm(one, start + 3600, ReminderLevel::notify)}, {one}, now());
    clock.advance(0ms);
    EXPECT_TRUE(heard.empty()) << "nothing for a reminder that does not ring";

    const PlannedSignal first = alarm(one, start + 600);
    ringer.update({first}, {one}, now());
    clock.advance(0ms);
    EXPECT_TRUE(heard.empty()) << "nothing yet ten minutes ahead";
    EXPECT_FALSE(ringer.prepared());
    clock.advance(std::chrono::milliseconds(qint64((600 - DesktopAlarmRinger::prepareLead) * 1000) - 1));
    EXPECT_TRUE(heard.empty());
    clock.advance(1ms);
    EXPECT_EQ(heard, (std::vector<std::string>{"panel ready", "sound ready"}));
    // Planned again (every planning run updates the ringer) it is not made ready twice.
    ringer.update({first}, {one}, now());
    clock.advance(std::chrono::milliseconds(qint64(DesktopAlarmRinger::prepareLead * 1000) - 1));
    EXPECT_EQ(heard.size(), 2u) << "the ring waits for its instant";
    clock.advance(1ms);
    EXPECT_EQ(heard, (std::vector<std::string>{"panel ready", "sound ready", "panel", "sound"}));
    ringer.stop();

    // A later alarm, planned closer than the lead, finds everything ready.
    ringer.update({alarm(two, now() + 30)}, {two}, now());
    clock.advance(30s);
    EXPECT_EQ(heard, (std::vector<std::string>{"panel ready", "sound ready", "panel", "sound", "panel", "sound"}));
    EXPECT_EQ(sound.prepares, 1);
}

TEST_F(AlarmRingerTest, AnAlarmPlannedCloserThanTheLeadIsMadeReadyAtOnce) {
    std::vector<std::string> heard;
    sound.told = [&](const char* what) { heard.push_back(what); };
    QObject::connect(&ringer, &DesktopAlarmRinger::panelPrepareRequested, [&] { heard.push_back("panel ready"); });
    QObject::connect(&ringer, &DesktopAlarmRinger::panelRequested, [&] { heard.push_back("panel"); });
    const Item one = item(QStringLiteral("Созвон"));
    ringer.update({alarm(one, start + 20)}, {one}, now());
    clock.advance(0ms);
    EXPECT_EQ(heard, (std::vector<std::string>{"panel ready", "sound ready"}));
    clock.advance(20s);
    EXPECT_EQ(heard, (std::vector<std::string>{"panel ready", "sound ready", "panel", "sound"}));
}

}  // namespace
}  // namespace tavlin
