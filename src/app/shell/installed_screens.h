#pragma once

namespace tavlin {

class ScreenRegistry;

// Registers the widgets of every screen folder built into the application with the registry. Each screen
// folder adds its registration call here when it lands; a folder not yet built leaves its slots empty.
void installScreens(ScreenRegistry& registry);

}  // namespace tavlin
