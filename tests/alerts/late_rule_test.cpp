/*
 * Checks when an occurrence counts as set after its own instant. Each case writes an item and one
 * reminder to an in-memory store at one time and may change them at another, by moving a clock
 * variable that the store reads. The clocks recorded for the entry are then read back and given,
 * with the stored item, to the late rule. The clock has to be moved before each write, since the
 * write takes its time from it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "alerts/late_rule.h"
#include "scheduling/items.h"
#include "store/alert_inputs.h"
#include "store/tavlin_store.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// Wednesday 2025-03-12 09:00 in Berlin: the instant the occurrence is due at.
const Instant kDue = wall("Europe/Berlin", 2025, 3, 12, 9);
// This is Monday 10 March at 09:00, so a series starting here on Mondays really begins on its
// first day, and Wednesday is the third day of a daily one.
const Instant kBefore = kDue - 2 * 86400;
// Twelve seconds past the due instant is enough to count as after it.
const Instant kAfter = kDue + 12;

// An entry written, and maybe changed, through the store at the times given (its field clocks are those times):
// whether the late rule takes the occurrence due at kDue for one set after its instant. A change of the repetition
// rule counts only where it could have made that occurrence.
TEST(LateRule, AnOccurrenceIsSetAfterItsInstantOnlyWhenItsTimeOrItsMakingCameAfterIt) {
    struct Case {
        const char* what;
        Instant createdAt;
        Instant start;
        std::optional<QString> rule;
        std::function<void(Item&, Reminder&)> change;  // made at `changedAt`, when given
        Instant changedAt;
        bool repeats;  // the occurrence is one of a series (else the one-off's own instant)
        bool setAfter;
    };
    const auto rename = [](Item& item, Reminder&) { item.title = QStringLiteral("renamed"); };
    // The lambda keeps the pointer and not a copy of the text, which works because the cases pass
    // string literals.
    const auto ruleTo = [](const char* rule) {
        return [rule](Item& item, Reminder&) { item.rrule = QString::fromLatin1(rule); };
    };
    // A changed rule matters when the occurrence is not the start of the series. A series starting
    // at kDue has it as its first occurrence under either rule, so the change leaves it alone; one
    // starting at kBefore may owe it to the new rule. Changed times count as well: a start at
    // 09:10 with the reminder moved to ten minutes before is due at 09:00, and that move came at
    // kAfter.
    const Case cases[] = {
        {"a daily series set before, learned of late",
         kBefore,
         kDue,
         QStringLiteral("FREQ=DAILY"),
         {},
         kAfter,
         true,
         false},
        {"a daily series renamed after the instant", kBefore, kDue, QStringLiteral("FREQ=DAILY"), rename, kAfter, true,
         false},
        {"made a minute ahead, its rule changed to weekly on the same day after the instant (its first occurrence)",
         kDue - 60, kDue, QStringLiteral("FREQ=DAILY"), ruleTo("FREQ=WEEKLY;BYDAY=WE"), kAfter, true, false},
        {"a daily series, its rule changed before the instant", kBefore, kBefore, QStringLiteral("FREQ=DAILY"),
         ruleTo("FREQ=WEEKLY;BYDAY=WE"), kDue - 60, true, false},
        {"weekly on Mondays, changed to daily after the instant: the change made Wednesday's occurrence", kBefore,
         kBefore, QStringLiteral("FREQ=WEEKLY;BYDAY=MO"), ruleTo("FREQ=DAILY"), kAfter, true, true},
        {"a later occurrence, its rule changed after the instant (made or kept: the change alone cannot tell)", kBefore,
         kBefore, QStringLiteral("FREQ=DAILY"), ruleTo("FREQ=WEEKLY;BYDAY=WE"), kAfter, true, true},
        {"a one-off, a daily rule added after the instant (the one-off is its first occurrence)", kBefore, kDue,
         std::nullopt, ruleTo("FREQ=DAILY"), kAfter, true, false},
        {"a one-off set before, learned of late", kBefore, kDue, std::nullopt, {}, kAfter, false, false},
        {"a one-off typed after its instant", kAfter, kDue, std::nullopt, {}, kAfter, false, true},
        {"a daily series typed after its instant", kAfter, kDue, QStringLiteral("FREQ=DAILY"), {}, kAfter, true, true},
        {"a daily series moved into the past after the instant", kBefore, kDue + 3600, QStringLiteral("FREQ=DAILY"),
         [](Item& item, Reminder&) { item.timing = ItemTiming::at(kDue, QStringLiteral("Europe/Berlin")); }, kAfter,
         true, true},
        {"a one-off whose reminder was moved earlier after the instant", kBefore, kDue + 600, std::nullopt,
         [](Item&, Reminder& reminder) { reminder.trigger = ReminderTrigger::offset(-10); }, kAfter, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store's clock function refers to this variable, so it is declared before the store
        // and outlives it.
        Instant clock = c.createdAt;
        TavlinStore store = TavlinStore::inMemory([&clock] { return clock; });
        Item item = makeItem(1, ItemTiming::at(c.start, QStringLiteral("Europe/Berlin")), c.rule);
        item.createdAt = item.updatedAt = c.createdAt;
        Reminder reminder;
        reminder.id = fixedId(2);
        reminder.itemId = item.id;
        reminder.trigger = ReminderTrigger::offset(0);
        item = store.createItem(item, {reminder}, {});
        if (c.change) {
            clock = c.changedAt;
            Item changed = store.item(item.id).value();
            Reminder moved = store.reminders(item.id).at(0);
            // The copy shows afterwards whether the change touched the reminder. Cases that alter
            // just the item then make no reminder write at the later time.
            const Reminder kept = moved;
            c.change(changed, moved);
            store.updateItem(changed);
            if (!(moved == kept)) store.updateReminder(moved);
        }
        const Item stored = store.item(item.id).value();
        // The clocks are read after all writes, so they include the change made at changedAt.
        const AlertQueries::InstantClocks clocks = store.read(
            [&](Database& database) { return AlertQueries::instantClocks(database, reminder.id, item.id, {}); });
        // Without a time clock the rule would have nothing to compare, so the case stops here.
        ASSERT_TRUE(clocks.time.has_value());
        // A one-off is passed without an occurrence, and a series names the one that starts at
        // kDue.
        const std::optional<OccurrenceStart> occurrence =
            c.repeats ? std::optional(OccurrenceStart::instant(kDue)) : std::nullopt;
        EXPECT_EQ(LateRule::setAfterItsInstant(clocks, stored, occurrence, kDue), c.setAfter);
    }
}

}  // namespace
