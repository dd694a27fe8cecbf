#pragma once

#include <chrono>
#include <functional>

namespace tavlin {

// How long a media backend (a decoder, a player, an input stream) may show no progress before it counts as failed.
// Only time in which the backend could run counts. While the computer is busy with other work, this process's
// threads wait their turn for a processor and cannot progress: that time is not held against the backend. Nor is
// time in which the process did not run at all (stopped, as a job is by the shell, or frozen with its session):
// the one who looks for progress does so every few hundred milliseconds, and of the time between two looks no more
// than `longestGap` counts, as a look that comes later than that was itself held. (The monotonic clock does not
// advance while the computer is suspended.) A hung backend (whose threads sleep) runs out of patience as on an idle
// computer; a starved or stopped one never does.
class BackendPatience {
public:
    using Reading = std::function<std::chrono::nanoseconds()>;

    // `longestGap`: the most of the time between two looks that counts, well above the time between looks.
    // `elapsed` reads a monotonic clock; `waited` the time this process's threads have spent runnable but waiting
    // for a processor so far (both only ever grow).
    BackendPatience(std::chrono::milliseconds patience, std::chrono::milliseconds longestGap,
                    Reading elapsed = monotonicTime, Reading waited = processorWait);

    // The backend showed progress: its patience starts anew at the next look. Reads no clock (it may be called on
    // every buffer a decoder delivers).
    void progressed();
    // Whether the patience ran out: `patience` of time in which the backend could run went by since the first look
    // after the last progress. Called on a tick of a few hundred milliseconds.
    bool exhausted();

    // The monotonic clock.
    static std::chrono::nanoseconds monotonicTime();
    // The time all threads of this process spent waiting for a processor (from /proc/self/task/*/schedstat); zero
    // where the system does not tell, so that the patience is counted on the clock alone.
    static std::chrono::nanoseconds processorWait();

private:
    void advance();

    std::chrono::milliseconds patience_;
    std::chrono::milliseconds longestGap_;
    Reading elapsed_;
    Reading waited_;
    std::chrono::nanoseconds lastElapsed_;
    std::chrono::nanoseconds lastWaited_;
    std::chrono::nanoseconds counted_{0};
    bool progressed_ = false;
};

}  // namespace tavlin
