#include <gtest/gtest.h>

#include <map>

#include "alerts/signal_id.h"
#include "alerts/signal_tavlin.h"
#include "scheduling/items.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

constexpr double kWeek = 604800;

Instant bw(int64_t mo, int64_t d, int64_t h, int64_t mi = 0) {
    return wall("Europe/Berlin", 2025, mo, d, h, mi);
}
// Monday 2025-03-10 10:00 in Berlin; the window ends 2025-03-17 10:00.
const Instant kPlanningNow = bw(3, 10, 10);

Reminder offsetReminder(int n, const Item& item, int64_t minutes, ReminderLevel level = ReminderLevel::notify) {
    Reminder r;
    r.id = fixedId(1000 + n);
    r.itemId = item.id;
    r.trigger = ReminderTrigger::offset(minutes);
    r.level = level;
    return r;
}
Reminder atReminder(int n, const EntityID& itemId, Instant at, ReminderLevel level = ReminderLevel::notify) {
    Reminder r;
    r.id = fixedId(1000 + n);
    r.itemId = itemId;
    r.trigger = ReminderTrigger::at(at);
    r.level = level;
    return r;
}

// The inputs of one planning run, with the defaults most cases share.
struct Inputs {
    std::vector<Item> items;
    std::vector<Reminder> reminders;
    std::vector<OccurrenceException> exceptions = {};
    QSet<LocalDate> daysOff = {};
    AlertSettings settings = AlertSettings{10, ClockTime(10, 0), false, ClockTime(21, 0)};
    Instant now = kPlanningNow;
    Calendar calendar = berlin();
    SignalBudget budget = {};
    bool alarmsAvailable = false;

    SignalPlan run() const {
        return SignalTavlin::plan(items, reminders, exceptions, daysOff, settings, now, calendar, kWeek, budget,
                                  alarmsAvailable);
    }
};

using Outcomes = std::map<SignalKey, PlanOutcome>;
Outcomes outcomesOf(const SignalPlan& plan) {
    Outcomes out;
    for (auto it = plan.outcomes.cbegin(); it != plan.outcomes.cend(); ++it) out.emplace(it.key(), it.value());
    return out;
}
// Fire instants of the planned reminder signals, in plan order.
std::vector<Instant> fireDates(const SignalPlan& plan) {
    std::vector<Instant> out;
    for (const auto& s : plan.plannedSignals)
        if (s.fireDate()) out.push_back(*s.fireDate());
    return out;
}
SignalKey key(int n, std::optional<OccurrenceStart> occurrence = std::nullopt) {
    return SignalKey{fixedId(1000 + n), occurrence};
}
OccurrenceStart occ(Instant start) {
    return OccurrenceStart::instant(start);
}
OccurrenceStart occDay(int64_t mo, int64_t d) {
    return OccurrenceStart::date({2025, mo, d});
}
// The outcome `planned` with the identifier the plan gave that key (checked against the signals below).
PlanOutcome plannedAt(const SignalPlan& plan, const SignalKey& k) {
    for (const auto& s : plan.plannedSignals)
        if (s.key() == k) return PlanOutcome::planned(s.id);
    return PlanOutcome::inactive();
}

struct PlanningCase {
    const char* what;
    Inputs inputs;
    // Expected outcomes; a planned outcome is written as planned(nil) and matched to the plan's signal.
    Outcomes outcomes;
    std::vector<Instant> fires;  // expected fire instants of the planned reminder signals, in order
};

Item done(Item item) {
    item.status = ItemStatus::done;
    return item;
}
Item deleted(Item item) {
    item.deleted = true;
    return item;
}
Reminder deletedReminder(Reminder r) {
    r.deleted = true;
    return r;
}

