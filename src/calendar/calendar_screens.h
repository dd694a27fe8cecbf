#pragma once

namespace tavlin {

class ScreenRegistry;

// Plugs the calendar screen into the main window's calendar section.
void registerCalendarScreens(ScreenRegistry& registry);

}  // namespace tavlin
