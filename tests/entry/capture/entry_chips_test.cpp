/*
 * Checks how a resolved entry is turned into the row of chips shown under the phrase, and how
 * acting on a chip changes the entry. Chips are plain values computed from the resolution, the
 * current time and a text context, so the tests compute them afresh after each change. Removing a
 * chip goes through the draft: its component is removed there, the draft is set on the sheet, and
 * the sheet resolves again. Expected texts are Russian except where a test switches the language,
 * and today is 9 March 2026.
 */
#include <gtest/gtest.h>

#include "entry/capture/capture_fixture.h"
#include "entry/capture/entry_chips.h"

namespace tavlin {
namespace {

using namespace testsupport;
using Role = EntryChip::Role;

class EntryChipsTest : public CaptureFixture {
protected:
    // Reads the locale at the time of the call, so a language chosen earlier in the test is picked
    // up. The chips do not follow the sheet: call this again after each change.
    std::vector<EntryChip> chipsOf(NewEntrySheetModel& sheet) {
        return EntryChips::chips(sheet.resolved(), *now_, TextContext{LanguageState::shared().locale(), calendar_});
    }
    static std::vector<Role> roles(const std::vector<EntryChip>& chips) {
        std::vector<Role> result;
        for (const EntryChip& chip : chips) result.push_back(chip.role);
        return result;
    }
    // Returns the first chip with the role, or null if there is none. The pointer refers into the
    // given vector: a temporary vector is fine within one expression, but it must be a named
    // variable if the pointer is used in later statements.
    static const EntryChip* find(const std::vector<EntryChip>& chips, Role role) {
        for (const EntryChip& chip : chips)
            if (chip.role == role) return &chip;
        return nullptr;
    }
};

TEST_F(EntryChipsTest, ChipSetFollowsTheResolution) {
    struct Case {
        const char* name;
        QString text;
        std::vector<Role> roles;
    };
    // Roles are compared in order, so this table also fixes the layout: duration comes before the
    // kind, repeat after it, and title last. A note has no schedule and hence no alert, and a
    // phrase that is nothing but a time leaves no words for a title chip.
    const std::vector<Case> cases{
        {"note without a day", QStringLiteral("Купить хлеб"), {Role::kind, Role::title}},
        {"only a time", QStringLiteral("в 15:00"), {Role::day, Role::time, Role::kind, Role::alert}},
        {"reminder",
         QStringLiteral("Позвонить в 15:00"),
         {Role::day, Role::time, Role::kind, Role::alert, Role::title}},
        {"task with a duration",
         QStringLiteral("Встреча завтра в 10 на 30 минут"),
         {Role::day, Role::time, Role::duration, Role::kind, Role::alert, Role::title}},
        {"repeating",
         QStringLiteral("Зарядка каждый понедельник в 8"),
         {Role::day, Role::time, Role::kind, Role::repeat, Role::alert, Role::title}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(roles(chipsOf(openWith(c.text))), c.roles);
    }
}

TEST_F(EntryChipsTest, ChipTextsIconsAndRemoval) {
    const std::vector<EntryChip> note = chipsOf(openWith(QStringLiteral("Купить хлеб")));
    EXPECT_EQ(note[0], (EntryChip{Role::kind, QStringLiteral("note.text"), QStringLiteral("Заметка во входящие"),
                                  ChipStyle::accent, false}));
    EXPECT_EQ(note[1], (EntryChip{Role::title, QStringLiteral("pencil"), QStringLiteral("Купить хлеб"),
                                  ChipStyle::plain, false}));

    const std::vector<EntryChip> implicit = chipsOf(openWith(QStringLiteral("Позвонить в 15:00")));
    EXPECT_EQ(implicit[0].text, QStringLiteral("Сегодня"));
    // The day was filled in because a timed entry needs one. Removing it would just bring the same
    // default back.
    EXPECT_FALSE(implicit[0].removable) << "a defaulted day cannot be removed";
    EXPECT_EQ(implicit[1].text, QStringLiteral("15:00"));
    EXPECT_TRUE(implicit[1].removable);
    EXPECT_EQ(find(implicit, Role::alert)->text, QStringLiteral("Уведомление"));

    const std::vector<EntryChip> task = chipsOf(openWith(QStringLiteral("Встреча завтра в 10 на 30 минут")));
    // The phrase names this day itself, so the chip can be removed, unlike the defaulted day
    // above.
    EXPECT_EQ(task[0].text, QStringLiteral("Завтра, 10 мар."));
    EXPECT_TRUE(task[0].removable);
    EXPECT_EQ(find(task, Role::duration)->text, QStringLiteral("30 мин"));
    EXPECT_EQ(find(task, Role::kind)->text, QStringLiteral("Задача в календаре"));
    EXPECT_EQ(find(task, Role::kind)->icon, QStringLiteral("calendar"));
}

TEST_F(EntryChipsTest, DayTextsNeverShowTheYear) {
    const TextContext context{LanguageState::shared().locale(), calendar_};
    struct Case {
        LocalDate day;
        QString text;
    };
    // The cases cover today, tomorrow, a later day in the same week and a day in the next year.
    // The last is the one where a formatter would be tempted to add the year: 5 January 2027 must
    // still read as weekday, day and month.
    const std::vector<Case> cases{
        {{2026, 3, 9}, QStringLiteral("Сегодня")},
        {{2026, 3, 10}, QStringLiteral("Завтра, 10 мар.")},
        {{2026, 3, 13}, QStringLiteral("пт, 13 мар.")},
        {{2027, 1, 5}, QStringLiteral("вт, 5 янв.")},
    };
    for (const Case& c : cases) EXPECT_EQ(EntryChips::dayText(c.day, *now_, context), c.text);
    choose(AppLanguage::en);
    // A new context is built after the switch so that it takes the English locale.
    const TextContext english{LanguageState::shared().locale(), calendar_};
    EXPECT_EQ(EntryChips::dayText({2026, 3, 9}, *now_, english), QStringLiteral("Today"));
    EXPECT_FALSE(EntryChips::dayText({2027, 1, 5}, *now_, english).contains(QStringLiteral("2027")));
}

TEST_F(EntryChipsTest, OnlyATaskWithATimeShowsADuration) {
    NewEntrySheetModel& reminder = openWith(QStringLiteral("Позвонить завтра в 10"));
    EXPECT_FALSE(find(chipsOf(reminder), Role::duration));
    // The same phrase gains a duration chip by changing kind alone. None was stated, so it shows
    // the default of 60 minutes as one hour.
    reminder.chooseKind(ItemKind::task);
    // Kept in a variable because the duration pointer is used in several statements below, even
    // after the draft has been edited.
    const std::vector<EntryChip> taskChips = chipsOf(reminder);
    const EntryChip* duration = find(taskChips, Role::duration);
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->text, QStringLiteral("1 ч"));

    // Removing the duration drops the task override: the kind falls back to what the phrase makes it.
    EntryDraft draft = reminder.draft();
    draft.remove(*duration->component());
    reminder.setDraft(draft);
    EXPECT_EQ(reminder.resolved().kind, ItemKind::reminder);
    EXPECT_FALSE(find(chipsOf(reminder), Role::duration));
}

TEST_F(EntryChipsTest, RemovingAChipSwitchesItsPartOff) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Позвонить завтра в 10"));
    const std::vector<EntryChip> chips = chipsOf(sheet);
    const EntryChip* time = find(chips, Role::time);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->editorTarget(), ChipEditorTarget::time);
    // Edits a copy, so the sheet does not change until setDraft resolves the phrase again without
    // the time.
    EntryDraft draft = sheet.draft();
    draft.remove(*time->component());
    sheet.setDraft(draft);
    EXPECT_FALSE(find(chipsOf(sheet), Role::time));
    // The title has the "10" again because an ignored component no longer claims its words.
    EXPECT_TRUE(sheet.resolved().title.contains(QStringLiteral("10"))) << "the words come back into the title";
}