std::vector<PlanningCase> cases() {
    std::vector<PlanningCase> out;
    const PlanOutcome planned = PlanOutcome::planned(EntityID());
    const Item timed = makeItem(1, at(bw(3, 12, 9), "Europe/Berlin"));

    out.push_back(
        {"deleted reminder has no outcome", {{timed}, {deletedReminder(offsetReminder(1, timed, 0))}}, {}, {}});
    out.push_back({"missing and deleted items are inactive",
                   {{deleted(makeItem(2, at(bw(3, 12, 9), "Europe/Berlin")))},
                    {atReminder(1, fixedId(99), bw(3, 12, 9)), offsetReminder(2, makeItem(2, ItemTiming::none()), 0)}},
                   {{key(1), PlanOutcome::inactive()}, {key(2), PlanOutcome::inactive()}},
                   {}});
    out.push_back({"done single item inactive; offset without timing inactive; at without timing planned",
                   {{done(timed), makeItem(3, ItemTiming::none())},
                    {offsetReminder(1, timed, 0), offsetReminder(3, makeItem(3, ItemTiming::none()), -5),
                     atReminder(4, fixedId(3), bw(3, 11, 8))}},
                   {{key(1), PlanOutcome::inactive()}, {key(3), PlanOutcome::inactive()}, {key(4), planned}},
                   {bw(3, 11, 8)}});
    out.push_back(
        {"single reminder: a year ago fired, horizon inside, one second later beyond",
         {{timed},
          {atReminder(1, timed.id, kPlanningNow - 365 * 86400.0), atReminder(2, timed.id, kPlanningNow + kWeek),
           atReminder(3, timed.id, kPlanningNow + kWeek + 1), atReminder(4, timed.id, kPlanningNow)}},
         {{key(1), PlanOutcome::fired(kPlanningNow - 365 * 86400.0)},
          {key(2), planned},
          {key(3), PlanOutcome::beyondWindow(kPlanningNow + kWeek + 1)},
          {key(4), PlanOutcome::fired(kPlanningNow)}},
         {kPlanningNow + kWeek}});

    // Daily at 11:00 (fired 23 h ago yesterday) and at 09:00 (25 h ago yesterday is left out).
    {
        const Item eleven = makeItem(5, at(bw(3, 1, 11), "Europe/Berlin"), "FREQ=DAILY");
        const Item nine =
            done(makeItem(6, at(bw(3, 1, 9), "Europe/Berlin"), "FREQ=DAILY"));  // a done series still plans
        Outcomes o{{key(5, occ(bw(3, 9, 11))), PlanOutcome::fired(bw(3, 9, 11))},
                   {key(6, occ(bw(3, 10, 9))), PlanOutcome::fired(bw(3, 10, 9))}};
        std::vector<Instant> fires;
        for (int d = 10; d <= 16; ++d) o[key(5, occ(bw(3, d, 11)))] = planned;
        for (int d = 11; d <= 17; ++d) o[key(6, occ(bw(3, d, 9)))] = planned;
        o[key(5, occ(bw(3, 17, 11)))] = PlanOutcome::beyondWindow(bw(3, 17, 11));
        o[key(6, occ(bw(3, 18, 9)))] = PlanOutcome::beyondWindow(bw(3, 18, 9));
        for (int d = 10; d <= 17; ++d) {
            if (d >= 11) fires.push_back(bw(3, d, 9));
            if (d <= 16) fires.push_back(bw(3, d, 11));
        }
        out.push_back({"daily series: look-back 23 h fired, 25 h dropped, one beyond the window",
                       {{eleven, nine}, {offsetReminder(5, eleven, 0), offsetReminder(6, nine, 0)}},
                       o,
                       fires});
    }

    // Days off: Wednesday 12 March.
    {
        const Item onDayOff = makeItem(7, at(bw(3, 12, 9), "Europe/Berlin"));
        const Item afterDayOff = makeItem(8, at(bw(3, 13, 0, 15), "Europe/Berlin"));
        const Item nextDay = makeItem(9, at(bw(3, 13, 0, 15), "Europe/Berlin"));
        const Item evening = makeItem(10, at(bw(3, 12, 0, 10), "Europe/Berlin"));
        Inputs in{{onDayOff, afterDayOff, evening},
                  {offsetReminder(1, onDayOff, 0), offsetReminder(2, onDayOff, 0, ReminderLevel::alarm),
                   atReminder(3, onDayOff.id, kPlanningNow - 60, ReminderLevel::alarm),
                   offsetReminder(4, afterDayOff, -30, ReminderLevel::alarm),
                   offsetReminder(5, evening, -30, ReminderLevel::alarm)}};
        (void)nextDay;
        in.daysOff = {LocalDate{2025, 3, 12}};
        out.push_back({"days off mute alarms by the start's day, not notifications",
                       in,
                       {{key(1), planned},
                        {key(2), PlanOutcome::dayOff(bw(3, 12, 9))},
                        {key(3), PlanOutcome::fired(kPlanningNow - 60)},
                        {key(4), planned},  // fires 23:45 on the day off, starts the next day
                        {key(5), PlanOutcome::dayOff(bw(3, 11, 23, 40))}},  // fires the evening before
                       {bw(3, 12, 9), bw(3, 12, 23, 45)}});
    }

    // A daily series whose next 200 days are done: the search finds the first open one in its second chunk.
    {
        Item series = makeItem(11, allDay(2025, 3, 1), "FREQ=DAILY");
        Inputs in{{series}, {offsetReminder(1, series, 0)}};
        const LocalDate first{2025, 3, 8};
        for (int d = 0; d < 210; ++d) {
            auto e = exceptionFor(series, OccurrenceStart::date(first.plus(d)));
            e.done = true;
            in.exceptions.push_back(e);
        }
        const LocalDate open = first.plus(210);
        out.push_back(
            {"long run of done occurrences",
             in,
             {{key(1, OccurrenceStart::date(open)), PlanOutcome::beyondWindow(ClockTime(10, 0).on(open, berlin()))}},
             {}});
    }

    // A finite series that ended before the look-back.
    {
        const Item ended = makeItem(12, allDay(2025, 1, 1), "FREQ=DAILY;COUNT=3");
        out.push_back({"ended series is inactive",
                       {{ended}, {offsetReminder(1, ended, 0)}},
                       {{key(1), PlanOutcome::inactive()}},
                       {}});
    }

    // An at reminder on a repeating item: planned once, with the item's own title and timing.
    {
        const Item series = makeItem(13, at(bw(3, 1, 8), "Europe/Berlin"), "FREQ=WEEKLY");
        out.push_back({"at reminder on a series is single",
                       {{series}, {atReminder(1, series.id, bw(3, 11, 12))}},
                       {{key(1), planned}},
                       {bw(3, 11, 12)}});
    }

    // Budget: 3 notifications with the review on leaves 2 for reminders; ties by identifier.
    {
        const Item item = makeItem(14, at(bw(3, 12, 9), "Europe/Berlin"));
        Inputs in{{item},
                  {atReminder(1, item.id, bw(3, 11, 9)), atReminder(2, item.id, bw(3, 11, 8)),
                   atReminder(3, item.id, bw(3, 11, 10))}};
        in.settings.reviewEnabled = true;
        in.budget = SignalBudget{3, 30};
        out.push_back({"budget overflow after the inbox review",
                       in,
                       {{key(1), planned}, {key(2), planned}, {key(3), PlanOutcome::overBudget(bw(3, 11, 10))}},
                       {bw(3, 11, 8), bw(3, 11, 9)}});
        Inputs zero = in;
        zero.budget = SignalBudget{0, 30};
        out.push_back({"budget 0 plans nothing, not even the review",
                       zero,
                       {{key(1), PlanOutcome::overBudget(bw(3, 11, 9))},
                        {key(2), PlanOutcome::overBudget(bw(3, 11, 8))},
                        {key(3), PlanOutcome::overBudget(bw(3, 11, 10))}},
                       {}});
    }

    // Spring forward in Berlin: the all-day time 02:30 on 30 March does not exist; it fires at 03:00.
    {
        const Item item = makeItem(15, allDay(2025, 3, 30));
        Inputs in{{item}, {offsetReminder(1, item, 0)}};
        in.settings.allDayTime = ClockTime(2, 30);
        in.now = bw(3, 28, 12);
        out.push_back(
            {"all-day time in the spring-forward gap", in, {{key(1), planned}}, {utcInstant(2025, 3, 30, 1)}});
    }

    // A snoozed alarm (fixed instant) of a weekly series that began on a day off fires on a working day.
    {
        const Item series = makeItem(16, at(bw(3, 3, 8), "Europe/Berlin"), "FREQ=WEEKLY");
        Inputs in{{series},
                  {atReminder(1, series.id, bw(3, 11, 8, 10), ReminderLevel::alarm),
                   atReminder(2, series.id, bw(3, 12, 8, 10), ReminderLevel::alarm)}};
        in.daysOff = {LocalDate{2025, 3, 3}, LocalDate{2025, 3, 12}};
        out.push_back({"snoozed alarm of a series is tested on the day it fires",
                       in,
                       {{key(1), planned}, {key(2), PlanOutcome::dayOff(bw(3, 12, 8, 10))}},
                       {bw(3, 11, 8, 10)}});
    }

    // Far-apart zones: planning in Kiritimati (UTC+14), a series at 23:30 in Pago Pago (UTC-11), every 40
    // days, twice. Its second occurrence is still to come and must be found.
    {
        const Instant first = wall("Pacific/Pago_Pago", 2025, 3, 1, 23, 30);
        const Instant second = wall("Pacific/Pago_Pago", 2025, 4, 10, 23, 30);
        const Item series = makeItem(17, at(first, "Pacific/Pago_Pago"), "FREQ=DAILY;INTERVAL=40;COUNT=2");
        Inputs in{{series}, {offsetReminder(1, series, 0)}};
        in.calendar = calendarIn("Pacific/Kiritimati");
        out.push_back({"series far from the planning zone keeps its last occurrence",
                       in,
                       {{key(1, occ(second)), PlanOutcome::beyondWindow(second)}},
                       {}});
    }

    // Alarms available: alarm-level reminders take the alarm budget and carry the snooze length.
    {
        const Item item = makeItem(18, at(bw(3, 12, 9), "Europe/Berlin"));
        Inputs in{{item},
                  {atReminder(1, item.id, bw(3, 11, 9), ReminderLevel::alarm),
                   atReminder(2, item.id, bw(3, 11, 10), ReminderLevel::alarm), atReminder(3, item.id, bw(3, 11, 11))}};
        in.alarmsAvailable = true;
        in.budget = SignalBudget{1, 1};
        out.push_back({"alarm budget is its own",
                       in,
                       {{key(1), planned}, {key(2), PlanOutcome::overBudget(bw(3, 11, 10))}, {key(3), planned}},
                       {bw(3, 11, 9), bw(3, 11, 11)}});
    }

    // A moved occurrence keeps its key and fires from its new timing.
    {
        const Item series = makeItem(19, allDay(2025, 3, 1), "FREQ=WEEKLY");
        auto moved = exceptionFor(series, occDay(3, 15));
        moved.moved = ItemTiming::allDay({2025, 3, 14});
        auto skipped = exceptionFor(series, occDay(3, 8));
        skipped.skipped = true;
        Inputs in{{series}, {offsetReminder(1, series, -60)}, {moved, skipped}};
        out.push_back(
            {"moved and skipped occurrences",
             in,
             {{key(1, occDay(3, 15)), planned}, {key(1, occDay(3, 22)), PlanOutcome::beyondWindow(bw(3, 22, 9))}},
             {bw(3, 14, 9)}});
    }
    return out;
}

