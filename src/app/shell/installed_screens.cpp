#include "app/shell/installed_screens.h"

#include "app/screen_registry.h"

namespace tavlin {

void installScreens(ScreenRegistry& registry) {
    // One line per screen folder, e.g. registerTodayScreens(registry); none has landed yet.
    (void)registry;
}

}  // namespace tavlin
