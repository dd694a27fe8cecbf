#pragma once

// What the benchmark programs report besides time: the process's minor page faults and its peak
// resident memory, read with getrusage.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavlin::bench {

struct ProcessUsage {
    int64_t minorFaults = 0;
    int64_t peakKiB = 0;
};

inline ProcessUsage processUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {static_cast<int64_t>(usage.ru_minflt), static_cast<int64_t>(usage.ru_maxrss)};
}

// The middle value (the upper one of an even count).
template <class T>
T middle(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace tavlin::bench
