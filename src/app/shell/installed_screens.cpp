#include "app/shell/installed_screens.h"

#include "app/screen_registry.h"
#include "today/today_screens.h"

namespace tavlin {

void installScreens(ScreenRegistry& registry) {
    // One line per screen folder.
    registerTodayScreens(registry);
}

}  // namespace tavlin