TEST(SignalPlanning, Outcomes) {
    for (const auto& c : cases()) {
        const SignalPlan plan = c.inputs.run();
        Outcomes expected = c.outcomes;
        for (auto& [k, outcome] : expected)
            if (outcome.kind() == PlanOutcome::Case::planned) outcome = plannedAt(plan, k);
        EXPECT_EQ(outcomesOf(plan), expected) << c.what;
        EXPECT_EQ(fireDates(plan), c.fires) << c.what;
        const bool review = c.inputs.settings.reviewEnabled && c.inputs.budget.notifications >= 1;
        ASSERT_FALSE(plan.plannedSignals.empty() && review) << c.what;
        EXPECT_EQ(!plan.plannedSignals.empty() && plan.plannedSignals.front().source.isInboxReview(), review) << c.what;
        // The same inputs give the same plan.
        EXPECT_EQ(c.inputs.run(), plan) << c.what;
    }
}

TEST(SignalPlanning, SignalContent) {
    const Item item = makeItem(1, at(bw(3, 12, 9), "Europe/Moscow"));
    Inputs in{{item}, {offsetReminder(1, item, -15, ReminderLevel::alarm)}};
    in.settings = AlertSettings{7, ClockTime(10, 0), true, ClockTime(7, 5)};
    in.alarmsAvailable = true;
    const SignalPlan plan = in.run();
    ASSERT_EQ(plan.plannedSignals.size(), 2u);
    const PlannedSignal& review = plan.plannedSignals[0];
    EXPECT_EQ(review.id, SignalID::inboxReview(ClockTime(7, 5)));
    EXPECT_EQ(review.schedule, SignalSchedule::daily(ClockTime(7, 5)));
    EXPECT_EQ(review.level, ReminderLevel::notify);
    const PlannedSignal& alarm = plan.plannedSignals[1];
    const Instant fire = bw(3, 12, 8, 45);
    EXPECT_EQ(alarm.channel, SignalChannel::alarm);
    EXPECT_EQ(alarm.snoozeMinutes, 7);
    EXPECT_EQ(alarm.id, SignalID::reminder(fixedId(1001), fire, SignalChannel::alarm, ReminderLevel::alarm, "item 1",
                                           item.timing, "Europe/Berlin", 7, std::nullopt));
    EXPECT_EQ(alarm.itemId(), item.id);

    in.alarmsAvailable = false;
    const PlannedSignal notified = in.run().plannedSignals[1];
    EXPECT_EQ(notified.channel, SignalChannel::notification);
    EXPECT_EQ(notified.level, ReminderLevel::alarm);
    EXPECT_EQ(notified.snoozeMinutes, 0);
}

