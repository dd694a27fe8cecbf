/*
 * Gives the screen registry a factory for each of the two sheets. A factory takes its own
 * alternative out of the request and builds the sheet under the given parent. The calendar is read
 * when the factory runs, not at registration, while the clock is passed as a function that the
 * sheet can call again.
 */
#include "schedule_editors/schedule_editor_screens.h"

#include "app/screen_registry.h"
#include "app/time_texts.h"
#include "schedule_editors/day_off_sheet.h"
#include "schedule_editors/reschedule_sheet.h"

#include <QDateTime>

namespace tavlin {

namespace {

Instant screensSystemNow() {
    // Dividing as a double keeps the milliseconds: 1500 becomes 1.5 seconds.
    return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

}  // namespace

void registerScheduleEditorScreens(ScreenRegistry& registry) {
    registry.setSheet(ScreenRegistry::SheetKind::reschedule,
                      [](AppModel& model, const Presented& request, QWidget* parent) -> QDialog* {
                          const auto* reschedule = std::get_if<Presented::Reschedule>(&request.value());
                          // `get_if` gives null when the request holds another alternative; then,
                          // or without a store, no sheet is made.
                          if (!reschedule || !model.store()) return nullptr;
                          return new RescheduleSheet(&model, reschedule->occurrence, {}, {}, screensSystemNow,
                                                     TextContext::current().calendar, parent);
                      });
    registry.setSheet(
        ScreenRegistry::SheetKind::dayOff, [](AppModel& model, const Presented& request, QWidget* parent) -> QDialog* {
            const auto* dayOff = std::get_if<Presented::DayOff>(&request.value());
            if (!dayOff || !model.store()) return nullptr;
            return new DayOffSheet(&model, dayOff->date, screensSystemNow, TextContext::current().calendar, parent);
        });
}

}  // namespace tavlin
