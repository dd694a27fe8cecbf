/*
 * Drives TodayStatus with a clock the tests move by hand and checks how it splits a day's entries
 * into overdue and upcoming, and what count it sends to the badge. Starting it with the fixture's
 * source records a subscription. The test then plays the stream by calling that subscription's
 * deliver or fail, and lets time pass with clock_.advance. Results are read back from the two
 * lists, the recorded badge writes and the signal counter. One test starts it on an in-memory
 * store instead, and therefore has to wait for the first list.
 */
#include "today/today_status.h"

#include "platform/launcher_badge.h"
#include "platform/manual_clock.h"
#include "scheduling/items.h"
#include "store/tavlin_store.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace tavlin {
namespace {

using namespace std::chrono_literals;
using testsupport::makeItem;

const char* const kStatusZone = "Europe/Berlin";

// Takes Berlin wall time and returns UTC. Berlin is at UTC+1 in early March, so 12:00 on 6 March
// 2026 becomes 11:00 UTC.
QDateTime statusBerlinTime(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone(kStatusZone)).toUTC();
}
Instant statusBerlinInstant(int y, int mo, int d, int h, int mi, int s = 0) {
    return instantOf(statusBerlinTime(y, mo, d, h, mi, s));
}

// Records every count written to the badge.
struct RecordingBadge : BadgeSink {
    // Keeps the whole history in order, not just the last value, so a test can tell a repeated
    // write of the same count from no write at all.
    std::vector<int> writes;
    void showCount(int count) override { writes.push_back(count); }
};

// A stand-in for the store's stream: records each subscription and lets the test deliver or fail it.
struct Subscription {
    LocalDate day;
    // Called directly by the test, so TodayStatus has handled the list by the time the call
    // returns and expectations can follow at once.
    std::function<void(const std::vector<Occurrence>&)> deliver;
    std::function<void(std::exception_ptr)> fail;
};

class TodayStatusTest : public ::testing::Test {
protected:
    TodayStatusTest() : clock_(statusBerlinTime(2026, 3, 6, 12, 0), QTimeZone(kStatusZone)), status_(clock_) {
        // The sink is set in the body, not the initializer list, because badge_ is declared after
        // status_ and exists only once all members are constructed.
        status_.setBadgeSink(&badge_);
        QObject::connect(&status_, &TodayStatus::overdueChanged, [this] { ++overdueSignals_; });
    }
    // Each call of the returned function appends to subscriptions_, so the index there is the
    // order of opening: 0 is the first stream, 1 the one that replaced it. The function captures
    // the fixture and must not outlive it.
    TodayStatus::Source source() {
        return [this](const LocalDate& day, const Calendar&, Executor,
                      std::function<void(const std::vector<Occurrence>&)> onValue,
                      std::function<void(std::exception_ptr)> onError) {
            subscriptions_.push_back({day, std::move(onValue), std::move(onError)});
            // This observation is not tied to the recorded callbacks, so a test can still deliver
            // on a stream that TodayStatus has already replaced.
            return Observation();
        };
    }
    static Occurrence timed(int n, Instant start, ItemKind kind = ItemKind::task) {
        return Occurrence(makeItem(n, ItemTiming::at(start, QString::fromLatin1(kStatusZone)), std::nullopt, kind));
    }
    // Returns the titles in list order, so comparing the result checks sorting as well as
    // membership.
    static std::vector<QString> ids(const std::vector<Occurrence>& list) {
        std::vector<QString> out;
        for (const auto& occurrence : list) out.push_back(occurrence.stored().title);
        return out;
    }

    // Must stay declared before status_, which is constructed from it; members are initialized in
    // declaration order.
    ManualClock clock_;
    TodayStatus status_;
    RecordingBadge badge_;
    std::vector<Subscription> subscriptions_;
    int overdueSignals_ = 0;
};