// A monthly alarm whose next occurrence lies just beyond the window on a day off: it stays a day off, and
// the plan still wakes when that day enters the window, so the occurrence after it is brought in then.
TEST(SignalPlanning, DayOffBeyondTheWindowWakesThePlanner) {
    const Item series = makeItem(1, at(bw(2, 18, 9), "Europe/Berlin"), "FREQ=MONTHLY");
    Inputs in{{series}, {offsetReminder(1, series, 0, ReminderLevel::alarm)}};
    in.daysOff = {LocalDate{2025, 3, 18}};
    const SignalPlan plan = in.run();
    EXPECT_EQ(outcomesOf(plan), (Outcomes{{key(1, occ(bw(3, 18, 9))), PlanOutcome::dayOff(bw(3, 18, 9))}}));
    EXPECT_EQ(plan.nextReplanDate(kPlanningNow, kWeek), bw(3, 18, 9) - kWeek);
    // Woken then, the plan finds the next month's occurrence.
    in.now = bw(3, 18, 9) - kWeek;
    EXPECT_EQ(outcomesOf(in.run())[key(1, occ(bw(4, 18, 9)))], PlanOutcome::beyondWindow(bw(4, 18, 9)));
}

TEST(SignalPlanning, ReminderFireDates) {
    const AlertSettings settings = AlertSettings::defaults();
    const Item allDayItem = makeItem(1, allDay(2025, 3, 12));
    const Item none = makeItem(2, ItemTiming::none());
    EXPECT_EQ(SignalTavlin::fireDate(offsetReminder(1, allDayItem, -30), allDayItem, settings, berlin()),
              bw(3, 12, 9, 30));
    EXPECT_EQ(SignalTavlin::fireDate(offsetReminder(2, none, 0), none, settings, berlin()), std::nullopt);
    EXPECT_EQ(SignalTavlin::fireDate(atReminder(3, none.id, kPlanningNow), none, settings, berlin()), kPlanningNow);
}

}  // namespace

