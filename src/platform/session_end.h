#pragma once

#include <QObject>

#include <optional>

class QSocketNotifier;

namespace tavlin {

// The ends of a run that come from outside: SIGTERM (log-out, shut-down, `systemctl --user stop`, `kill`),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal closed). Each is turned into `requested` on the thread
// that made this object, from its event loop: the handler itself only writes one byte into a pipe, which is
// all a signal handler may safely do, so the application ends through the same path as its own Quit.
// One per process, on the GUI thread, made after the QCoreApplication; the signals' former handling comes back
// when it goes, and from then on they are held again, so that the rest of the way out is not cut short.
//
// Before it exists the signals are held from the first moment of the process (`holdFromStart`): blocked in the
// thread that starts and so in every thread made later, a signal that comes while the program starts waits, and
// is taken by the start itself (`takeHeld`, an end before anything is open) or by this object once it is made
// (from the event loop, as any other). Only the thread that makes this object takes them then.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;

    // Holds SIGTERM, SIGINT and SIGHUP in the calling thread (and the threads it makes later). Call it first in
    // main, before any thread exists. A held signal outlives exec().
    static void holdFromStart();
    // One held signal that came meanwhile (it is then taken and comes no more), or none.
    static std::optional<int> takeHeld();
    // The signals act as they did before they were held (a start that ends as a command does): one that came
    // meanwhile does so now.
    static void release();

Q_SIGNALS:
    // One of the signals above arrived; `signal` is its number.
    void requested(int signal);

private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tavlin
