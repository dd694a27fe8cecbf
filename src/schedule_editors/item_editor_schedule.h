#pragma once

#include "records/instant.h"

#include <functional>

namespace tavlin {

// Fills the item editor's schedule, repeat and conflict places and its reschedule button with the schedule
// editors' sections and sheet, one set of sections per editor, bound to the editor's fields. `clock` gives
// the current instant (the system's in the application).
void provideScheduleSections(std::function<Instant()> clock = {});

}  // namespace tavlin