// What fired within the last day is handed back as the signals it would have been, for a device that learns of
// it only now; older ones, and an alarm on a day off, are not.
TEST(SignalPlanning, LateSignalsOfTheLastDay) {
    const Item timed = makeItem(1, at(bw(3, 12, 9), "Europe/Berlin"));
    const Item daily = makeItem(2, at(bw(3, 1, 9, 30), "Europe/Berlin"), "FREQ=DAILY");
    const Item onDayOff = makeItem(3, at(bw(3, 9, 12), "Europe/Berlin"));
    Inputs in{{timed, daily, onDayOff},
              {atReminder(1, timed.id, kPlanningNow - 60, ReminderLevel::alarm),
               atReminder(2, timed.id, kPlanningNow - 86400 + 1), atReminder(3, timed.id, kPlanningNow - 86400),
               atReminder(4, timed.id, kPlanningNow + 60), offsetReminder(5, daily, 0),
               offsetReminder(6, onDayOff, 0, ReminderLevel::alarm), offsetReminder(7, onDayOff, 0)}};
    in.daysOff = {LocalDate{2025, 3, 9}};
    const SignalPlan plan = in.run();

    std::vector<std::pair<SignalKey, Instant>> late;
    for (const PlannedSignal& signal : plan.late) late.emplace_back(*signal.key(), *signal.fireDate());
    EXPECT_EQ(late, (std::vector<std::pair<SignalKey, Instant>>{{key(2), kPlanningNow - 86400 + 1},
                                                                {key(7), bw(3, 9, 12)},
                                                                {key(5, occ(bw(3, 10, 9, 30))), bw(3, 10, 9, 30)},
                                                                {key(1), kPlanningNow - 60}}));
    // Each keeps its fired outcome, and is the very signal the plan would have armed.
    for (const PlannedSignal& signal : plan.late)
        EXPECT_EQ(plan.outcomes.value(*signal.key()), PlanOutcome::fired(*signal.fireDate()));
    Inputs earlier = in;
    earlier.now = kPlanningNow - 120;
    const SignalPlan before = earlier.run();
    const auto armed = std::find_if(before.plannedSignals.begin(), before.plannedSignals.end(),
                                    [](const PlannedSignal& s) { return s.key() == key(1); });
    ASSERT_NE(armed, before.plannedSignals.end());
    EXPECT_EQ(*armed, plan.late.back());
    EXPECT_EQ(plan.late.back().level, ReminderLevel::alarm);
}
