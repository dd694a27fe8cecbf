/*
 * Splits a stored timing into separately editable fields and puts them together again. The
 * constructor keeps the timing along with a snapshot of the date and time fields, and `timing`
 * checks that snapshot before it builds anything, so an edit taken back exactly yields the stored
 * value. `taskInterval` gets its start through `timing` and so follows the same rule.
 */
#include "schedule_editors/schedule_draft.h"

#include "records/clock_time.h"
#include "records/local_date.h"

#include <algorithm>

namespace tavlin {

const std::vector<int64_t>& ScheduleDraft::durationChoices() {
    static const std::vector<int64_t> choices{15, 30, 45, 60, 90, 120, 180, 240};
    return choices;
}

ScheduleDraft::ScheduleDraft(const ItemTiming& timing, std::optional<int64_t> duration, Instant now,
                             const Calendar& calendar)
    : ScheduleDraft(now) {
    if (const auto* allDay = timing.asAllDay()) {
        hasDate = true;
        date = allDay->date.startOfDay(calendar);
    } else if (const auto* at = timing.asAt()) {
        hasDate = true;
        hasTime = true;
        date = at->instant;
        time = at->instant;
    }
    if (duration) durationMin = *duration;
    original = timing;
    // Taken last, once the switches and instants are set. The duration is not part of it, so
    // changing that alone keeps the stored timing.
    originalFields = fields();
}

ItemTiming ScheduleDraft::timing(const Calendar& calendar) const {
    if (original && originalFields && *originalFields == fields()) return *original;
    if (!hasDate) return ItemTiming::none();
    const LocalDate day = LocalDate::fromInstant(date, calendar);
    if (!hasTime) return ItemTiming::allDay(day);
    const DateComponents clock = calendar.components(time);
    // With `date` on 3 May and `time` at 14:30:20 on 1 May, this gives 3 May, 14:30:00.
    const Instant start = ClockTime(clock.hour, clock.minute).on(day, calendar);
    return ItemTiming::at(start, calendar.timeZoneIdentifier());
}

std::vector<int64_t> ScheduleDraft::durationOptions() const {
    std::vector<int64_t> options = durationChoices();
    if (std::find(options.begin(), options.end(), durationMin) == options.end()) {
        // A duration of 50 goes between 45 and 60, one of 300 to the end.
        options.insert(std::upper_bound(options.begin(), options.end(), durationMin), durationMin);
    }
    return options;
}

std::optional<Interval> ScheduleDraft::taskInterval(ItemKind kind, const Calendar& calendar) const {
    if (kind != ItemKind::task) return std::nullopt;
    if (!hasDate || !hasTime || durationMin < 1) return std::nullopt;
    const ItemTiming current = timing(calendar);
    const auto* at = current.asAt();
    if (!at) return std::nullopt;
    return Interval{at->instant, at->instant + static_cast<double>(durationMin) * 60.0};
}

}  // namespace tavlin
