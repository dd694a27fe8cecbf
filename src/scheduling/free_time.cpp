#include "scheduling/free_time.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlin {
namespace {

// Durations in minutes are synced integers: beyond this many minutes (about 1900 years) they are
// held, so that the arithmetic on instants stays exact and finite.
constexpr int64_t kMaxDurationMin = 1'000'000'000;

// Ordered by start, equal starts by end (the windows found never depend on the order of stretches
// with one start). Lists of occurrences come ordered by start already: then nothing is moved.
std::vector<Interval> sortedByStart(std::vector<Interval> busy) {
    const auto earlier = [](const Interval& a, const Interval& b) { return a.start < b.start; };
    if (!std::is_sorted(busy.begin(), busy.end(), earlier))
        std::sort(busy.begin(), busy.end(), [](const Interval& a, const Interval& b) {
            return a.start < b.start || (a.start == b.start && a.end < b.end);
        });
    return busy;
}

std::vector<Occurrence> asOccurrences(const std::vector<Item>& items) {
    std::vector<Occurrence> out;
    out.reserve(items.size());
    for (const auto& item : items) out.emplace_back(item);
    return out;
}

std::optional<QString> asText(const std::optional<EntityID>& id) {
    if (!id) return std::nullopt;
    return id->string();
}

// Busy intervals ordered by start: the caller's vector when already in that order, else a sorted copy.
class ByStart {
public:
    explicit ByStart(const std::vector<Interval>& busy) : sorted_(&busy) {
        const auto earlier = [](const Interval& a, const Interval& b) { return a.start < b.start; };
        if (!std::is_sorted(busy.begin(), busy.end(), earlier)) {
            copy_ = sortedByStart(busy);
            sorted_ = &copy_;
        }
    }
    const std::vector<Interval>& get() const { return *sorted_; }

private:
    const std::vector<Interval>* sorted_;
    std::vector<Interval> copy_;
};

// The busy time as seen by a sweep: the starts in order and, for every prefix, the latest end in it.
class BusySweep {
public:
    explicit BusySweep(const std::vector<Interval>& sorted) {
        starts_.reserve(sorted.size());
        latestEnds_.reserve(sorted.size());
        double latest = -std::numeric_limits<double>::infinity();
        for (const auto& b : sorted) {
            starts_.push_back(b.start.seconds);
            if (b.end.seconds > latest) latest = b.end.seconds;
            latestEnds_.push_back(latest);
        }
    }
    // The latest end among the stretches overlapping [start, end): those beginning before `end` and
    // ending after `start`.
    std::optional<Instant> latestEndOverlapping(Instant start, Instant end) const {
        const size_t before = firstStartingAtOrAfter(end);
        if (before == 0 || !(start.seconds < latestEnds_[before - 1])) return std::nullopt;
        return Instant{latestEnds_[before - 1]};
    }
    // The index of the first stretch (in order) starting at or after `t`.
    size_t firstStartingAtOrAfter(Instant t) const {
        return static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), t.seconds) - starts_.begin());
    }

private:
    std::vector<double> starts_;
    std::vector<double> latestEnds_;
};

// Which occurrence an exclusion text names: an occurrence id or an item id's text. Matched on the
// parsed identifier and key, so that no occurrence's id text is built unless its item is the one named.
class Exclusion {
public:
    explicit Exclusion(const std::optional<QString>& excluding) : text_(excluding) {
        if (!excluding) return;
        const qsizetype bar = excluding->indexOf(u'|');
        const QString itemPart = bar < 0 ? *excluding : excluding->left(bar);
        id_ = EntityID::fromString(itemPart);
        // Only the canonical text of an identifier is ever equal to an id text built here.
        canonical_ = id_ && id_->string() == itemPart;
        if (bar >= 0) key_ = excluding->mid(bar + 1);
    }
    bool matches(const Occurrence& occurrence) const {
        if (!text_) return false;
        if (!canonical_) return *text_ == occurrence.id() || *text_ == occurrence.stored().id.string();
        if (occurrence.stored().id != *id_) return false;
        if (!key_) return true;
        return occurrence.original && occurrence.original->key() == *key_;
    }

private:
    std::optional<QString> text_;
    std::optional<EntityID> id_;
    bool canonical_ = false;
    std::optional<QString> key_;
};

