#pragma once

namespace tavlin {

// The looping alarm sound. `play` starts it looping; `stop` ends it. Machines without audio, and tests, use
// an implementation that plays nothing.
class RingerSound {
public:
    virtual ~RingerSound() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

}  // namespace tavlin
