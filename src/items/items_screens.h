#pragma once

namespace tavlin {

class ScreenRegistry;

// Registers the screens of items and lists with the main window: the lists section, the contents of all
// notes and of one list, the item editor as a sheet and in the inspector, and the list editor.
void registerItemsScreens(ScreenRegistry& registry);

}  // namespace tavlin
