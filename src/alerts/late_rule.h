#pragma once

#include <optional>

#include "records/instant.h"
#include "records/item.h"
#include "records/occurrence_start.h"
#include "store/alert_inputs.h"

namespace tavlin {

// A reminder that is past when a planning run first sees it was due while nothing could ring it, and is shown as
// missed (an alarm within 90 s still rings), unless its instant was set at or after that instant, here or on another
// device: an entry typed with a time already past, a time moved into the past, a repetition that newly made the
// occurrence. One whose instant was set before it stays late, whatever was changed of it afterwards.
namespace LateRule {

// Whether the occurrence `occurrence` of `item` (none for an item that does not repeat), due at `instant`, was set at
// or after that instant, as the field clocks of what gives it say. Its time counts always; the repetition rule only
// where a change of it could have made the occurrence: never for the series' first occurrence (the start, which
// the rule runs from, is an occurrence under every rule written with it), nor for an item that does not repeat.
bool setAfterItsInstant(const AlertQueries::InstantClocks& clocks, const Item& item,
                        const std::optional<OccurrenceStart>& occurrence, Instant instant);

}  // namespace LateRule

}  // namespace tavlin
