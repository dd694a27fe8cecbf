/*
 * Connects the feature folders to the application in one pass. Screens are entered in the registry
 * passed in, while editor sections, attachment views and the voice sheet are provided through
 * calls that do not take it. ItemRow receives its repeat text as a callback.
 */
#include "shell/installed_screens.h"

#include "account/account_view.h"
#include "alarms/alarms_screens.h"
#include "app/screen_registry.h"
#include "calendar/calendar_screens.h"
#include "entry/capture/capture_screens.h"
#include "habits/habits_screens.h"
#include "items/item_row.h"
#include "items/items_screens.h"
#include "media/attachments_section_view.h"
#include "media/review_attachments_view.h"
#include "media/sheet_voice.h"
#include "schedule_editors/item_editor_schedule.h"
#include "schedule_editors/repeat_text.h"
#include "schedule_editors/schedule_editor_screens.h"
#include "today/today_screens.h"

namespace tavlin {

void installScreens(ScreenRegistry& registry, const ScreenServices& services) {
    // One line per screen folder.
    registerTodayScreens(registry);
    registerItemsScreens(registry);
    registerCalendarScreens(registry);
    registerScheduleEditorScreens(registry);
    registerHabitsScreens(registry);
    registerCaptureScreens(registry);
    registerAccountScreens(registry);  // after today: it wraps the today screen's sign-in hint
    provideScheduleSections();
    // The three pointers are passed on as they are, so a missing geocoder or tile source stays
    // null here.
    provideAlarmSections({services.defaults, services.geocoder, services.tiles, {}});
    AttachmentsSectionView::provide();
    ReviewAttachmentsView::provide();
    SheetVoice::provide();
    // Series rows summarise their repeat rule with the schedule editors' text.
    ItemRow::setRepeatSummary([](const RRule& rule, const LocalDate& start, const TextContext& context) {
        // The callback captures nothing, so it stays valid after this function returns; the text
        // context comes with each call and is not fixed at installation.
        return RepeatText::summary(rule, start, context);
    });
}

}  // namespace tavlin
