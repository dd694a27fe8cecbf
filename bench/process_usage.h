#pragma once

// What the benchmark programs report besides time: the process's minor page faults, its peak
// resident memory and the processor time of all its threads, read with getrusage; and the resident
// memory now and at its peak since a point the program chooses, read from /proc/self (Linux).
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

struct Resident {
    int64_t nowKiB = 0;
    int64_t peakKiB = 0;  // since the last `restartPeak`, or since the process started
};

// Zero where the system gives neither figure.
inline Resident resident() {
    Resident out;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long long kib = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmRSS: %lld kB", &kib) == 1) out.nowKiB = kib;
            if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) out.peakKiB = kib;
        }
        std::fclose(status);
    }
    return out;
}

// Starts the peak of `resident()` (and of getrusage's peak) again from the resident memory of now.
// False where the system cannot.
inline bool restartPeak() {
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

}  // namespace tavlin::bench
