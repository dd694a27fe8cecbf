#pragma once

#include "support/event_tick.h"

#include <QDeadlineTimer>

#include <functional>

namespace tavlin::testsupport {

// Runs the event loop until `done` holds or the bound passes (then false). For answers that come from other
// threads or processes the test cannot wait for directly; looks at `done` after every event and every tick, and
// sleeps in between.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        waitForEventOrTick();
    }
    return true;
}

}  // namespace tavlin::testsupport
