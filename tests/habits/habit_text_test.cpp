/*
 * Checks the short texts and symbols that describe a habit: its schedule, the name and icon of its
 * kind, the detail line and counts of days. The tests are mostly tables of cases that choose a
 * language, build a habit and compare the whole string, so wording, separators and plural forms
 * are all pinned. The language is a setting shared by the calls, so it must be chosen before the
 * text is asked for. The detail line also draws on logs, stages and tasks and on the day passed in
 * as today.
 */
#include "habits/habit_text.h"
#include "app/view_kit/symbol_icons.h"
#include "habits_fixture.h"

namespace tavlin {
namespace {

using testsupport::day;
using testsupport::makeHabit;
using testsupport::makeLog;
using testsupport::makeStage;
using testsupport::makeTask;

class HabitTexts : public testsupport::LanguageFixture {};

const LocalDate kTextToday{2026, 3, 6};  // a Friday

TEST_F(HabitTexts, ScheduleNamesTheRulesWeekdaysMondayFirstInTheChosenLanguage) {
    struct Case {
        AppLanguage language;
        // Without a value the habit has no rule at all, which reads as every day.
        std::optional<QString> rule;
        const char* expected;
    };
    // Weekdays are sorted from Monday whatever their order in the rule: FR,MO gives Mon, Fri and
    // SU,SA gives Sat, Sun. A rule that names no weekday, or can't be read, falls back to every
    // day, and so does INTERVAL=3.
    const Case cases[] = {
        {AppLanguage::ru, QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR"), "Пн, Ср, Пт"},
        {AppLanguage::ru, QStringLiteral("FREQ=WEEKLY;BYDAY=FR,MO"), "Пн, Пт"},
        {AppLanguage::en, QStringLiteral("FREQ=WEEKLY;BYDAY=FR,MO"), "Mon, Fri"},
        {AppLanguage::en, QStringLiteral("FREQ=WEEKLY;BYDAY=SU,SA"), "Sat, Sun"},
        // A monthly rule with weekdays reads as its weekdays; ordinals are ignored.
        {AppLanguage::ru, QStringLiteral("FREQ=MONTHLY;BYDAY=1TU"), "Вт"},
        {AppLanguage::ru, std::nullopt, "Каждый день"},
        {AppLanguage::en, std::nullopt, "Every day"},
        {AppLanguage::ru, QStringLiteral("FREQ=WEEKLY"), "Каждый день"},
        {AppLanguage::ru, QStringLiteral("not a rule"), "Каждый день"},
        {AppLanguage::en, QStringLiteral("FREQ=DAILY;INTERVAL=3"), "Every day"},
    };
    for (const Case& c : cases) {
        choose(c.language);
        Habit habit = makeHabit(QStringLiteral("Зарядка"));
        habit.rrule = c.rule;
        EXPECT_EQ(HabitText::schedule(habit), QString::fromUtf8(c.expected)) << c.rule.value_or("none").toStdString();
    }
}

TEST_F(HabitTexts, KindNamesAndSymbols) {
    struct Case {
        HabitKind kind;
        const char* ru;
        const char* en;
        const char* symbol;
    };
    const Case cases[] = {
        {HabitKind::habit, "Привычка", "Habit", "checkmark.circle"},
        {HabitKind::challenge, "Марафон", "Challenge", "flag.checkered"},
        {HabitKind::quit, "Отказ", "Quitting", "nosign"},
        {HabitKind::program, "Программа", "Programme", "graduationcap"},
    };
    for (const Case& c : cases) {
        choose(AppLanguage::ru);
        EXPECT_EQ(HabitText::kindName(c.kind), QString::fromUtf8(c.ru));
        choose(AppLanguage::en);
        EXPECT_EQ(HabitText::kindName(c.kind), QString::fromUtf8(c.en));
        Habit habit = makeHabit(QStringLiteral("x"), c.kind);
        EXPECT_EQ(HabitText::symbol(habit), QLatin1String(c.symbol));
        // The symbol of each kind must also be in the icon table, or habits without an icon of
        // their own would show none.
        EXPECT_TRUE(SymbolIcons::contains(HabitText::symbol(habit))) << c.symbol;
        // An icon set on the habit wins over the symbol of its kind, whichever kind it is.
        habit.icon = QStringLiteral("book");
        EXPECT_EQ(HabitText::symbol(habit), QStringLiteral("book"));
    }
    Habit blank = makeHabit(QStringLiteral("x"));
    // One space counts as a chosen icon, so there is no fallback to the kind's symbol.
    blank.icon = QStringLiteral(" ");
    EXPECT_EQ(HabitText::symbol(blank), QStringLiteral(" "));  // not trimmed
}

TEST_F(HabitTexts, IconNamesFromAPeerReachOnlyTheIconTable) {
    // A name outside the table, or one shaped like a path, gives no icon and is never opened as a file.
    const char* names[] = {"/",
                           "..",
                           "../../etc/passwd",
                           "/usr/share/icons/hicolor/index.theme",
                           ":/icons/book.svg",
                           "book.svg",
                           "no.such.symbol",
                           " "};
    // Names that match no entry must give both an empty resource path and a null pixmap, so a
    // caller of either gets nothing to draw.
    for (const char* name : names) {
        Habit habit = makeHabit(QStringLiteral("x"));
        habit.icon = QString::fromUtf8(name);
        const QString symbol = HabitText::symbol(habit);
        EXPECT_TRUE(SymbolIcons::resourcePath(symbol).isEmpty()) << name;
        EXPECT_TRUE(SymbolIcons::pixmap(symbol, 24, Qt::black).isNull()) << name;
    }
    // The counterpart with a known name: it shows that the null pixmaps above come from the names
    // and not from icons failing to load at all.
    EXPECT_FALSE(SymbolIcons::pixmap(QStringLiteral("book"), 24, Qt::black).isNull());
}

TEST_F(HabitTexts, DetailOfEachKind) {
    const Habit plain = makeHabit(QStringLiteral("Вода"));
    Habit thrice = makeHabit(QStringLiteral("Вода"));
    thrice.timesPerDay = 3;
    // Copies keep the id of the habit they were made from, so logs filed under that id count for
    // them too.
    Habit thriceTimed = thrice;
    thriceTimed.minutes = 15;
    Habit zeroMinutes = plain;
    // Zero is a set duration, unlike none: the line reads 0 minutes in place of the schedule.
    zeroMinutes.minutes = 0;
    Habit weekdays = plain;
    weekdays.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR");
    // The first day counts as day 1, so a challenge begun yesterday is on day 2.
    Habit challenge = makeHabit(QStringLiteral("30 дней"), HabitKind::challenge, kTextToday.plus(-1));
    challenge.lengthDays = 30;
    Habit notStarted = challenge;
    // Five days before its start the day number is held at 1 and doesn't go negative.
    notStarted.startDate = kTextToday.plus(5);
    Habit ended = challenge;
    // Today would be day 101; the number is held at the length, 30.
    ended.startDate = kTextToday.plus(-100);
    Habit openChallenge = challenge;
    // With no length there is no day to count towards, so the line falls back to the schedule.
    openChallenge.lengthDays.reset();
    // Both the first day and today count: 25 February to 6 March is ten days held.
    Habit quit = makeHabit(QStringLiteral("Без сахара"), HabitKind::quit, kTextToday.plus(-9));
    quit.minutes = 10;  // never shown for a habit to quit
    Habit quitGoal = quit;
    quitGoal.lengthDays = 21;
    Habit programme = makeHabit(QStringLiteral("Испанский"), HabitKind::program, kTextToday.plus(-2));
    Habit bareProgramme = makeHabit(QStringLiteral("Пусто"), HabitKind::program, kTextToday.plus(-2));

    HabitData data;
    data.habits = {plain, thrice, challenge, quit, programme};
    // The programme began on 4 March, so today is its third day and falls within the seven days of
    // this stage, whose title opens the line.
    const HabitStage stage = makeStage(programme, QStringLiteral("Основы"), 7, 0);
    data.stages = {stage};
    // Three ways for a task to count today: by belonging to the current stage, by having neither
    // stage nor date, and by being dated today.
    const HabitTask a = makeTask(programme, QStringLiteral("Слова"), stage.id);
    const HabitTask b = makeTask(programme, QStringLiteral("Грамматика"));
    const HabitTask c = makeTask(programme, QStringLiteral("Разговор"), std::nullopt, kTextToday, 1000);
    data.tasks = {a, b, c};
    HabitData withLogs = data;
    // Ticked tasks are stored in the day's log as ids joined by commas. Here a and c are ticked,
    // which gives 2 of 3 even though the log's count is 0.
    withLogs.logs[programme.id][kTextToday] =
        makeLog(programme, kTextToday, 0, false, a.id.string() + u',' + c.id.string());
    withLogs.logs[thrice.id][kTextToday] = makeLog(thrice, kTextToday, 2);
    // The day of a relapse isn't counted: after 3 March come the 4th, 5th and 6th, three days
    // held.
    withLogs.logs[quit.id][kTextToday.plus(-3)] = makeLog(quit, kTextToday.plus(-3), 0, true);
    HabitData relapseToday = data;
    relapseToday.logs[quit.id][kTextToday] = makeLog(quit, kTextToday, 0, true);
    HabitData negative = data;
    negative.logs[thrice.id][kTextToday] = makeLog(thrice, kTextToday, -4);

    struct Case {
        const char* name;
        AppLanguage language;
        Habit habit;
        const HabitData* data;
        const char* expected;
    };
    const Case cases[] = {
        {"plain: schedule only", AppLanguage::ru, plain, &data, "Каждый день"},
        {"weekdays", AppLanguage::ru, weekdays, &data, "Пн, Ср, Пт"},
        {"three a day, no log", AppLanguage::ru, thrice, &data, "0 из 3 раз"},
        {"three a day, duration", AppLanguage::ru, thriceTimed, &data, "0 из 3 раз · 15 мин"},
        {"three a day, logged", AppLanguage::en, thrice, &withLogs, "2 of 3 times"},
        {"negative count reads as none", AppLanguage::ru, thrice, &negative, "0 из 3 раз"},
        {"zero minutes still shown", AppLanguage::ru, zeroMinutes, &data, "0 мин"},
        {"challenge day 2", AppLanguage::ru, challenge, &data, "День 2 из 30"},
        {"challenge not started", AppLanguage::ru, notStarted, &data, "День 1 из 30"},
        {"challenge ended", AppLanguage::en, ended, &data, "Day 30 of 30"},
        {"challenge without length", AppLanguage::ru, openChallenge, &data, "Каждый день"},
        {"quit: held since start", AppLanguage::ru, quit, &data, "Держусь 10 дн."},
        {"quit: held since relapse", AppLanguage::ru, quit, &withLogs, "Держусь 3 дн."},
        {"quit: relapse kTextToday", AppLanguage::ru, quit, &relapseToday, "Держусь 0 дн."},
        {"quit: with goal", AppLanguage::ru, quitGoal, &data, "Держусь 10 из 21 дн."},
        {"quit: english one", AppLanguage::en, quit, &relapseToday, "Held for 0 days"},
        {"programme: stage and tasks", AppLanguage::ru, programme, &data, "Основы · задачи 0 из 3"},
        {"programme: two ticked", AppLanguage::en, programme, &withLogs, "Основы · tasks 2 of 3"},
        {"programme without anything", AppLanguage::ru, bareProgramme, &data, "Каждый день"},
    };
    for (const Case& c : cases) {
        choose(c.language);
        EXPECT_EQ(HabitText::detail(c.habit, *c.data, kTextToday), QString::fromUtf8(c.expected)) << c.name;
    }
    // English plural of one day held.
    choose(AppLanguage::en);
    Habit yesterdayRelapse = quit;
    HabitData one = data;
    // A relapse yesterday leaves only today, the one count that takes the English singular.
    one.logs[quit.id][kTextToday.plus(-1)] = makeLog(quit, kTextToday.plus(-1), 0, true);
    EXPECT_EQ(HabitText::detail(yesterdayRelapse, one, kTextToday), QStringLiteral("Held for 1 day"));
}

TEST_F(HabitTexts, DayCountsFollowThePluralRules) {
    struct Case {
        AppLanguage language;
        int64_t n;
        const char* expected;
    };
    // The Russian abbreviation is the same for each number. In English 21 stays plural, although
    // Russian rules put it in one class with 1.
    const Case cases[] = {
        {AppLanguage::ru, 1, "1 дн."}, {AppLanguage::ru, 3, "3 дн."},  {AppLanguage::ru, 11, "11 дн."},
        {AppLanguage::en, 1, "1 day"}, {AppLanguage::en, 0, "0 days"}, {AppLanguage::en, 21, "21 days"},
    };
    for (const Case& c : cases) {
        choose(c.language);
        EXPECT_EQ(HabitText::dayCount(c.n), QString::fromUtf8(c.expected)) << c.n;
    }
    choose(AppLanguage::ru);
    Habit thrice = makeHabit(QStringLiteral("x"));
    // The form follows the total and not the number done, which is 0 in both checks: 21 takes the
    // Russian form for numbers ending in 1 (11 excepted), and 2 takes another.
    thrice.timesPerDay = 21;
    EXPECT_EQ(HabitText::detail(thrice, {}, kTextToday), QStringLiteral("0 из 21 раза"));
    thrice.timesPerDay = 2;
    EXPECT_EQ(HabitText::detail(thrice, {}, kTextToday), QStringLiteral("0 из 2 раз"));
}

}  // namespace
}  // namespace tavlin
