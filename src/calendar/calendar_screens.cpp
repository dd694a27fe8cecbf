/*
 * Hands the registry a factory that builds a new CalendarView on the calling window's model; the
 * list argument goes unused.
 */
#include "calendar/calendar_screens.h"

#include "app/screen_registry.h"
#include "calendar/calendar_view.h"

namespace tavlin {

void registerCalendarScreens(ScreenRegistry& registry) {
    registry.setSection(WindowSection::Kind::calendar, [](WindowContext& window, const TavlinList*) -> QWidget* {
        return new CalendarView(&window.model(), &window);
    });
}

}  // namespace tavlin
