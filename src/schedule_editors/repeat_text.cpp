/*
 * Puts recurrence rules into words, both as a whole summary and as the single phrases the repeat
 * rows use. summary() starts from the frequency phrase of head(), adds the weekdays, month day or
 * date, then the end from endText(), joined by commas; a rule its phrases cannot express leaves
 * the switch and is worded by custom(). Parts absent from a rule are filled in from the start day,
 * so the two have to belong together. No state is kept: language and calendar arrive in the
 * TextContext, and the overloads without one use TextContext::current().
 */
#include "schedule_editors/repeat_text.h"

#include "app/localized.h"
#include "schedule_editors/locale_texts.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace tavlin {

namespace {

QString codeOf(const TextContext& context) {
    return languageOfLocale(context.locale);
}

// By weekday (Monday first), then ordinal 1, 2, 3, 4, last.
const char* const ordinalKeys[7][5] = {
    {textKey("Каждый 1-й понедельник"), textKey("Каждый 2-й понедельник"), textKey("Каждый 3-й понедельник"),
     textKey("Каждый 4-й понедельник"), textKey("Каждый последний понедельник")},
    {textKey("Каждый 1-й вторник"), textKey("Каждый 2-й вторник"), textKey("Каждый 3-й вторник"),
     textKey("Каждый 4-й вторник"), textKey("Каждый последний вторник")},
    {textKey("Каждую 1-ю среду"), textKey("Каждую 2-ю среду"), textKey("Каждую 3-ю среду"), textKey("Каждую 4-ю среду"),
     textKey("Каждую последнюю среду")},
    {textKey("Каждый 1-й четверг"), textKey("Каждый 2-й четверг"), textKey("Каждый 3-й четверг"),
     textKey("Каждый 4-й четверг"), textKey("Каждый последний четверг")},
    {textKey("Каждую 1-ю пятницу"), textKey("Каждую 2-ю пятницу"), textKey("Каждую 3-ю пятницу"),
     textKey("Каждую 4-ю пятницу"), textKey("Каждую последнюю пятницу")},
    {textKey("Каждую 1-ю субботу"), textKey("Каждую 2-ю субботу"), textKey("Каждую 3-ю субботу"),
     textKey("Каждую 4-ю субботу"), textKey("Каждую последнюю субботу")},
    {textKey("Каждое 1-е воскресенье"), textKey("Каждое 2-е воскресенье"), textKey("Каждое 3-е воскресенье"),
     textKey("Каждое 4-е воскресенье"), textKey("Каждое последнее воскресенье")},
};

// A phrase that follows another inside one line starts in lower case.
QString continuing(QString phrase) {
    // An empty phrase has no first character to index.
    if (!phrase.isEmpty()) phrase[0] = phrase[0].toLower();
    return phrase;
}

// A missing end adds no part, so no trailing comma is left behind.
QString joined(QStringList parts, const std::optional<QString>& end) {
    if (end) parts << *end;
    return parts.join(QStringLiteral(", "));
}

// Only a lone -1 means the last day. An empty list takes the start day and {15} gives the 15th,
// while {1, 15} or {-2} gives nothing, which sends summary() to the custom wording.
std::optional<QString> monthlyDay(const RRule& rule, const LocalDate& start, const QString& code) {
    if (rule.byMonthDay == std::vector<int64_t>{-1}) return localizedIn(code, "в последний день");
    if (rule.byMonthDay.size() > 1) return std::nullopt;
    // Negative days are raised to 0 so that the check below rejects them together with 0.
    const int64_t day = rule.byMonthDay.empty() ? start.day : std::max<int64_t>(rule.byMonthDay.front(), 0);
    if (day < 1) return std::nullopt;
    return localizedIn(code, "%1-го").arg(day);
}

}  // namespace

// Place 0 is the first day of the calendar's week. With Monday first, first is 2 and Sunday,
// Gregorian 1, gets (1 - 2 + 7) % 7 = 6; without the added 7 the remainder would be negative in
// C++ and Sunday would sort ahead of Monday.
int RepeatText::weekPlace(Weekday weekday, const Calendar& calendar) {
    const int first = calendar.firstWeekday() == 7 ? 1 : calendar.firstWeekday() + 1;  // Gregorian
    return (RRule::gregorian(weekday) - first + 7) % 7;
}