void sortBlocks(std::vector<BusyBlock>& blocks) {
    std::stable_sort(blocks.begin(), blocks.end(), [](const BusyBlock& a, const BusyBlock& b) {
        if (a.interval.start != b.interval.start) return a.interval.start < b.interval.start;
        return a.occurrenceId < b.occurrenceId;
    });
}

}  // namespace

size_t qHash(const BusyBlock& block, size_t seed) noexcept {
    return qHashMulti(seed, block.itemId, block.occurrenceId, block.title, block.interval.start.seconds,
                      block.interval.end.seconds);
}

size_t qHash(const ProposalHours& hours, size_t seed) noexcept {
    return qHashMulti(seed, hours.start.hour(), hours.start.minute(), hours.end.hour(), hours.end.minute());
}

std::optional<Interval> ProposalHours::span(const LocalDate& day, const Calendar& calendar) const {
    const Instant s = start.on(day, calendar), e = end.on(day, calendar);
    if (!(s < e)) return std::nullopt;
    return Interval{s, e};
}

namespace {

std::optional<Interval> busyFor(bool deleted, ItemStatus status, ItemKind kind, const ItemTiming& timing,
                                const std::optional<int64_t>& durationMin) {
    if (deleted || status != ItemStatus::open || kind != ItemKind::task) return std::nullopt;
    const auto* at = timing.asAt();
    if (!at || !durationMin || *durationMin < 1) return std::nullopt;
    if (!std::isfinite(at->instant.seconds)) return std::nullopt;
    const int64_t minutes = std::min(*durationMin, kMaxDurationMin);
    return Interval{at->instant, at->instant + static_cast<double>(minutes) * 60.0};
}

}  // namespace

std::optional<Interval> FreeTime::busyInterval(const Item& item) {
    return busyFor(item.deleted, item.status, item.kind, item.timing, item.durationMin);
}

std::optional<Interval> FreeTime::busyInterval(const Occurrence& occurrence) {
    const Item& item = occurrence.stored();
    return busyFor(item.deleted, occurrence.status(), item.kind, occurrence.timing, occurrence.durationMin());
}

std::vector<BusyBlock> FreeTime::busyBlocks(const std::vector<Occurrence>& occurrences,
                                            const std::optional<QString>& excluding) {
    const Exclusion exclusion(excluding);
    std::vector<BusyBlock> blocks;
    for (const auto& occurrence : occurrences) {
        const auto interval = busyInterval(occurrence);
        if (!interval || exclusion.matches(occurrence)) continue;
        blocks.emplace_back(occurrence.stored().id, occurrence.id(), occurrence.stored().title, *interval);
    }
    sortBlocks(blocks);
    return blocks;
}

std::vector<Interval> FreeTime::busyIntervals(const std::vector<Occurrence>& occurrences,
                                              const std::optional<QString>& excluding) {
    const Exclusion exclusion(excluding);
    std::vector<Interval> busy;
    busy.reserve(occurrences.size());
    for (const auto& occurrence : occurrences) {
        const auto interval = busyInterval(occurrence);
        if (interval && !exclusion.matches(occurrence)) busy.push_back(*interval);
    }
    return sortedByStart(std::move(busy));
}

std::vector<BusyBlock> FreeTime::busyBlocks(const std::vector<Item>& items, const std::optional<EntityID>& excluding) {
    return busyBlocks(asOccurrences(items), asText(excluding));
}

bool FreeTime::overlaps(const Interval& a, const Interval& b) {
    return a.start < b.end && b.start < a.end;
}

std::vector<BusyBlock> FreeTime::conflicts(const Interval& interval, const std::vector<Occurrence>& occurrences,
                                           const std::optional<QString>& excluding) {
    // Only the overlapping blocks are built (their id texts are what costs).
    const Exclusion exclusion(excluding);
    std::vector<BusyBlock> out;
    for (const auto& occurrence : occurrences) {
        const auto busy = busyInterval(occurrence);
        if (!busy || !overlaps(*busy, interval) || exclusion.matches(occurrence)) continue;
        out.emplace_back(occurrence.stored().id, occurrence.id(), occurrence.stored().title, *busy);
    }
    sortBlocks(out);
    return out;
}

std::vector<BusyBlock> FreeTime::conflicts(const Interval& interval, const std::vector<Item>& items,
                                           const std::optional<EntityID>& excluding) {
    return conflicts(interval, asOccurrences(items), asText(excluding));
}

