#pragma once

#include <cstdint>
#include <vector>

#include "records/local_date.h"
#include "scheduling/rrule.h"

namespace tavlin {

// Occurrences of repeating items: date generation, expansion with exceptions, series queries and edits.
struct Recurrence {
    // The days on which the rule falls within [from, through], on or after the series start, ascending,
    // at most `limit` of them. COUNT is counted from the series start; UNTIL is the caller's to apply.
    // One call examines at most 100000 periods.
    static std::vector<LocalDate> dates(const RRule& rule, LocalDate start, LocalDate from, LocalDate through,
                                        int64_t limit);
};

}  // namespace tavlin
