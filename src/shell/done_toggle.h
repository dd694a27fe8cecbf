#pragma once

#include "records/entity_id.h"
#include "records/occurrence_start.h"

#include <optional>

namespace tavlin {

class TavlinStore;

// Marking an entry done or open again from what the store holds: the state is read and the opposite
// written in one write transaction, so two quick toggles cannot both decide from the same old state.
namespace DoneToggle {

// A plain entry: flips its status; none (and nothing written) when the item no longer exists.
std::optional<bool> item(const TavlinStore& store, const EntityID& itemId);
// One occurrence of a repeating entry: done when its exception row is missing, deleted or open, else open.
// Returns the new state. The item must be live (StoreError otherwise).
bool occurrence(const TavlinStore& store, const EntityID& itemId, const OccurrenceStart& original);

}  // namespace DoneToggle

}  // namespace tavlin
