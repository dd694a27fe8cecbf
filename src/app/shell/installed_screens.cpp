#include "app/shell/installed_screens.h"

#include "app/screen_registry.h"
#include "items/item_row.h"
#include "items/items_screens.h"
#include "schedule_editors/repeat_text.h"

namespace tavlin {

void installScreens(ScreenRegistry& registry) {
    // One line per screen folder.
    registerItemsScreens(registry);
    // Series rows summarise their repeat rule with the schedule editors' text.
    ItemRow::setRepeatSummary([](const RRule& rule, const LocalDate& start, const TextContext& context) {
        return RepeatText::summary(rule, start, context);
    });
}

}  // namespace tavlin