TEST_F(TodayStatusTest, SplitsTodaysOpenTimedEntriesAtNow) {
    status_.start(source());
    ASSERT_EQ(subscriptions_.size(), 1u);
    EXPECT_EQ(subscriptions_[0].day, (LocalDate{2026, 3, 6}));

    // Offsets on an Instant are in seconds, so now - 3600 is 11:00 and now - 7200 is 10:00.
    const Instant now = statusBerlinInstant(2026, 3, 6, 12, 0);
    Item doneItem = timed(4, now - 3600).item();
    doneItem.status = ItemStatus::done;
    const Occurrence done(doneItem);
    subscriptions_[0].deliver({
        timed(1, now),                                              // exactly now: due
        timed(2, now + 1),                                          // a second later: later today
        timed(3, now - 3600, ItemKind::note),                       // a timed note: neither
        done,                                                       // done: neither
        Occurrence(makeItem(5, ItemTiming::allDay({2026, 3, 6}))),  // all day: neither
        timed(6, statusBerlinInstant(2026, 3, 5, 18, 0)),           // left over from yesterday: neither
        timed(7, now - 7200, ItemKind::reminder),                   // an earlier reminder: due
    });
    // Earliest start first, whatever the order of delivery: item 7 began at 10:00, item 1 at
    // 12:00.
    EXPECT_EQ(ids(status_.overdue()), (std::vector<QString>{u"item 7"_qs, u"item 1"_qs}));
    EXPECT_EQ(ids(status_.upcoming()), (std::vector<QString>{u"item 2"_qs}));
    // The badge counts the overdue entries only; item 2, still to come, is not in the 2.
    EXPECT_EQ(badge_.writes, (std::vector<int>{2}));
}

TEST_F(TodayStatusTest, StartsOnceHoweverOftenItIsStarted) {
    status_.start(source());
    status_.start(source());
    status_.start(source());
    EXPECT_EQ(subscriptions_.size(), 1u);
    // Repeated starts must not add timers either, not just subscriptions.
    EXPECT_EQ(clock_.armedTimers(), 1);
    EXPECT_TRUE(badge_.writes.empty());  // nothing before the first list
}

TEST_F(TodayStatusTest, TheBadgeIsWrittenOnlyWhenTheCountChanges) {
    status_.start(source());
    const Instant now = statusBerlinInstant(2026, 3, 6, 12, 0);
    subscriptions_[0].deliver({});
    EXPECT_EQ(badge_.writes, (std::vector<int>{0}));  // the first zero removes any badge once
    clock_.advance(90s);
    EXPECT_EQ(badge_.writes, (std::vector<int>{0}));

    // The clock now stands at 12:01:30, so these entries, all before noon, are overdue as soon as
    // they are delivered.
    subscriptions_[0].deliver({timed(1, now - 60), timed(2, now - 120)});
    subscriptions_[0].deliver({timed(1, now - 60), timed(2, now - 120), timed(3, now - 180)});
    EXPECT_EQ(badge_.writes, (std::vector<int>{0, 2, 3}));

    // Other entries, same count: readers hear of it, the badge does not.
    const int signalsBefore = overdueSignals_;
    subscriptions_[0].deliver({timed(4, now - 60), timed(5, now - 120), timed(6, now - 180)});
    EXPECT_EQ(overdueSignals_, signalsBefore + 1);
    EXPECT_EQ(badge_.writes, (std::vector<int>{0, 2, 3}));
    // An equal list notifies nobody.
    clock_.advance(30s);
    EXPECT_EQ(overdueSignals_, signalsBefore + 1);
}

TEST_F(TodayStatusTest, TheTickerMovesAnEntryFromUpcomingToOverdue) {
    status_.start(source());
    subscriptions_[0].deliver({timed(1, statusBerlinInstant(2026, 3, 6, 12, 1))});
    EXPECT_EQ(status_.upcoming().size(), 1u);
    clock_.advance(30s);
    // At 12:00:30 the entry is still half a minute away.
    EXPECT_EQ(status_.upcoming().size(), 1u);
    clock_.advance(30s);  // 12:01:00, the start itself
    EXPECT_TRUE(status_.upcoming().empty());
    EXPECT_EQ(status_.overdue().size(), 1u);
    EXPECT_EQ(badge_.writes, (std::vector<int>{0, 1}));
}

TEST_F(TodayStatusTest, SubscribesForTheNewDayAfterMidnight) {
    // Set before start, so that the first subscription is for 6 March with twenty seconds of the
    // day left.
    clock_.setWallClock(statusBerlinTime(2026, 3, 6, 23, 59, 40));
    status_.start(source());
    subscriptions_[0].deliver({timed(1, statusBerlinInstant(2026, 3, 6, 23, 0))});
    EXPECT_EQ(badge_.writes, (std::vector<int>{1}));

    clock_.advance(30s);  // 00:00:10 of the next day
    ASSERT_EQ(subscriptions_.size(), 2u);
    EXPECT_EQ(subscriptions_[1].day, (LocalDate{2026, 3, 7}));
    EXPECT_EQ(status_.day(), (LocalDate{2026, 3, 7}));
    // Nothing is recomputed until the new day's list arrives.
    EXPECT_EQ(status_.overdue().size(), 1u);
    // The old stream is no longer heard.
    subscriptions_[0].deliver(
        {timed(1, statusBerlinInstant(2026, 3, 6, 23, 0)), timed(2, statusBerlinInstant(2026, 3, 6, 22, 0))});
    // Had the late list been taken, its two past entries would have added a write of 2.
    EXPECT_EQ(badge_.writes, (std::vector<int>{1}));

    subscriptions_[1].deliver({});
    EXPECT_TRUE(status_.overdue().empty());
    EXPECT_EQ(badge_.writes, (std::vector<int>{1, 0}));
    // The date is still 7 March, so a further minute opens no third stream.
    clock_.advance(60s);
    EXPECT_EQ(subscriptions_.size(), 2u);
}

