/*
 * Checks the chip editor state against a live entry sheet: a phrase is opened, an editor is loaded
 * from what the phrase resolved to, its fields are changed, and the result is written back.
 * Writing back goes through the sheet's draft, after which the sheet resolves again and the tests
 * read the new resolution. What counts is which parts of the entry an edit overrides and which
 * parts stay as the phrase made them. The expected dates rest on the fixture's clock, which stands
 * on 9 March 2026.
 */
#include <gtest/gtest.h>

#include "entry/capture/capture_fixture.h"
#include "entry/capture/chip_editor_model.h"

namespace tavlin {
namespace {

using namespace testsupport;

class ChipEditorModelTest : public CaptureFixture {
protected:
    // The state is a snapshot of the resolution at this moment, so load it after the phrase and
    // kind are settled and load it again to see later changes.
    ChipEditorState load(NewEntrySheetModel& sheet, ChipEditorTarget target) {
        return ChipEditorState::load(target, sheet.resolved(), *now_, calendar_);
    }
    // Works on a copy of the draft and hands it back through setDraft. The resolution passed to
    // the state is therefore the one from before the edit, and the sheet changes in one step.
    void apply(NewEntrySheetModel& sheet, const ChipEditorState& state) {
        EntryDraft draft = sheet.draft();
        state.apply(draft, sheet.resolved(), *now_, calendar_);
        sheet.setDraft(draft);
    }
};

TEST_F(ChipEditorModelTest, TargetsReadBackFromTheirText) {
    for (auto target : {ChipEditorTarget::date, ChipEditorTarget::time, ChipEditorTarget::duration,
                        ChipEditorTarget::repeat, ChipEditorTarget::title}) {
        EXPECT_EQ(chipEditorTargetFromText(toText(target)), target);
    }
    // A kind chip exists, but it has no editor target, so its name must be refused. The next check
    // keeps matching case-sensitive.
    EXPECT_FALSE(chipEditorTargetFromText(QStringLiteral("kind")));
    EXPECT_FALSE(chipEditorTargetFromText(QStringLiteral("Date")));
}

TEST_F(ChipEditorModelTest, DurationOptionsAlwaysHoldTheCurrentValue) {
    NewEntrySheetModel& stated = openWith(QStringLiteral("Встреча завтра в 10 на 25 минут"));
    const ChipEditorState odd = load(stated, ChipEditorTarget::duration);
    EXPECT_EQ(odd.minutes, 25);
    // 25 is not a standard step, so it is slotted in between 15 and 30. Without it the editor
    // could not show the current value as one of its choices.
    EXPECT_EQ(odd.durationOptions(), (std::vector<int>{15, 25, 30, 45, 60, 90, 120, 180, 240}));

    NewEntrySheetModel& unstated = openWith(QStringLiteral("Встреча завтра в 10"));
    // The phrase alone does not state a duration, and a duration belongs to a task with a time, so
    // the kind is forced first. The editor then starts from the default of 60, which is already a
    // step, and the list gains no duplicate.
    unstated.chooseKind(ItemKind::task);
    ChipEditorState plain = load(unstated, ChipEditorTarget::duration);
    EXPECT_EQ(plain.minutes, 60);
    EXPECT_EQ(plain.durationOptions(), (std::vector<int>{15, 30, 45, 60, 90, 120, 180, 240}));
    plain.minutes = 90;
    apply(unstated, plain);
    EXPECT_EQ(unstated.resolved().savedDuration(), 90);
}

TEST_F(ChipEditorModelTest, ApplyingAnUnchangedDayMakesItExplicit) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить в 15:00"));
    // The phrase names a time but no day, so today was filled in. This precondition gives the last
    // check its meaning: the same date is written back and just the implicit flag changes.
    ASSERT_TRUE(sheet.resolved().dateIsImplicit);
    const ChipEditorState state = load(sheet, ChipEditorTarget::date);
    EXPECT_EQ(state.date, berlinAt(3, 9, 0));
    apply(sheet, state);
    EXPECT_EQ(sheet.resolved().date, (LocalDate{2026, 3, 9}));
    EXPECT_FALSE(sheet.resolved().dateIsImplicit);
}

TEST_F(ChipEditorModelTest, TimeEditorShowsTodayAndWritesOnlyHourAndMinute) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить в пятницу в 15:30"));
    ChipEditorState state = load(sheet, ChipEditorTarget::time);
    EXPECT_EQ(state.date, berlinAt(3, 9, 15, 30));
    // The day and the seconds are deliberately wrong. Applying 2 April 16:45:30 must give 16:45
    // and leave the entry on Friday 13 March, because the day in a time editor is a mere carrier
    // for the clock.
    state.date = berlinAt(4, 2, 16, 45, 30);
    apply(sheet, state);
    EXPECT_EQ(sheet.resolved().time, ClockTime(16, 45));
    EXPECT_EQ(sheet.resolved().date, (LocalDate{2026, 3, 13}));

