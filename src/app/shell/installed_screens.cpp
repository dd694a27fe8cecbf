#include "app/shell/installed_screens.h"

#include "app/screen_registry.h"
#include "today/today_screens.h"
#include "items/schedule_sections.h"
#include "schedule_editors/schedule_editor_screens.h"

namespace tavlin {

void installScreens(ScreenRegistry& registry) {
    // One line per screen folder.
    registerTodayScreens(registry);
    registerScheduleEditorScreens(registry);
    provideScheduleSections();
}

}  // namespace tavlin