TEST_F(TodayStatusTest, AFailedStreamKeepsTheListsAndIsOpenedAgainAtTheNextTick) {
    status_.start(source());
    const Instant now = statusBerlinInstant(2026, 3, 6, 12, 0);
    // One entry is already overdue; the other becomes due at 12:00:45, after the stream has
    // failed.
    subscriptions_[0].deliver({timed(1, now - 60), timed(2, now + 45)});
    subscriptions_[0].fail(std::make_exception_ptr(std::runtime_error("gone")));
    EXPECT_EQ(status_.overdue().size(), 1u);

    clock_.advance(30s);
    // An assertion that ends the test on failure, since the next line indexes the second
    // subscription.
    ASSERT_EQ(subscriptions_.size(), 2u);
    EXPECT_EQ(subscriptions_[1].day, (LocalDate{2026, 3, 6}));
    // The last list is still recomputed with time meanwhile.
    clock_.advance(30s);
    // It is 12:01:00 and the new stream has delivered nothing, so the second entry can only have
    // come from the list kept from the failed one.
    EXPECT_EQ(status_.overdue().size(), 2u);
    EXPECT_EQ(subscriptions_.size(), 2u);  // a live stream is not opened again
    subscriptions_[1].deliver({timed(3, now - 60)});
    EXPECT_EQ(ids(status_.overdue()), (std::vector<QString>{u"item 3"_qs}));
    EXPECT_EQ(badge_.writes, (std::vector<int>{1, 2, 1}));
}

// Started on the store: the day's open timed entries, one-off and of a series, are split; yesterday's entries,
// the day's all-day ones and a timed note are not.
TEST_F(TodayStatusTest, StartedOnTheStoreSplitsTheDaysTimedEntries) {
    const Instant now = statusBerlinInstant(2026, 3, 6, 12, 0);
    // The store's own clock is fixed at the same noon as clock_, so both agree on the current day.
    const TavlinStore store = TavlinStore::inMemory([now] { return now; });
    const auto add = [&](const Item& item) { store.createItem(item, {}, {}); };
    const QString zone = QString::fromLatin1(kStatusZone);
    add(makeItem(1, ItemTiming::at(now - 3600, zone)));
    add(makeItem(2, ItemTiming::at(now + 3600, zone), std::nullopt, ItemKind::reminder));
    // A daily series begun on 1 March at 09:00 has an occurrence at 09:00 on 6 March, which puts
    // it ahead of item 1 at 11:00.
    add(makeItem(3, ItemTiming::at(statusBerlinInstant(2026, 3, 1, 9, 0), zone), QStringLiteral("FREQ=DAILY")));
    add(makeItem(4, ItemTiming::at(now - 86400, zone)));
    add(makeItem(5, ItemTiming::allDay(LocalDate{2026, 3, 6})));
    add(makeItem(6, ItemTiming::at(now - 60, zone), std::nullopt, ItemKind::note));
    status_.start(store);
    // The store's list does not arrive within start, so the test waits for item 2 to appear before
    // checking the rest.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !status_.upcoming().empty(); }));
    EXPECT_EQ(ids(status_.overdue()), (std::vector<QString>{u"item 3"_qs, u"item 1"_qs}));
    EXPECT_EQ(ids(status_.upcoming()), (std::vector<QString>{u"item 2"_qs}));
    EXPECT_EQ(badge_.writes, (std::vector<int>{2}));
}

TEST_F(TodayStatusTest, NeverStartedWritesNothing) {
    // Thirty hours from noon crosses midnight, so neither a tick nor a change of day may set
    // anything off before start.
    clock_.advance(std::chrono::hours(30));
    EXPECT_TRUE(badge_.writes.empty());
    EXPECT_TRUE(status_.overdue().empty());
    EXPECT_FALSE(status_.isStarted());
}

}  // namespace
}  // namespace tavlin
