#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "records/calendar.h"
#include "records/clock_time.h"
#include "records/entity_id.h"
#include "records/item.h"
#include "records/local_date.h"
#include "records/occurrence_start.h"
#include "scheduling/occurrence.h"

namespace tavlin {

// One move in time: an item's own timing (no original start), or one occurrence of a series.
struct Reschedule {
    EntityID itemId;
    std::optional<OccurrenceStart> original;
    ItemTiming timing;
    std::optional<int64_t> durationMin;
    bool operator==(const Reschedule&) const = default;
};

size_t qHash(const Reschedule& reschedule, size_t seed = 0) noexcept;

struct RescheduleSuggestion {
    enum class Label { freeWindow, inAnHour, tonight, tomorrowMorning, day };

    Label label = Label::day;
    ItemTiming timing;
    std::optional<int64_t> durationMin;

    Reschedule reschedule(const EntityID& itemId) const {
        return Reschedule{itemId, std::nullopt, timing, durationMin};
    }
    Reschedule reschedule(const Occurrence& occurrence) const {
        return Reschedule{occurrence.stored().id, occurrence.original, timing, durationMin};
    }
    bool operator==(const RescheduleSuggestion&) const = default;
};

size_t qHash(const RescheduleSuggestion& suggestion, size_t seed = 0) noexcept;

// The proposed new place of one entry of a day being taken off.
struct DayOffMove {
    Item item;                                // with that occurrence's own timing and state
    std::optional<OccurrenceStart> original;  // present for an occurrence of a series
    std::optional<ItemTiming> timing;         // absent: no place found, the entry stays
    std::optional<int64_t> durationMin;

    // Formed as the occurrence's identifier.
    QString id() const;
    std::optional<Reschedule> reschedule() const;
    bool operator==(const DayOffMove&) const = default;
};

size_t qHash(const DayOffMove& move, size_t seed = 0) noexcept;

struct DayOffRange {
    LocalDate first;
    LocalDate last;
    bool operator==(const DayOffRange&) const = default;
};

// Proposed new times: reschedule suggestions and day-off moves. Every `at` timing made here carries
// the zone identifier of the calendar passed in.
struct Rescheduler {
    static constexpr ClockTime morningTime{9, 0};
    static constexpr ClockTime eveningTime{19, 0};

    // Up to `count` dates from `from` on that are not days off, scanning count + 21 dates.
    static std::vector<LocalDate> nextDays(const LocalDate& from, int64_t count, const std::set<LocalDate>& daysOff,
                                           const Calendar& calendar);
    static std::vector<RescheduleSuggestion> suggestions(const Occurrence& occurrence,
                                                         const std::vector<Occurrence>& occurrences,
                                                         const std::set<LocalDate>& daysOff, Instant now,
                                                         const Calendar& calendar, int64_t count);
    static std::vector<RescheduleSuggestion> suggestions(const Item& item, const std::vector<Item>& items,
                                                         const std::set<LocalDate>& daysOff, Instant now,
                                                         const Calendar& calendar, int64_t count);

    // The later of the day after the day off and today.
    static LocalDate firstDayAfterDayOff(const LocalDate& dayOff, Instant now, const Calendar& calendar);
    // The days whose occurrences the day-off plan needs as its busy picture.
    static DayOffRange dayOffRange(const LocalDate& dayOff, Instant now, const Calendar& calendar);
    static std::vector<DayOffMove> planDayOff(const LocalDate& dayOff, const std::vector<Occurrence>& occurrences,
                                              const std::set<LocalDate>& daysOff, Instant now,
                                              const Calendar& calendar);
    static std::vector<DayOffMove> planDayOff(const LocalDate& dayOff, const std::vector<Item>& items,
                                              const std::set<LocalDate>& daysOff, Instant now,
                                              const Calendar& calendar);
};

}  // namespace tavlin
