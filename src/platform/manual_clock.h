#pragma once

#include "platform/clock.h"

#include <QPointer>

#include <vector>

namespace tavlin {

// A clock that moves only when told to: the in-memory double of Clock for tests. `advance` moves the wall
// clock and the sleep-proof clock together, as time passing awake or asleep does, and fires every timer that
// falls due on the way, in time order (a midnight watch at each local midnight passed); `setWallClock` sets
// the wall clock alone, as a person setting the system time does, which fires the midnight watches and the
// wall-clock timers.
class ManualClock final : public Clock {
public:
    ManualClock(QDateTime now, QTimeZone zone) : now_(now.toUTC()), zone_(std::move(zone)) {}

    QDateTime now() const override { return now_; }
    QTimeZone timeZone() const override { return zone_; }
    std::unique_ptr<ClockTimer> repeating(std::chrono::milliseconds interval) override;
    std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay) override;
    std::unique_ptr<ClockTimer> dayWatch() override;
    std::unique_ptr<ClockTimer> wallClockAt(const QDateTime& instant) override;

    void advance(std::chrono::milliseconds by);
    void setWallClock(const QDateTime& now);
    void setTimeZone(const QTimeZone& zone) { zone_ = zone; }

    // Timers armed and not yet destroyed or spent (a repeating one stays armed).
    int armedTimers() const;

private:
    enum class Kind { repeating, once, midnight, wallOnce };
    struct Entry {
        QPointer<ClockTimer> timer;
        Kind kind;
        qint64 interval = 0;  // ms, for repeating timers
        qint64 due = 0;       // ms on the elapsed clock, or wall-clock ms for midnight watches and wall timers
    };
    std::unique_ptr<ClockTimer> add(Kind kind, qint64 interval, qint64 due);
    void prune();

    QDateTime now_;
    QTimeZone zone_;
    qint64 elapsed_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace tavlin
