/*
 * Builds the short texts that describe a habit, each worked out afresh from the arguments and the
 * chosen language. The detail line gathers parts in a fixed order: first those of the habit's
 * kind, then today's count, then the duration. Two paths leave that order: a habit to quit returns
 * its own sentence at once, and a habit without any part falls back to the schedule. Nothing is
 * kept between calls except one empty set of logs.
 */
#include "habits/habit_text.h"

#include "app/language_state.h"
#include "app/localized.h"
#include "app/time_texts.h"
#include "records/calendar.h"
#include "schedule_editors/locale_texts.h"
#include "scheduling/habit_plan.h"
#include "scheduling/rrule.h"

#include <algorithm>

namespace tavlin {

namespace HabitText {

QString symbol(const Habit& habit) {
    if (!habit.icon.isEmpty()) return habit.icon;
    switch (habit.kind) {
        case HabitKind::habit:
            return QStringLiteral("checkmark.circle");
        case HabitKind::challenge:
            return QStringLiteral("flag.checkered");
        case HabitKind::quit:
            return QStringLiteral("nosign");
        case HabitKind::program:
            return QStringLiteral("graduationcap");
    }
    // Reached only by a kind outside the four cases. With no default in the switch, a compiler can
    // warn when a new kind is not handled.
    return QStringLiteral("checkmark.circle");
}

QString kindName(HabitKind kind) {
    switch (kind) {
        case HabitKind::habit:
            return localized("Привычка");
        case HabitKind::challenge:
            return localized("Марафон");
        case HabitKind::quit:
            return localized("Отказ");
        case HabitKind::program:
            return localized("Программа");
    }
    return localized("Привычка");
}

QString schedule(const Habit& habit) {
    const auto rule = habit.rrule ? RRule::fromString(*habit.rrule) : std::nullopt;
    if (!rule || rule->byDay.empty()) return localized("Каждый день");
    std::vector<Weekday> days;
    for (const auto& entry : rule->byDay) days.push_back(entry.weekday);
    // The rule may name its weekdays in any order, so they are sorted before being named. A
    // weekday named twice stays twice.
    std::stable_sort(days.begin(), days.end());
    const TextContext context{LanguageState::shared().locale(), Calendar::system()};
    QStringList names;
    for (const Weekday day : days) {
        const QString name = LocaleTexts::weekdayName(day, LocaleTexts::WeekdayStyle::abbreviated, context);
        // Each word capitalised: the first letter upper-case, the rest lower-case.
        QString capitalised = name.toLower();
        // True at the first character and after each space: "ПН" is first lowered to "пн" and then
        // becomes "Пн".
        bool start = true;
        for (QChar& c : capitalised) {
            if (start && c.isLetter()) c = c.toUpper();
            start = c.isSpace();
        }
        names << capitalised;
    }
    return names.join(QStringLiteral(", "));
}

QString detail(const Habit& habit, const HabitData& data, const LocalDate& today) {
    // A lasting empty set lets the reference below bind without copying the logs when the habit
    // has none.
    static const HabitPlan::Logs none;
    const auto found = data.logs.find(habit.id);
    const HabitPlan::Logs& logs = found == data.logs.end() ? none : found->second;
    const auto todayFound = logs.find(today);
    const HabitLog* log = todayFound == logs.end() ? nullptr : &todayFound->second;

    QStringList parts;
    switch (habit.kind) {
        case HabitKind::habit:
            break;
        case HabitKind::challenge:
            if (const auto counter = HabitPlan::challengeDay(habit, today))
                parts << localized("День %1 из %2", QString::number(counter->day), QString::number(counter->of));
            break;
        case HabitKind::program: {
            const auto stages = data.stagesOf(habit.id);
            if (const auto stage = HabitPlan::stage(today, habit, stages)) parts << stage->stage.title;
            const auto tasks = HabitPlan::tasks(today, habit, stages, data.tasksOf(habit.id));
            if (!tasks.empty()) {
                const auto doneIds = log ? log->doneTaskIds() : QSet<EntityID>();
                // Counts over today's tasks, not over the ticked ids, so an id that is no longer
                // among them cannot push the number above the total.
                const auto done = std::count_if(tasks.begin(), tasks.end(),
                                                [&](const HabitTask& task) { return doneIds.contains(task.id); });
                parts << localized("задачи %1 из %2", QString::number(done), QString::number(tasks.size()));
            }
            break;
        }
        case HabitKind::quit: {
            const int64_t held = HabitPlan::quitDays(habit, logs, today);
            // %n takes the goal and picks the plural, and arg fills in the days held: 12 days of a
            // goal of 30 reads "Держусь 12 из 30 дн.".
            if (habit.lengthDays)
                return localizedCount("Держусь %1 из %n дн.", *habit.lengthDays).arg(QString::number(held));
            return localizedCount("Держусь %n дн.", held);
        }
    }
    if (habit.timesPerDay > 1) {
        // The count is not capped at the goal: with 3 times a day, a stored -1 shows as 0 and a
        // stored 5 shows as 5.
        const int64_t count = log ? shownCount(log->count) : 0;
        parts << localizedCount("%1 из %n раз", habit.timesPerDay).arg(QString::number(count));
    }
    if (habit.minutes) parts << durationText(*habit.minutes);
    if (parts.isEmpty()) return schedule(habit);
    return parts.join(QString::fromUtf16(separator));
}

QString dayCount(int64_t days) {
    return localizedCount("%n дн.", days);
}

}  // namespace HabitText

}  // namespace tavlin
