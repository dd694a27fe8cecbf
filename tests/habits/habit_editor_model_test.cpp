/*
 * Covers the habit form from opening to saving: how a stored habit and its rule become form
 * fields, which input can be saved, and what ends up in the store. Some tests only build an editor
 * and look at savedHabit(), which shows the outcome without writing it; others go through opened()
 * and saved(), which wait for loading and for the close signal. An existing habit has to finish
 * load() before it can be saved, because saving also replaces its stages and tasks. Other changes
 * made to the stored habit in the meantime have to survive the save.
 */
#include "habits/habit_editor_model.h"
#include "habits_fixture.h"

#include <future>

namespace tavlin {
namespace {

using testsupport::eventually;
using testsupport::makeHabit;
using testsupport::makeStage;
using testsupport::makeTask;

// Passed as both date arguments of habitData() where a test only wants the stages and tasks read
// back.
const LocalDate kEditorFriday{2026, 3, 6};

class HabitEditor : public testsupport::HabitsFixture {
protected:
    // Waits until loading has ended, which includes a failed load; a test that needs the loaded
    // lists finds out from its own checks. An empty habit opens the form for a new one.
    std::unique_ptr<HabitEditorModel> opened(std::optional<Habit> habit) {
        auto editor = std::make_unique<HabitEditorModel>(model_.get(), std::move(habit), clock_);
        editor->load();
        EXPECT_TRUE(eventually([&] { return editor->loadState() != HabitEditorModel::Load::loading; }));
        return editor;
    }
    // Saves and waits for the sheet to close.
    bool saved(HabitEditorModel& editor) {
        bool closed = false;
        // Connected before save() is called, because a quick save can finish inside that call and
        // the signal would be gone. A save that fails sends no signal, so the wait runs out and
        // the result is false.
        QObject::connect(&editor, &HabitEditorModel::closeRequested, [&] { closed = true; });
        editor.save();
        return eventually([&] { return closed; });
    }
};

TEST_F(HabitEditor, CanSave) {
    struct Case {
        const char* name;
        QString title;
        bool everyDay;
        bool clearDays;
        bool expected;
    };
    // These editors are for new habits and are never loaded: with nothing stored there is nothing
    // to wait for, and a title is enough. The chosen weekdays matter only while "every day" is
    // off, as the last two rows show.
    const Case cases[] = {
        {"title", QStringLiteral("Зарядка"), true, false, true},
        {"blanks only", QStringLiteral("  \t "), true, false, false},
        {"line breaks only", QStringLiteral("\n\n"), true, false, false},
        {"no weekday chosen", QStringLiteral("Зарядка"), false, true, false},
        {"no weekday but every day", QStringLiteral("Зарядка"), true, true, true},
    };
    for (const Case& c : cases) {
        HabitEditorModel editor(model_.get(), std::nullopt, clock_);
        editor.setTitle(c.title);
        editor.setEveryDay(c.everyDay);
        // A new form starts with all seven days chosen, so toggling each of them once leaves none.
        if (c.clearDays)
            for (int d = 1; d <= 7; ++d) editor.toggleWeekday(Weekday(d));
        EXPECT_EQ(editor.canSave(), c.expected) << c.name;
    }
}

TEST_F(HabitEditor, AnExistingHabitCanBeSavedOnlyAfterItsProgrammeLoaded) {
    Habit programme = save(makeHabit(QStringLiteral("Испанский"), HabitKind::program));
    store_->saveProgram(programme.id, {makeStage(programme, QStringLiteral("Основы"), 7, 0)},
                        {makeTask(programme, QStringLiteral("Слова"))});
    // Built by hand and not through opened(), so that the state before loading can be seen.
    HabitEditorModel editor(model_.get(), programme, clock_);
    EXPECT_FALSE(editor.canSave());  // not loaded yet
    editor.load();
    ASSERT_TRUE(eventually([&] { return editor.loadState() == HabitEditorModel::Load::loaded; }));
    EXPECT_TRUE(editor.canSave());
    // The stored stage and task have to be in the editor before it may save, since its lists are
    // what gets written.
    EXPECT_EQ(editor.stages().size(), 1u);
    EXPECT_EQ(editor.tasks().size(), 1u);

    // Without a store to read from, the load fails and saving stays off: nothing can be replaced by empty lists.
    AppModel broken(AppModel::failed(std::make_exception_ptr(std::runtime_error("no store"))));
    HabitEditorModel failing(&broken, programme, clock_);
    failing.load();
    // Read without waiting: with no store there is no work to queue, and the failure is set before
    // load() returns.
    EXPECT_EQ(failing.loadState(), HabitEditorModel::Load::failed);
    EXPECT_FALSE(failing.canSave());
}

TEST_F(HabitEditor, OpeningFromARule) {
    struct Case {
        std::optional<QString> rule;
        bool everyDay;
        std::set<Weekday> days;
    };
    const std::set<Weekday> all{Weekday::monday, Weekday::tuesday,  Weekday::wednesday, Weekday::thursday,
                                Weekday::friday, Weekday::saturday, Weekday::sunday};
    // A rule that is absent, unreadable or daily opens as every day with the whole week chosen. A
    // fortnightly rule shows just its weekday, as the form has no field for the interval; what
    // saving makes of that is tested further down.
    const Case cases[] = {
        {std::nullopt, true, all},
        {QStringLiteral("garbage"), true, all},
        {QStringLiteral("FREQ=DAILY"), true, all},
        {QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=TU"), false, {Weekday::tuesday}},
        {QStringLiteral("FREQ=WEEKLY;BYDAY=FR,MO"), false, {Weekday::monday, Weekday::friday}},
    };
    for (const Case& c : cases) {
        Habit habit = makeHabit(QStringLiteral("x"));
        habit.rrule = c.rule;
        // Out of order, with a one-digit hour and an entry that is no time. The form shows 7:30
        // before 21:00 and leaves the third out.
        habit.remindAt = QStringLiteral("21:00,7:30,bad");
        HabitEditorModel editor(model_.get(), habit, clock_);
        EXPECT_EQ(editor.everyDay(), c.everyDay) << c.rule.value_or("none").toStdString();
        EXPECT_EQ(editor.weekdays(), c.days) << c.rule.value_or("none").toStdString();
        EXPECT_EQ(editor.reminders(), (std::vector<ClockTime>{ClockTime(7, 30), ClockTime(21, 0)}));
    }
    // A new habit turning "every day" off shows all seven days chosen, and saves no rule.
    HabitEditorModel fresh(model_.get(), std::nullopt, clock_);
    fresh.setTitle(QStringLiteral("x"));
    fresh.setEveryDay(false);
    EXPECT_EQ(fresh.weekdays(), all);
    // Seven chosen weekdays mean the same as every day, so no rule is written even though the
    // switch is off.
    EXPECT_FALSE(fresh.savedHabit().rrule);
    EXPECT_TRUE(fresh.savedHabit().remindAt.isEmpty());
}

TEST_F(HabitEditor, SaveTable) {
    auto fresh = [&](HabitKind kind) {
        auto editor = std::make_unique<HabitEditorModel>(model_.get(), std::nullopt, clock_);
        // Padded with spaces, a tab and line breaks at both ends, so the saved title shows that
        // trimming removes them all.
        editor->setTitle(QStringLiteral(" \n Зарядка \t\n"));
        editor->setKind(kind);
        return editor;
    };
    {  // weekdays to a rule, Monday first
        auto e = fresh(HabitKind::habit);
        e->setEveryDay(false);
        // The form starts from the full week, so toggling these four off leaves Monday, Wednesday
        // and Friday.
        for (Weekday d : {Weekday::tuesday, Weekday::thursday, Weekday::saturday, Weekday::sunday}) e->toggleWeekday(d);
        const Habit h = e->savedHabit();
        EXPECT_EQ(h.title, QStringLiteral("Зарядка"));
        EXPECT_EQ(h.rrule, QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR"));
        EXPECT_FALSE(h.lengthDays);
    }
    {  // all seven chosen: no rule; reminders sorted and unique
        auto e = fresh(HabitKind::habit);
        e->setEveryDay(false);
        e->addReminder();
        e->addReminder();
        e->addReminder();
        // The three reminders begin as 8:00, 9:00 and 10:00 and become 9:00, 9:00 and 7:15. The
        // equal times have to stay side by side while editing, or index 2 would no longer exist
        // for the third call; sorting and dropping the duplicate show in the saved text.
        e->setReminder(0, ClockTime(9, 0));
        e->setReminder(1, ClockTime(9, 0));
        e->setReminder(2, ClockTime(7, 15));
        const Habit h = e->savedHabit();
        EXPECT_FALSE(h.rrule);
        EXPECT_EQ(h.remindAt, QStringLiteral("07:15,09:00"));
    }
    {  // a habit to quit drops the schedule, reminders, counts and duration; keeps the goal as switched
        auto e = fresh(HabitKind::habit);
        e->setEveryDay(false);
        e->toggleWeekday(Weekday::monday);
        e->addReminder();
        e->setTimesPerDay(4);
        e->setMinutes(20);
        // The kind is switched last, after the fields were filled in for a plain habit. What the
        // new kind has no use for must therefore be dropped by savedHabit(), not merely refused on
        // input.
        e->setKind(HabitKind::quit);
        Habit h = e->savedHabit();
        EXPECT_FALSE(h.rrule);
        EXPECT_TRUE(h.remindAt.isEmpty());
        EXPECT_EQ(h.timesPerDay, 1);
        EXPECT_FALSE(h.minutes);
        EXPECT_FALSE(h.lengthDays);
        e->setGoalEnabled(true);
        // No length was entered for this habit, so switching the goal on has to supply one, and 20
        // days is expected.
        EXPECT_EQ(e->savedHabit().lengthDays, 20);
        e->setGoalEnabled(false);
        EXPECT_FALSE(e->savedHabit().lengthDays);
    }
    {  // a challenge never given a length is stored with 30; habits and programmes without a length
        auto e = fresh(HabitKind::challenge);
        // The argument is the value to show while no length is set. Asking for it must leave the
        // habit unchanged, or merely displaying the field would give the habit a length.
        EXPECT_EQ(e->length(30), 30);
        EXPECT_FALSE(e->habit().lengthDays);  // reading sets nothing
        EXPECT_EQ(e->savedHabit().lengthDays, 30);
        e->setLength(45);
        // The 45 days belonged to the challenge, and turning it into a programme leaves them out
        // of the saved habit.
        e->setKind(HabitKind::program);
        EXPECT_FALSE(e->savedHabit().lengthDays);
    }
}

TEST_F(HabitEditor, RemindersAreAddedAnHourAfterTheLast) {
    HabitEditorModel editor(model_.get(), std::nullopt, clock_);
    // The first reminder is set to 8:00 and the following ones an hour after the one before.
    editor.addReminder();
    editor.addReminder();
    editor.addReminder();
    EXPECT_EQ(editor.reminders(), (std::vector<ClockTime>{ClockTime(8, 0), ClockTime(9, 0), ClockTime(10, 0)}));
    editor.setReminder(2, ClockTime(23, 30));
    editor.addReminder();
    // An hour after 23:30 would fall on the next day, so the last time stays at 23:30 and does not
    // wrap round to 0:30.
    EXPECT_EQ(editor.reminders().back(), ClockTime(23, 30));
    editor.removeReminder(0);
    EXPECT_EQ(editor.reminders().front(), ClockTime(9, 0));
}

TEST_F(HabitEditor, SavingKeepsARuleTheFormCannotShowAndFieldsChangedElsewhere) {
    Habit habit = makeHabit(QStringLiteral("Бассейн"));
    // The form can show the Tuesday of this rule but not "every second week". Writing back what
    // the form shows would turn it into a weekly habit.
    habit.rrule = QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=TU");
    habit.icon = QStringLiteral("drop");
    habit.sort = 3;
    save(habit);
    Habit monthly = makeHabit(QStringLiteral("Отчёт"));
    monthly.rrule = QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=1");
    save(monthly);

    // The editor now holds the habit as it was before the changes below.
    auto editor = opened(habit);
    // Meanwhile another device archives, reorders and re-icons the habit.
    Habit elsewhere = *storedHabit(habit.id);
    elsewhere.archived = true;
    elsewhere.sort = 9;
    elsewhere.icon = QStringLiteral("heart");
    store_->saveHabit(elsewhere);
    // Only the note is edited. The archived flag, order and icon must therefore be taken from the
    // stored habit at the time of saving, because the editor's own copy is out of date.
    editor->setNote(QStringLiteral("По вторникам через неделю"));
    ASSERT_TRUE(saved(*editor));
    Habit stored = *storedHabit(habit.id);
    EXPECT_EQ(stored.rrule, QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=TU"));
    EXPECT_EQ(stored.note, QStringLiteral("По вторникам через неделю"));
    EXPECT_TRUE(stored.archived);
    EXPECT_EQ(stored.sort, 9);
    EXPECT_EQ(stored.icon, QStringLiteral("heart"));

    auto monthlyEditor = opened(monthly);
    // A monthly rule has no weekdays for the form to show, and a change of title must not cost the
    // habit its schedule.
    monthlyEditor->setTitle(QStringLiteral("Отчёт за месяц"));
    ASSERT_TRUE(saved(*monthlyEditor));
    EXPECT_EQ(storedHabit(monthly.id)->rrule, QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=1"));
    EXPECT_EQ(storedHabit(monthly.id)->title, QStringLiteral("Отчёт за месяц"));

    // Changing the schedule writes the rule the form shows.
    auto changing = opened(*storedHabit(habit.id));
    // Thursday joins the Tuesday already chosen. Once the schedule is touched, the form's weekdays
    // are the whole rule, so the two-week interval is gone from the result.
    changing->toggleWeekday(Weekday::thursday);
    ASSERT_TRUE(saved(*changing));
    EXPECT_EQ(storedHabit(habit.id)->rrule, QStringLiteral("FREQ=WEEKLY;BYDAY=TU,TH"));
}

TEST_F(HabitEditor, ProgrammeStagesAndTasks) {
    HabitEditorModel editor(model_.get(), std::nullopt, clock_);
    editor.setTitle(QStringLiteral("Испанский"));
    editor.setKind(HabitKind::program);
    editor.addStage();
    editor.addStage();
    editor.addStage();
    ASSERT_EQ(editor.stages().size(), 3u);
    // Ids are kept because positions in the list shift once a stage is removed.
    const EntityID first = editor.stages()[0].id, second = editor.stages()[1].id, third = editor.stages()[2].id;
    EXPECT_EQ(editor.stages()[0].days, 14);
    // A length other than the default comes first, so that switching the limit off and on again
    // can be seen to forget it.
    editor.setStageDays(first, 3);
    editor.setStageLimited(first, false);
    EXPECT_FALSE(editor.stages()[0].days);
    editor.setStageLimited(first, true);
    EXPECT_EQ(editor.stages()[0].days, 14);  // back to 14, whatever it was
    // The length is held between 1 and 365 days: 0 becomes 1, and 1000 becomes 365.
    editor.setStageDays(first, 0);
    EXPECT_EQ(editor.stages()[0].days, 1);
    editor.setStageDays(first, 1000);
    EXPECT_EQ(editor.stages()[0].days, 365);

    editor.addTask(first);
    editor.addTask(second);
    editor.addTask(std::nullopt);  // a whole-programme task after two stage tasks: sort 2
    // Tasks are numbered in one sequence across stages, so this one follows 0 and 1 and does not
    // start again at 0.
    EXPECT_EQ(editor.tasks().back().sort, 2);
    editor.setTaskTitle(editor.tasks()[0].id, QStringLiteral("Алфавит"));
    editor.setTaskTitle(editor.tasks()[1].id, QStringLiteral("  Диалоги\t"));
    editor.setTaskTitle(editor.tasks()[2].id, QStringLiteral("   "));
    editor.setTaskMinutes(editor.tasks()[1].id, 45);
    editor.setStageTitle(third, QStringLiteral("  Свободная практика"));

    editor.removeStage(first);  // its task goes with it; the others renumber
    // Stage numbers shown to the user count from 1, unlike the sort values, which count from 0.
    EXPECT_EQ(editor.stageNumber(second), 1);
    EXPECT_EQ(editor.stageNumber(third), 2);
    ASSERT_EQ(editor.tasks().size(), 2u);

    const auto stages = editor.savedStages();
    ASSERT_EQ(stages.size(), 2u);
    // The second stage was never given a title, so it is named after its place at the time of
    // saving. With the first stage removed, that is number 1.
    EXPECT_EQ(stages[0].title, QStringLiteral("Этап 1"));
    EXPECT_EQ(stages[0].sort, 0);
    EXPECT_EQ(stages[1].title, QStringLiteral("  Свободная практика"));  // as typed
    EXPECT_EQ(stages[1].sort, 1);
    const auto tasks = editor.savedTasks();
    ASSERT_EQ(tasks.size(), 1u);  // the blank one dropped
    EXPECT_EQ(tasks[0].title, QStringLiteral("Диалоги"));
    EXPECT_EQ(tasks[0].minutes, 45);
    // This task was added with sort 1. With the one before it removed and the blank one dropped,
    // saving closes the gaps and numbers it 0.
    EXPECT_EQ(tasks[0].sort, 0);

    ASSERT_TRUE(saved(editor));
    // Reads the programme back, to show that the store received the same lists that savedStages()
    // and savedTasks() gave.
    const HabitData data = store_->habitData(kEditorFriday, kEditorFriday);
    ASSERT_EQ(data.stagesOf(editor.habit().id).size(), 2u);
    EXPECT_EQ(data.stagesOf(editor.habit().id)[1].title, QStringLiteral("  Свободная практика"));
    EXPECT_EQ(data.tasksOf(editor.habit().id).size(), 1u);
}

TEST_F(HabitEditor, OneDayTasksSurviveAndAProgrammeTurnedPlainLosesItsStages) {
    Habit programme = save(makeHabit(QStringLiteral("Испанский"), HabitKind::program));
    const HabitStage stage = makeStage(programme, QStringLiteral("Основы"), 7, 0);
    const HabitTask undated = makeTask(programme, QStringLiteral("Слова"), stage.id);
    // Having a date and no stage makes this a task for one day. Such tasks are added on the detail
    // screen and are not part of what the editor manages.
    const HabitTask dated = makeTask(programme, QStringLiteral("Позвонить"), std::nullopt, LocalDate{2026, 3, 6}, 1000);
    store_->saveProgram(programme.id, {stage}, {undated, dated});

    auto editor = opened(programme);
    ASSERT_EQ(editor->tasks().size(), 1u);  // the one-day task is not shown
    editor->setTitle(QStringLiteral("Испанский язык"));
    ASSERT_TRUE(saved(*editor));
    HabitData data = store_->habitData(kEditorFriday, kEditorFriday);
    EXPECT_EQ(data.stagesOf(programme.id).size(), 1u);
    // The editor saved a list with one task, and both are still stored. Replacing the programme's
    // tasks must leave dated ones alone, or saving here would remove something the form never
    // showed.
    EXPECT_EQ(data.tasksOf(programme.id).size(), 2u);

    // Opened from the stored row, which already carries the new title.
    auto plain = opened(*storedHabit(programme.id));
    plain->setKind(HabitKind::habit);
    ASSERT_TRUE(saved(*plain));
    data = store_->habitData(kEditorFriday, kEditorFriday);
    EXPECT_TRUE(data.stagesOf(programme.id).empty());
    // The stage and its undated task go when the habit stops being a programme; the dated task
    // belongs to neither and stays.
    ASSERT_EQ(data.tasksOf(programme.id).size(), 1u);
    EXPECT_EQ(data.tasksOf(programme.id)[0].id, dated.id);
    EXPECT_EQ(storedHabit(programme.id)->kind, HabitKind::habit);
}

TEST_F(HabitEditor, AFailedSaveReportsAndCanBeRetried) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    auto editor = opened(habit);
    store_->deleteHabit(habit.id);  // the save now meets a deleted habit
    editor->setTitle(QStringLiteral("Зарядка утром"));
    bool closed = false;
    QObject::connect(editor.get(), &HabitEditorModel::closeRequested, [&] { closed = true; });
    // The store's operations run one after the other: one held open keeps the save waiting while it is looked at
    // (a save the worker finishes before it is awaited ends within save() itself).
    std::promise<void> release;
    // The lambda waits until the promise is fulfilled. It holds a shared future because a plain
    // one can only be moved, which would make the lambda impossible to copy.
    model_->perform([held = release.get_future().share()](const TavlinStore&) { held.wait(); });
    editor->save();
    EXPECT_TRUE(editor->isSaving());
    // While a save is under way another cannot be started.
    EXPECT_FALSE(editor->canSave());
    // Has to come before the wait below, as the save is queued behind the held operation and could
    // not finish otherwise.
    release.set_value();
    ASSERT_TRUE(eventually([&] { return !editor->isSaving(); }));
    // The sheet stays open with the input in it, and the error is reported through the application
    // model. As saving is possible again, the user can retry.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(editor->canSave());
    EXPECT_TRUE(model_->errorMessage().has_value());
    EXPECT_FALSE(storedHabit(habit.id));  // not revived
}

TEST_F(HabitEditor, CancelWritesNothing) {
    Habit habit = save(makeHabit(QStringLiteral("Зарядка")));
    const Habit before = *storedHabit(habit.id);
    {
        // Leaving this scope destroys the editor without save() being called, which is all that
        // cancelling amounts to.
        auto editor = opened(habit);
        editor->setTitle(QStringLiteral("Другое"));
        editor->setKind(HabitKind::quit);
        editor->addReminder();
    }
    // That nothing was written cannot be polled for, so pending work gets time to finish first; a
    // stray write would then show in the comparison of the whole habit.
    testsupport::settle();
    EXPECT_EQ(*storedHabit(habit.id), before);
}

}  // namespace
}  // namespace tavlin
