#pragma once

#include <cstdint>
#include <optional>

#include "store/alert_inputs.h"
#include "store/tavlin_store.h"

namespace tavlin {

// Alert inputs kept up to date by reading only what changed in the store since the last read.
struct AlertInputsFollower {
    AlertInputs inputs;
    std::optional<int64_t> position;  // the change journal's position `inputs` were read up to; none: read them whole

    // Reads what changed after `position` (everything without one) and applies it; true when the items may have
    // changed. A read that throws leaves no position, so the next read is whole.
    bool catchUp(const TavlinStore& store, const LocalDate& today, const Calendar& calendar);
};

}  // namespace tavlin
