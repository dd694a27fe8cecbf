#pragma once

#include "records/calendar.h"
#include "records/instant.h"
#include "records/local_date.h"
#include "scheduling/occurrence.h"

#include <QString>

#include <vector>

namespace tavlin {

// One timed occurrence placed on a day's timeline: its interval clipped to the day and its place among the
// entries it overlaps. Entries that overlap, directly or through others, form a cluster; inside a cluster
// each entry takes the leftmost column free at its start.
struct TimelineEntry {
    Occurrence occurrence;
    Instant start;  // clipped to the day
    Instant end;    // clipped to the day, after start
    int column = 0;
    int columns = 1;
    int cluster = 0;

    // The occurrence's id, made when asked for.
    QString id() const { return occurrence.id(); }

    // A task with a duration of at least one minute is drawn at its true length; anything else as a marker.
    bool isBlock() const;

    // The entries of one over-full cluster that do not fit, shown as one chip in the last column.
    struct Overflow {
        std::vector<TimelineEntry> entries;
        int column = 0;
        int columns = 0;

        // The earliest start of the hidden entries (the distant past without any).
        Instant start() const;
        // The occurrence ids of the entries joined by "|".
        QString id() const;
    };

    struct Limited {
        std::vector<TimelineEntry> shown;
        std::vector<Overflow> overflow;
    };

    // The day's timed occurrences laid out: sorted by start, then end, then id; clustered and put in columns.
    // Deleted, all-day and untimed occurrences and those that do not reach into the day give no entry. A task
    // with a duration lasts that long, anything else 30 minutes, and nothing less than a minute.
    static std::vector<TimelineEntry> layout(const std::vector<Occurrence>& occurrences, const LocalDate& day,
                                             const Calendar& calendar);
    // Caps the columns at `maxColumns`: the entries of an over-full cluster in its last column and beyond go
    // into that cluster's overflow.
    static Limited limit(const std::vector<TimelineEntry>& entries, int maxColumns);
};

}  // namespace tavlin
