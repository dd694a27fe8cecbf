/*
 * Pins the identifiers SignalID derives from the details of a signal, the order of SignalKey, the
 * fields an inbox review leaves empty and the date on which a SignalPlan wants replanning. The
 * identifier tests share one reminder and one fire time, and check fixed results as well as the
 * effect of changing one detail. The replanning test builds small plans around a fixed now and
 * compares the earliest date that counts.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "alerts/planned_signal.h"
#include "alerts/signal_id.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Dereferences the parsed value without a check, so it takes only well-formed UUID literals.
EntityID id(const char* text) {
    return *EntityID::fromString(QString::fromLatin1(text));
}

const EntityID kReminder = id("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
// 2025-03-10 10:00 UTC.
const Instant kFire = Instant::fromUnixSeconds(1741600800);

// The expected identifiers were computed apart from this code base, with a reference UUIDv5 over the
// namespace 18730802-d97e-4574-8209-346be1126c7c and the names in the comments.
TEST(SignalIdentifiers, GoldenValues) {
    struct Case {
        const char* what;
        EntityID actual;
        const char* expected;
    };
    // These values must stay the same between builds: the reconciler matches pending signals by
    // identifier, so a changed name format would make those already scheduled look stale, to be
    // cancelled and scheduled anew. Fire times are floored to whole seconds, so kFire + 0.75
    // enters the name as 1741600800.
    const Case cases[] = {
        // inbox_review|daily|21:00
        {"review 21:00", SignalID::inboxReview(ClockTime(21, 0)), "6a011938-054c-5a93-9fc7-91204b4f1e27"},
        // inbox_review|daily|07:05
        {"review 07:05", SignalID::inboxReview(ClockTime(7, 5)), "1f58d1d2-3669-52bb-a473-9185590fb4e6"},
        // reminder|<id>|1741600800|notification|notify|0|at:1741602600@Europe/Berlin|Europe/Berlin|Call mum
        {"timed item",
         SignalID::reminder(kReminder, kFire + 0.75, SignalChannel::notification, ReminderLevel::notify, "Call mum",
                            ItemTiming::at(kFire + 1800, "Europe/Berlin"), "Europe/Berlin", 0, std::nullopt),
         "def40f59-334f-569b-a6d6-3de7691062d5"},
        // ...|notification|alarm|0|day:2025-03-10|Europe/Berlin|Gym|occ:2025-03-10
        {"occurrence",
         SignalID::reminder(kReminder, kFire, SignalChannel::notification, ReminderLevel::alarm, "Gym",
                            ItemTiming::allDay({2025, 3, 10}), "Europe/Berlin", 0,
                            OccurrenceStart::date({2025, 3, 10})),
         "63d76a3a-f0c5-5ed1-aee9-91022bdf627e"},
        // reminder|<id>|-2|notification|notify|0|at:-2@UTC|Europe/Berlin|Old  (1.5 s before 1970, floored)
        {"before 1970",
         SignalID::reminder(kReminder, Instant::fromUnixSeconds(-1.5), SignalChannel::notification,
                            ReminderLevel::notify, "Old", ItemTiming::at(Instant::fromUnixSeconds(-1.5), "UTC"),
                            "Europe/Berlin", 0, std::nullopt),
         "3ec0806f-9dc8-5f5c-8057-b002c4afb620"},
        // reminder|<id>|1741600800|alarm|alarm|10|none|Europe/Moscow|A | B  (the bar is not escaped)
        {"title with a bar",
         SignalID::reminder(kReminder, kFire, SignalChannel::alarm, ReminderLevel::alarm, "A | B", ItemTiming::none(),
                            "Europe/Moscow", 10, std::nullopt),
         "d31e1aeb-83fe-5fe7-8f4a-912aa55f9fd8"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual.string(), QString::fromLatin1(c.expected)) << c.what;
}

TEST(SignalIdentifiers, EveryShownFieldChangesTheIdentifier) {
    const ItemTiming timing = ItemTiming::at(kFire + 600, "Europe/Berlin");
    // The reminder, the alarm level and the missing occurrence are fixed here, so the checks below
    // say nothing about those three.
    const auto make = [&](Instant fire, SignalChannel channel, int64_t snooze, const QString& title,
                          const ItemTiming& t, const QString& zone) {
        return SignalID::reminder(kReminder, fire, channel, ReminderLevel::alarm, title, t, zone, snooze, std::nullopt);
    };
    const EntityID base = make(kFire, SignalChannel::notification, 0, "T", timing, "Europe/Berlin");
    // 1741600800.9 floors to the same second as kFire, while kFire + 1 below starts the next one.
    EXPECT_EQ(make(kFire + 0.9, SignalChannel::notification, 0, "T", timing, "Europe/Berlin"), base)
        << "same whole second";
    // Each entry differs from base in one argument. The zone inside the timing and the zone passed
    // last are separate parts of the name, so a change of either must show even though the
    // instants stay the same.
    const EntityID changed[] = {
        make(kFire + 1, SignalChannel::notification, 0, "T", timing, "Europe/Berlin"),
        make(kFire, SignalChannel::alarm, 0, "T", timing, "Europe/Berlin"),
        make(kFire, SignalChannel::notification, 5, "T", timing, "Europe/Berlin"),
        make(kFire, SignalChannel::notification, 0, "T2", timing, "Europe/Berlin"),
        make(kFire, SignalChannel::notification, 0, "T", ItemTiming::at(kFire + 600, "Europe/Moscow"), "Europe/Berlin"),
        make(kFire, SignalChannel::notification, 0, "T", timing, "Europe/Moscow"),
    };
    for (const auto& other : changed) EXPECT_NE(other, base);
}

TEST(SignalIdentifiers, TimingKeys) {
    EXPECT_EQ(SignalID::timingKey(ItemTiming::allDay({2025, 3, 9})), "day:2025-03-09");
    // Flooring takes -1.5 to -2; dropping the fraction would give -1 and another key.
    EXPECT_EQ(SignalID::timingKey(ItemTiming::at(Instant::fromUnixSeconds(-1.5), "Europe/Berlin")),
              "at:-2@Europe/Berlin");
    EXPECT_EQ(SignalID::timingKey(ItemTiming::at(kFire + 0.999, "")), "at:1741600800@");
    EXPECT_EQ(SignalID::timingKey(ItemTiming::none()), "none");
}

TEST(SignalKeys, Ordering) {
    const EntityID a = id("00000000-0000-4000-8000-00000000000a");
    const EntityID b = id("00000000-0000-4000-8000-00000000000b");
    std::vector<SignalKey> keys{
        {b, std::nullopt},
        {a, OccurrenceStart::instant(utcInstant(2025, 3, 9, 7))},
        {a, OccurrenceStart::date({2025, 3, 10})},
        {a, std::nullopt},
        {a, OccurrenceStart::date({2025, 3, 9})},
    };
    std::sort(keys.begin(), keys.end());
    // The identifier decides first, then a key without an occurrence precedes those with one, and
    // occurrences compare by their text. The instant on 9 March follows that date, whose text is
    // its prefix, but precedes 10 March.
    const std::vector<SignalKey> expected{
        {a, std::nullopt},
        {a, OccurrenceStart::date({2025, 3, 9})},
        {a, OccurrenceStart::instant(utcInstant(2025, 3, 9, 7))},  // "2025-03-09T07:00:00Z" after "2025-03-09"
        {a, OccurrenceStart::date({2025, 3, 10})},
        {b, std::nullopt},
    };
    EXPECT_EQ(keys, expected);
    // std::sort needs a strict ordering, in which a key is not less than its equal.
    EXPECT_FALSE(SignalKey({a, std::nullopt}) < SignalKey({a, std::nullopt}));
}

TEST(SignalValues, DerivedFieldsOfTheInboxReview) {
    const PlannedSignal review{
        SignalID::inboxReview(ClockTime(21, 0)), SignalChannel::notification, ReminderLevel::notify,
        SignalSchedule::daily(ClockTime(21, 0)), SignalSource::inboxReview(), 0};
    // No reminder stands behind the review, so it has no key, item or occurrence, and a daily
    // schedule has no single fire date.
    EXPECT_FALSE(review.key());
    EXPECT_FALSE(review.itemId());
    EXPECT_FALSE(review.reminderId());
    EXPECT_FALSE(review.occurrence());
    EXPECT_FALSE(review.fireDate());
}

// Both identifiers are built from n, so signals within one plan need different numbers to stay
// distinct.
PlannedSignal onceAt(Instant at, int n) {
    const EntityID r = EntityID::nameBased(QString::number(n));
    return PlannedSignal{EntityID::nameBased(QStringLiteral("s") + QString::number(n)),
                         SignalChannel::notification,
                         ReminderLevel::notify,
                         SignalSchedule::once(at),
                         SignalSource::reminder({r, r, "t", ItemTiming::none(), std::nullopt}),
                         0};
}

TEST(SignalPlanReplanning, NextReplanDate) {
    const Instant now = utcInstant(2025, 3, 10, 10);
    const double week = 604800;
    const SignalKey k1{EntityID::nameBased("k1"), std::nullopt}, k2{EntityID::nameBased("k2"), std::nullopt},
        k3{EntityID::nameBased("k3"), std::nullopt};
    struct Case {
        const char* what;
        SignalPlan plan;
        std::optional<Instant> expected;
    };
    const PlannedSignal review{
        SignalID::inboxReview(ClockTime(21, 0)), SignalChannel::notification, ReminderLevel::notify,
        SignalSchedule::daily(ClockTime(21, 0)), SignalSource::inboxReview(), 0};
    // A candidate counts only if it lies after now. A once signal offers its fire date;
    // beyondWindow and dayOff offer their instant minus the window, when it comes within reach.
    // With a signal at now + 9000 and an instant at now + week + 3600, the answer is now + 3600.
    // An instant at now + week gives now itself and is dropped, as is the day off at now + 30. The
    // daily review, overBudget and fired offer nothing, so the first case has no date.
    const Case cases[] = {
        {"nothing", SignalPlan{{review}, {{k1, PlanOutcome::overBudget(now + 50)}, {k2, PlanOutcome::fired(now - 5)}}},
         std::nullopt},
        {"earliest once signal", SignalPlan{{review, onceAt(now + 7200, 1), onceAt(now + 3600, 2)}, {}}, now + 3600},
        {"a signal at now is not counted", SignalPlan{{onceAt(now, 1), onceAt(now + 10, 2)}, {}}, now + 10},
        {"beyond the window enters it",
         SignalPlan{{onceAt(now + 9000, 1)}, {{k1, PlanOutcome::beyondWindow(now + week + 3600)}}}, now + 3600},
        {"beyond-window instant already inside is dropped",
         SignalPlan{{},
                    {{k1, PlanOutcome::beyondWindow(now + week)}, {k2, PlanOutcome::beyondWindow(now + week + 60)}}},
         now + 60},
        {"day off beyond the window wakes too",
         SignalPlan{{}, {{k1, PlanOutcome::dayOff(now + week + 120)}, {k3, PlanOutcome::dayOff(now + 30)}}}, now + 120},
    };
    for (const auto& c : cases) EXPECT_EQ(c.plan.nextReplanDate(now, week), c.expected) << c.what;
}

}  // namespace
