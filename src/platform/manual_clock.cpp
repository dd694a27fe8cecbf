/*
 * Keeps simulated time as two values, a wall clock in UTC and a count of elapsed milliseconds,
 * with one list of entries for the timers handed out. Callers own the timers; the list holds
 * QPointers, so destroying a timer disarms it and its entry is pruned later. advance() steps from
 * one due timer to the next and emits fired() at each, while setWallClock() leaves elapsed time
 * alone.
 */
#include "platform/manual_clock.h"

#include <algorithm>
#include <limits>

namespace tavlin {

std::unique_ptr<ClockTimer> ManualClock::add(Kind kind, qint64 interval, qint64 due) {
    auto timer = std::make_unique<ClockTimer>();
    entries_.push_back(Entry{timer.get(), kind, interval, due});
    return timer;
}

std::unique_ptr<ClockTimer> ManualClock::repeating(std::chrono::milliseconds interval) {
    // At least 1 ms: with a step of 0 the timer would stay due at the same moment and advance()
    // would never finish.
    const qint64 step = std::max<qint64>(interval.count(), 1);
    return add(Kind::repeating, step, elapsed_ + step);
}

std::unique_ptr<ClockTimer> ManualClock::singleShot(std::chrono::milliseconds delay) {
    return add(Kind::once, 0, elapsed_ + std::max<qint64>(delay.count(), 0));
}

std::unique_ptr<ClockTimer> ManualClock::dayWatch() {
    return add(Kind::midnight, 0, nextLocalMidnight(now_, zone_).toMSecsSinceEpoch());
}

std::unique_ptr<ClockTimer> ManualClock::wallClockAt(const QDateTime& instant) {
    return add(Kind::wallOnce, 0, instant.toMSecsSinceEpoch());
}

void ManualClock::prune() {
    std::erase_if(entries_, [](const Entry& entry) { return entry.timer.isNull(); });
}

int ManualClock::armedTimers() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return !entry.timer.isNull(); }));
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const qint64 target = elapsed_ + std::max<qint64>(by.count(), 0);
    // This offset turns wall-clock dues into elapsed ones: with the wall at 1,000,000 and 400
    // elapsed it is 999,600, so a timer for 1,000,250 is due at 650.
    const qint64 wallAtStart = now_.toMSecsSinceEpoch() - elapsed_;  // wall = wallAtStart + elapsed
    for (;;) {
        prune();
        // The earliest timer due at or before the target, on the elapsed clock.
        qint64 best = std::numeric_limits<qint64>::max();
        size_t which = entries_.size();
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            const bool onWall = entry.kind == Kind::midnight || entry.kind == Kind::wallOnce;
            const qint64 due = onWall ? entry.due - wallAtStart : entry.due;
            // Strictly less: of timers due together, the one earlier in the list goes first.
            if (due <= target && due < best) {
                best = due;
                which = i;
            }
        }
        if (which == entries_.size()) break;
        // A wall timer armed for a past instant has a due below elapsed_; it fires now, without
        // turning time back.
        elapsed_ = std::max(elapsed_, best);
        now_ = QDateTime::fromMSecsSinceEpoch(wallAtStart + elapsed_, QTimeZone::utc());
        // Copied before the switch, which may erase the entry.
        QPointer<ClockTimer> timer = entries_[which].timer;
        switch (entries_[which].kind) {
            case Kind::repeating:
                entries_[which].due += entries_[which].interval;
                break;
            case Kind::once:
            case Kind::wallOnce:
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(which));
                break;
            case Kind::midnight:
                entries_[which].due = nextLocalMidnight(now_, zone_).toMSecsSinceEpoch();
                break;
        }
        if (timer) Q_EMIT timer->fired();  // may arm or destroy timers: the list is searched anew
    }
    elapsed_ = target;
    now_ = QDateTime::fromMSecsSinceEpoch(wallAtStart + elapsed_, QTimeZone::utc());
}

void ManualClock::setWallClock(const QDateTime& now) {
    now_ = now.toUTC();
    prune();
    // Gathered first and fired afterwards, because a slot may add timers and so invalidate a loop
    // over entries_; a timer destroyed meanwhile reads as null.
    std::vector<QPointer<ClockTimer>> watches;
    for (Entry& entry : entries_) {
        if (entry.kind == Kind::wallOnce) {
            watches.push_back(entry.timer);
            entry.timer = nullptr;  // spent: pruned next time
        }
        if (entry.kind != Kind::midnight) continue;
        entry.due = nextLocalMidnight(now_, zone_).toMSecsSinceEpoch();
        watches.push_back(entry.timer);
    }
    for (const auto& watch : watches) {
        if (watch) Q_EMIT watch->fired();
    }
}

}  // namespace tavlin
