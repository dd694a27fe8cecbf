/*
 * Edits a store at random while time passes and checks, after each step, that planning from partly
 * held inputs equals planning from a complete read. The follower catches up with the store, asking
 * the planner which items it will look at; the planner then plans from the follower's inputs and
 * the set of changes. Only after the comparison are items dropped again, so the next step has to
 * read back what it needs. Follower and planner live through the whole sequence and carry its
 * state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>

#include "alerts/signal_tavlin.h"
#include "store/alert_inputs_follower.h"
#include "store/store_feature_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

// In seconds this is seven days, 7 * 86400.
constexpr double kWindow = 604800;

struct HeldItems {
    uint32_t seed;
    bool keepAlarms;  // between runs the items of alarm-level reminders stay; otherwise none does
    SignalBudget budget;
};

// GoogleTest finds this function through the argument's type, so it has to stay in the same
// namespace as HeldItems.
void PrintTo(const HeldItems& held, std::ostream* out) {
    *out << "seed " << held.seed << (held.keepAlarms ? ", alarms' items held" : ", no item held") << ", budget "
         << held.budget.notifications << "/" << held.budget.alarms;
}

class PlanningFromTheStoreTest : public StoreFeatureTest, public ::testing::WithParamInterface<HeldItems> {};

// A person's entries in the store, edited while time passes. Planning from inputs that follow the store and hold
// between runs only some items (reading again those the planner is about to look at) gives, after every step, the
// plan of a planning from nothing over a whole read. A missing item would make its reminders inactive.
TEST_P(PlanningFromTheStoreTest, HoldingOnlySomeItemsGivesThePlanOfAWholeRead) {
    const HeldItems held = GetParam();
    // A fixed seed makes a failing sequence repeatable, at least with the same standard library,
    // as the distribution's algorithm may differ between libraries.
    std::mt19937 random(held.seed);
    // The result runs from 0 to below - 1, so below must be at least 1.
    const auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    const Calendar calendar = berlin();
    setClock(utcInstant(2026, 3, 27, 21, 30));  // the clocks go forward two days later
    // With the review off, its daily signal does not take part in the plans.
    store.setSetting("inbox_review", JSONValue::Object{{"enabled", false}});

    int made = 0;
    std::vector<int> items;  // the live ones
    const auto anyItem = [&] { return items[size_t(pick(int(items.size())))]; };
    const auto timing = [&] {
        // The day runs from yesterday to ten days ahead, so some entries fall outside the
        // seven-day window at either end.
        if (pick(3) == 0) return ItemTiming::allDay(LocalDate::fromInstant(clockNow(), calendar).plus(pick(12) - 1));
        // The hours run from -24 to 263, which is from a day ago to nearly eleven days ahead.
        return ItemTiming::at(clockNow() + 3600.0 * (pick(24 * 12) - 24), QStringLiteral("Europe/Berlin"));
    };
    const auto create = [&] {
        ++made;
        Item created;
        created.id = id(made);
        created.kind = ItemKind::reminder;
        created.title = QStringLiteral("entry %1").arg(made);
        created.timing = timing();
        created.createdAt = clockNow();
        if (pick(4) == 0) created.rrule = pick(2) ? QStringLiteral("FREQ=DAILY") : QStringLiteral("FREQ=WEEKLY");
        std::vector<Reminder> reminders;
        for (int r = 1 + pick(2); r > 0; --r) {
            Reminder reminder;
            // Ten numbers are set aside per entry, and r is 1 or 2: entry 1 gets 100011 and
            // 100012. At most 256 entries are made, so item and reminder numbers cannot meet.
            reminder.id = id(100000 + 10 * made + r);
            reminder.itemId = created.id;
            reminder.trigger = ReminderTrigger::offset(-5 * pick(24));
            if (pick(4) == 0) reminder.level = ReminderLevel::alarm;
            reminders.push_back(reminder);
        }
        store.createItem(created, reminders, {});
        items.push_back(made);
    };
    // Each element is equally likely, so listing create twice makes new entries twice as frequent
    // as any other single step.
    const std::vector<std::function<void()>> steps = {
        create,
        create,
        [&] {
            Item renamed = *store.item(id(anyItem()));
            renamed.title += QStringLiteral("!");
            store.updateItem(renamed);
        },
        [&] { store.setTiming(id(anyItem()), timing(), std::nullopt); },
        [&] { store.setDone(id(anyItem()), pick(3) != 0); },
        [&] {
            const auto gone = items.begin() + pick(int(items.size()));
            // The store delete comes before the erase, which invalidates the iterator.
            store.deleteItem(id(*gone));
            items.erase(gone);
            // The list must not stay empty, because anyItem would then call pick with 0.
            if (items.empty()) create();
        },
        [&] {  // an occurrence of an all-day series skipped
            const Item series = *store.item(id(anyItem()));
            const auto* day = series.timing.asAllDay();
            // For any other item the step does nothing, and the plans are still compared.
            if (!series.rrule || !day) return;
            const LocalDate today = LocalDate::fromInstant(clockNow(), calendar);
            // The skipped day is counted from the later of the series start and today, up to two
            // days on, so it is never in the past.
            store.skipOccurrence(series.id, OccurrenceStart::date(std::max(day->date, today).plus(pick(3))));
        },
        [&] { store.setDayOff(LocalDate::fromInstant(clockNow(), calendar).plus(pick(8)), pick(2) == 0); },
        [&] { setClock(clockNow() + 60.0 * (1 + pick(180))); },
        [&] { setClock(clockNow() + 3600.0 * (1 + pick(30))); },
        [&] { setClock(clockNow() + 86400.0 * (1 + pick(2))); },
    };

    AlertInputsFollower follower;
    SignalTavlin::SignalPlanner planner;
    for (int n = 0; n < 6; ++n) create();
    for (int step = 0; step < 250; ++step) {
        SCOPED_TRACE(step);
        steps[size_t(pick(int(steps.size())))]();
        // Read after the step, which may have moved the clock. Both plans use this one instant.
        const Instant now = clockNow();
        const LocalDate today = LocalDate::fromInstant(now, calendar);

        // The callback is given the inputs and, when known, the changed ids, and names the items
        // to read. Its settings, time, window and flag must match those given to plan below, or
        // the planner could look at an item that was not read.
        follower.catchUp(store, today, calendar,
                         [&](const AlertInputs& inputs, const std::optional<QSet<EntityID>>& changed) {
                             return planner.itemsToLookAt(inputs.reminders, inputs.daysOff,
                                                          AlertSettings::fromValues(inputs.settings), now, calendar,
                                                          kWindow, false, changed);
                         });
        const AlertInputs& followed = follower.inputs;
        const SignalPlan plan = planner.plan(followed.items, followed.reminders, followed.exceptions, followed.daysOff,
                                             AlertSettings::fromValues(followed.settings), now, calendar, kWindow,
                                             held.budget, false, follower.takeChanged());

        const AlertInputs whole = store.alertInputs(today, calendar);
        // This planning is a static call on a complete read and so carries nothing over from
        // earlier steps.
        const SignalPlan full =
            SignalTavlin::plan(whole.items, whole.reminders, whole.exceptions, whole.daysOff,
                               AlertSettings::fromValues(whole.settings), now, calendar, kWindow, held.budget, false);
        // A fatal check ends the sequence at the first step that differs, whose number is in the
        // trace.
        ASSERT_EQ(plan.plannedSignals, full.plannedSignals);
        ASSERT_EQ(plan.outcomes, full.outcomes);
        ASSERT_EQ(plan.late, full.late);
        // The reminders are followed in full; it is the items that are held in part.
        ASSERT_EQ(followed.reminders, whole.reminders);

        QSet<EntityID> kept;
        // Without keepAlarms the set stays empty, so no item at all may be held into the next
        // step.
        if (held.keepAlarms)
            for (const Reminder& reminder : followed.reminders)
                if (reminder.level == ReminderLevel::alarm) kept.insert(reminder.itemId);
        follower.keepItems(kept);
        for (const Item& item : follower.inputs.items) ASSERT_TRUE(kept.contains(item.id));
    }
}

// The small budget of 5 and 2 makes it far more likely that reminders compete for places, so the
// choice between them is compared too.
INSTANTIATE_TEST_SUITE_P(Sequences, PlanningFromTheStoreTest,
                         ::testing::Values(HeldItems{11, false, SignalBudget{60, 30}},
                                           HeldItems{12, true, SignalBudget{60, 30}},
                                           HeldItems{13, false, SignalBudget{5, 2}}));

}  // namespace
}  // namespace tavlin
