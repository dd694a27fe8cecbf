// The habit screens as painted, in both schemes: the list, a programme's screen and the editor sheet. Every text
// reads against what lies behind it (4.5:1) and every control's outline or chosen state stands out (3:1).
#include "habits/habit_detail_view.h"
#include "habits/habit_editor_sheet.h"
#include "habits/habits_view.h"
#include "habits_fixture.h"
#include "support/screen_contrast.h"

#include <QToolButton>

namespace tavlin {
namespace {

using testsupport::eventually;
using testsupport::expectNothingFaint;
using testsupport::inBothSchemes;
using testsupport::makeHabit;

class HabitsContrast : public testsupport::HabitsFixture {};

TEST_F(HabitsContrast, TheListAProgrammeAndTheEditor) {
    save(makeHabit(QStringLiteral("Зарядка")));
    Habit programme = save(makeHabit(QStringLiteral("Испанский"), HabitKind::program));
    // With neither stage nor date the task isn't tied to a day, so its mark can be expected on the
    // programme's screen.
    const HabitTask words =
        testsupport::makeTask(programme, QStringLiteral("Повторить слова"), std::nullopt, std::nullopt, 0);
    store_->saveProgram(programme.id, {}, {words});
    // Habits are saved once, outside the lambda, because saving them on each run would change the
    // two tick buttons expected below. The widgets are built inside it, so each is created under
    // the scheme being checked.
    inBothSchemes([&] {
        {
            HabitsSection section(model_.get(), clock_);
            section.resize(500, 600);
            section.show();
            // Waits for a row for both habits; an unfilled list would leave little to measure. A
            // failed ASSERT leaves only the lambda, not the whole test.
            ASSERT_TRUE(eventually([&] { return section.list()->findChildren<HabitTickButton*>().size() == 2; }));
            testsupport::settle();
            SCOPED_TRACE("list");
            expectNothingFaint(&section);
        }
        {
            HabitDetailView view(model_.get(), programme.id, clock_);
            view.resize(600, 700);
            view.show();
            // The single task's mark shows that the programme has been loaded into the view.
            ASSERT_TRUE(eventually(
                [&] { return view.findChildren<QToolButton*>(QStringLiteral("habitTaskMark")).size() == 1; }));
            testsupport::settle();
            SCOPED_TRACE("programme");
            expectNothingFaint(&view);
        }
        {
            // Opened without an existing habit, so there is no stored content to wait for, only
            // the layout to settle.
            HabitEditorSheet sheet(model_.get(), std::nullopt, clock_);
            sheet.resize(500, 700);
            sheet.show();
            testsupport::settle();
            SCOPED_TRACE("editor");
            expectNothingFaint(&sheet);
        }
    });
}

}  // namespace
}  // namespace tavlin
