/*
 * Checks the calculation of the next local midnight, the manual clock that tests move by hand, and
 * the system clock on a real event loop. A ClockTimer reports through its fired signal and is
 * armed only as long as its handle is kept. On a ManualClock, advance() passes through time and
 * fires what falls due on the way, while setWallClock() jumps and fires only timers tied to the
 * wall clock. The system clock's tests wait in real time, each wait under a bound.
 */
#include "platform/clock.h"
#include "platform/manual_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/core_application.h"

#include <functional>
#include <optional>

namespace tavlin {
namespace {

using namespace std::chrono_literals;

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}
QTimeZone zone(const char* name) {
    return QTimeZone(QByteArray(name));
}

// Both instants are in UTC, so each row shows the offset it expects: 22:30 UTC is 23:30 in Berlin
// in winter, and midnight there is 23:00 UTC.
struct MidnightCase {
    const char* name;
    const char* zone;
    QDateTime now;
    QDateTime expected;
};

TEST(NextLocalMidnight, IsTheFirstInstantOfTheNextLocalDay) {
    // In the second row it is 00:30 on 29 March in Berlin, a day of 23 hours, so the next midnight
    // is 22:00 UTC; adding 24 hours to the last midnight would be an hour late. In the third,
    // 21:00 UTC is midnight in Moscow, and the result must lie strictly after it.
    const MidnightCase cases[] = {
        {"late evening", "Europe/Berlin", utc(2026, 3, 6, 22, 30), utc(2026, 3, 6, 23, 0)},
        {"the night the clocks go forward", "Europe/Berlin", utc(2026, 3, 28, 23, 30), utc(2026, 3, 29, 22, 0)},
        {"exactly midnight goes to the next one", "Europe/Moscow", utc(2026, 6, 1, 21, 0), utc(2026, 6, 2, 21, 0)},
        {"a second before midnight", "Europe/Moscow", utc(2026, 6, 1, 20, 59, 59), utc(2026, 6, 1, 21, 0)},
        // Chile moves its clocks from 00:00 to 01:00: that day starts at 01:00 local time.
        {"a zone that skips midnight", "America/Santiago", utc(2026, 9, 5, 15, 0), utc(2026, 9, 6, 4, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextLocalMidnight(c.now, zone(c.zone)), c.expected) << c.name;
    }
}

class ManualClockTest : public ::testing::Test {
protected:
    ManualClock clock_{utc(2026, 3, 6, 22, 59, 0), zone("Europe/Berlin")};  // 23:59 in Berlin
};

TEST_F(ManualClockTest, FiresTimersInTimeOrderWithTheClockAtTheirInstant) {
    // The handles are kept in variables because a timer whose handle is gone no longer fires.
    auto ticker = clock_.repeating(30s);
    auto once = clock_.singleShot(45s);
    auto day = clock_.dayWatch();
    // Each entry takes the time inside the handler, which shows that the clock stands at the
    // timer's instant and not yet at the end of the advance.
    std::vector<std::pair<QString, QDateTime>> log;
    QObject::connect(ticker.get(), &ClockTimer::fired, [&] { log.emplace_back(u"tick"_qs, clock_.now()); });
    QObject::connect(once.get(), &ClockTimer::fired, [&] { log.emplace_back(u"once"_qs, clock_.now()); });
    QObject::connect(day.get(), &ClockTimer::fired, [&] { log.emplace_back(u"day"_qs, clock_.now()); });

    // From 22:59:00 the 95 s cover ticks after 30, 60 and 90 s, the single shot after 45 s and
    // Berlin's midnight after 60 s, and end at 23:00:35.
    clock_.advance(95s);
    const std::vector<std::pair<QString, QDateTime>> expected = {
        {u"tick"_qs, utc(2026, 3, 6, 22, 59, 30)}, {u"once"_qs, utc(2026, 3, 6, 22, 59, 45)},
        {u"tick"_qs, utc(2026, 3, 6, 23, 0, 0)},  // due together: in the order they were armed
        {u"day"_qs, utc(2026, 3, 6, 23, 0, 0)},    {u"tick"_qs, utc(2026, 3, 6, 23, 0, 30)},
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(clock_.now(), utc(2026, 3, 6, 23, 0, 35));
    EXPECT_EQ(clock_.armedTimers(), 2);  // the single shot is spent
}

TEST_F(ManualClockTest, ADestroyedTimerNeverFires) {
    auto once = clock_.singleShot(700ms);
    int fired = 0;
    QObject::connect(once.get(), &ClockTimer::fired, [&] { ++fired; });
    // One millisecond before it is due; the timer is then destroyed, and the 10 s below pass its
    // instant.
    clock_.advance(699ms);
    EXPECT_EQ(fired, 0);
    once.reset();
    clock_.advance(10s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock_.armedTimers(), 0);
}

TEST_F(ManualClockTest, SettingTheWallClockFiresTheDayWatchOnly) {
    auto ticker = clock_.repeating(30s);
    auto day = clock_.dayWatch();
    int ticks = 0;
    std::vector<QDateTime> days;
    QObject::connect(ticker.get(), &ClockTimer::fired, [&] { ++ticks; });
    QObject::connect(day.get(), &ClockTimer::fired, [&] { days.push_back(clock_.now()); });

    // The jump skips several midnights but gives one firing, at the new time. The repeating timer
    // counts time that passes, and a set clock lets none pass.
    clock_.setWallClock(utc(2026, 3, 10, 8, 0));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days.front(), utc(2026, 3, 10, 8, 0));
    EXPECT_EQ(ticks, 0);
    // The watch is armed again for the new date's midnight.
    clock_.advance(std::chrono::hours(15));
    // 08:00 plus 15 hours is 23:00 UTC, midnight in Berlin.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days.back(), utc(2026, 3, 10, 23, 0));
}

TEST_F(ManualClockTest, AWallClockTimerFiresOnceAtItsInstantOrWhenTheClockIsSet) {
    struct Case {
        const char* name;
        std::function<void(ManualClock&)> move;
        std::optional<QDateTime> firedAt;
    };
    const QDateTime at = utc(2026, 3, 9, 22, 59, 0);  // three days ahead
    const Case cases[] = {
        {"time passes up to a second before", [](ManualClock& c) { c.advance(std::chrono::hours(72) - 1s); },
         std::nullopt},
        {"time passes, the computer asleep, beyond it", [](ManualClock& c) { c.advance(std::chrono::hours(80)); }, at},
        {"the clock is set, even backwards; spent, it stays quiet at the instant",
         [](ManualClock& c) {
             // From 1 March 12:00 the 240 hours lead to 11 March 12:00, past the timer's instant
             // on 9 March, so a second firing would show.
             c.setWallClock(utc(2026, 3, 1, 12, 0));
             c.advance(std::chrono::hours(240));
         },
         utc(2026, 3, 1, 12, 0)},
    };
    for (const Case& c : cases) {
        // Each case moves the time its own way and so needs a fresh clock.
        ManualClock clock{utc(2026, 3, 6, 22, 59, 0), zone("Europe/Berlin")};
        auto timer = clock.wallClockAt(at);
        std::vector<QDateTime> fired;
        QObject::connect(timer.get(), &ClockTimer::fired, [&] { fired.push_back(clock.now()); });
        c.move(clock);
        EXPECT_EQ(fired.size(), c.firedAt ? 1u : 0u) << c.name;
        // The size check above does not end the test, so an empty list must be kept from front().
        if (c.firedAt && !fired.empty()) {
            EXPECT_EQ(fired.front(), *c.firedAt) << c.name;
        }
        // A timer that has not fired yet stays armed; one that has fired is spent.
        EXPECT_EQ(clock.armedTimers(), c.firedAt ? 0 : 1) << c.name;
    }
}

// Runs the event loop until the timer fires or a generous bound passes.
bool firesWithin(ClockTimer* timer, int boundMs) {
    QEventLoop loop;
    bool fired = false;
    // With the loop as context the connection ends together with it. Otherwise a later firing
    // would write to a local that is gone.
    QObject::connect(timer, &ClockTimer::fired, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

// On the program's one application (a second one made and ended here would leave every later test of the program
// without an event loop on its main thread).
TEST(SystemClock, BootTimeTimersFireThroughTheEventLoop) {
    auto once = Clock::system().singleShot(1ms);
    // The 5000 ms are only an upper bound, and the wait ends with the firing. Where no firing is
    // expected the bound is waited out in full, so it is kept at 20 ms.
    EXPECT_TRUE(firesWithin(once.get(), 5000));
    // A spent single shot stays quiet.
    EXPECT_FALSE(firesWithin(once.get(), 20));

    auto ticker = Clock::system().repeating(1ms);
    EXPECT_TRUE(firesWithin(ticker.get(), 5000));
    // Waiting a second time shows that the repeating timer goes on after its first firing.
    EXPECT_TRUE(firesWithin(ticker.get(), 5000));

    // A wall-clock instant just ahead fires; one a year ahead does not fire now.
    auto soon = Clock::system().wallClockAt(QDateTime::currentDateTimeUtc().addMSecs(5));
    EXPECT_TRUE(firesWithin(soon.get(), 5000));
    // A year is 31,536,000,000 ms, more than a 32-bit interval can hold; an overflow could show
    // here as a firing that comes too early.
    auto far = Clock::system().wallClockAt(QDateTime::currentDateTimeUtc().addDays(365));
    EXPECT_FALSE(firesWithin(far.get(), 20));

    // Armed at the next midnight: it does not fire now.
    auto day = Clock::system().dayWatch();
    // Handles what arming may have queued before the counter listens, so that only later firings
    // count.
    QCoreApplication::processEvents();
    int fired = 0;
    QObject::connect(day.get(), &ClockTimer::fired, [&] { ++fired; });
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace tavlin
