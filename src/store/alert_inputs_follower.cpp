/*
 * Keeps a set of alert inputs level with the store by applying journal changes to it, and lets
 * part of its items be dropped in between. catchUp first reads what changed, then, while items are
 * partial, asks its callback which ones it needs and reads those absent. Position, changed set and
 * partial flag move together with the inputs.
 */
#include "store/alert_inputs_follower.h"

#include <algorithm>
#include <utility>

#include "records/first_by_id.h"

namespace tavlin {

bool AlertInputsFollower::readChanges(const TavlinStore& store, const LocalDate& today, const Calendar& calendar,
                                      const QSet<EntityID>& alsoRead) {
    // Both are emptied before the read and set again only afterwards, so an exception leaves
    // neither describing inputs it may not match.
    const std::optional<int64_t> from = std::exchange(position, std::nullopt);
    std::optional<QSet<EntityID>> changedBefore = std::exchange(changed, std::nullopt);
    AlertInputChanges changes = store.alertInputChanges(from, today, calendar, alsoRead);
    const int64_t reached = changes.position;
    const bool itemsChanged = changes.complete || !changes.items.isEmpty();
    if (!changes.complete && changedBefore) {
        changedBefore->unite(changes.items);
        changed = std::move(changedBefore);
    }
    if (changes.complete) itemsPartial = false;
    AlertQueries::apply(inputs, std::move(changes));
    position = reached;
    return itemsChanged;
}

bool AlertInputsFollower::catchUp(const TavlinStore& store, const LocalDate& today, const Calendar& calendar,
                                  const ItemsNeeded& needed) {
    bool itemsChanged = readChanges(store, today, calendar, {});
    // Each read of missing items sees a later state of the store, which can ask for more: after a few rounds
    // everything is read.
    constexpr int roundsBeforeWhole = 3;
    // Rounds 0 to 2 ask the callback; round 3 drops the position, and the whole read that follows
    // clears itemsPartial, ending the loop.
    for (int round = 0; itemsPartial && needed; ++round) {
        const std::optional<QSet<EntityID>> asked = round < roundsBeforeWhole ? needed(inputs, changed) : std::nullopt;
        QSet<EntityID> missing;
        if (asked) {
            const FirstById<Item> held(inputs.items);
            for (const EntityID& id : *asked)
                if (!held.find(id)) missing.insert(id);
            if (missing.isEmpty()) break;
        } else {
            position.reset();
        }
        // The read stands left of the ||, so it runs even when itemsChanged is already true.
        itemsChanged = readChanges(store, today, calendar, missing) || itemsChanged;
    }
    return itemsChanged;
}

void AlertInputsFollower::keepItems(const QSet<EntityID>& kept) {
    const size_t before = inputs.items.size();
    std::erase_if(inputs.items, [&](const Item& item) { return !kept.contains(item.id); });
    // Only items are dropped; their reminders and exceptions stay.
    if (inputs.items.size() == before) return;
    inputs.items.shrink_to_fit();
    itemsPartial = true;
}

}  // namespace tavlin
