/*
 * Holds the value logic of a chip editor, free of widgets. Loading fills the one state field that
 * the target uses from the draft's resolution, the editor changes that field, and applying writes
 * it back to the draft. A day and a time both travel through the single instant `date`, so both
 * steps must read it with the same calendar.
 */
#include "entry/capture/chip_editor_model.h"

#include <algorithm>

namespace tavlin {

QString toText(ChipEditorTarget target) {
    switch (target) {
        case ChipEditorTarget::date:
            return QStringLiteral("date");
        case ChipEditorTarget::time:
            return QStringLiteral("time");
        case ChipEditorTarget::duration:
            return QStringLiteral("duration");
        case ChipEditorTarget::repeat:
            return QStringLiteral("repeat");
        case ChipEditorTarget::title:
            return QStringLiteral("title");
    }
    // Reached only for a value outside the enum, since each case above returns.
    return {};
}

// Searches by comparing against toText, so the two directions share one spelling. The match is
// exact and case-sensitive. A target added to the enum must be added to this list too, or its text
// gives nullopt.
std::optional<ChipEditorTarget> chipEditorTargetFromText(const QString& text) {
    for (auto target : {ChipEditorTarget::date, ChipEditorTarget::time, ChipEditorTarget::duration,
                        ChipEditorTarget::repeat, ChipEditorTarget::title}) {
        if (toText(target) == text) return target;
    }
    return std::nullopt;
}

const char* chipEditorTitleKey(ChipEditorTarget target) {
    switch (target) {
        case ChipEditorTarget::date:
            return "День";
        case ChipEditorTarget::time:
            return "Время";
        case ChipEditorTarget::duration:
            return "Длительность";
        case ChipEditorTarget::repeat:
            return "Повтор";
        case ChipEditorTarget::title:
            return "Заголовок";
    }
    return "";
}

Instant todayAt(const ClockTime& time, Instant now, const Calendar& calendar, Instant fallback) {
    // The calendar's zone decides which day `now` falls on, which matters close to midnight.
    const DateComponents today = calendar.components(now);
    const std::optional<Instant> at = calendar.instant(today.year, today.month, today.day, time.hour(), time.minute(),
                                                       0, SkippedTime::ShiftByGap, RepeatedTime::Earlier);
    return at.value_or(fallback);
}

LocalDate ChipEditorState::repeatStart(const EntryDraft::Resolved& resolved, Instant now, const Calendar& calendar) {
    return resolved.date.value_or(LocalDate::fromInstant(now, calendar));
}

ChipEditorState ChipEditorState::load(ChipEditorTarget target, const EntryDraft::Resolved& resolved, Instant now,
                                      const Calendar& calendar) {
    // Fields the target does not use keep these starting values.
    ChipEditorState state{target, now, 60, RepeatDraft(now, calendar), {}};
    switch (target) {
        case ChipEditorTarget::date:
            // The day is kept as the instant it starts, from which apply gets the same day back.
            state.date = resolved.date.value_or(LocalDate::fromInstant(now, calendar)).startOfDay(calendar);
            break;
        case ChipEditorTarget::time:
            // `now` is also the fallback, so the picker shows the current time if the calendar
            // cannot form the instant.
            state.date = todayAt(resolved.time.value_or(ClockTime(9, 0)), now, calendar, now);
            break;
        case ChipEditorTarget::duration:
            state.minutes = resolved.duration.value_or(60);
            break;
        case ChipEditorTarget::repeat: {
            const LocalDate start = repeatStart(resolved, now, calendar);
            // A missing rule is passed on as nullopt, not as an empty string.
            const std::optional<QString> text = resolved.rule ? std::optional(resolved.rule->string()) : std::nullopt;
            state.repeatDraft = RepeatDraft::read(text, start, std::nullopt, now, calendar);
            break;
        }
        case ChipEditorTarget::title:
            state.title = resolved.title;
            break;
    }
    return state;
}

void ChipEditorState::apply(EntryDraft& draft, const EntryDraft::Resolved& resolved, Instant now,
                            const Calendar& calendar) const {
    switch (target) {
        case ChipEditorTarget::date:
            draft.date = Override<LocalDate>(LocalDate::fromInstant(date, calendar));
            break;
        case ChipEditorTarget::time: {
            // Only the hour and minute are taken; the day in the instant is just a carrier for
            // them.
            const DateComponents parts = calendar.components(date);
            draft.time = Override<ClockTime>(ClockTime(parts.hour, parts.minute));
            break;
        }
        case ChipEditorTarget::duration:
            draft.duration = Override<int>(minutes);
            break;
        case ChipEditorTarget::repeat: {
            // A timed entry's end date is written in the device's zone; an all-day entry's without one.
            const std::optional<QTimeZone> zone =
                resolved.time ? std::optional(calendar.timeZone()) : std::optional<QTimeZone>();
            const LocalDate start = repeatStart(resolved, now, calendar);
            draft.rule = Override<RRule>(repeatDraft.rule(start, zone, calendar));
            if (repeatDraft.kind == RepeatDraft::Kind::never) draft.ignored.insert(PhraseComponent::repeat);
            break;
        }
        case ChipEditorTarget::title:
            // Unlike the other targets, the title is assigned without an Override. Text made only
            // of spaces becomes an empty string.
            draft.title = title.trimmed();
            break;
    }
}

std::vector<int> ChipEditorState::durationOptions() const {
    std::vector<int> options{15, 30, 45, 60, 90, 120, 180, 240};
    // The duration box looks up the current value by its minutes, so the list has to contain it.
    // The insert goes before the first larger option and keeps the order: 50 lands between 45 and
    // 60, 10 at the front and 300 at the end.
    if (std::find(options.begin(), options.end(), minutes) == options.end()) {
        options.insert(std::upper_bound(options.begin(), options.end(), minutes), minutes);
    }
    return options;
}

}  // namespace tavlin
