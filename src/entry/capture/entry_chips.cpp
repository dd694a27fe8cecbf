/*
 * Turns a resolved draft into the chips the sheet shows: for each one its role, symbol name, text,
 * look and whether it can be removed. The chips function checks the resolution field by field and
 * takes the words from the helpers above it, which format days, times and kinds for the given
 * locale and calendar. The role alone then decides what a chip's menu can act on, through
 * component and editorTarget. Nothing is kept between calls, and the current moment is passed in,
 * so equal input gives equal chips.
 */
#include "entry/capture/entry_chips.h"

#include "app/localized.h"
#include "schedule_editors/repeat_text.h"
#include "scheduling/recurrence.h"

namespace tavlin {

// Kind, alert and title have no part of the phrase to switch off and give nothing. A chip marked
// removable must have a component here, because the row's menu dereferences the result without a
// check.
std::optional<PhraseComponent> EntryChip::component() const {
    switch (role) {
        case Role::day:
            return PhraseComponent::date;
        case Role::time:
            return PhraseComponent::time;
        case Role::duration:
            return PhraseComponent::duration;
        case Role::repeat:
            return PhraseComponent::repeat;
        default:
            return std::nullopt;
    }
}

std::optional<ChipEditorTarget> EntryChip::editorTarget() const {
    switch (role) {
        case Role::day:
            return ChipEditorTarget::date;
        case Role::time:
            return ChipEditorTarget::time;
        case Role::duration:
            return ChipEditorTarget::duration;
        case Role::repeat:
            return ChipEditorTarget::repeat;
        case Role::title:
            return ChipEditorTarget::title;
        default:
            return std::nullopt;
    }
}

namespace EntryChips {

// Days are compared as calendar dates, not as spans of 24 hours, so at 23:50 a draft for ten
// minutes later already reads as tomorrow. The weekday is left out for tomorrow, where the word
// says enough.
QString dayText(const LocalDate& day, Instant now, const TextContext& context) {
    const Calendar& calendar = context.calendar;
    const Instant start = day.startOfDay(calendar);
    const LocalDate today = LocalDate::fromInstant(now, calendar);
    if (day == today) return localized("Сегодня");
    if (day == today.adding(1, calendar)) {
        return localized("Завтра") + QStringLiteral(", ") + skeletonText("dMMM", start, context);
    }
    return skeletonText("EEEdMMM", start, context);
}

// The formatter needs an instant, so the clock time is first set on today's date. The "j" of the
// skeleton leaves the choice of a 12 or 24 hour clock to the locale.
QString clockText(const ClockTime& time, Instant now, const TextContext& context) {
    return skeletonText("jmm", todayAt(time, now, context.calendar, now), context);
}

// Falls back to the given day when the rule yields no occurrence, or one that is not all-day.
LocalDate firstDay(const RRule& rule, const LocalDate& day, const Calendar& calendar) {
    const std::optional<ItemTiming> first = Recurrence::firstOccurrence(rule, ItemTiming::allDay(day), calendar);
    if (first && first->asAllDay()) return first->asAllDay()->date;
    return day;
}

QString kindText(ItemKind kind) {
    switch (kind) {
        case ItemKind::note:
            return localized("Заметка во входящие");
        case ItemKind::reminder:
            return localized("Напоминание");
        case ItemKind::task:
            return localized("Задача в календаре");
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a kind added later.
    return {};
}

QString kindIcon(ItemKind kind) {
    switch (kind) {
        case ItemKind::note:
            return QStringLiteral("note.text");
        case ItemKind::reminder:
            return QStringLiteral("bell");
        case ItemKind::task:
            return QStringLiteral("calendar");
    }
    return {};
}

QString kindOptionText(ItemKind kind) {
    switch (kind) {
        case ItemKind::note:
            return localized("Заметка");
        case ItemKind::reminder:
            return localized("Напоминание");
        case ItemKind::task:
            return localized("Задача");
    }
    return {};
}

// The order of the blocks is the order on screen. The kind chip is the one added without a
// condition, so the row is never empty: a note with just a title gives kind, then title.
std::vector<EntryChip> chips(const EntryDraft::Resolved& r, Instant now, const TextContext& context) {
    using Role = EntryChip::Role;
    std::vector<EntryChip> row;
    if (r.date) {
        // A day that was merely implied cannot be removed.
        row.push_back({Role::day, QStringLiteral("calendar"), dayText(*r.date, now, context), ChipStyle::accent,
                       !r.dateIsImplicit});
    }
    if (r.time) {
        row.push_back({Role::time, QStringLiteral("clock"), clockText(*r.time, now, context), ChipStyle::accent, true});
    }
    if (const std::optional<int> minutes = r.savedDuration()) {
        row.push_back(
            {Role::duration, QStringLiteral("timer"), durationText(*minutes, context), ChipStyle::accent, true});
    }
    row.push_back({Role::kind, kindIcon(r.kind), kindText(r.kind), ChipStyle::accent, false});
    // A rule without a date gets no chip, since its summary is worded from the first day it falls
    // on.
    if (r.rule && r.date) {
        const LocalDate start = firstDay(*r.rule, *r.date, context.calendar);
        row.push_back({Role::repeat, QStringLiteral("repeat"), RepeatText::summary(*r.rule, start, context),
                       ChipStyle::accent, true});
    }
    if (r.date && r.kind != ItemKind::note) {
        if (r.alarm)
            row.push_back({Role::alert, QStringLiteral("alarm"), localized("Будильник"), ChipStyle::alarm, false});
        else
            row.push_back({Role::alert, QStringLiteral("bell"), localized("Уведомление"), ChipStyle::accent, false});
    }
    if (!r.title.isEmpty()) row.push_back({Role::title, QStringLiteral("pencil"), r.title, ChipStyle::plain, false});
    return row;
}

}  // namespace EntryChips

}  // namespace tavlin
