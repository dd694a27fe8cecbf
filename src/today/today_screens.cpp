/*
 * Hands the registry factories for the today screen, the inbox screen and the inbox dialog, so
 * nothing is built until a factory is called.
 */
#include "today/today_screens.h"

#include "app/screen_registry.h"
#include "today/inbox_review_view.h"
#include "today/inbox_view.h"
#include "today/today_view.h"

namespace tavlin {

void registerTodayScreens(ScreenRegistry& registry) {
    registry.setSection(WindowSection::Kind::today, [](WindowContext& window, const TavlinList*) -> QWidget* {
        // The view gets no parent here, so the caller takes over the returned widget.
        return new TodayView(&window.model(), &window);
    });
    registry.setSection(WindowSection::Kind::inbox, [](WindowContext& window, const TavlinList*) -> QWidget* {
        return new InboxView(&window.model(), &window);
    });
    registry.setReview([](AppModel& model, QWidget* parent) -> QDialog* {
        return new InboxReviewView(&model, Clock::system(), std::nullopt, parent);
    });
}

}  // namespace tavlin
