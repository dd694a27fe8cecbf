/*
 * Works out where a dragged timed entry lands and what it would collide with there. `target` turns
 * the drag's offsets into a new start; `plan` takes a start, describes the move and collects the
 * overlapping busy time, and searches for a free window only if there is some. `toFreeWindow` then
 * points the same move at that window. The results are plain values, and applying them is left to
 * the caller.
 */
#include "scheduling/drag_move.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

#include "records/clock_time.h"

namespace tavlin {

std::optional<Reschedule> DragPlan::toFreeWindow() const {
    const auto* at = reschedule.timing.asAt();
    if (!freeWindow || !at) return std::nullopt;
    Reschedule moved = reschedule;
    moved.timing = ItemTiming::at(freeWindow->start, at->timeZone);
    return moved;
}

size_t qHash(const DragPlan& plan, size_t seed) noexcept {
    seed = qHashMulti(seed, plan.occurrence, plan.reschedule);
    for (const auto& block : plan.conflicts) seed = qHashMulti(seed, block);
    // The 0 or 1 mixed in tells a plan without a window from one with a window.
    if (!plan.freeWindow) return qHashMulti(seed, 0);
    return qHashMulti(seed, 1, plan.freeWindow->start.seconds, plan.freeWindow->end.seconds);
}

Instant DragMove::target(Instant from, int64_t days, double minutes, const Calendar& calendar) {
    // Day offsets beyond a few thousand years are held; a minute offset that is not finite is no offset.
    days = std::clamp<int64_t>(days, -1'000'000, 1'000'000);
    if (!std::isfinite(minutes)) minutes = 0;
    // Days are added to the local date, not as 24-hour steps, so a clock change in between does
    // not shift the time of day.
    const LocalDate day = LocalDate::fromInstant(from, calendar).adding(days, calendar);
    const DateComponents c = calendar.components(from);
    // Snapped offset: minutes / 15 rounded half away from zero; beyond a day either way it only clamps.
    const double steps = std::round(std::clamp(minutes, -2000.0, 2000.0) / static_cast<double>(snapMinutes));
    const int64_t delta = static_cast<int64_t>(steps) * snapMinutes;
    // The offset is snapped, not the result: 10:07 dragged by 22 minutes moves one step to 10:22.
    // The clamp keeps the start within the target day, so 23:30 plus 60 minutes stops at 23:59.
    const int64_t total = std::clamp<int64_t>(c.hour * 60 + c.minute + delta, 0, 1439);
    return ClockTime(total / 60, total % 60).on(day, calendar);
}

std::optional<DragPlan> DragMove::plan(const Occurrence& occurrence, Instant to,
                                       const std::vector<Occurrence>& occurrences, const std::set<LocalDate>& daysOff,
                                       Instant now, const Calendar& calendar) {
    const Item& item = occurrence.item();
    const auto* at = item.timing.asAt();
    if (!at || to == at->instant) return std::nullopt;
    DragPlan plan{occurrence,
                  Reschedule{item.id, occurrence.original, ItemTiming::at(to, at->timeZone), item.durationMin},
                  {},
                  std::nullopt};
    Item moved = item;
    moved.timing = plan.reschedule.timing;
    const auto interval = FreeTime::busyInterval(moved);
    // An entry that takes up no busy time, such as a note or a task without a duration, still
    // moves, with no conflicts to report.
    if (!interval) return plan;
    // The entry is left out of the busy time, or a short move would collide with its own old
    // place.
    const QString self = occurrence.id();
    plan.conflicts = FreeTime::conflicts(*interval, occurrences, self);
    if (plan.conflicts.empty()) return plan;
    const std::vector<Interval> busy = FreeTime::busyIntervals(occurrences, self);
    // A drop into the past looks for a window from `now` on, so none is proposed that has already
    // begun.
    const Instant from = interval->start <= now ? now : interval->start;
    const auto windows = FreeTime::freeWindows(interval->duration(), from, busy, daysOff, calendar, 1,
                                               ProposalHours::standard(), FreeTime::horizonDays);
    if (!windows.empty()) plan.freeWindow = windows.front();
    return plan;
}

}  // namespace tavlin
