#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "entry/parsed_phrase.h"
#include "entry/phrase_component.h"
#include "records/calendar.h"
#include "records/clock_time.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/reminder.h"
#include "scheduling/rrule.h"

namespace tavlin {

// A value the person may override: not overridden (std::nullopt: take what the parser found),
// set to nothing (an empty inner optional: the person cleared it), or set to a value.
template <class T>
using Override = std::optional<std::optional<T>>;

// The override that clears a value.
template <class T>
Override<T> clearedOverride() {
    return std::optional<T>{};
}

// Makes the identifiers of new records; EntityID::generate in the application, fixed ids in tests.
using EntityIdGenerator = std::function<EntityID(Instant)>;

// The editable state of one entry being captured: the phrase, the parts switched off and the
// person's own choices laid over what the parser finds. A plain value; every operation that depends
// on the time takes the instant and the calendar.
struct EntryDraft {
    QString text;
    PhraseComponents ignored;
    Override<LocalDate> date;
    Override<ClockTime> time;
    Override<int> duration;  // minutes
    Override<RRule> rule;
    std::optional<QString> title;
    std::optional<ItemKind> kind;
    bool important = false;

    // The new item and its reminders, built but not stored.
    struct Entry {
        Item item;
        std::vector<Reminder> reminders;
    };

    // A draft resolved against an instant: the parse with the overrides laid over it.
    struct Resolved {
        ParsedPhrase parsed;
        std::optional<LocalDate> date;
        bool dateIsImplicit = false;
        std::optional<ClockTime> time;
        std::optional<int> duration;
        std::optional<RRule> rule;
        QString title;
        ItemKind kind = ItemKind::note;
        bool alarm = false;

        // The duration stored with the item: a task with a time keeps its duration (60 when none).
        std::optional<int> savedDuration() const;
        bool isInPast(Instant now, const Calendar& calendar) const;
        // The item (with the caller's title and list) and its one reminder at the start, if any.
        // `now` stamps the records and their new identifiers.
        Entry entry(const QString& title, const std::optional<EntityID>& listId, const Calendar& calendar, Instant now,
                    const EntityIdGenerator& newId = &EntityID::generate) const;

        bool operator==(const Resolved&) const = default;
    };

    struct Slot {
        LocalDate day;
        ClockTime time;
        bool operator==(const Slot&) const = default;
    };

    EntryDraft() = default;
    // A draft for a start instant is a one-hour task at that moment; without one, an empty draft.
    EntryDraft(std::optional<Instant> start, const Calendar& calendar);

    Resolved resolved(Instant now, const Calendar& calendar) const;
    // A chip removed: the component is switched off and its override dropped.
    void remove(PhraseComponent component);
    // A kind chosen: a note drops the schedule; a reminder or task gets the next free slot for
    // whatever day or time is missing.
    void choose(ItemKind chosen, Instant now, const Calendar& calendar);
    // The next whole hour after the instant, or 09:00 the next day when that would be 23:00 or later.
    static Slot nextSlot(Instant after, const Calendar& calendar);

    bool operator==(const EntryDraft&) const = default;
};

}  // namespace tavlin
