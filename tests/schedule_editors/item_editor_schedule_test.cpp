/*
 * Opens the item editor with the schedule, repeat and conflict sections in place and works them
 * through mouse clicks, key presses and their models. The sections write to the editor's model, so
 * the checks read its schedule, repeat rule and dirty state. The section makers are registered in
 * a shared registry before a view is opened and taken out again after each test. Conflicts and
 * suggestions arrive later than the input that causes them, so those checks wait with settleUntil.
 */
#include "schedule_editors/item_editor_schedule.h"
#include "items/item_editor_model.h"
#include "items/item_editor_sections.h"
#include "items/item_editor_view.h"
#include "items/items_fixture.h"
#include "schedule_editors/conflict_section.h"
#include "schedule_editors/repeat_section.h"
#include "schedule_editors/reschedule_sheet.h"
#include "schedule_editors/schedule_fields.h"
#include "support/wait_until.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace tavlin {
namespace {

using testsupport::berlin;

// The item editor with the schedule editors' sections in its places, on Berlin's calendar; now is Friday
// 6 March 2026, 09:00 UTC.
class ScheduleSectionsTest : public testsupport::ItemsFixture {
protected:
    void SetUp() override {
        ItemsFixture::SetUp();
        provideScheduleSections([] { return testsupport::utcInstant(2026, 3, 6, 9, 0); });
    }
    // The registry is static and outlives the fixture; without this, later tests in the same
    // process would open editors with these sections and their fixed clock.
    void TearDown() override {
        for (ItemEditorSlot slot : {ItemEditorSlot::schedule, ItemEditorSlot::repeat, ItemEditorSlot::conflicts})
            ItemEditorSections::provide(slot, {});
        ItemEditorSections::provideReschedule({});
        ItemsFixture::TearDown();
    }
    std::unique_ptr<ItemEditorView> open(const Item& item) {
        auto* editor = new ItemEditorModel(model_.get(), Occurrence(item), true);
        // Set before the view is built, so that its sections meet Berlin's calendar from the
        // start.
        editor->setCalendar([] { return berlin(); });
        auto view = std::make_unique<ItemEditorView>(editor);
        view->resize(480, 900);
        // Qt reports a child as visible only when its window is shown, and the tests check
        // isVisible().
        view->show();
        return view;
    }
    static Instant berlinAt(int64_t day, int64_t hour, int64_t minute = 0) {
        return *berlin().instant(2026, 3, day, hour, minute);
    }
    static ItemTiming at(int64_t day, int64_t hour, int64_t minute = 0) {
        return ItemTiming::at(berlinAt(day, hour, minute), QStringLiteral("Europe/Berlin"));
    }
};

TEST_F(ScheduleSectionsTest, TheScheduleRowsEditTheEditorsTimingAndAnUntouchedOneStaysAsStored) {
    const Item item = makeItem(QStringLiteral("Отчёт"), ItemKind::task, [](Item& i) {
        // The 30 seconds and the Tokyo zone make a timing rebuilt from the pickers differ from the
        // stored one, so the checks below can tell them apart.
        i.timing = ItemTiming::at(*berlin().instant(2026, 3, 10, 10, 0, 30), QStringLiteral("Asia/Tokyo"));
        i.durationMin = 45;
    });
    auto view = open(item);
    auto* fields = qobject_cast<ScheduleFields*>(view->section(ItemEditorSlot::schedule));
    ASSERT_NE(fields, nullptr);
    ItemEditorModel* editor = view->editor();
    EXPECT_FALSE(editor->isDirty());

    // Off and on again: nothing changed.
    QTest::mouseClick(fields->timeSwitch(), Qt::LeftButton);
    EXPECT_EQ(editor->schedule().timing, ItemTiming::allDay({2026, 3, 10}));
    EXPECT_TRUE(editor->isDirty());
    QTest::mouseClick(fields->timeSwitch(), Qt::LeftButton);
    // The full stored timing is back, seconds and zone included, which also clears the dirty
    // state.
    EXPECT_EQ(editor->schedule().timing, item.timing);
    EXPECT_FALSE(editor->isDirty());

    QTimeEdit* time = fields->timePicker();
    time->setFocus();
    // The Up key steps the section that is current, so the hour is selected first: 10 becomes 11.
    time->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(time, Qt::Key_Up);
    // A real edit writes a new timing: 11:00 sharp in Berlin's zone, with the old seconds and the
    // Tokyo zone gone.
    EXPECT_EQ(editor->schedule().timing, at(10, 11));
    EXPECT_EQ(editor->schedule().durationMin, 45);

    // The kind follows the editor: a reminder has no duration row.
    EXPECT_TRUE(fields->durationPicker()->isVisible());
    editor->setKind(ItemKind::reminder);
    EXPECT_FALSE(fields->durationPicker()->isVisible());
}

TEST_F(ScheduleSectionsTest, TheRepeatRowsSetTheEditorsRuleForTheEditedStart) {
    const Item item = makeItem(QStringLiteral("Планёрка"), ItemKind::task, [](Item& i) {
        i.timing = ItemTiming::at(*berlin().instant(2026, 3, 10, 9), QStringLiteral("Europe/Berlin"));
        // 22:59:59 UTC is 23:59:59 in Berlin in winter, so the series ends with 12 March.
        i.rrule = QStringLiteral("FREQ=DAILY;UNTIL=20260312T225959Z");
    });
    auto view = open(item);
    auto* repeat = qobject_cast<RepeatSection*>(view->section(ItemEditorSlot::repeat));
    ASSERT_NE(repeat, nullptr);
    ItemEditorModel* editor = view->editor();
    EXPECT_EQ(repeat->kindPicker()->currentText(), QStringLiteral("Каждый день"));
    // Showing a stored rule must not rewrite it, or an untouched entry would count as edited.
    EXPECT_EQ(editor->repeatRule(), editor->initialRepeatRule());

    // Weekly by the keyboard: the rule is written for the edited start day.
    repeat->kindPicker()->setFocus();
    QTest::keyClick(repeat->kindPicker(), Qt::Key_Down);
    ASSERT_TRUE(editor->repeatRule());
    EXPECT_EQ(editor->repeatRule()->frequency, RRule::Frequency::weekly);
    EXPECT_TRUE(editor->isDirty());
    QTest::keyClick(repeat->kindPicker(), Qt::Key_Up);
    // Going back to daily restores the rule with its stored end, so nothing is left to save.
    EXPECT_EQ(editor->repeatRule(), editor->initialRepeatRule());
    EXPECT_FALSE(editor->isDirty());

    // Moving the start past the stored end keeps the series alive: the end day follows the start.
    auto* fields = qobject_cast<ScheduleFields*>(view->section(ItemEditorSlot::schedule));
    ASSERT_NE(fields, nullptr);
    auto* sections = fields->model();
    sections->setDay(LocalDate{2026, 3, 20});
    ASSERT_TRUE(editor->repeatRule());
    // 20 March is still winter time in Berlin, so the end of that day is again written as 22:59:59
    // UTC.
    EXPECT_EQ(editor->repeatRule()->string(), QStringLiteral("FREQ=DAILY;UNTIL=20260320T225959Z"));
}

TEST_F(ScheduleSectionsTest, TheConflictWarningFollowsTheEditedTaskAndItsMoveChangesTheTiming) {
    makeItem(QStringLiteral("Врач"), ItemKind::task, [](Item& i) {
        i.timing = ItemTiming::at(*berlin().instant(2026, 3, 10, 10), QStringLiteral("Europe/Berlin"));
        i.durationMin = 60;
    });
    const Item item = makeItem(QStringLiteral("Отчёт"), ItemKind::task, [](Item& i) {
        i.timing = ItemTiming::at(*berlin().instant(2026, 3, 10, 8), QStringLiteral("Europe/Berlin"));
        i.durationMin = 60;
    });
    auto view = open(item);
    auto* conflicts = qobject_cast<ConflictSection*>(view->section(ItemEditorSlot::conflicts));
    auto* fields = qobject_cast<ScheduleFields*>(view->section(ItemEditorSlot::schedule));
    ASSERT_NE(conflicts, nullptr);
    ASSERT_NE(fields, nullptr);
    // 10:30 overlaps the doctor.
    fields->model()->setTimeOfDay(10, 30);
    // The button is awaited as well as the warning, since the click below needs an offered slot.
    ASSERT_TRUE(settleUntil([&] { return conflicts->isVisible() && conflicts->moveButton()->isVisible(); }));
    EXPECT_EQ(conflicts->warningLabel()->text(), QStringLiteral("Время занято: «Врач»"));
    QTest::mouseClick(conflicts->moveButton(), Qt::LeftButton);
    // The task at 10:30-11:30 meets the doctor at 10:00-11:00. It moves to 11:00, as an entry may
    // start at the minute another one ends.
    EXPECT_EQ(view->editor()->schedule().timing, at(10, 11));
    ASSERT_TRUE(settleUntil([&] { return !conflicts->isVisible(); }));
}

TEST_F(ScheduleSectionsTest, TheRescheduleButtonOpensTheSheetThatWritesTheEditsBeforeTheMove) {
    const Item item = makeItem(QStringLiteral("Позвонить"), ItemKind::reminder, [](Item& i) {
        i.timing = ItemTiming::at(*berlin().instant(2026, 3, 10, 9), QStringLiteral("Europe/Berlin"));
    });
    auto* editor = new ItemEditorModel(model_.get(), Occurrence(item), true);
    editor->setCalendar([] { return berlin(); });
    bool closed = false;
    QObject::connect(editor, &ItemEditorModel::closeRequested, [&] { closed = true; });
    ItemEditorView view(editor);
    view.show();
    // This edit is still unsaved when the sheet opens; the stored title at the end shows that it
    // was written along with the move.
    editor->setTitle(QStringLiteral("Позвонить маме"));
    auto make = ItemEditorSections::rescheduleMaker();
    ASSERT_TRUE(make);
    // Destroyed before the view and the editor it was made from, as it is declared after them.
    std::unique_ptr<QDialog> dialog(make(*editor, &view));
    auto* sheet = qobject_cast<RescheduleSheet*>(dialog.get());
    ASSERT_NE(sheet, nullptr);
    sheet->show();
    ASSERT_TRUE(settleUntil([&] { return !sheet->suggestionButtons().empty(); }));
    QTest::mouseClick(sheet->suggestionButtons().back(), Qt::LeftButton);
    // The store is read once the editor asks to be closed, which comes after the click has been
    // worked off.
    ASSERT_TRUE(settleUntil([&] { return closed; }));
    const auto stored = store().item(item.id);
    EXPECT_EQ(stored->title, QStringLiteral("Позвонить маме"));
    // The click takes whichever suggestion is last, so the new timing is checked for being
    // different and not for an exact time.
    EXPECT_NE(stored->timing, item.timing);
}

}  // namespace
}  // namespace tavlin
