#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "records/calendar.h"
#include "records/local_date.h"
#include "scheduling/free_time.h"
#include "scheduling/occurrence.h"
#include "scheduling/rescheduler.h"

namespace tavlin {

// The outcome of dropping a dragged timed entry.
struct DragPlan {
    Occurrence occurrence;  // as it was before the move
    Reschedule reschedule;  // the move itself
    std::vector<BusyBlock> conflicts;
    std::optional<Interval> freeWindow;  // only with conflicts, when one was found

    // The same move, started at the free window instead.
    std::optional<Reschedule> toFreeWindow() const;
    bool operator==(const DragPlan&) const = default;
};

size_t qHash(const DragPlan& plan, size_t seed = 0) noexcept;

struct DragMove {
    static constexpr int64_t snapMinutes = 15;

    // The new start after a drag by whole days and by minutes (snapped to 15) within the target day.
    static Instant target(Instant from, int64_t days, double minutes, const Calendar& calendar);
    static std::optional<DragPlan> plan(const Occurrence& occurrence, Instant to,
                                        const std::vector<Occurrence>& occurrences, const std::set<LocalDate>& daysOff,
                                        Instant now, const Calendar& calendar);
};

}  // namespace tavlin
