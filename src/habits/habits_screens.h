#pragma once

namespace tavlin {

class ScreenRegistry;

// Plugs the habits section and the habit editor sheet into the main window.
void registerHabitsScreens(ScreenRegistry& registry);

}  // namespace tavlin
