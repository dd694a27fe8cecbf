#pragma once

namespace tavlin {

// The looping alarm sound. `play` starts it looping; `stop` ends it; `prepare` loads beforehand what playing needs,
// so that a later `play` starts at once (without it the first `play` loads it). Machines without audio, and tests,
// use an implementation that plays nothing.
class RingerSound {
public:
    virtual ~RingerSound() = default;
    virtual void prepare() {}
    virtual void play() = 0;
    virtual void stop() = 0;
};

}  // namespace tavlin
