#pragma once

#include <cstdint>
#include <vector>

#include "records/calendar.h"
#include "records/item.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

namespace tavlin {

// What the today screen lists.
struct TodaySections {
    std::vector<Occurrence> overdue;  // unfinished, dated before the day
    std::vector<Occurrence> timed;    // at an instant on the day
    std::vector<Occurrence> allDay;   // the whole of the day
    bool operator==(const TodaySections&) const = default;
};

// The open reminders and tasks of the day's timed list, split at the current instant.
struct TodayAttention {
    std::vector<Occurrence> overdue;
    std::vector<Occurrence> upcoming;
    bool operator==(const TodayAttention&) const = default;
};

struct Today {
    // How far back an unfinished occurrence of a repeating item still counts as overdue.
    static constexpr int64_t recurringOverdueDays = 7;

    static TodaySections sections(const std::vector<Occurrence>& occurrences, const LocalDate& day,
                                  const Calendar& calendar);
    static TodaySections sections(const std::vector<Item>& items, const LocalDate& day, const Calendar& calendar);
    static TodayAttention attention(const TodaySections& sections, Instant now);
};

struct Inbox {
    // Open, undeleted inbox items, newest first (then the greater identifier first).
    static std::vector<Item> items(const std::vector<Item>& items);
};

}  // namespace tavlin
