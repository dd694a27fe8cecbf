#include "platform/session_end.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace tavlin {

namespace {

constexpr std::array<int, 3> endingSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, read by the handler; -1 while no object watches.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;
std::array<struct sigaction, endingSignals.size()> formerActions{};

void onSignal(int signal) {
    const int saved = errno;  // write() may change it under the code the signal interrupted
    const int fd = writeEnd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds a wake-up: dropping this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : endingSignals) sigaddset(&set, number);
    return set;
}

}  // namespace

void SessionEnd::holdFromStart() {
    const sigset_t set = endingSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::optional<int> SessionEnd::takeHeld() {
    const sigset_t set = endingSet();
    const struct timespec now {};
    const int number = ::sigtimedwait(&set, nullptr, &now);
    if (number <= 0) return std::nullopt;
    return number;
}

void SessionEnd::release() {
    const sigset_t set = endingSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SessionEnd::SessionEnd(QObject* parent) : QObject(parent) {
    if (readEnd >= 0) return;  // another object already watches
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd = ends[0];
    writeEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::readSignals);
    for (size_t i = 0; i < endingSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls resume: the rest of the program never sees EINTR because of these.
        action.sa_flags = SA_RESTART;
        ::sigaction(endingSignals[i], &action, &formerActions[i]);
    }
    // Those held since the start come now, into the pipe; from here on this thread takes them as they come.
    release();
}

SessionEnd::~SessionEnd() {
    if (!notifier_) return;
    // The rest of the way out is not cut short by a signal's former action: it waits, and goes with the process.
    holdFromStart();
    for (size_t i = 0; i < endingSignals.size(); ++i) ::sigaction(endingSignals[i], &formerActions[i], nullptr);
    const int fd = writeEnd;
    writeEnd = -1;
    delete notifier_;
    notifier_ = nullptr;
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

void SessionEnd::readSignals() {
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(readEnd, numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < count; ++i) Q_EMIT requested(numbers[i]);
}

}  // namespace tavlin