TEST_F(EntryChipsTest, AlarmToggleWorksThroughImportantAlone) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Встать завтра в 7 с будильником"));
    EXPECT_EQ(*find(chipsOf(sheet), Role::alert),
              (EntryChip{Role::alert, QStringLiteral("alarm"), QStringLiteral("Будильник"), ChipStyle::alarm, false}));
    sheet.setAlarm(false);
    EXPECT_EQ(find(chipsOf(sheet), Role::alert)->text, QStringLiteral("Уведомление"));
    // The phrase still asks for an alarm, so switching it off has to make the sheet ignore that
    // part.
    EXPECT_TRUE(sheet.draft().ignored.contains(PhraseComponent::alarm));
    sheet.setAlarm(true);
    EXPECT_EQ(find(chipsOf(sheet), Role::alert)->text, QStringLiteral("Будильник"));
    // Switching back on does not restore the phrase's alarm component. It stays ignored, and the
    // alarm now comes from the draft's own setting, so the wording cannot override the toggle.
    EXPECT_TRUE(sheet.draft().ignored.contains(PhraseComponent::alarm));
}

TEST_F(EntryChipsTest, ChoosingAKindAddsOrDropsTheSchedule) {
    NewEntrySheetModel& sheet = openWith(QStringLiteral("Полить цветы"));
    // The phrase has neither day nor time, so choosing a reminder makes the sheet supply both,
    // with 11:00 as the time. Going back to a note must drop them again, leaving no trace of the
    // supplied schedule.
    sheet.chooseKind(ItemKind::reminder);
    EXPECT_EQ(roles(chipsOf(sheet)), (std::vector<Role>{Role::day, Role::time, Role::kind, Role::alert, Role::title}));
    EXPECT_EQ(find(chipsOf(sheet), Role::time)->text, QStringLiteral("11:00"));
    sheet.chooseKind(ItemKind::note);
    EXPECT_EQ(roles(chipsOf(sheet)), (std::vector<Role>{Role::kind, Role::title}));
}

}  // namespace
}  // namespace tavlin
