/*
 * Tests the option controls of the new entry sheet: day, time, duration, kind, alarm and list. The
 * controls work on a copy: a test reads a schedule draft from the sheet, changes it and writes it
 * back, then checks the resolved entry, which combines the phrase with those choices. Two such
 * pairs exist, and they differ in what they write: setScheduleDraft ignores the duration, while
 * setWhenDraft stores it for a task. Unless a test sets the clock, it stands at 10:20 on 9 March
 * 2026, so "завтра" is 10 March.
 */
#include <gtest/gtest.h>

#include "entry/capture/capture_fixture.h"

namespace tavlin {
namespace {

using namespace testsupport;

class SheetOptionsTest : public CaptureFixture {};

TEST_F(SheetOptionsTest, ScheduleBindingReadsTheResolvedTiming) {
    struct Case {
        const char* name;
        QString text;
        bool hasDate;
        bool hasTime;
        int64_t duration;
        std::optional<Interval> interval;
    };
    // A phrase without a duration reads as 60 minutes. The meeting of 30 minutes is a task and
    // gives an interval from 10:00 to 10:30; the reminder at 10:00 has a day and a time but no
    // interval.
    const std::vector<Case> cases{
        {"no day", QStringLiteral("Купить хлеб"), false, false, 60, std::nullopt},
        {"whole day", QStringLiteral("Купить хлеб завтра"), true, false, 60, std::nullopt},
        {"reminder at a time", QStringLiteral("Позвонить завтра в 10"), true, true, 60, std::nullopt},
        {"task", QStringLiteral("Встреча завтра в 10 на 30 минут"), true, true, 30,
         Interval{berlinAt(3, 10, 10), berlinAt(3, 10, 10, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheetModel& sheet = openWith(c.text);
        const ScheduleDraft value = sheet.scheduleDraft();
        EXPECT_EQ(value.hasDate, c.hasDate);
        EXPECT_EQ(value.hasTime, c.hasTime);
        EXPECT_EQ(value.durationMin, c.duration);
        EXPECT_EQ(sheet.conflictInterval(), c.interval) << "only a task has an interval to conflict";
    }
}

TEST_F(SheetOptionsTest, ScheduleBindingWritesDayAndTimeOnly) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Встреча завтра в 10 на 30 минут"));
    ScheduleDraft moved = sheet.scheduleDraft();
    moved.moveTo(berlinAt(3, 11, 14, 15));
    // The 90 minutes are set to show that they are not written: the entry keeps the 30 minutes
    // from its phrase while day and time move.
    moved.durationMin = 90;
    sheet.setScheduleDraft(moved);
    EXPECT_EQ(sheet.resolved().date, (LocalDate{2026, 3, 11}));
    EXPECT_EQ(sheet.resolved().time, ClockTime(14, 15));
    EXPECT_EQ(sheet.resolved().duration, 30);
}

TEST_F(SheetOptionsTest, WhenBindingReadsDayTimeAndDuration) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить завтра в 10"));
    const ScheduleDraft value = sheet.whenDraft();
    EXPECT_TRUE(value.hasDate);
    // The day is held as its midnight and the time as a full instant on that day.
    EXPECT_EQ(value.date, berlinAt(3, 10, 0));
    EXPECT_TRUE(value.hasTime);
    EXPECT_EQ(value.time, berlinAt(3, 10, 10));
    EXPECT_EQ(value.durationMin, 60);
    EXPECT_FALSE(value.original);

    const ScheduleDraft empty = openWith(QStringLiteral("Купить хлеб")).whenDraft();
    EXPECT_FALSE(empty.hasDate);
    EXPECT_FALSE(empty.hasTime);
    // With no day set, the date field starts from the current moment, so it has a value to show
    // when it is switched on.
    EXPECT_EQ(empty.date, *now_);
}

TEST_F(SheetOptionsTest, SwitchingTheDayOffMakesANoteAndOnAgainAWholeDayReminder) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить завтра в 10"));
    ScheduleDraft value = sheet.whenDraft();
    // Switching the day off stores the choice of a note, which overrides the day and time still
    // present in the phrase.
    value.hasDate = false;
    sheet.setWhenDraft(value);
    EXPECT_EQ(sheet.resolved().kind, ItemKind::note);
    EXPECT_FALSE(sheet.resolved().date);
    EXPECT_FALSE(sheet.showsScheduleFields());
    EXPECT_FALSE(sheet.showsAlarmSwitch());
    EXPECT_EQ(sheet.footer(), NewEntrySheetModel::Footer::inbox);

    value = sheet.whenDraft();
    value.hasDate = true;
    value.date = berlinAt(3, 12, 0);
    sheet.setWhenDraft(value);
    EXPECT_EQ(sheet.resolved().date, (LocalDate{2026, 3, 12}));
    // The 10:00 from the phrase does not come back with the day. The stored kind is cleared as
    // well, so the reminder below is derived from the day and not chosen.
    EXPECT_FALSE(sheet.resolved().time);
    EXPECT_FALSE(sheet.draft().kind);
    EXPECT_EQ(sheet.resolved().kind, ItemKind::reminder);
}

TEST_F(SheetOptionsTest, SwitchingTheTimeOnGivesTheNextWholeHour) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить завтра"));
    ScheduleDraft value = sheet.whenDraft();
    value.hasTime = true;
    value.time = *now_;  // 10:20: the field shows the current minute until the time is chosen
    sheet.setWhenDraft(value);
    // When the time is first switched on, the 10:20 in the draft is replaced by 11:00. Once a time
    // is on, a new value is written as it is, like 16:40 below.
    EXPECT_EQ(sheet.resolved().time, ClockTime(11, 0));

