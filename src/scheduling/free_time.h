#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "records/calendar.h"
#include "records/clock_time.h"
#include "records/entity_id.h"
#include "records/instant.h"
#include "records/item.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

namespace tavlin {

// One busy stretch of one occurrence.
struct BusyBlock {
    EntityID itemId;
    QString occurrenceId;
    QString title;
    Interval interval;

    BusyBlock() = default;
    // An absent occurrence identifier becomes the item identifier's text.
    BusyBlock(const EntityID& itemId, const std::optional<QString>& occurrenceId, const QString& title,
              const Interval& interval)
        : itemId(itemId), occurrenceId(occurrenceId.value_or(itemId.string())), title(title), interval(interval) {}
    bool operator==(const BusyBlock&) const = default;
};

size_t qHash(const BusyBlock& block, size_t seed = 0) noexcept;

// The wall-clock window of a day in which free time is proposed.
struct ProposalHours {
    ClockTime start{8, 0};
    ClockTime end{22, 0};

    static ProposalHours standard() { return ProposalHours{ClockTime(8, 0), ClockTime(22, 0)}; }
    // [start, end] of the day, or no value when the end is not after the start.
    std::optional<Interval> span(const LocalDate& day, const Calendar& calendar) const;
    bool operator==(const ProposalHours&) const = default;
};

size_t qHash(const ProposalHours& hours, size_t seed = 0) noexcept;

// Busy time, conflicts and free time among timed tasks.
struct FreeTime {
    static constexpr double step = 900.0;  // proposed windows start on this grid
    static constexpr int64_t horizonDays = 21;

    // [start, start + duration] of an open, undeleted, timed task with a duration of at least a minute.
    static std::optional<Interval> busyInterval(const Item& item);
    static std::optional<Interval> busyInterval(const Occurrence& occurrence);
    static std::vector<BusyBlock> busyBlocks(const std::vector<Occurrence>& occurrences,
                                             const std::optional<QString>& excluding);
    static std::vector<BusyBlock> busyBlocks(const std::vector<Item>& items, const std::optional<EntityID>& excluding);
    // The intervals of `busyBlocks`, ordered by start (equal starts by end), without
    // building an identifier text for every occurrence: for callers that need only the busy time.
    static std::vector<Interval> busyIntervals(const std::vector<Occurrence>& occurrences,
                                               const std::optional<QString>& excluding);
    // Touching intervals do not overlap.
    static bool overlaps(const Interval& a, const Interval& b);
    static std::vector<BusyBlock> conflicts(const Interval& interval, const std::vector<Occurrence>& occurrences,
                                            const std::optional<QString>& excluding);
    static std::vector<BusyBlock> conflicts(const Interval& interval, const std::vector<Item>& items,
                                            const std::optional<EntityID>& excluding);
    static Instant roundUp(Instant instant, double step);
    // Up to `count` windows of `duration` seconds on the grid, inside the proposal hours, skipping days off.
    static std::vector<Interval> freeWindows(double duration, Instant from, const std::vector<Interval>& busy,
                                             const std::set<LocalDate>& daysOff, const Calendar& calendar,
                                             int64_t count, const ProposalHours& hours, int64_t horizonDays);
    static std::optional<Interval> firstFreeWindow(const Interval& like, const std::vector<Occurrence>& occurrences,
                                                   const std::optional<QString>& excluding,
                                                   const std::set<LocalDate>& daysOff, Instant now,
                                                   const Calendar& calendar);
    static std::optional<Interval> firstFreeWindow(const Interval& like, const std::vector<Item>& items,
                                                   const std::optional<EntityID>& excluding,
                                                   const std::set<LocalDate>& daysOff, Instant now,
                                                   const Calendar& calendar);
    // The stretches of the day's proposal hours free of busy time, at least `minimum` seconds long.
    static std::vector<Interval> freeGaps(const LocalDate& day, const std::vector<Interval>& busy,
                                          const Calendar& calendar, double minimum, const ProposalHours& hours,
                                          std::optional<Instant> notBefore);
};

}  // namespace tavlin
