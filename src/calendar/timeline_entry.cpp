/*
 * Arranges a day's occurrences for a timeline in which overlapping entries stand side by side.
 * Layout cuts them to the day, sorts them and packs them into columns, numbering each group of
 * connected overlaps as a cluster. Limit then takes that result and folds the columns beyond a
 * maximum into one overflow per cluster, so it relies on the column and cluster numbers set
 * before.
 */
#include "calendar/timeline_entry.h"

#include "calendar/calendar_math.h"

#include <algorithm>
#include <limits>
#include <map>

namespace tavlin {

namespace {

// In seconds: whatever is not a block takes up half an hour in the layout.
constexpr double kMarkerLength = 1800.0;
constexpr double kLeastLength = 60.0;
// Earlier than any real start, so the first entry always opens a cluster.
const Instant kDistantPast{-std::numeric_limits<double>::max()};

}  // namespace

// Layout repeats this test when it picks an entry's length, so the two must change together. A
// task without a duration, or with 0 minutes, is not a block.
bool TimelineEntry::isBlock() const {
    const std::optional<int64_t> durationMin = occurrence.durationMin();
    return occurrence.stored().kind == ItemKind::task && durationMin && *durationMin >= 1;
}

Instant TimelineEntry::Overflow::start() const {
    if (entries.empty()) return kDistantPast;
    Instant earliest = entries.front().start;
    for (const TimelineEntry& entry : entries) earliest = std::min(earliest, entry.start);
    return earliest;
}

// Depends on the order of the entries as well as on which ones are hidden.
QString TimelineEntry::Overflow::id() const {
    QStringList ids;
    for (const TimelineEntry& entry : entries) ids << entry.id();
    return ids.join(u'|');
}

std::vector<TimelineEntry> TimelineEntry::layout(const std::vector<Occurrence>& occurrences, const LocalDate& day,
                                                 const Calendar& calendar) {
    const CalendarMath::DayBounds bounds = CalendarMath::bounds(day, calendar);
    std::vector<TimelineEntry> entries;
    for (const Occurrence& occurrence : occurrences) {
        const Item& item = occurrence.stored();
        if (item.deleted) continue;
        const auto* at = occurrence.timing.asAt();
        if (!at) continue;
        const Instant start = at->instant;
        const std::optional<int64_t> durationMin = occurrence.durationMin();
        const bool block = item.kind == ItemKind::task && durationMin && *durationMin >= 1;
        const Instant rawEnd = start + (block ? double(*durationMin) * 60.0 : kMarkerLength);
        // Touching the day's edge is not enough: a task from 23:00 to 24:00 is left out of the
        // next day, while one from 23:30 to 00:30 appears in both, cut at midnight.
        if (!(rawEnd > bounds.start && start < bounds.end)) continue;
        TimelineEntry entry;
        entry.occurrence = occurrence;
        entry.start = std::max(start, bounds.start);
        entry.end = std::min(bounds.end, std::max(rawEnd, start + kLeastLength));
        entries.push_back(std::move(entry));
    }
    // Ties by occurrence id, compared without building the texts.
    std::stable_sort(entries.begin(), entries.end(), [](const TimelineEntry& a, const TimelineEntry& b) {
        // The packing below needs ascending starts; the further keys keep columns steady when the
        // input order changes.
        if (a.start != b.start) return a.start < b.start;
        if (a.end != b.end) return a.end < b.end;
        const OccurrenceIdKey left(a.occurrence.stored().id, a.occurrence.original ? &*a.occurrence.original : nullptr);
        const OccurrenceIdKey right(b.occurrence.stored().id,
                                    b.occurrence.original ? &*b.occurrence.original : nullptr);
        return left.compare(right) < 0;
    });

    std::vector<TimelineEntry> result;
    result.reserve(entries.size());
    Instant clusterEnd = kDistantPast;
    std::vector<Instant> columnEnds;
    size_t clusterFirst = 0;  // index in `entries` of the current cluster's first entry
    int counter = 0;
    // The column count is known only once a cluster is complete, so it is written to all its
    // entries here. Empty clusters use up no number, which matters for the call at the first
    // entry.
    const auto flush = [&](size_t upTo) {
        const int n = columnEnds.empty() ? 1 : int(columnEnds.size());
        for (size_t i = clusterFirst; i < upTo; ++i) {
            entries[i].columns = n;
            entries[i].cluster = counter;
            result.push_back(std::move(entries[i]));
        }
        if (upTo > clusterFirst) ++counter;
        clusterFirst = upTo;
        columnEnds.clear();
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        TimelineEntry& entry = entries[i];
        // With 9:00–10:00, 9:30–11:00 and 10:00–10:30, the third reuses column 0 and all three get
        // 2 columns; an entry at 11:00 starts a new cluster.
        if (entry.start >= clusterEnd) flush(i);
        auto free = std::find_if(columnEnds.begin(), columnEnds.end(), [&](Instant end) { return end <= entry.start; });
        if (free != columnEnds.end()) {
            entry.column = int(free - columnEnds.begin());
            *free = entry.end;
        } else {
            entry.column = int(columnEnds.size());
            columnEnds.push_back(entry.end);
        }
        clusterEnd = std::max(clusterEnd, entry.end);
    }
    // Inside the loop a cluster is closed only by its successor, so the last one is closed here.
    flush(entries.size());
    return result;
}

TimelineEntry::Limited TimelineEntry::limit(const std::vector<TimelineEntry>& entries, int maxColumns) {
    Limited limited;
    std::map<int, Overflow> hidden;
    for (const TimelineEntry& entry : entries) {
        if (entry.columns <= maxColumns) {
            limited.shown.push_back(entry);
            continue;
        }
        TimelineEntry capped = entry;
        capped.columns = maxColumns;
        // With a maximum of 3 and a cluster of 5 columns, columns 0 and 1 stay and 2 to 4 are
        // folded into column 2. A maximum of 1 hides the whole cluster.
        if (capped.column < maxColumns - 1) {
            limited.shown.push_back(std::move(capped));
        } else {
            Overflow& overflow = hidden[capped.cluster];
            overflow.column = maxColumns - 1;
            overflow.columns = maxColumns;
            overflow.entries.push_back(std::move(capped));
        }
    }
    // The map is sorted by cluster number, so the overflows come out in order of time.
    for (auto& [cluster, overflow] : hidden) limited.overflow.push_back(std::move(overflow));
    return limited;
}

}  // namespace tavlin
