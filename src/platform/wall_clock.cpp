/*
 * Waits for a wall-clock instant on a Linux timer descriptor and turns its readiness on the event
 * loop into signals. Arming sets the timer, and the read handler tells an expiry from a clock
 * change. If the descriptor cannot be created, arming only remembers the instant and no signal
 * comes.
 */
#include "platform/wall_clock.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/timerfd.h>
#include <unistd.h>

namespace tavlin {

SystemWallClock::SystemWallClock(QObject* parent) : WallClock(parent) {
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) {
        qCritical("wall clock: timerfd_create failed: %s", std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SystemWallClock::onReadable);
    armAt(std::nullopt);
}

SystemWallClock::~SystemWallClock() {
    if (fd_ >= 0) ::close(fd_);
}

void SystemWallClock::armAt(const std::optional<QDateTime>& at) {
    armed_ = at;
    if (fd_ < 0) return;
    // With nothing to wait for, a timer a year ahead still reports a set clock.
    const qint64 ms = at ? at->toMSecsSinceEpoch() : now().toMSecsSinceEpoch() + 366LL * 86400 * 1000;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    // The rest below a second becomes nanoseconds: 1500 ms gives 1 s and 500000000 ns.
    spec.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    if (spec.it_value.tv_sec <= 0 && spec.it_value.tv_nsec <= 0) spec.it_value.tv_nsec = 1;  // zero would disarm
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0)
        qCritical("wall clock: timerfd_settime failed: %s", std::strerror(errno));
}

void SystemWallClock::onReadable() {
    uint64_t expirations = 0;
    const ssize_t read = ::read(fd_, &expirations, sizeof expirations);
    if (read < 0 && errno == ECANCELED) {
        // Nothing is re-armed here; that is left to the receiver.
        Q_EMIT clockChanged();
        return;
    }
    if (read < 0) return;  // EAGAIN: nothing to read after a re-arm
    // An expiry with nothing armed is the year-ahead timer running out, so it is set again without
    // a signal.
    if (armed_)
        Q_EMIT fired();
    else
        armAt(std::nullopt);
}

}  // namespace tavlin
