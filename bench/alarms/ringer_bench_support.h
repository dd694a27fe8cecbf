// What the alarm benchmarks share: a person always at the computer, and the wall clock as an instant.
#pragma once

#include <QDateTime>

#include "alarms/alarm_ringer.h"

namespace tavlin::bench {

struct Here : Presence {
    bool inUse() const override { return true; }
};

inline Instant nowInstant() {
    return Instant::fromUnixSeconds(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

}  // namespace tavlin::bench
