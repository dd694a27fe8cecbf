/*
 * Registers two factories, one that builds the habits section for a window and one that builds the
 * editor dialog for a presented request.
 */
#include "habits/habits_screens.h"

#include "app/screen_registry.h"
#include "habits/habit_editor_sheet.h"
#include "habits/habits_view.h"

namespace tavlin {

void registerHabitsScreens(ScreenRegistry& registry) {
    registry.setSection(WindowSection::Kind::habits, [](WindowContext& window, const TavlinList*) -> QWidget* {
        return new HabitsSection(&window.model());
    });
    registry.setSheet(ScreenRegistry::SheetKind::habitEditor,
                      [](AppModel& model, const Presented& request, QWidget* parent) -> QDialog* {
                          const auto* editor = std::get_if<Presented::HabitEditor>(&request.value());
                          // A request of another type gets no dialog. The habit inside is empty
                          // when a new one is to be made.
                          if (!editor) return nullptr;
                          return new HabitEditorSheet(&model, editor->habit, Clock::system(), parent);
                      });
}

}  // namespace tavlin