    value = sheet.whenDraft();
    value.time = berlinAt(3, 10, 16, 40);
    sheet.setWhenDraft(value);
    EXPECT_EQ(sheet.resolved().time, ClockTime(16, 40));
    value = sheet.whenDraft();
    value.hasTime = false;
    sheet.setWhenDraft(value);
    EXPECT_FALSE(sheet.resolved().time);
}

TEST_F(SheetOptionsTest, OnlyATasksDurationIsWrittenByTheScheduleFields) {
    for (const bool task : {true, false}) {
        SCOPED_TRACE(task);
        NewEntrySheetModel& sheet = openWith(QStringLiteral("Встреча завтра в 10"));
        if (task) sheet.chooseKind(ItemKind::task);
        ScheduleDraft value = sheet.whenDraft();
        value.durationMin = 45;
        sheet.setWhenDraft(value);
        // For the entry that is not a task, the 45 minutes leave no trace in the draft.
        EXPECT_EQ(sheet.draft().duration, task ? Override<int>(45) : Override<int>());
    }
}

TEST_F(SheetOptionsTest, ChoosingAKindAtTenTwentyAndTenPastTen) {
    struct Case {
        Instant now;
        LocalDate day;
        ClockTime time;
    };
    // At 10:20 the next slot is 11:00 the same day; at 22:10 it is 9:00 the next day. Choosing a
    // task fills both day and time, so there is an interval to check for conflicts.
    for (const Case& c : {Case{berlinAt(3, 9, 10, 20), {2026, 3, 9}, ClockTime(11, 0)},
                          Case{berlinAt(3, 9, 22, 10), {2026, 3, 10}, ClockTime(9, 0)}}) {
        setNow(c.now);
        NewEntrySheetModel& sheet = openWith(QStringLiteral("Полить цветы"));
        sheet.chooseKind(ItemKind::task);
        EXPECT_EQ(sheet.resolved().date, c.day);
        EXPECT_EQ(sheet.resolved().time, c.time);
        EXPECT_EQ(sheet.resolved().kind, ItemKind::task);
        EXPECT_TRUE(sheet.conflictInterval());
    }
}

TEST_F(SheetOptionsTest, NoAlarmSwitchWithoutADayAndTheSwitchFollowsImportant) {
    EXPECT_FALSE(openWith(QStringLiteral("Купить хлеб")).showsAlarmSwitch());
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Встать завтра в 7 с будильником"));
    EXPECT_TRUE(sheet.showsAlarmSwitch());
    sheet.setAlarm(false);
    EXPECT_FALSE(sheet.resolved().alarm);
    sheet.setAlarm(true);
    EXPECT_TRUE(sheet.resolved().alarm);
    // The first switch-off overrides the alarm in the phrase, and this one overrides a choice made
    // by hand.
    sheet.setAlarm(false);
    EXPECT_FALSE(sheet.resolved().alarm);
}

TEST_F(SheetOptionsTest, ANoteWithADayStillShowsTheScheduleFields) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Купить хлеб завтра"));
    EntryDraft draft = sheet.draft();
    draft.kind = ItemKind::note;
    sheet.setDraft(draft);
    EXPECT_EQ(sheet.resolved().kind, ItemKind::note);
    // The schedule fields depend on there being a day, whatever the kind is. The alarm switch is
    // hidden for a note even when it has a day.
    EXPECT_TRUE(sheet.showsScheduleFields());
    EXPECT_FALSE(sheet.showsAlarmSwitch());
}

TEST_F(SheetOptionsTest, TheBirthdaysListMakesAYearlyWholeDayReminder) {
    const EntityID birthdays = EntityID::generate(Instant{7});
    const EntityID other = EntityID::generate(Instant{8});
    model_->setBirthdaysListId(birthdays);
    struct Case {
        const char* name;
        QString text;
        std::optional<LocalDate> day;  // none: nothing changes
    };
    // The time of 10:00 is dropped and the day kept. Without a day, today is used, 9 March. An
    // entry that already repeats keeps its own rule and is left alone.
    const std::vector<Case> cases{
        {"day and time", QStringLiteral("Юля 14 марта в 10"), LocalDate{2026, 3, 14}},
        {"no day", QStringLiteral("Юля"), LocalDate{2026, 3, 9}},
        {"already repeating", QStringLiteral("Юля каждый месяц 14 числа"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewEntrySheetModel& sheet = openWith(c.text);
        const EntryDraft before = sheet.draft();
        // Another list is set first, so the change seen afterwards is due to the birthdays list
        // and not to setting a list as such.
        sheet.setListId(other);
        EXPECT_EQ(sheet.draft(), before) << "another list changes nothing";
        sheet.setListId(birthdays);
        if (!c.day) {
            EXPECT_EQ(sheet.draft(), before);
            continue;
        }
        EXPECT_EQ(sheet.resolved().date, c.day);
        EXPECT_FALSE(sheet.resolved().time);
        EXPECT_EQ(sheet.resolved().kind, ItemKind::reminder);
        ASSERT_TRUE(sheet.resolved().rule);
        EXPECT_EQ(sheet.resolved().rule->string(), QStringLiteral("FREQ=YEARLY"));
    }

    NewEntrySheetModel::Options opened;
    opened.text = QStringLiteral("Юля 14 марта в 10");
    // The list is given in the options here and not through setListId, so the conversion does not
    // run and 10:00 from the phrase stays.
    opened.listId = birthdays;
    NewEntrySheetModel& sheet = open(std::move(opened));
    EXPECT_FALSE(sheet.resolved().rule) << "a sheet opened in the birthdays list changes nothing";
    EXPECT_EQ(sheet.resolved().time, ClockTime(10, 0));
}

}  // namespace
}  // namespace tavlin
