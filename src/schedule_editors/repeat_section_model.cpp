/*
 * Derives what the repeat rows show (options, labels, lit states, summary and hint) from one
 * draft, a start day and a text context, and turns input from those rows into a new draft. Each
 * draft setter copies the draft, alters one field and passes the copy to update(), which stores it
 * and emits changed() only if it differs; setStart() and setContext() emit on their own. The
 * queries cache nothing, so after changed() a listener only has to ask them again. The wording
 * comes from RepeatText, LocaleTexts and the localized lookups, in the language of the context.
 */
#include "schedule_editors/repeat_section_model.h"

#include "app/localized.h"
#include "schedule_editors/locale_texts.h"
#include "schedule_editors/repeat_text.h"

#include <algorithm>

namespace tavlin {

// Construction emits nothing, so a view has to read the first state itself instead of waiting for
// changed().
RepeatSectionModel::RepeatSectionModel(RepeatDraft draft, LocalDate start, TextContext context, QObject* parent)
    : QObject(parent), draft_(std::move(draft)), start_(start), context_(std::move(context)) {}

QString RepeatSectionModel::code() const {
    return languageOfLocale(context_.locale);
}

// The new draft is stored before the signal, so slots already read the new state. Dropping an
// equal draft lets a control that writes its value back during changed() stop there instead of
// starting another round.
void RepeatSectionModel::update(const RepeatDraft& draft) {
    if (draft == draft_) return;
    draft_ = draft;
    Q_EMIT changed();
}

void RepeatSectionModel::setDraft(const RepeatDraft& draft) {
    update(draft);
}

// The draft stays untouched, so a monthly mode chosen for the old day may be missing from
// monthlyOptions() afterwards; hint() allows for that. With an empty weekday set, the lit circle
// moves to the new start weekday.
void RepeatSectionModel::setStart(const LocalDate& start) {
    if (start == start_) return;
    start_ = start;
    Q_EMIT changed();
}

// Contexts are not compared: changed() goes out even for an equal one.
void RepeatSectionModel::setContext(const TextContext& context) {
    context_ = context;
    Q_EMIT changed();
}

std::vector<RepeatDraft::Kind> RepeatSectionModel::kindOptions() const {
    using Kind = RepeatDraft::Kind;
    std::vector<Kind> kinds{Kind::never, Kind::daily, Kind::weekly, Kind::monthly, Kind::yearly};
    // setKind() leaves customRule in place, so after picking another kind the custom entry is
    // still offered and can be chosen again.
    if (draft_.customRule) kinds.push_back(Kind::custom);
    return kinds;
}

QString RepeatSectionModel::kindLabel(RepeatDraft::Kind kind, const TextContext& context) {
    const QString code = languageOfLocale(context.locale);
    switch (kind) {
        case RepeatDraft::Kind::never:
            return localizedIn(code, "Никогда");
        case RepeatDraft::Kind::daily:
            return localizedIn(code, "Каждый день");
        case RepeatDraft::Kind::weekly:
            return localizedIn(code, "Каждую неделю");
        case RepeatDraft::Kind::monthly:
            return localizedIn(code, "Каждый месяц");
        case RepeatDraft::Kind::yearly:
            return localizedIn(code, "Каждый год");
        case RepeatDraft::Kind::custom:
            return localizedIn(code, "Свой повтор");
    }
    return {};
}

// Only the kind changes. Weekdays, interval, monthly mode and end keep their values, so going from
// weekly to daily and back brings the same weekdays up again.
void RepeatSectionModel::setKind(RepeatDraft::Kind kind) {
    RepeatDraft draft = draft_;
    draft.kind = kind;
    update(draft);
}

bool RepeatSectionModel::showsInterval() const {
    using Kind = RepeatDraft::Kind;
    // Never and custom are left out; showsEnd() relies on the same test, so the end group appears
    // and disappears with the stepper.
    return draft_.kind == Kind::daily || draft_.kind == Kind::weekly || draft_.kind == Kind::monthly ||
           draft_.kind == Kind::yearly;
}

namespace {

RRule::Frequency frequencyOf(RepeatDraft::Kind kind) {
    if (kind == RepeatDraft::Kind::weekly) return RRule::Frequency::weekly;
    if (kind == RepeatDraft::Kind::monthly) return RRule::Frequency::monthly;
    if (kind == RepeatDraft::Kind::yearly) return RRule::Frequency::yearly;
    // Never and custom land here too, so the phrase functions have a frequency even while the
    // stepper is hidden.
    return RRule::Frequency::daily;
}

}  // namespace

QString RepeatSectionModel::intervalPhrase() const {
    return RepeatText::head(frequencyOf(draft_.kind), draft_.interval, context_);
}

std::pair<QString, QString> RepeatSectionModel::intervalAround() const {
    return RepeatText::headAround(frequencyOf(draft_.kind), draft_.interval, context_);
}

void RepeatSectionModel::setInterval(int64_t interval) {
    RepeatDraft draft = draft_;
    // An interval of 0 is stored as 1 and 120 as 99.
    draft.interval = std::clamp(interval, minInterval, maxInterval);
    update(draft);
}

std::vector<Weekday> RepeatSectionModel::orderedWeekdays() const {
    std::vector<Weekday> days;
    // Gregorian numbers run from Sunday 1 to Saturday 7. For a week starting on Monday,
    // firstWeekday() 1 gives first = 2; the loop then yields 2, 3, 4, 5, 6, 7 and, by the modulo,
    // 1 for Sunday.
    const int first = context_.calendar.firstWeekday() == 7 ? 1 : context_.calendar.firstWeekday() + 1;  // Gregorian
    for (int i = 0; i < 7; ++i) days.push_back(RRule::weekdayFromGregorian((first - 1 + i) % 7 + 1));
    return days;
}

bool RepeatSectionModel::circleOn(Weekday weekday) const {
    if (draft_.weekdays.empty()) return weekday == start_.weekday();
    return draft_.weekdays.contains(weekday);
}

void RepeatSectionModel::tapCircle(Weekday weekday) {
    RepeatDraft draft = draft_;
    // With nothing chosen and a Wednesday start, tapping Friday gives Wednesday and Friday,
    // because the circle already lit counts as chosen.
    std::set<Weekday> chosen = draft.weekdays.empty() ? std::set<Weekday>{start_.weekday()} : draft.weekdays;
    if (chosen.contains(weekday)) {
        chosen.erase(weekday);
    } else {
        chosen.insert(weekday);
    }
    // The set can be empty only after the erase above took its last member, so that same weekday
    // goes back in.
    if (chosen.empty()) chosen.insert(weekday);
    draft.weekdays = chosen;
    update(draft);
}

QString RepeatSectionModel::circleText(Weekday weekday) const {
    return LocaleTexts::weekdayName(weekday, LocaleTexts::WeekdayStyle::veryShortStandalone, context_);
}

// Very short names can coincide, as T does for Tuesday and Thursday in English, so assistive tools
// get the full name.
QString RepeatSectionModel::circleAccessibleName(Weekday weekday) const {
    return LocaleTexts::weekdayName(weekday, LocaleTexts::WeekdayStyle::fullStandalone, context_);
}

const std::set<Weekday>& RepeatSectionModel::workdays() {
    static const std::set<Weekday> days{Weekday::monday, Weekday::tuesday, Weekday::wednesday, Weekday::thursday,
                                        Weekday::friday};
    return days;
}

const std::set<Weekday>& RepeatSectionModel::weekend() {
    static const std::set<Weekday> days{Weekday::saturday, Weekday::sunday};
    return days;
}

bool RepeatSectionModel::chipOn(const std::set<Weekday>& set) const {
    // The match is exact: Monday to Friday plus Saturday lights neither chip. The circle standing
    // in for an empty selection does not light one either.
    return !draft_.weekdays.empty() && draft_.weekdays == set;
}

// Tapping a chip that is already on writes the same set, so the selection stays and changed() is
// not emitted.
void RepeatSectionModel::tapChip(const std::set<Weekday>& set) {
    RepeatDraft draft = draft_;
    draft.weekdays = set;
    update(draft);
}

QString RepeatSectionModel::monthlyLabel(RepeatDraft::MonthlyMode mode) const {
    switch (mode) {
        case RepeatDraft::MonthlyMode::dayOfMonth:
            return localizedIn(code(), "%1-го числа").arg(start_.day);
        case RepeatDraft::MonthlyMode::lastDay:
            return localizedIn(code(), "В последний день месяца");
        case RepeatDraft::MonthlyMode::nthWeekday:
            return RepeatText::ordinalWeekday(RepeatDraft::startOrdinal(start_), start_.weekday(), context_);
        case RepeatDraft::MonthlyMode::lastWeekday:
            // The ordinal -1 selects the "last" wording in ordinalWeekday().
            return RepeatText::ordinalWeekday(-1, start_.weekday(), context_);
    }
    return {};
}

void RepeatSectionModel::setMonthlyMode(RepeatDraft::MonthlyMode mode) {
    RepeatDraft draft = draft_;
    draft.monthlyMode = mode;
    update(draft);
}

bool RepeatSectionModel::showsEnd() const {
    return showsInterval();
}

void RepeatSectionModel::setEndMode(RepeatDraft::EndMode mode) {
    RepeatDraft draft = draft_;
    draft.endMode = mode;
    update(draft);
}

void RepeatSectionModel::setCount(int64_t count) {
    RepeatDraft draft = draft_;
    draft.count = std::clamp(count, minCount, maxCount);
    update(draft);
}

QString RepeatSectionModel::countLabel() const {
    return localizedIn(code(), "Сколько раз: %1").arg(draft_.count);
}

void RepeatSectionModel::setUntil(Instant until) {
    RepeatDraft draft = draft_;
    // The comparison is between instants: a later moment on the start day is kept with its time,
    // and only an instant before that day's beginning is moved up to it.
    draft.until = std::max(until, untilMinimum());
    update(draft);
}

std::optional<QString> RepeatSectionModel::summary() const {
    const auto rule = draft_.rule(start_, std::nullopt, context_.calendar);
    if (!rule) return std::nullopt;
    return RepeatText::summary(*rule, start_, context_);
}

std::optional<QString> RepeatSectionModel::hint() const {
    // The text itself is not used here; an empty summary means the draft gives no rule to hint
    // about.
    if (!summary()) return std::nullopt;
    if (draft_.kind != RepeatDraft::Kind::monthly || start_.day <= 28) return std::nullopt;
    // The mode the rule is written with: one the start day does not offer writes the day of the month.
    const auto options = monthlyOptions();
    const bool offered = std::find(options.begin(), options.end(), draft_.monthlyMode) != options.end();
    // A stored weekday mode that the start day does not offer still lets the hint through, since
    // the rule then falls back to the day of the month, for instance the 31st.
    if (offered && draft_.monthlyMode != RepeatDraft::MonthlyMode::dayOfMonth) return std::nullopt;
    return localizedIn(
               code(),
               "В месяцах без %1-го числа повтора не будет. Для конца месяца выберите «В последний день месяца».")
        .arg(start_.day);
}

}  // namespace tavlin
