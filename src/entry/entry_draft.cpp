/*
 * Lays the person's choices over what the parser finds in the phrase and builds the item to be
 * saved. The draft stores only inputs: resolved() parses the text anew on each call and settles
 * day, time, rule, duration, title, kind and alarm, and Resolved::entry() turns that result into
 * an item with at most one reminder. remove() and choose() edit the inputs, so their effect shows
 * at the next resolved().
 */
#include "entry/entry_draft.h"

#include <algorithm>

#include "entry/phrase_parser.h"
#include "scheduling/recurrence.h"

namespace tavlin {

// The values are stored as overrides, so text typed later cannot move the start. Seconds are
// dropped: a start at 14:37:45 gives 14:37.
EntryDraft::EntryDraft(std::optional<Instant> start, const Calendar& calendar) {
    if (!start) return;
    const DateComponents c = calendar.components(*start);
    date = std::optional<LocalDate>(LocalDate::fromInstant(*start, calendar));
    time = std::optional<ClockTime>(ClockTime(c.hour, c.minute));
    duration = std::optional<int>(60);
    kind = ItemKind::task;
}

EntryDraft::Resolved EntryDraft::resolved(Instant now, const Calendar& calendar) const {
    Resolved r;
    r.parsed = PhraseParser::parse(text, now, calendar, ignored);
    // An override that is present wins even when its inner value is empty; that is how a cleared
    // rule hides one the phrase contains.
    r.rule = rule ? *rule : r.parsed.rule;
    r.time = time ? *time : r.parsed.time;

    if (date && *date) {
        r.date = **date;
        r.dateIsImplicit = false;
    } else if (!date && r.parsed.date) {
        r.date = r.parsed.date;
        r.dateIsImplicit = r.parsed.dateIsImplicit;
    } else {
        // Reached when the day was cleared or the phrase has none. A time or a rule still needs a
        // day to stand on, so today is used even after clearing.
        if (r.time || r.rule) r.date = LocalDate::fromInstant(now, calendar);
        // As the resolution defines it: true whenever the person has not touched the day.
        r.dateIsImplicit = !date;
    }

    // The series starts on the rule's first day on or after the chosen one.
    if (r.rule && r.date) {
        const auto first = Recurrence::firstOccurrence(*r.rule, ItemTiming::allDay(*r.date), calendar);
        // Only the day moves; dateIsImplicit keeps saying where the original day came from.
        if (first && first->asAllDay()) r.date = first->asAllDay()->date;
    }

    r.duration = duration ? *duration : r.parsed.durationMin;
    r.title = (title ? *title : r.parsed.title).trimmed();

    // The missing day is tested before the chosen kind, so a task without a day still resolves to
    // a note.
    if (!r.date) {
        r.kind = ItemKind::note;
    } else if (kind) {
        r.kind = *kind;
    } else {
        r.kind = r.time && r.duration ? ItemKind::task : ItemKind::reminder;
    }
    r.alarm = r.date && (important || (r.parsed.alarm && !ignored.contains(PhraseComponent::alarm)));
    return r;
}

std::optional<int> EntryDraft::Resolved::savedDuration() const {
    if (kind != ItemKind::task || !time) return std::nullopt;
    return duration.value_or(60);
}

// A start equal to `now` is not past, and neither a repeating entry nor one without a clock time
// ever counts as past.
bool EntryDraft::Resolved::isInPast(Instant now, const Calendar& calendar) const {
    if (rule || !time) return false;
    const ItemTiming timing = PhraseParser::timing(date, time, calendar);
    const auto* at = timing.asAt();
    return at && at->instant < now;
}

EntryDraft::Entry EntryDraft::Resolved::entry(const QString& itemTitle, const std::optional<EntityID>& listId,
                                              const Calendar& calendar, Instant now,
                                              const EntityIdGenerator& newId) const {
    ItemTiming timing = PhraseParser::timing(date, time, calendar);
    if (rule) {
        // resolved() aligned the day alone; this repeats the search with the clock time included.
        if (auto first = Recurrence::firstOccurrence(*rule, timing, calendar)) timing = *first;
    }
    // True for all-day timings too, so an entry with a day but no time stays out of the inbox and,
    // unless it is a note, gets a reminder.
    const bool timed = !timing.isNone();

    Entry entry;
    Item& item = entry.item;
    item.id = newId(now);
    item.listId = listId;
    item.kind = kind;
    item.title = itemTitle;
    item.body = QString();
    item.status = ItemStatus::open;
    item.doneAt = std::nullopt;
    item.inInbox = !timed && !listId;
    item.timing = timing;
    if (const auto minutes = savedDuration()) item.durationMin = *minutes;
    if (timed && rule) item.rrule = rule->string();
    item.important = timed && alarm && kind != ItemKind::note;
    item.sort = 0;
    item.createdAt = now;
    item.updatedAt = now;
    item.deleted = false;

    if (timed && kind != ItemKind::note) {
        Reminder reminder;
        // The item's identifier is requested before the reminder's, an order that a generator
        // handing out fixed ids depends on.
        reminder.id = newId(now);
        reminder.itemId = item.id;
        reminder.trigger = ReminderTrigger::offset(0);
        reminder.level = item.important ? ReminderLevel::alarm : ReminderLevel::notify;
        reminder.updatedAt = now;
        reminder.deleted = false;
        entry.reminders.push_back(reminder);
    }
    return entry;
}

void EntryDraft::remove(PhraseComponent component) {
    // Without this the next parse would find the component in the text again, since resetting an
    // override means falling back to the parser.
    ignored.insert(component);
    switch (component) {
        case PhraseComponent::date:
            date.reset();
            break;
        case PhraseComponent::time:
            time.reset();
            break;
        case PhraseComponent::duration:
            duration.reset();
            // A task kept without its duration would be saved with the default 60 minutes;
            // dropping the kind lets resolved() derive it again.
            if (kind == ItemKind::task) kind.reset();
            break;
        case PhraseComponent::repeat:
            rule.reset();
            break;
        case PhraseComponent::alarm:
            important = false;
            break;
    }
}

void EntryDraft::choose(ItemKind chosen, Instant now, const Calendar& calendar) {
    if (chosen == ItemKind::note) {
        for (PhraseComponent c :
             {PhraseComponent::date, PhraseComponent::time, PhraseComponent::duration, PhraseComponent::repeat})
            ignored.insert(c);
        duration.reset();
        rule.reset();
        // Cleared rather than reset, so day and time count as the person's decision. Choosing a
        // task or reminder later finds both missing and fills them from nextSlot().
        date = clearedOverride<LocalDate>();
        time = clearedOverride<ClockTime>();
        important = false;
    } else {
        const Resolved r = resolved(now, calendar);
        if (!r.date || !r.time) {
            const Slot slot = nextSlot(now, calendar);
            // A resolved time always brings a day with it, so when the day is missing the time is
            // too and the whole slot is taken. With just the time missing, the known day is kept
            // and only the slot's hour is used.
            if (!r.date) date = std::optional<LocalDate>(slot.day);
            if (!r.time) time = std::optional<ClockTime>(slot.time);
        }
    }
    kind = chosen;
}

// Looks at the clock alone, not at existing items. Both 14:00 and 14:20 give 15:00, 21:59 gives
// 22:00, and 22:05 gives 09:00 on the next day.
EntryDraft::Slot EntryDraft::nextSlot(Instant after, const Calendar& calendar) {
    const int64_t candidate = calendar.components(after).hour + 1;
    const LocalDate day = LocalDate::fromInstant(after, calendar);
    if (candidate >= 23) return {day.adding(1, calendar), ClockTime(9, 0)};
    return {day, ClockTime(candidate, 0)};
}

}  // namespace tavlin
