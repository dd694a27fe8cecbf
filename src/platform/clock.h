#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <chrono>
#include <memory>

namespace tavlin {

// One armed timer of a Clock: emits `fired` on the GUI thread each time it goes off. Destroying it disarms it.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void fired();
};

// The clocks the application reads: the wall-clock instant, the person's time zone, and timers that keep
// counting while the computer sleeps. Screens and engines take one by reference, so tests pass a manual
// clock and never wait for real time.
class Clock {
public:
    virtual ~Clock() = default;

    // The current wall-clock instant (UTC).
    virtual QDateTime now() const = 0;
    // The person's time zone as it is now.
    virtual QTimeZone timeZone() const = 0;

    // Fires every `interval`, first one interval from now, measured on a clock that keeps advancing while
    // the computer sleeps (a tick whose time passed during sleep fires on waking).
    virtual std::unique_ptr<ClockTimer> repeating(std::chrono::milliseconds interval) = 0;
    // Fires once, `delay` from now, on the same clock.
    virtual std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay) = 0;
    // Fires at every local midnight of `timeZone()` and whenever the wall clock is set, so a listener can
    // check whether the date changed.
    virtual std::unique_ptr<ClockTimer> dayWatch() = 0;
    // Fires once: when the wall clock reaches `instant` (reached while the computer slept, on waking), or
    // earlier when the wall clock is set or the computer resumes, so the listener looks at the time again.
    // However far ahead `instant` lies, nothing fires before.
    virtual std::unique_ptr<ClockTimer> wallClockAt(const QDateTime& instant) = 0;

    // The clocks of this machine: Linux timers (boot time for intervals, the wall clock for midnight).
    static Clock& system();
};

// The first local midnight strictly after `now` in `zone` (the first instant of the next day where a
// zone skips midnight).
QDateTime nextLocalMidnight(const QDateTime& now, const QTimeZone& zone);

}  // namespace tavlin
