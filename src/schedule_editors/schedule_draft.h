#pragma once

#include "records/calendar.h"
#include "records/instant.h"
#include "records/item.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tavlin {

// The editable date, time and duration of an entry, as the schedule rows show them: a date switch and day, a
// time switch and time of day, and a duration. A draft whose date and time fields are left as they were made
// gives back exactly the timing it was made from (zone and seconds included); any other state of those fields
// gives a timing built anew in the calendar passed to `timing` (the device's), seconds zero.
// A plain value; the calendar is always passed in (the device's current one in the application, a fixed one
// in tests).
struct ScheduleDraft {
    // The four fields the "unchanged" test compares; instants compare exactly, not by day or minute.
    struct Fields {
        bool hasDate = false;
        Instant date;
        bool hasTime = false;
        Instant time;
        bool operator==(const Fields&) const = default;
    };

    bool hasDate = false;
    Instant date;  // its day in the calendar is the chosen day
    bool hasTime = false;
    Instant time;                              // its hour and minute in the calendar are the chosen time of day
    int64_t durationMin = defaultDurationMin;  // always present; 60 when the entry has none
    std::optional<ItemTiming> original;        // the timing the draft was made from
    std::optional<Fields> originalFields;      // the four fields as they stood when the draft was made

    static constexpr int64_t defaultDurationMin = 60;
    // The fixed duration choices, in minutes and in this order.
    static const std::vector<int64_t>& durationChoices();

    // The empty draft of an editor that has not been given a timing: no date, no time, both at `now`, 60 minutes,
    // nothing remembered (so it never reads as unchanged).
    explicit ScheduleDraft(Instant now) : date(now), time(now) {}

    // A draft for a stored timing: a whole day sets the date switch and the day's first instant in `calendar`
    // (time stays `now`); an instant sets both switches and both fields to it (its zone is not used for the
    // fields); none changes nothing. A given duration replaces 60 in every case. Remembers the timing and the
    // four fields as they now stand.
    ScheduleDraft(const ItemTiming& timing, std::optional<int64_t> durationMin, Instant now, const Calendar& calendar);

    // The timing the draft stands for now: the remembered timing, unchanged, when the four fields equal the
    // remembered ones exactly; otherwise none without a date (whatever the time switch says), a whole day (the
    // day of `date` in `calendar`) without a time, and else the day of `date` at the hour and minute of `time`
    // in `calendar`, seconds zero, with the calendar's zone. A wall time skipped by a clock change gives the moment
    // the clocks jump forward, a repeated one the earlier instant.
    ItemTiming timing(const Calendar& calendar) const;

    // The duration choices for the current duration: the fixed list, with the current value added in sorted
    // place when it is not one of them.
    std::vector<int64_t> durationOptions() const;

    // Whether the duration row is shown: only for a task with a date and a time.
    bool showsDuration(ItemKind kind) const { return kind == ItemKind::task && hasDate && hasTime; }
    // Whether the whole-day footer is shown: with a date and without a time.
    bool showsWholeDayFooter() const { return hasDate && !hasTime; }

    // The stretch of time a task occupies: from the timing's instant for `durationMin` minutes. None for a note
    // or a reminder, without a date or a time, with a duration below 1, or when the timing is not an instant.
    // An unchanged draft thus gives the stored start, seconds included.
    std::optional<Interval> taskInterval(ItemKind kind, const Calendar& calendar) const;

    // Sets date and time to `start` (the move to a free slot); the switches and the duration stay.
    void moveTo(Instant start) {
        date = start;
        time = start;
    }

    Fields fields() const { return Fields{hasDate, date, hasTime, time}; }
    // All seven fields, the remembered timing and fields included (an absent and a present one differ).
    bool operator==(const ScheduleDraft&) const = default;
};

}  // namespace tavlin
