#include "store/alert_inputs_follower.h"

#include <utility>

namespace tavlin {

bool AlertInputsFollower::catchUp(const TavlinStore& store, const LocalDate& today, const Calendar& calendar) {
    const std::optional<int64_t> from = std::exchange(position, std::nullopt);
    std::optional<QSet<EntityID>> changedBefore = std::exchange(changed, std::nullopt);
    AlertInputChanges changes = store.alertInputChanges(from, today, calendar);
    const int64_t reached = changes.position;
    const bool itemsChanged = changes.complete || !changes.items.isEmpty();
    if (!changes.complete && changedBefore) {
        changedBefore->unite(changes.items);
        changed = std::move(changedBefore);
    }
    AlertQueries::apply(inputs, std::move(changes));
    position = reached;
    return itemsChanged;
}

}  // namespace tavlin
