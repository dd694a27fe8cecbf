/*
 * Finds which occurrences overlap a task's interval and, if some do, where the task could move
 * instead.
 */
#include "schedule_editors/conflict_info.h"

#include <algorithm>

namespace tavlin {

ConflictInfo ConflictInfo::compute(const std::optional<Interval>& interval, const std::vector<Occurrence>& occurrences,
                                   const std::set<LocalDate>& daysOff, const std::optional<QString>& excluding,
                                   Instant now, const Calendar& calendar) {
    ConflictInfo info;
    if (!interval) return info;
    info.interval = interval;
    info.conflicts = FreeTime::conflicts(*interval, occurrences, excluding);
    // The search for a free window runs only after a conflict is found, so an empty freeWindow can
    // also mean there was nothing to avoid.
    if (!info.conflicts.empty()) {
        info.freeWindow = FreeTime::firstFreeWindow(*interval, occurrences, excluding, daysOff, now, calendar);
    }
    return info;
}

std::optional<Instant> ConflictInfo::observedDate(const std::optional<Interval>& interval, Instant now) {
    if (!interval) return std::nullopt;
    // A start at 14:00 with now at 15:30 gives 15:30.
    return std::max(interval->start, now);
}

}  // namespace tavlin