namespace {

// The count form of each frequency, and its phrase at an interval of 1.
std::pair<const char*, const char*> headKeys(RRule::Frequency frequency) {
    switch (frequency) {
        case RRule::Frequency::daily:
            return {"Каждые %n дней", "Каждый день"};
        case RRule::Frequency::weekly:
            return {"Каждые %n недель", "Каждую неделю"};
        case RRule::Frequency::monthly:
            return {"Каждые %n месяцев", "Каждый месяц"};
        case RRule::Frequency::yearly:
            return {"Каждые %n лет", "Каждый год"};
    }
    // Reached only by a value outside the enum.
    return {"Каждые %n дней", "Каждый день"};
}

}  // namespace

QString RepeatText::head(RRule::Frequency frequency, int64_t interval, const TextContext& context) {
    const QString code = codeOf(context);
    const auto [count, single] = headKeys(frequency);
    // An interval of 1 has its own phrase without a number; other intervals use the count form,
    // whose wording depends on the number.
    return interval == 1 ? localizedIn(code, single) : localizedCountIn(code, count, interval);
}

std::pair<QString, QString> RepeatText::headAround(RRule::Frequency frequency, int64_t interval,
                                                   const TextContext& context) {
    const QString code = codeOf(context);
    // The count form is used even at 1, unlike in head(): the stepper stands where the number is,
    // so the phrase must contain one to be cut at. "Каждые 2 недели" becomes "Каждые" and
    // "недели".
    const QString phrase = localizedCountIn(code, headKeys(frequency).first, interval);
    const QString number = QLocale(code).toString(static_cast<qlonglong>(interval));
    const qsizetype at = phrase.indexOf(number);
    // If the number is not found in the phrase, all of it goes before the stepper and nothing
    // after.
    if (at < 0) return {phrase, {}};
    return {phrase.left(at).trimmed(), phrase.mid(at + number.size()).trimmed()};
}

QString RepeatText::weekdayList(const std::set<Weekday>& weekdays, const TextContext& context) {
    std::vector<Weekday> ordered(weekdays.begin(), weekdays.end());
    // The set iterates in Weekday order, which need not be the calendar's: where the week starts
    // on Sunday, Sunday has to be listed before Monday.
    std::stable_sort(ordered.begin(), ordered.end(), [&](Weekday a, Weekday b) {
        return weekPlace(a, context.calendar) < weekPlace(b, context.calendar);
    });
    QStringList names;
    for (const Weekday day : ordered) {
        names << LocaleTexts::weekdayName(day, LocaleTexts::WeekdayStyle::abbreviated, context);
    }
    return andList(names, ListWidth::narrow, context);
}

QString RepeatText::ordinalWeekday(int64_t ordinal, Weekday weekday, const TextContext& context) {
    const QString code = codeOf(context);
    // Ordinals 1 to 4 take columns 0 to 3 and -1 takes column 4. Others, such as 0, 5 or -2, leave
    // -1 here and get the custom wording instead of reading outside the table.
    int column = -1;
    if (ordinal >= 1 && ordinal <= 4) column = static_cast<int>(ordinal) - 1;
    if (ordinal == -1) column = 4;
    if (column < 0) return localizedIn(code, "Свой повтор");
    // Rows count from Monday as Weekday value 1, so ordinal 2 with Wednesday, value 3, reads row
    // 2, column 1: "Каждую 2-ю среду".
    return localizedIn(code, ordinalKeys[static_cast<int>(weekday) - 1][column]);
}

std::optional<QString> RepeatText::endText(const RRule::End& end, const TextContext& context) {
    const QString code = codeOf(context);
    switch (end.kind) {
        case RRule::End::Kind::count:
            return localizedCountIn(code, "%n раз", end.n);
        case RRule::End::Kind::until: {
            // A date-only end has no instant of its own; the start of that day in the context's
            // calendar is used so that the formatter has one.
            const Instant last = end.last.isDate() ? end.last.day.startOfDay(context.calendar) : end.last.moment;
            return localizedIn(code, "до %1").arg(LocaleTexts::date("dMMMy", last, context));
        }
        case RRule::End::Kind::never:
            break;
    }
    return std::nullopt;
}

