#pragma once

// The order in which the benchmark programs run the sides of a comparison.
#include <functional>
#include <initializer_list>

namespace tavlin::bench {

// Runs the sides for one round: in the order given on even rounds, in the reverse order on odd ones,
// so that no side always runs first (on caches the other warmed, on a machine still settling).
inline void runAlternated(int round, std::initializer_list<std::function<void()>> sides) {
    if (round % 2 == 0) {
        for (const auto& side : sides) side();
    } else {
        for (auto side = sides.end(); side != sides.begin();) (*--side)();
    }
}

}  // namespace tavlin::bench
