#pragma once

#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "scheduling/free_time.h"
#include "scheduling/occurrence.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The overlaps of an edited task with other tasks, and the first free slot of its length when it has any.
struct ConflictInfo {
    std::optional<Interval> interval;    // the task interval this was computed for
    std::vector<BusyBlock> conflicts;    // by start, ties by occurrence identifier
    std::optional<Interval> freeWindow;  // only with conflicts, when a slot was found

    // Pure. No interval gives the empty info. Otherwise the busy blocks of `occurrences` overlapping the interval
    // (touching ones do not; the block whose occurrence identifier or item identifier equals `excluding` is left
    // out, so another occurrence of the edited series still counts), and, only when there are some, the first
    // free window of the interval's length from the later of its start and `now` (15-minute grid, 08:00 to 22:00,
    // days off skipped, 21 days).
    static ConflictInfo compute(const std::optional<Interval>& interval, const std::vector<Occurrence>& occurrences,
                                const std::set<LocalDate>& daysOff, const std::optional<QString>& excluding,
                                Instant now, const Calendar& calendar);

    // The instant around which an editor observes busy time for a task interval: the later of its start and
    // `now` (a task in the past is observed around today); none without an interval.
    static std::optional<Instant> observedDate(const std::optional<Interval>& interval, Instant now);

    bool operator==(const ConflictInfo&) const = default;
};

}  // namespace tavlin
