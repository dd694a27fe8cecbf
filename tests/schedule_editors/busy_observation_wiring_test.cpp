#include "schedule_editors/conflict_section_model.h"
#include "schedule_editors/day_off_sheet_model.h"
#include "schedule_editors/reschedule_sheet_model.h"
#include "sheet_fixture.h"

namespace tavlin {
namespace {

using testsupport::waitUntil;

// The sheets and the conflict warning kept current by the store's own busy streams.
class BusyWiringTest : public testsupport::SheetFixture {};

TEST_F(BusyWiringTest, RescheduleSuggestionsFollowTheStore) {
    const Item wholeDay = makeItem(QStringLiteral("Уборка"), ItemKind::task, ItemTiming::allDay({2026, 3, 9}));
    RescheduleSheetModel sheet(model_.get(), Occurrence(wholeDay), {}, {}, clock(), calendar_);
    sheet.observeBusy();
    ASSERT_TRUE(waitUntil([&] { return sheet.suggestions().has_value(); }));
    EXPECT_EQ(sheet.suggestions()->front().timing, ItemTiming::allDay({2026, 3, 10}));
    store_->setDayOff({2026, 3, 10}, true);
    ASSERT_TRUE(waitUntil([&] { return sheet.suggestions()->front().timing == ItemTiming::allDay({2026, 3, 11}); }));
    // Days off late in the searched days are seen too.
    store_->setDayOff({2026, 4, 1}, true);
    ASSERT_TRUE(waitUntil([&] { return !sheet.suggestions()->empty(); }));
}

TEST_F(BusyWiringTest, DayOffPlanIsMadeOnceFromTheStore) {
    const Item task = makeItem(QStringLiteral("Отчёт"), ItemKind::task, berlinTiming(3, 10, 10), 60);
    DayOffSheetModel sheet(model_.get(), {2026, 3, 10}, clock(), calendar_);
    sheet.observeBusy();
    ASSERT_TRUE(waitUntil([&] { return sheet.rows().has_value(); }));
    ASSERT_EQ(sheet.rows()->size(), 1u);
    EXPECT_EQ(sheet.rows()->front().item.id, task.id);
    makeItem(QStringLiteral("Позже"), ItemKind::task, berlinTiming(3, 10, 15), 30);
    testsupport::settle();
    EXPECT_EQ(sheet.rows()->size(), 1u);
}

TEST_F(BusyWiringTest, ConflictWarningFollowsTheStoreAndTheTask) {
    makeItem(QStringLiteral("Встреча"), ItemKind::task, berlinTiming(3, 12, 10), 60);
    ConflictSectionModel section(clock(), calendar_);
    section.observeBusy(model_.get());
    section.setTask(Interval{berlinAt(3, 12, 10, 30), berlinAt(3, 12, 11, 30)}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return section.isShown(); }));
    EXPECT_EQ(section.warningText(), QStringLiteral("Время занято: «Встреча»"));
    // A task that takes the free slot (11:00) in the store overlaps too and moves the slot on.
    ASSERT_EQ(section.info().freeWindow, (Interval{berlinAt(3, 12, 11), berlinAt(3, 12, 12)}));
    makeItem(QStringLiteral("Обед"), ItemKind::task, berlinTiming(3, 12, 11), 60);
    ASSERT_TRUE(waitUntil([&] { return section.info().conflicts.size() == 2; }));
    EXPECT_EQ(section.info().freeWindow, (Interval{berlinAt(3, 12, 12), berlinAt(3, 12, 13)}));
    EXPECT_EQ(section.warningText(), QStringLiteral("Время занято: «Встреча» и «Обед»"));
    // The task moved to another week: the observed range follows it, and nothing conflicts there.
    section.setTask(Interval{berlinAt(3, 26, 10), berlinAt(3, 26, 11)}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !section.computing(); }));
    EXPECT_FALSE(section.isShown());
    EXPECT_EQ(section.info().interval, (Interval{berlinAt(3, 26, 10), berlinAt(3, 26, 11)}));
}

}  // namespace
}  // namespace tavlin
