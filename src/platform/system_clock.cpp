#include "platform/clock.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tavlin {

QDateTime nextLocalMidnight(const QDateTime& now, const QTimeZone& zone) {
    const QDate tomorrow = now.toTimeZone(zone).date().addDays(1);
    // Where the zone skips midnight Qt moves the time forward across the gap: the day's first instant.
    QDateTime midnight = tomorrow.startOfDay(zone);
    if (midnight <= now) midnight = tomorrow.addDays(1).startOfDay(zone);
    return midnight.toUTC();
}

namespace {

timespec toTimespec(std::chrono::nanoseconds value) {
    timespec spec{};
    spec.tv_sec = static_cast<time_t>(value.count() / 1'000'000'000);
    spec.tv_nsec = static_cast<long>(value.count() % 1'000'000'000);
    return spec;
}

// A timerfd watched by the GUI thread's event loop.
class TimerFd : public ClockTimer {
public:
    explicit TimerFd(int clockId) : fd_(timerfd_create(clockId, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ < 0) qFatal("timerfd_create failed: %d", errno);
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
    }
    ~TimerFd() override {
        delete notifier_;
        ::close(fd_);
    }

protected:
    // Reads the expiry count; false when the read was cancelled because the wall clock was set.
    bool drain() {
        uint64_t expirations = 0;
        const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
        return !(got < 0 && errno == ECANCELED);
    }
    void arm(int flags, const itimerspec& spec) {
        if (timerfd_settime(fd_, flags, &spec, nullptr) != 0) qWarning("timerfd_settime failed: %d", errno);
    }
    virtual void onReadable() = 0;

private:
    int fd_;
    QSocketNotifier* notifier_ = nullptr;
};

// Boot time keeps counting through suspend, unlike the monotonic clock.
class BootTimer final : public TimerFd {
public:
    BootTimer(std::chrono::milliseconds delay, bool repeat) : TimerFd(CLOCK_BOOTTIME), repeat_(repeat) {
        itimerspec spec{};
        // A zero value would disarm the timer: the shortest delay is one nanosecond.
        spec.it_value = toTimespec(std::max<std::chrono::nanoseconds>(delay, std::chrono::nanoseconds(1)));
        if (repeat) spec.it_interval = spec.it_value;
        arm(0, spec);
    }

private:
    void onReadable() override {
        drain();
        if (!repeat_ && done_) return;
        done_ = true;
        Q_EMIT fired();
    }
    bool repeat_;
    bool done_ = false;
};

// The wall clock armed at the next local midnight; setting the clock cancels the wait, which counts as a
// firing too (the date may have changed either way).
class MidnightTimer final : public TimerFd {
public:
    explicit MidnightTimer(const Clock& clock) : TimerFd(CLOCK_REALTIME), clock_(clock) { rearm(); }

private:
    void rearm() {
        const QDateTime midnight = nextLocalMidnight(clock_.now(), clock_.timeZone());
        itimerspec spec{};
        spec.it_value = toTimespec(std::chrono::milliseconds(midnight.toMSecsSinceEpoch()));
        arm(TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, spec);
    }
    void onReadable() override {
        drain();
        rearm();
        Q_EMIT fired();
    }
    const Clock& clock_;
};

// The wall clock armed at one instant; setting the clock (which the kernel also reports on resume) cancels
// the wait and counts as the firing.
class WallClockTimer final : public TimerFd {
public:
    explicit WallClockTimer(const QDateTime& instant) : TimerFd(CLOCK_REALTIME) {
        itimerspec spec{};
        // Zero would disarm the timer: an instant at or before the epoch waits one nanosecond.
        spec.it_value = toTimespec(std::max<std::chrono::nanoseconds>(
            std::chrono::milliseconds(instant.toMSecsSinceEpoch()), std::chrono::nanoseconds(1)));
        arm(TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, spec);
    }

private:
    void onReadable() override {
        drain();
        if (done_) return;
        done_ = true;
        Q_EMIT fired();
    }
    bool done_ = false;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
    std::unique_ptr<ClockTimer> repeating(std::chrono::milliseconds interval) override {
        return std::make_unique<BootTimer>(interval, true);
    }
    std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds delay) override {
        return std::make_unique<BootTimer>(delay, false);
    }
    std::unique_ptr<ClockTimer> dayWatch() override { return std::make_unique<MidnightTimer>(*this); }
    std::unique_ptr<ClockTimer> wallClockAt(const QDateTime& instant) override {
        return std::make_unique<WallClockTimer>(instant);
    }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace tavlin
