#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <QSet>

#include "store/alert_inputs.h"
#include "store/tavlin_store.h"

namespace tavlin {

// Alert inputs kept up to date by reading only what changed in the store since the last read.
struct AlertInputsFollower {
    AlertInputs inputs;
    std::optional<int64_t> position;  // the change journal's position `inputs` were read up to; none: read them whole
    // The items whose rows, reminders or exceptions the reads changed since `takeChanged`; none: not known (a whole
    // read, a failed one, or none taken yet).
    std::optional<QSet<EntityID>> changed;
    // `inputs.items` holds only some of the items with reminders: those `keepItems` kept and those read since.
    bool itemsPartial = false;

    // The items a caller is about to look at in `inputs`, given what changed since it last took them; none: all.
    using ItemsNeeded =
        std::function<std::optional<QSet<EntityID>>(const AlertInputs&, const std::optional<QSet<EntityID>>& changed)>;

    // Reads what changed after `position` (everything without one) and applies it; true when the items may have
    // changed. A read that throws leaves no position, so the next read is whole. While only some items are held,
    // the ones `needed` names that are missing are read too, as changed ones (all of them when it names all).
    bool catchUp(const TavlinStore& store, const LocalDate& today, const Calendar& calendar,
                 const ItemsNeeded& needed = {});
    // What the reads changed since the last call (none: not known), and from here on nothing.
    std::optional<QSet<EntityID>> takeChanged() { return std::exchange(changed, QSet<EntityID>()); }
    // Inputs given whole from elsewhere: the next read is whole, and what changed is not known.
    void replace(AlertInputs given) {
        inputs = std::move(given);
        position.reset();
        changed.reset();
        itemsPartial = false;
    }
    // Lets go of every item not in `kept`: a catch-up reads again the ones it is asked for.
    void keepItems(const QSet<EntityID>& kept);

private:
    bool readChanges(const TavlinStore& store, const LocalDate& today, const Calendar& calendar,
                     const QSet<EntityID>& alsoRead);
};

}  // namespace tavlin
