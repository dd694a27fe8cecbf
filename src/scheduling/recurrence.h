#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/occurrence_exception.h"
#include "records/occurrence_start.h"
#include "scheduling/occurrence.h"
#include "scheduling/rrule.h"

namespace tavlin {

// An original start of a series and the timing its occurrence has before any exception.
struct OriginalStart {
    OccurrenceStart start;
    ItemTiming timing;
    bool operator==(const OriginalStart&) const = default;
};

// One occurrence found by expansion, before its item is copied: which of the expanded items, the
// timing it has, its original start (none for an item without a rule) and the exception that applies.
struct OccurrenceSlot {
    size_t item = 0;
    ItemTiming timing;
    std::optional<OccurrenceStart> original;
    const OccurrenceException* exception = nullptr;
};

// Occurrences of repeating items: date generation, expansion with exceptions, series queries and edits.
// Every operation is a pure function of its arguments (the one exception is the three-argument
// `isOccurrence`, which reads the system zone).
//
// A timed series computes its wall times in the zone its timing names. An identifier that names no
// zone is read as UTC by every operation here, so that keys computed by expansion, by re-keying
// and by series moves agree with each other and on every device.
struct Recurrence {
    // The days on which the rule falls within [from, through], on or after the series start, ascending,
    // at most `limit` of them. COUNT is counted from the series start; UNTIL is the caller's to apply.
    // One call examines at most 100000 periods.
    static std::vector<LocalDate> dates(const RRule& rule, LocalDate start, LocalDate from, LocalDate through,
                                        int64_t limit);

    // The item's rule: none without a rule text, without a timing, or when the text does not parse.
    static std::optional<RRule> rule(const Item& item);
    // The calendar of a zone identifier: that zone, or UTC when it names none.
    static Calendar zoneCalendar(const QString& identifier);
    // The calendar in which a series computes its dates: the zone of a timed item's timing (UTC when
    // it names none), otherwise the fallback's zone.
    static Calendar seriesCalendar(const Item& item, const Calendar& fallback);
    // The instant at which `day` shows the wall time in the calendar's zone: a repeated time gives the
    // earlier instant unless `preferLater`; a skipped time is read with the offset before the change.
    static Instant wallTime(int64_t hour, int64_t minute, int64_t second, const LocalDate& day,
                            const Calendar& calendar, bool preferLater);
    // The original starts of the series within the days [from, through] of `calendar`, ascending.
    static std::vector<OriginalStart> originals(const Item& item, const RRule& rule, LocalDate from, LocalDate through,
                                                const Calendar& calendar, int64_t limit);
    // The occurrences of the items within the days [from, through] of `calendar`, exceptions applied,
    // ordered by start (an all-day occurrence at the start of its day), then by occurrence id.
    static std::vector<Occurrence> expand(const std::vector<Item>& items,
                                          const std::vector<OccurrenceException>& exceptions, LocalDate from,
                                          LocalDate through, const Calendar& calendar);
    // The occurrences `expand` gives, in no particular order and not yet built, for callers that put
    // them in an order of their own before copying any item. The slots point into `exceptions`.
    // With `parts` above one, only the items whose index leaves `part` over when divided by `parts`
    // (so that several threads can share a long list).
    static std::vector<OccurrenceSlot> occurrenceSlots(const std::vector<Item>& items,
                                                       const std::vector<OccurrenceException>& exceptions,
                                                       LocalDate from, LocalDate through, const Calendar& calendar,
                                                       size_t part = 0, size_t parts = 1);
    // The same, for a caller still reading the exceptions: the rules and original starts of the items
    // are found first, then `exceptions()` is called once for the exceptions to apply (which must stay
    // alive until the slots are used).
    static std::vector<OccurrenceSlot> occurrenceSlots(
        const std::vector<Item>& items, const std::function<const std::vector<OccurrenceException>&()>& exceptions,
        LocalDate from, LocalDate through, const Calendar& calendar, size_t part = 0, size_t parts = 1);
    // Appends the occurrence of a slot of `item`, which it shares.
    static void appendOccurrence(std::vector<Occurrence>& into, std::shared_ptr<const Item> item,
                                 const OccurrenceSlot& slot);
    // The same, taking the slot's timing and original start instead of copying them.
    static void appendOccurrence(std::vector<Occurrence>& into, std::shared_ptr<const Item> item,
                                 OccurrenceSlot&& slot);
    // Whether `start` is one of the series' original starts. All-day series with an until instant
    // find its day in the system's zone here; the four-argument form takes that zone from `fallback`.
    static bool isOccurrence(const OccurrenceStart& start, const Item& item, const RRule& rule);
    static bool isOccurrence(const OccurrenceStart& start, const Item& item, const RRule& rule,
                             const Calendar& fallback);

    // The day of a timing: its date, or the day of its instant in its own zone (UTC when the
    // identifier names none); none for no timing.
    static std::optional<LocalDate> dayOf(const ItemTiming& timing);

    // The timing of the first occurrence that the rule produces from the timing's day, within 2930 days.
    static std::optional<ItemTiming> firstOccurrence(const RRule& rule, const ItemTiming& timing,
                                                     const Calendar& calendar);
    // How `next` bounds its search: compute the series' last day, no bound, or a given day.
    struct LastDay {
        enum class Kind { computed, unbounded, day };
        Kind kind = Kind::computed;
        LocalDate date{};
        static LastDay computed() { return {}; }
        static LastDay unbounded() { return {Kind::unbounded, {}}; }
        static LastDay on(LocalDate date) { return {Kind::day, date}; }
    };
    // The first occurrence from `onOrAfter` within the horizon (in windows of 120 days) that satisfies
    // `where`.
    static std::optional<Occurrence> next(const Item& item, const std::vector<OccurrenceException>& exceptions,
                                          LocalDate onOrAfter, const Calendar& calendar, int64_t horizonDays,
                                          LastDay lastDay, const std::function<bool(const Occurrence&)>& where);
    // The day after the last day of a finite series, or the latest day an exception moved an
    // occurrence to, whichever is later; none for an endless or non-repeating item.
    static std::optional<LocalDate> lastDay(const Item& item, const std::vector<OccurrenceException>& exceptions,
                                            const Calendar& calendar);
    // The timing an occurrence had before any exception.
    static ItemTiming originalTiming(const OccurrenceStart& start, const ItemTiming& series);
    // The key an exception takes when the series start moves from `from` to `to`: the same distance in
    // days from the series start, at the new series' time of day, exactly as expansion keys that day.
    static std::optional<OccurrenceStart> rekey(const OccurrenceStart& start, const ItemTiming& from,
                                                const ItemTiming& to);
    // The new series timing when one occurrence moves from `occurrence` to `to` with all repeats.
    static ItemTiming shiftSeries(const ItemTiming& series, const ItemTiming& occurrence, const ItemTiming& to,
                                  const Calendar& calendar);
};

}  // namespace tavlin
