#pragma once

// What the benchmark programs report besides time: the process's minor page faults, its peak
// resident memory and the processor time of all its threads, read with getrusage.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavlin::bench {

struct ProcessUsage {
    int64_t minorFaults = 0;
    int64_t peakKiB = 0;
    double cpuSeconds = 0;  // user and system time of every thread
};

inline ProcessUsage processUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return {static_cast<int64_t>(usage.ru_minflt), static_cast<int64_t>(usage.ru_maxrss),
            seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// The middle value (the upper one of an even count).
template <class T>
T middle(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace tavlin::bench
