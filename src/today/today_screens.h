#pragma once

namespace tavlin {

class ScreenRegistry;

// Plugs the today and inbox screens and the inbox review sheet into the main window.
void registerTodayScreens(ScreenRegistry& registry);

}  // namespace tavlin
