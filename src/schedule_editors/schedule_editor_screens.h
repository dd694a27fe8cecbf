#pragma once

namespace tavlin {

class ScreenRegistry;

// Registers the sheets of the model's `reschedule` and `dayOff` requests: the reschedule sheet (nothing to run
// before the move, nothing after it) and the day-off sheet, on the device's clock and calendar.
void registerScheduleEditorScreens(ScreenRegistry& registry);

}  // namespace tavlin