// The end is still spelled out, so a rule that cannot be described in full at least tells when it
// stops.
QString RepeatText::custom(const RRule& rule, const TextContext& context) {
    return joined({localizedIn(codeOf(context), "Свой повтор")}, endText(rule.end, context));
}

QString RepeatText::summary(const RRule& rule, const LocalDate& start, const TextContext& context) {
    const QString code = codeOf(context);
    const QString frequency = head(rule.frequency, rule.interval, context);
    const auto end = endText(rule.end, context);
    // Each break below leaves the switch for custom(). A restriction that the phrase would not
    // mention has to take that way, or the summary would promise more repeats than the rule gives.
    switch (rule.frequency) {
        case RRule::Frequency::daily:
            if (!rule.byDay.empty() || !rule.byMonthDay.empty() || !rule.byMonth.empty()) break;
            return joined({frequency}, end);
        case RRule::Frequency::weekly: {
            if (!rule.byMonthDay.empty() || !rule.byMonth.empty()) break;
            std::set<Weekday> days;
            // The set drops repeated weekdays, and only the weekday of an entry is read, not its
            // ordinal.
            for (const auto& entry : rule.byDay) days.insert(entry.weekday);
            // A weekly rule without weekdays repeats on the weekday of its start.
            if (days.empty()) days.insert(start.weekday());
            return joined({frequency, weekdayList(days, context)}, end);
        }
        case RRule::Frequency::monthly: {
            if (!rule.byMonth.empty()) break;
            if (rule.byDay.empty()) {
                const auto day = monthlyDay(rule, start, code);
                if (!day) break;
                return joined({frequency, *day}, end);
            }
            // Only one weekday with an ordinal can be worded. Without an ordinal the entry means
            // every such weekday of the month, which has no phrase here.
            if (rule.byDay.size() != 1 || !rule.byMonthDay.empty() || !rule.byDay.front().ordinal) break;
            const int64_t ordinal = *rule.byDay.front().ordinal;
            // Checked before the call because ordinalWeekday() answers other ordinals with the
            // custom wording, which would then end up inside a longer phrase.
            if (!((ordinal >= 1 && ordinal <= 4) || ordinal == -1)) break;
            const QString phrase = ordinalWeekday(ordinal, rule.byDay.front().weekday, context);
            // At 1 the ordinal phrase stands alone; at 2 the frequency has to come first, as in
            // "Каждые 2 месяца, каждый 2-й вторник".
            if (rule.interval == 1) return joined({phrase}, end);
            return joined({frequency, continuing(phrase)}, end);
        }
        case RRule::Frequency::yearly: {
            if (!rule.byDay.empty() || rule.byMonth.size() > 1 || rule.byMonthDay.size() > 1) break;
            const int64_t month = rule.byMonth.empty() ? start.month : rule.byMonth.front();
            const int64_t day = rule.byMonthDay.empty() ? start.day : rule.byMonthDay.front();
            // A day counted from the month's end, such as -1, cannot be put into the date string
            // below.
            if (day < 1) break;
            // 2000 is a leap year, so 29 February is accepted, while a pair such as 30 February is
            // no date and falls to custom(). The year does not show, as the "dMMMM" pattern has
            // none.
            const auto date = LocalDate::fromString(
                QString::asprintf("2000-%02lld-%02lld", static_cast<long long>(month), static_cast<long long>(day)));
            if (!date) break;
            return joined({frequency, LocaleTexts::day("dMMMM", *date, context)}, end);
        }
    }
    return custom(rule, context);
}

// The current context is fetched on each call, so a string made earlier keeps its wording when the
// language changes and has to be asked for again.
QString RepeatText::summary(const RRule& rule, const LocalDate& start) {
    return summary(rule, start, TextContext::current());
}
QString RepeatText::head(RRule::Frequency frequency, int64_t interval) {
    return head(frequency, interval, TextContext::current());
}
QString RepeatText::weekdayList(const std::set<Weekday>& weekdays) {
    return weekdayList(weekdays, TextContext::current());
}
QString RepeatText::ordinalWeekday(int64_t ordinal, Weekday weekday) {
    return ordinalWeekday(ordinal, weekday, TextContext::current());
}
std::optional<QString> RepeatText::endText(const RRule::End& end) {
    return endText(end, TextContext::current());
}

}  // namespace tavlin
