/*
 * Drives the calendar page model with no view around it, and checks its mode, selection, visible
 * days, titles, day menu and requests for new entries. A case sets up the settings, the window,
 * the store or the clock, acts on the page, then reads the outcome from the page or from whichever
 * of those it should have changed. Store changes reach the page some time after the write, so
 * cases that read entries or days off through it wait for them first.
 */
#include <gtest/gtest.h>

#include "calendar_fixture.h"

#include "calendar/calendar_math.h"

using namespace tavlin;
using namespace tavlin::testsupport;

namespace {

// The day on which the fixture's clock starts: a new page selects it and cannot go to today from
// it. The expected weeks and ranges below are counted from it.
const LocalDate kPageMonday{2026, 12, 7};

class CalendarPage : public CalendarFixture {};

TEST_F(CalendarPage, ModeFromSettings) {
    struct Case {
        std::optional<QString> stored;
        CalendarMode mode;
    } cases[] = {
        {std::nullopt, CalendarMode::week},
        {QStringLiteral("fortnight"), CalendarMode::week},
        {QStringLiteral(""), CalendarMode::week},
        {QStringLiteral("day"), CalendarMode::day},
        {QStringLiteral("month"), CalendarMode::month},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that no value is left from the one before; nullopt then means
        // that the key is absent, not that it holds a blank.
        settings_->remove(CalendarPageModel::modeKey);
        if (c.stored) settings_->setValue(CalendarPageModel::modeKey, *c.stored);
        EXPECT_EQ(page(false).mode(), c.mode) << c.stored.value_or("(none)").toStdString();
    }
    page(false).setMode(CalendarMode::month);
    EXPECT_EQ(settings_->value(CalendarPageModel::modeKey).toString(), "month");
}

TEST_F(CalendarPage, ModeFollowsTheWindowAndTellsIt) {
    // Set before the page is asked for, so the first check shows that the page takes up the
    // window's mode instead of falling back to week.
    window_->mode = CalendarMode::day;
    CalendarPageModel& p = page();
    EXPECT_EQ(p.mode(), CalendarMode::day);
    window_->setCalendarMode(CalendarMode::month);  // the window's menu command
    EXPECT_EQ(p.mode(), CalendarMode::month);
    p.setMode(CalendarMode::week);  // the screen's picker
    EXPECT_EQ(window_->mode, CalendarMode::week);
}

TEST_F(CalendarPage, VisibleDaysAndObservedRange) {
    CalendarPageModel& p = page();
    EXPECT_EQ(p.selected(), kPageMonday);
    p.setMode(CalendarMode::day);
    EXPECT_EQ(p.visibleDays(), std::vector<LocalDate>{kPageMonday});
    // The observed range is one day wider at each end than the visible days: 7 December alone
    // gives the 6th to the 8th, and the week of the 7th to the 13th gives the 6th to the 14th.
    EXPECT_EQ(p.observationKey(), QStringLiteral("2026-12-06…2026-12-08"));

    p.setMode(CalendarMode::week);
    p.select({2026, 12, 10});
    ASSERT_EQ(p.visibleDays().size(), 7u);
    EXPECT_EQ(p.visibleDays().front(), kPageMonday);
    EXPECT_EQ(p.observationKey(), QStringLiteral("2026-12-06…2026-12-14"));
    p.select({2026, 12, 13});  // same week: same range
    EXPECT_EQ(p.observationKey(), QStringLiteral("2026-12-06…2026-12-14"));

    p.setMode(CalendarMode::month);
    // The month is six full weeks whatever its length. December 2026 begins on a Tuesday, so the
    // grid opens on Monday 30 November, and 42 days from there end on 10 January.
    ASSERT_EQ(p.visibleDays().size(), 42u);
    EXPECT_EQ(p.visibleDays().front(), (LocalDate{2026, 11, 30}));
    EXPECT_EQ(p.visibleDays().back(), (LocalDate{2027, 1, 10}));
    // A month whose 1st is a Monday starts on it, and ends with days of the next month.
    p.select({2027, 2, 14});
    // February 2027 fills exactly four weeks, so the remaining 14 days of the grid run to 14
    // March.
    EXPECT_EQ(p.visibleDays().front(), (LocalDate{2027, 2, 1}));
    EXPECT_EQ(p.visibleDays().back(), (LocalDate{2027, 3, 14}));
}

TEST_F(CalendarPage, Stepping) {
    CalendarPageModel& p = page();
    // The step counts days, weeks or months according to the mode. A month step that would land
    // past the end of the target month stops at its last day: 31 January gives 28 February in 2027
    // and 29 February in the leap year 2028.
    struct Case {
        CalendarMode mode;
        LocalDate from;
        int n;
        LocalDate to;
    } cases[] = {
        {CalendarMode::day, {2026, 12, 7}, 1, {2026, 12, 8}},
        {CalendarMode::day, {2026, 12, 1}, -1, {2026, 11, 30}},
        {CalendarMode::week, {2026, 12, 7}, 1, {2026, 12, 14}},
        {CalendarMode::week, {2026, 12, 7}, -1, {2026, 11, 30}},
        {CalendarMode::month, {2027, 1, 31}, 1, {2027, 2, 28}},
        {CalendarMode::month, {2028, 1, 31}, 1, {2028, 2, 29}},
        {CalendarMode::month, {2027, 3, 31}, -1, {2027, 2, 28}},
    };
    for (const Case& c : cases) {
        p.setMode(c.mode);
        p.select(c.from);
        p.step(c.n);
        EXPECT_EQ(p.selected(), c.to) << c.from.toString().toStdString();
    }
}

TEST_F(CalendarPage, TodayAndRollOver) {
    CalendarPageModel& p = page();
    EXPECT_FALSE(p.canGoToday());
    p.step(1);
    EXPECT_TRUE(p.canGoToday());
    p.goToday();
    EXPECT_EQ(p.selected(), kPageMonday);

    // Looking at today: the selection follows the new day.
    now_ = berlinAt(2026, 12, 8, 0, 5);
    // Five past midnight in Berlin is still 23:05 on the 7th in UTC, so this passes only if the
    // day is taken in Berlin time.
    p.refreshToday();
    EXPECT_EQ(p.today(), (LocalDate{2026, 12, 8}));
    EXPECT_EQ(p.selected(), (LocalDate{2026, 12, 8}));
    // Looking at another day: only today changes.
    p.select({2026, 12, 20});
    now_ = berlinAt(2026, 12, 9, 0, 5);
    p.refreshToday();
    EXPECT_EQ(p.today(), (LocalDate{2026, 12, 9}));
    EXPECT_EQ(p.selected(), (LocalDate{2026, 12, 20}));
}

TEST_F(CalendarPage, Titles) {
    CalendarPageModel& p = page();
    p.select({2026, 12, 2});  // its week starts on 30 November
    p.setMode(CalendarMode::week);
    // The month stands alone here and is in the nominative; after a day number, as in the day
    // title below, Russian needs the genitive.
    EXPECT_TRUE(p.title().contains(QStringLiteral("декабрь"))) << p.title().toStdString();
    EXPECT_TRUE(p.title().contains(QStringLiteral("2026")));
    p.setMode(CalendarMode::day);
    EXPECT_TRUE(p.title().contains(QStringLiteral("2 декабря"))) << p.title().toStdString();
    // The page is not made anew, so its title has to follow a language change during its life.
    choose(AppLanguage::en);
    EXPECT_TRUE(p.title().contains(QStringLiteral("December"))) << p.title().toStdString();
}

TEST_F(CalendarPage, MonthTaps) {
    CalendarPageModel& p = page();
    p.setMode(CalendarMode::month);
    // The first tap on a day only selects it; a tap on the day already selected opens it in day
    // mode.
    p.monthSelect({2026, 12, 15});
    EXPECT_EQ(p.selected(), (LocalDate{2026, 12, 15}));
    EXPECT_EQ(p.mode(), CalendarMode::month);
    p.monthSelect({2026, 12, 15});
    EXPECT_EQ(p.mode(), CalendarMode::day);
    p.setMode(CalendarMode::month);
    p.monthSelect({2027, 1, 2});  // a dimmed day of the next month: its month is shown
    EXPECT_EQ(p.visibleDays().front(), (LocalDate{2026, 12, 28}));
    p.openDay();
    EXPECT_EQ(p.mode(), CalendarMode::day);
    EXPECT_EQ(p.selected(), (LocalDate{2027, 1, 2}));
}

TEST_F(CalendarPage, ObservesTheVisibleDaysAndSortsThemIntoDays) {
    // From 23:00 for 120 minutes it ends at 01:00 on Tuesday, so it belongs to two days while
    // remaining one entry in items().
    const Item late = create(QStringLiteral("late"), berlinAt(2026, 12, 7, 23), 120);
    Item whole;
    whole.id = EntityID::generate(store_->now());
    whole.kind = ItemKind::note;
    whole.title = QStringLiteral("whole day");
    whole.timing = ItemTiming::allDay(kPageMonday);
    whole.createdAt = store_->now();
    store_->createItem(whole);
    store_->setDayOff({2026, 12, 9}, true);
    CalendarPageModel& p = page();
    p.show();
    ASSERT_TRUE(waitUntil([&] { return p.items().size() == 2 && p.isOff({2026, 12, 9}); }));
    EXPECT_EQ(p.itemsOn(kPageMonday).size(), 2u);
    ASSERT_EQ(p.itemsOn({2026, 12, 8}).size(), 1u);  // the late task runs into Tuesday
    EXPECT_EQ(p.itemsOn({2026, 12, 8}).front().stored().id, late.id);
    ASSERT_EQ(p.allDayOn(kPageMonday).size(), 1u);
    EXPECT_EQ(p.busy().size(), 1u);
    // The index agrees with the day helper for every visible day.
    for (const LocalDate& day : p.visibleDays()) {
        // itemsOn is checked against a direct pass over all the items, order included, so the two
        // ways of sorting entries into days cannot drift apart.
        EXPECT_EQ(p.itemsOn(day), CalendarMath::items(p.items(), day, berlin())) << day.toString().toStdString();
    }
    // Month list: all-day first, then by start.
    p.setMode(CalendarMode::month);
    // The list is for the selected day, still Monday. The whole-day note comes first although it
    // was created after the late task.
    const auto list = p.monthDayItems();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].stored().title, "whole day");
}

