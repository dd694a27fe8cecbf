#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavlin {

// The ends of a run that come from outside: SIGTERM (log-out, shut-down, `systemctl --user stop`, `kill`),
// SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal closed). Each is turned into `requested` on the thread
// that made this object, from its event loop: the handler itself only writes one byte into a pipe, which is
// all a signal handler may safely do, so the application ends through the same path as its own Quit.
// One per process, on the GUI thread, made after the QCoreApplication; the signals' former handling comes back
// when it goes.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(QObject* parent = nullptr);
    ~SessionEnd() override;

Q_SIGNALS:
    // One of the signals above arrived; `signal` is its number.
    void requested(int signal);

private:
    void readSignals();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tavlin
