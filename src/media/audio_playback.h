#pragma once

#include "platform/audio_devices.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tavlin {

// Plays one audio file: play and pause on one control, a position that follows playback every 0.1 s on the
// clock, and a return to the start when the file has played through. GUI thread.
class AudioPlayback : public QObject {
    Q_OBJECT
public:
    AudioPlayback(std::unique_ptr<AudioOutput> output, Clock& clock, QObject* parent = nullptr);
    ~AudioPlayback() override;

    bool isPlaying() const { return playing_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    bool failed() const { return failed_; }
    bool isLoaded() const { return loaded_; }

    // Opens the file: its duration, or `failed` (an earlier file then stays loaded).
    QCoro::Task<void> load(QString path);
    // Plays when paused or stopped, pauses when playing; nothing before a successful load.
    void toggle();
    // Stops the sound (the showing view goes away).
    void stop();

    // Minutes and two-digit seconds of the nearest whole second, halves away from zero, negative as 0:
    // 0 -> "0:00", 65 -> "1:05", 3725 -> "62:05".
    static QString timeText(double seconds);

Q_SIGNALS:
    void changed();

private:
    void tick();
    void finishPlaying();

    std::unique_ptr<AudioOutput> output_;
    Clock& clock_;
    bool playing_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    bool failed_ = false;
    bool loaded_ = false;
    std::unique_ptr<ClockTimer> ticker_;
};

}  // namespace tavlin