Instant FreeTime::roundUp(Instant instant, double step) {
    return Instant{std::ceil(instant.seconds / step) * step};
}

std::vector<Interval> FreeTime::freeWindows(double duration, Instant from, const std::vector<Interval>& busyIn,
                                            const std::set<LocalDate>& daysOff, const Calendar& calendar, int64_t count,
                                            const ProposalHours& hours, int64_t horizonDays) {
    std::vector<Interval> result;
    if (!(duration > 0) || count < 1 || !std::isfinite(from.seconds)) return result;
    // A sweep over the stretches in order of start: each candidate finds the stretches overlapping it
    // by one binary search, instead of a look at every stretch.
    const ByStart byStart(busyIn);
    const std::vector<Interval>& busy = byStart.get();
    const BusySweep sweep(busy);
    LocalDate day = LocalDate::fromInstant(from, calendar);
    for (int64_t pass = 0; pass < horizonDays; ++pass, day = day.adding(1, calendar)) {
        if (daysOff.count(day)) continue;
        const auto window = hours.span(day, calendar);
        if (!window) continue;
        Instant cursor = roundUp(std::max(window->start, from), step);
        while (!(window->end < cursor + duration)) {
            const Interval candidate{cursor, cursor + duration};
            const std::optional<Instant> latestEnd = sweep.latestEndOverlapping(candidate.start, candidate.end);
            if (latestEnd) {
                // Past a busy stretch the cursor always moves forward (the stretch ends after it).
                cursor = roundUp(*latestEnd, step);
                continue;
            }
            result.push_back(candidate);
            if (static_cast<int64_t>(result.size()) >= count) return result;
            // The first stretch (in order) from the candidate's end on, if it begins inside the window.
            const size_t first = sweep.firstStartingAtOrAfter(candidate.end);
            if (first == busy.size() || !(busy[first].start < window->end)) break;
            const auto next = busy.begin() + static_cast<std::ptrdiff_t>(first);
            const Instant moved = roundUp(next->end, step);
            if (!(cursor < moved)) break;  // a zero-length stretch at the candidate's end: nothing further here
            cursor = moved;
        }
    }
    return result;
}

std::optional<Interval> FreeTime::firstFreeWindow(const Interval& like, const std::vector<Occurrence>& occurrences,
                                                  const std::optional<QString>& excluding,
                                                  const std::set<LocalDate>& daysOff, Instant now,
                                                  const Calendar& calendar) {
    const std::vector<Interval> busy = busyIntervals(occurrences, excluding);
    const Instant from = like.start <= now ? now : like.start;
    const auto windows =
        freeWindows(like.duration(), from, busy, daysOff, calendar, 1, ProposalHours::standard(), horizonDays);
    if (windows.empty()) return std::nullopt;
    return windows.front();
}

std::optional<Interval> FreeTime::firstFreeWindow(const Interval& like, const std::vector<Item>& items,
                                                  const std::optional<EntityID>& excluding,
                                                  const std::set<LocalDate>& daysOff, Instant now,
                                                  const Calendar& calendar) {
    return firstFreeWindow(like, asOccurrences(items), asText(excluding), daysOff, now, calendar);
}

std::vector<Interval> FreeTime::freeGaps(const LocalDate& day, const std::vector<Interval>& busyIn,
                                         const Calendar& calendar, double minimum, const ProposalHours& hours,
                                         std::optional<Instant> notBefore) {
    auto window = hours.span(day, calendar);
    if (!window) return {};
    if (notBefore && window->start < *notBefore) {
        if (!(*notBefore < window->end)) return {};
        window->start = *notBefore;
    }
    Instant cursor = window->start;
    std::vector<Interval> gaps;
    const ByStart byStart(busyIn);
    for (const auto& b : byStart.get()) {
        if (!(window->start < b.end) || !(b.start < window->end)) continue;
        if (cursor < b.start) gaps.push_back({cursor, b.start});
        if (!(b.end < cursor)) cursor = b.end;
    }
    if (cursor < window->end) gaps.push_back({cursor, window->end});
    std::vector<Interval> out;
    for (const auto& g : gaps)
        if (!(g.duration() < minimum)) out.push_back(g);
    return out;
}

}  // namespace tavlin