    NewEntrySheetModel& untimed = openWith(QStringLiteral("Позвонить"));
    // With no time in the phrase the editor still needs a value to show, and that is 09:00 today.
    EXPECT_EQ(load(untimed, ChipEditorTarget::time).date, berlinAt(3, 9, 9, 0));
}

TEST_F(ChipEditorModelTest, NoRepeatSwitchesTheRepeatOff) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Зарядка каждый день в 8"));
    ChipEditorState state = load(sheet, ChipEditorTarget::repeat);
    EXPECT_EQ(state.repeatDraft.kind, RepeatDraft::Kind::daily);
    state.repeatDraft.kind = RepeatDraft::Kind::never;
    apply(sheet, state);
    EXPECT_FALSE(sheet.resolved().rule);
    // The phrase still says "каждый день", so clearing the rule is not enough: the component goes
    // on the ignored list, or the next resolve would bring the repeat back. Words that are no
    // longer read as a repeat return to the title.
    EXPECT_TRUE(sheet.draft().ignored.contains(PhraseComponent::repeat));
    EXPECT_TRUE(sheet.resolved().title.contains(QStringLiteral("каждый день")));
}

TEST_F(ChipEditorModelTest, RepeatEndIsWrittenInTheDeviceZoneOnlyForATimedEntry) {
    for (const bool timed : {true, false}) {
        SCOPED_TRACE(timed);
        NewEntrySheetModel& sheet =
            openWith(timed ? QStringLiteral("Зарядка завтра в 8") : QStringLiteral("Зарядка завтра"));
        ChipEditorState state = load(sheet, ChipEditorTarget::repeat);
        state.repeatDraft.kind = RepeatDraft::Kind::daily;
        state.repeatDraft.endMode = RepeatDraft::EndMode::until;
        // Noon keeps the calendar date at 20 March when a Berlin time is converted to UTC, so both
        // forms of the rule carry the same day digits.
        state.repeatDraft.until = berlinAt(3, 20, 12);
        apply(sheet, state);
        ASSERT_TRUE(sheet.resolved().rule);
        const QString text = sheet.resolved().rule->string();
        EXPECT_EQ(text.contains(QStringLiteral("UNTIL=20260320T")), timed) << text.toStdString();
        // A date-only UNTIL is either followed by another rule part or ends the string. Both forms
        // are accepted, so the order of the rule's parts does not matter, while a trailing T would
        // fail.
        EXPECT_EQ(text.contains(QStringLiteral("UNTIL=20260320;")) || text.endsWith(QStringLiteral("UNTIL=20260320")),
                  !timed)
            << text.toStdString();
    }
}

TEST_F(ChipEditorModelTest, TitleIsTrimmedAndABlankOneStaysAnOverride) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Купить хлеб завтра"));
    ChipEditorState state = load(sheet, ChipEditorTarget::title);
    EXPECT_EQ(state.title, QStringLiteral("Купить хлеб"));
    state.title = QStringLiteral("  Купить батон\n");
    apply(sheet, state);
    EXPECT_EQ(sheet.resolved().title, QStringLiteral("Купить батон"));
    // A blank title must not count as "no override": if it did, the sheet would fall back to
    // "Купить хлеб" from the phrase instead of resolving to an empty title.
    state.title = QStringLiteral(" \n ");
    apply(sheet, state);
    EXPECT_EQ(sheet.draft().title, QString());
    EXPECT_EQ(sheet.resolved().title, QString());
}

}  // namespace
}  // namespace tavlin
