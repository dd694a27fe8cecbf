/*
 * Checks how a signal plan's outcomes become status rows, one for a reminder and occurrence. A
 * planned outcome is joined by signal id to its signal and to the result of arming it, other
 * outcomes take item and level from the reminders, and a fired outcome takes over a previous row.
 * The second half feeds successive runs to one AlertStatusChanges object, which remembers the run
 * before, so the order of the runs matters. Its changes are merged into a table and compared with
 * a whole build after each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "alerts/alert_status_builder.h"
#include "alerts/signal_id.h"
#include "support/fixed_calendars.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Adding a number to an Instant moves it by seconds, so kNow + 3600 is 13:00 UTC on the same day.
const Instant kNow = utcInstant(2025, 3, 10, 12);
const QString kDevice = QStringLiteral("device-1");

// The id follows from the text, so repeated calls with one number agree. The different words keep
// reminder 1, item 1 and signal 1 apart.
EntityID rid(int n) {
    return EntityID::nameBased(QStringLiteral("reminder %1").arg(n));
}
EntityID iid(int n) {
    return EntityID::nameBased(QStringLiteral("item %1").arg(n));
}
EntityID sid(int n) {
    return EntityID::nameBased(QStringLiteral("signal %1").arg(n));
}

// Reminder n always belongs to item n, the same pairing that signal and row use.
Reminder reminder(int n, ReminderLevel level = ReminderLevel::notify) {
    Reminder r;
    r.id = rid(n);
    r.itemId = iid(n);
    r.level = level;
    return r;
}

// The source carries the reminder and item ids, so a planned row can be built even when the
// reminder is not in the list given to the builder.
PlannedSignal signal(int n, Instant at, SignalChannel channel = SignalChannel::notification,
                     std::optional<OccurrenceStart> occurrence = std::nullopt) {
    return PlannedSignal{sid(n),
                         channel,
                         ReminderLevel::notify,
                         SignalSchedule::once(at),
                         SignalSource::reminder({rid(n), iid(n), "t", ItemTiming::none(), occurrence}),
                         0};
}

// The defaults describe a row without a signal, as deferred and day-off outcomes give. Planned
// outcomes pass a signal id as well.
ReminderAlertStatus row(int n, AlertState state, std::optional<Instant> fireAt, const QString& channel = "notification",
                        std::optional<EntityID> signalId = std::nullopt, const QString& reason = {},
                        std::optional<OccurrenceStart> occurrence = std::nullopt, Instant updated = kNow) {
    return ReminderAlertStatus{rid(n), iid(n), occurrence, kDevice, channel, fireAt, signalId, state, reason, updated};
}

TEST(AlertStatusBuilder, RowsFromOutcomesAndResults) {
    const Instant t = kNow + 3600;
    // The review has a signal and a result below but no outcome, and it must not produce a row.
    const PlannedSignal review{
        SignalID::inboxReview(ClockTime(21, 0)), SignalChannel::notification, ReminderLevel::notify,
        SignalSchedule::daily(ClockTime(21, 0)), SignalSource::inboxReview(), 0};
    // A daily schedule has no single fire instant, so the row expected for reminder 6 has an empty
    // fireAt although its signal was first made for t.
    PlannedSignal daily = signal(6, t);
    daily.schedule = SignalSchedule::daily(ClockTime(8, 0));
    SignalPlan plan;
    plan.plannedSignals = {review, signal(1, t), signal(2, t), signal(3, t), signal(4, t), signal(5, t), daily};
    // Outcomes are keyed by reminder and occurrence. Those for 7, 11 and 12 give no row: 7 names a
    // signal that the plan does not hold, 11 has no reminder in the list, and 12 is inactive.
    plan.outcomes = {
        {{rid(1), std::nullopt}, PlanOutcome::planned(sid(1))},
        {{rid(2), std::nullopt}, PlanOutcome::planned(sid(2))},
        {{rid(3), std::nullopt}, PlanOutcome::planned(sid(3))},
        {{rid(4), std::nullopt}, PlanOutcome::planned(sid(4))},
        {{rid(5), std::nullopt}, PlanOutcome::planned(sid(5))},  // no result
        {{rid(6), std::nullopt}, PlanOutcome::planned(sid(6))},
        {{rid(7), std::nullopt}, PlanOutcome::planned(sid(77))},  // not among the signals
        {{rid(8), std::nullopt}, PlanOutcome::beyondWindow(t + 10)},
        {{rid(9), std::nullopt}, PlanOutcome::overBudget(t + 20)},
        {{rid(10), std::nullopt}, PlanOutcome::dayOff(t + 30)},
        {{rid(11), std::nullopt}, PlanOutcome::dayOff(t + 40)},  // reminder not live
        {{rid(12), std::nullopt}, PlanOutcome::inactive()},
        {{rid(13), std::nullopt}, PlanOutcome::beyondWindow(t + 50)},
    };
    // Signal 5 is left out here, which must show as a failed row with the reason "not reconciled"
    // and not as a row that is absent.
    const QHash<EntityID, SignalResult> results{
        {sid(1), SignalResult::armed()}, {sid(2), SignalResult::noPermission()},
        {sid(3), SignalResult::limit()}, {sid(4), SignalResult::failed("centre says no")},
        {sid(6), SignalResult::armed()}, {review.id, SignalResult::armed()},
    };
    // Reminders 1 to 6 are not listed, since their rows draw on the signals. Reminder 12 is
    // listed, so its lack of a row comes from the inactive outcome alone.
    const std::vector<Reminder> reminders{reminder(8), reminder(9, ReminderLevel::alarm),
                                          reminder(10, ReminderLevel::alarm), reminder(12),
                                          reminder(13, ReminderLevel::alarm)};
    // Alarm-level reminders 9, 10 and 13 show the alarm channel when alarms are available and the
    // notification channel otherwise. Planned rows keep their signal's channel in both passes.
    for (bool alarms : {false, true}) {
        const QString alarmChannel = alarms ? "alarm" : "notification";
        std::vector<ReminderAlertStatus> expected{
            row(1, AlertState::armed, t, "notification", sid(1)),
            row(2, AlertState::noPermission, t, "notification", sid(2)),
            row(3, AlertState::limit, t, "notification", sid(3)),
            row(4, AlertState::failed, t, "notification", sid(4), "centre says no"),
            row(5, AlertState::failed, t, "notification", sid(5), "not reconciled"),
            row(6, AlertState::armed, std::nullopt, "notification", sid(6)),
            row(8, AlertState::deferred, t + 10),
            row(9, AlertState::deferred, t + 20, alarmChannel),
            row(10, AlertState::dayOff, t + 30, alarmChannel),
            row(13, AlertState::deferred, t + 50, alarmChannel),
        };
        // The rows above are written in number order, but ids made from names do not sort by
        // number. The builder returns rows in key order, so the expected ones are put in that
        // order too.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return SignalKey{a.reminderId, a.occurrence} < SignalKey{b.reminderId, b.occurrence};
        });
        EXPECT_EQ(AlertStatusBuilder::statuses(plan, results, reminders, {}, alarms, kDevice, kNow), expected)
            << alarms;
        // The reminders in another order than the store's give the same rows.
        const std::vector<Reminder> reversed(reminders.rbegin(), reminders.rend());
        EXPECT_EQ(AlertStatusBuilder::statuses(plan, results, reversed, {}, alarms, kDevice, kNow), expected) << alarms;
    }
    // With the same signals and results but no outcomes there are no rows: the outcomes decide
    // which rows exist.
    EXPECT_TRUE(
        AlertStatusBuilder::statuses(SignalPlan{plan.plannedSignals, {}}, results, reminders, {}, true, kDevice, kNow)
            .empty());
}

// A fired outcome keeps the previous row only for an armed or fired alarm at the same instant, for two hours.
TEST(AlertStatusBuilder, FiredAlarmsBoundaries) {
    const Instant d = kNow - 3600;
    const EntityID signalId = sid(1);
    struct Case {
        const char* what;
        bool alarms;
        std::vector<ReminderAlertStatus> previous;
        // This is the instant carried by the fired outcome, which is matched against the fireAt of
        // the previous row.
        Instant fired;
        bool kept;
    };
    // The update time is set well before kNow, so a kept row that was merely copied would fail the
    // check of updatedAt below.
    const auto armedAlarm = row(1, AlertState::armed, d, "alarm", signalId, {}, std::nullopt, kNow - 7000);
    // The limits are strict on both sides. Fire instants 0.5 s apart count as the same and 1 s
    // apart do not; an age of 7199 s keeps the row and 7200 s drops it. With two previous rows for
    // the key the first decides, so a deferred row hides the armed one behind it.
    const Case cases[] = {
        {"armed alarm an hour ago", true, {armedAlarm}, d, true},
        {"already fired", true, {row(1, AlertState::fired, d, "alarm", signalId)}, d, true},
        {"alarms not available", false, {armedAlarm}, d, false},
        {"no previous row", true, {}, d, false},
        {"previous deferred", true, {row(1, AlertState::deferred, d, "alarm")}, d, false},
        {"previous on the notification channel",
         true,
         {row(1, AlertState::armed, d, "notification", signalId)},
         d,
         false},
        {"fire instants 1 s apart", true, {armedAlarm}, d + 1, false},
        {"fire instants 0.5 s apart", true, {armedAlarm}, d + 0.5, true},
        {"exactly two hours ago",
         true,
         {row(1, AlertState::armed, kNow - 7200, "alarm", signalId)},
         kNow - 7200,
         false},
        {"just under two hours", true, {row(1, AlertState::armed, kNow - 7199, "alarm", signalId)}, kNow - 7199, true},
        {"first of two previous rows counts", true, {row(1, AlertState::deferred, d, "alarm"), armedAlarm}, d, false},
        {"no fire instant in the previous row",
         true,
         {row(1, AlertState::armed, std::nullopt, "alarm", signalId)},
         d,
         false},
    };
    for (const auto& c : cases) {
        SignalPlan plan;
        // The plan has an outcome but no signals, and no results are passed, so the signal id of a
        // kept row can come only from the previous row.
        plan.outcomes.insert({rid(1), std::nullopt}, PlanOutcome::fired(c.fired));
        const auto rows = AlertStatusBuilder::statuses(plan, {}, {reminder(1, ReminderLevel::alarm)}, c.previous,
                                                       c.alarms, "other-device", kNow);
        if (!c.kept) {
            EXPECT_TRUE(rows.empty()) << c.what;
            continue;
        }
        // The fatal check is needed before front(), which is undefined on an empty vector.
        ASSERT_EQ(rows.size(), 1u) << c.what;
        // State, reason and update time change and the rest stays as it was. In the 0.5 s case the
        // row therefore keeps its own fire instant d, not the outcome's d + 0.5.
        ReminderAlertStatus expected = c.previous.front();
        expected.state = AlertState::fired;
        expected.reason.clear();
        expected.updatedAt = kNow;
        EXPECT_EQ(rows.front(), expected) << c.what;
        // Checked on the field itself, so it holds whatever the row comparison covers.
        EXPECT_EQ(rows.front().updatedAt, kNow) << c.what;
        EXPECT_EQ(rows.front().deviceId, kDevice) << c.what;  // kept from the previous row
    }
}

TEST(AlertStatusBuilder, SortedByKeyAndFiredAlarmsOfAnItem) {
    const Instant t = kNow + 60;
    const auto o1 = OccurrenceStart::date({2025, 3, 11}), o2 = OccurrenceStart::date({2025, 3, 12});
    SignalPlan plan;
    // The keys are listed out of order on purpose of the check: the row without an occurrence must
    // come first, then the dates in ascending order.
    plan.outcomes = {{{rid(1), o2}, PlanOutcome::beyondWindow(t)},
                     {{rid(1), std::nullopt}, PlanOutcome::beyondWindow(t)},
                     {{rid(1), o1}, PlanOutcome::beyondWindow(t)}};
    const auto rows = AlertStatusBuilder::statuses(plan, {}, {reminder(1)}, {}, false, kDevice, kNow);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].occurrence, std::nullopt);
    EXPECT_EQ(rows[1].occurrence, o1);
    EXPECT_EQ(rows[2].occurrence, o2);

    // The rows differ in one respect each: the second belongs to another item, the third is armed,
    // and the fourth fired five seconds later.
    const std::vector<ReminderAlertStatus> table{row(1, AlertState::fired, t), row(2, AlertState::fired, t),
                                                 row(1, AlertState::armed, t), row(1, AlertState::fired, t + 5)};
    // Matching rows come back in table order. They are chosen by item and state: these rows are on
    // the notification channel and are still returned.
    EXPECT_EQ(AlertStatusBuilder::firedAlarms(table, iid(1)), (std::vector{table[0], table[3]}));
    EXPECT_TRUE(AlertStatusBuilder::firedAlarms(table, iid(3)).empty());
}

}  // namespace

// Run after run, only the rows a run changed are built: a run equal to the one before builds none, a changed
// outcome, signal, result or reminder item builds that key's row, a key without a row now is gone. The rows
// before with the changes applied are the run's rows as a whole build gives them.
TEST(AlertStatusChanges, BuildOnlyTheRowsARunChanged) {
    const Instant t = kNow + 3600;
    struct Run {
        const char* name;
        // The function edits the shared plan, results and reminders in place, so each run starts
        // from what the earlier ones left. Inserting or moving a run changes the expectations of
        // those after it.
        std::function<void(SignalPlan&, QHash<EntityID, SignalResult>&, std::vector<Reminder>&)> change;
        // Both lists must be ascending, because the numbers found are sorted before they are
        // compared.
        std::vector<int> rows;  // the reminders whose rows are built
        std::vector<int> gone;  // the reminders whose rows are gone
    };
    SignalPlan plan;
    plan.plannedSignals = {signal(1, t), signal(2, t), signal(3, t)};
    plan.outcomes = {
        {{rid(1), std::nullopt}, PlanOutcome::planned(sid(1))},
        {{rid(2), std::nullopt}, PlanOutcome::planned(sid(2))},
        {{rid(3), std::nullopt}, PlanOutcome::planned(sid(3))},
        {{rid(4), std::nullopt}, PlanOutcome::beyondWindow(t + 10)},
        {{rid(5), std::nullopt}, PlanOutcome::overBudget(t + 20)},
        {{rid(6), std::nullopt}, PlanOutcome::inactive()},
    };
    // Signal 3 has no result, so reminder 3 starts with a failed row. It still counts among the
    // rows of the first run.
    QHash<EntityID, SignalResult> results{{sid(1), SignalResult::armed()}, {sid(2), SignalResult::armed()}};
    // The order matters: the run that moves a reminder to another item changes element 0, which is
    // reminder 4.
    std::vector<Reminder> reminders{reminder(4), reminder(5), reminder(6)};
    const std::vector<Run> runs{
        {"the first run", [](auto&, auto&, auto&) {}, {1, 2, 3, 4, 5}, {}},
        {"nothing changed", [](auto&, auto&, auto&) {}, {}, {}},
        {"a result changed",
         [](auto&, auto& results, auto&) { results.insert(sid(2), SignalResult::failed(QStringLiteral("no"))); },
         {2},
         {}},
        {"a signal moved", [t](auto& plan, auto&, auto&) { plan.plannedSignals[0] = signal(1, t + 60); }, {1}, {}},
        {"a reminder moved to another item",
         [](auto&, auto&, auto& reminders) { reminders[0].itemId = iid(40); },
         {4},
         {}},
        {"an outcome changed and one became inactive",
         [t](auto& plan, auto&, auto&) {
             // The bracket operator overwrites the outcome in place. Reminder 5 goes from over
             // budget to a day off and gets a new row, while 3 becomes inactive and so loses its
             // row.
             plan.outcomes[{rid(5), std::nullopt}] = PlanOutcome::dayOff(t + 30);
             plan.outcomes[{rid(3), std::nullopt}] = PlanOutcome::inactive();
         },
         {5},
         {3}},
        {"a reminder came and one went",
         [t](auto& plan, auto&, auto& reminders) {
             // Removing the outcome is enough for the row to go, although reminder 4 stays in the
             // list. Reminder 6 goes the other way: it was inactive without a row and now gets its
             // first one.
             plan.outcomes.remove({rid(4), std::nullopt});
             reminders.push_back(reminder(7));
             plan.outcomes.insert({rid(7), std::nullopt}, PlanOutcome::beyondWindow(t + 70));
             plan.outcomes[{rid(6), std::nullopt}] = PlanOutcome::overBudget(t + 80);
         },
         {6, 7},
         {4}},
    };
    // One object serves all runs, since it compares each update with the one before.
    AlertStatusChanges changes;
    std::vector<ReminderAlertStatus> table;
    Instant now = kNow;
    const auto keyOf = [](const ReminderAlertStatus& row) { return SignalKey{row.reminderId, row.occurrence}; };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        // Time moves on a minute in every run, including the one where nothing changed, so a later
        // clock alone must not cause a row to be built.
        now = now + 60;
        run.change(plan, results, reminders);
        const AlertStatusChanges::Changes made = changes.update(plan, results, reminders, kDevice, now);
        // Comparing addresses marks the first run, where there is nothing earlier to compare with
        // and every row is given.
        EXPECT_EQ(made.whole, &run == &runs.front());
        std::vector<int> built, gone;
        // An id cannot be turned back into its number, so each is tried against reminders 1 to 7,
        // the range used by the runs.
        for (const auto& row : made.rows)
            for (int n = 1; n <= 7; ++n)
                if (row.reminderId == rid(n)) built.push_back(n);
        for (const SignalKey& key : made.gone)
            for (int n = 1; n <= 7; ++n)
                if (key.reminderId == rid(n)) gone.push_back(n);
        // In no particular order: the run's outcomes are a hash.
        std::sort(built.begin(), built.end());
        std::sort(gone.begin(), gone.end());
        EXPECT_EQ(built, run.rows);
        EXPECT_EQ(gone, run.gone);
        // Rows that are gone and rows that were built again are both taken out before the new ones
        // are added. Otherwise a rebuilt key would be in the table twice.
        std::erase_if(table, [&](const ReminderAlertStatus& row) {
            const SignalKey key = keyOf(row);
            return std::find(made.gone.begin(), made.gone.end(), key) != made.gone.end() ||
                   std::any_of(made.rows.begin(), made.rows.end(), [&](const auto& r) { return keyOf(r) == key; });
        });
        table.insert(table.end(), made.rows.begin(), made.rows.end());
        std::sort(table.begin(), table.end(), [&](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
        // The whole build gets no previous rows and no alarms, so it depends on the current plan,
        // results and reminders.
        const std::vector<ReminderAlertStatus> whole =
            AlertStatusBuilder::statuses(plan, results, reminders, {}, false, kDevice, now);
        ASSERT_EQ(table.size(), whole.size());
        // Full equality would fail on update times: a row untouched since the first run carries
        // that run's time, while the whole build stamps all rows with the current one.
        for (size_t n = 0; n < whole.size(); ++n) EXPECT_TRUE(table[n].sameContent(whole[n])) << n;
    }
    // After a write that failed, the next update gives every row again.
    changes.forget();
    // The inputs are the same as in the last run, which without the forget would build nothing, as
    // the second run shows.
    const AlertStatusChanges::Changes again = changes.update(plan, results, reminders, kDevice, now);
    EXPECT_TRUE(again.whole);
    EXPECT_EQ(again.rows.size(), table.size());
}
