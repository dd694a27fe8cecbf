#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavlin {

// One running recording of the microphone into a file.
class AudioRecording {
public:
    virtual ~AudioRecording() = default;
    // The average power of the input since the last call, in decibels relative to full scale (0 at full scale,
    // negative below; -160 for silence).
    virtual double averagePower() = 0;
    // Seconds recorded so far.
    virtual double currentTime() const = 0;
    // Whether the first sample of the input is in the recording: the audio stack takes a moment after the start
    // before it delivers one, and what is said before then is not recorded.
    virtual bool hasBegun() const { return currentTime() > 0; }
    // Ends the recording; resolves once the file is complete on disk (the encoder finishes after the call).
    virtual QCoro::Task<void> stop() = 0;
};

// The microphone and the speakers as the voice notes use them. GUI thread.
class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    // Starts recording the default input into `path`: AAC in MPEG-4, 44100 Hz, one channel, high quality.
    // None when there is no input device or the recording did not start.
    virtual QCoro::Task<std::unique_ptr<AudioRecording>> record(QString path) = 0;
    // The duration in seconds of an audio file; none when it cannot be read as audio.
    virtual QCoro::Task<std::optional<double>> duration(QString path) = 0;
};

// One audio file opened for playback on the default output. GUI thread.
class AudioOutput : public QObject {
public:
    using QObject::QObject;
    // Opens the file; its duration in seconds, or none when it cannot be played.
    virtual QCoro::Task<std::optional<double>> open(QString path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // The position in seconds.
    virtual double position() const = 0;
};

}  // namespace tavlin
