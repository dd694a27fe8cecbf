#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

namespace tavlin::testsupport {

// The longest a wait sleeps between two looks at its condition when no event comes: a change that no event of
// this thread announces (another process's files or bus name, a database, a clock) is seen within a tick.
inline constexpr int eventTickMs = 5;

// One turn of a wait's loop: lets the event loop run until an event comes or a tick passes, asleep in the kernel
// meanwhile, then handles whatever else is pending (for up to 50 ms), so the wait looks at its condition once the
// work that came is done. (processEvents with a longest time never sleeps: it drops WaitForMoreEvents, so a loop of
// it alone keeps a processor core busy and starves the programs the tests start.)
inline void waitForEventOrTick(int tickMs = eventTickMs) {
    if (!QAbstractEventDispatcher::instance()) {
        // No event loop on this thread: nothing but the tick can end the turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
        return;
    }
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(tickMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace tavlin::testsupport
