#pragma once

#include <chrono>
#include <functional>

namespace tavlin {

// How long a media backend (a decoder, a player, an input stream) may show no progress before it counts as failed.
// Only time in which this process was not kept waiting for a processor counts: while the computer is busy with other
// work, the backend's threads wait their turn and cannot progress, so that time is not held against it. A hung
// backend (whose threads sleep) runs out of patience as on an idle computer; a starved one never does.
class BackendPatience {
public:
    using Reading = std::function<std::chrono::nanoseconds()>;

    // `elapsed` reads a monotonic clock; `waited` the time this process's threads have spent runnable but waiting
    // for a processor so far (both only ever grow).
    explicit BackendPatience(std::chrono::milliseconds patience, Reading elapsed = monotonicTime,
                             Reading waited = processorWait);

    // The backend showed progress: its patience starts anew.
    void progressed();
    // Whether the patience ran out: `patience` of time in which the process was not kept waiting went by since the
    // last progress. Called as often as the caller likes (a tick of a few hundred milliseconds).
    bool exhausted();

    // The monotonic clock.
    static std::chrono::nanoseconds monotonicTime();
    // The time all threads of this process spent waiting for a processor (from /proc/self/task/*/schedstat); zero
    // where the system does not tell, so that the patience is counted on the clock alone.
    static std::chrono::nanoseconds processorWait();

private:
    void advance();

    std::chrono::milliseconds patience_;
    Reading elapsed_;
    Reading waited_;
    std::chrono::nanoseconds lastElapsed_;
    std::chrono::nanoseconds lastWaited_;
    std::chrono::nanoseconds counted_{0};
};

}  // namespace tavlin
