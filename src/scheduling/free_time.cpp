#include "scheduling/free_time.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace tavlin {
namespace {

// Durations in minutes are synced integers: beyond this many minutes (about 1900 years) they are
// held, so that the arithmetic on instants stays exact and finite.
constexpr int64_t kMaxDurationMin = 1'000'000'000;

std::vector<Interval> sortedByStart(std::vector<Interval> busy) {
    std::stable_sort(busy.begin(), busy.end(),
                     [](const Interval& a, const Interval& b) { return a.start < b.start; });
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

std::optional<Interval> FreeTime::busyInterval(const Item& item) {
    if (item.deleted || item.status != ItemStatus::open || item.kind != ItemKind::task) return std::nullopt;
    const auto* at = item.timing.asAt();
    if (!at || !item.durationMin || *item.durationMin < 1) return std::nullopt;
    if (!std::isfinite(at->instant.seconds)) return std::nullopt;
    const int64_t minutes = std::min(*item.durationMin, kMaxDurationMin);
    return Interval{at->instant, at->instant + static_cast<double>(minutes) * 60.0};
}

std::vector<BusyBlock> FreeTime::busyBlocks(const std::vector<Occurrence>& occurrences,
                                            const std::optional<QString>& excluding) {
    std::vector<BusyBlock> blocks;
    for (const auto& occurrence : occurrences) {
        const auto interval = busyInterval(occurrence.item);
        if (!interval) continue;
        BusyBlock block(occurrence.item.id, occurrence.id(), occurrence.item.title, *interval);
        if (excluding && (*excluding == block.occurrenceId || *excluding == occurrence.item.id.string())) continue;
        blocks.push_back(std::move(block));
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const BusyBlock& a, const BusyBlock& b) {
        if (a.interval.start != b.interval.start) return a.interval.start < b.interval.start;
        return a.occurrenceId < b.occurrenceId;
    });
    return blocks;
}

std::vector<BusyBlock> FreeTime::busyBlocks(const std::vector<Item>& items, const std::optional<EntityID>& excluding) {
    return busyBlocks(asOccurrences(items), asText(excluding));
}

bool FreeTime::overlaps(const Interval& a, const Interval& b) { return a.start < b.end && b.start < a.end; }

std::vector<BusyBlock> FreeTime::conflicts(const Interval& interval, const std::vector<Occurrence>& occurrences,
                                           const std::optional<QString>& excluding) {
    std::vector<BusyBlock> out;
    for (auto& block : busyBlocks(occurrences, excluding))
        if (overlaps(block.interval, interval)) out.push_back(std::move(block));
    return out;
}

std::vector<BusyBlock> FreeTime::conflicts(const Interval& interval, const std::vector<Item>& items,
                                           const std::optional<EntityID>& excluding) {
    return conflicts(interval, asOccurrences(items), asText(excluding));
}

Instant FreeTime::roundUp(Instant instant, double step) { return Instant{std::ceil(instant.seconds / step) * step}; }

std::vector<Interval> FreeTime::freeWindows(double duration, Instant from, const std::vector<Interval>& busyIn,
                                            const std::set<LocalDate>& daysOff, const Calendar& calendar,
                                            int64_t count, const ProposalHours& hours, int64_t horizonDays) {
    std::vector<Interval> result;
    if (!(duration > 0) || count < 1 || !std::isfinite(from.seconds)) return result;
    const std::vector<Interval> busy = sortedByStart(busyIn);
    LocalDate day = LocalDate::fromInstant(from, calendar);
    for (int64_t pass = 0; pass < horizonDays; ++pass, day = day.adding(1, calendar)) {
        if (daysOff.count(day)) continue;
        const auto window = hours.span(day, calendar);
        if (!window) continue;
        Instant cursor = roundUp(std::max(window->start, from), step);
        while (!(window->end < cursor + duration)) {
            const Interval candidate{cursor, cursor + duration};
            std::optional<Instant> latestEnd;
            for (const auto& b : busy)
                if (overlaps(b, candidate) && (!latestEnd || *latestEnd < b.end)) latestEnd = b.end;
            if (latestEnd) {
                // Past a busy stretch the cursor always moves forward (the stretch ends after it).
                cursor = roundUp(*latestEnd, step);
                continue;
            }
            result.push_back(candidate);
            if (static_cast<int64_t>(result.size()) >= count) return result;
            const auto next = std::find_if(busy.begin(), busy.end(), [&](const Interval& b) {
                return !(b.start < candidate.end) && b.start < window->end;
            });
            if (next == busy.end()) break;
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
    std::vector<Interval> busy;
    for (const auto& block : busyBlocks(occurrences, excluding)) busy.push_back(block.interval);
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
    for (const auto& b : sortedByStart(busyIn)) {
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