TEST_F(CalendarPage, DayMenu) {
    CalendarPageModel& p = page();
    p.show();
    const LocalDate wednesday{2026, 12, 9};
    // The title names what the command will do, not the day's present state, so a working day
    // offers to become a day off.
    EXPECT_EQ(p.dayMenuItem(wednesday).title, "Сделать выходным");
    EXPECT_EQ(p.dayMenuItem(wednesday).symbol, "moon.zzz");
    p.activateDayMenu(wednesday);
    ASSERT_TRUE(model_->presented());
    EXPECT_EQ(model_->presented()->id(), "day-off-2026-12-09");
    EXPECT_TRUE(store_->daysOff(wednesday, wednesday).empty());  // the sheet writes, not the menu

    // Cleared so that the last check of this test can tell that turning the day back into a
    // working one presents nothing.
    model_->setPresented(std::nullopt);
    store_->setDayOff(wednesday, true);
    ASSERT_TRUE(waitUntil([&] { return p.isOff(wednesday); }));
    EXPECT_EQ(p.dayMenuItem(wednesday).title, "Сделать рабочим");
    EXPECT_EQ(p.dayMenuItem(wednesday).symbol, "briefcase");
    // This direction needs no sheet: the menu itself removes the day off from the store.
    p.activateDayMenu(wednesday);
    ASSERT_TRUE(waitUntil([&] { return !p.isOff(wednesday); }));
    EXPECT_TRUE(store_->daysOff(wednesday, wednesday).empty());
    EXPECT_FALSE(model_->presented());
}

TEST_F(CalendarPage, TapOnEmptyTimeAsksForANewEntry) {
    CalendarPageModel& p = page();
    p.requestNewEntry(berlinAt(2026, 12, 8, 9, 30));
    ASSERT_TRUE(model_->presented());
    // get_if gives null when something other than a new entry is presented, so the pointer is
    // checked before its fields are read.
    const auto* request = std::get_if<Presented::New>(&model_->presented()->value());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->start, berlinAt(2026, 12, 8, 9, 30));
    EXPECT_FALSE(request->listId);
    EXPECT_FALSE(request->voice);
}

}  // namespace
