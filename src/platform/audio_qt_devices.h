#pragma once

#include "platform/audio_devices.h"
#include "platform/ringer_sound.h"

#include <QAudioFormat>
#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace tavlin {

// The default microphone and speakers through Qt Multimedia. A recording reads the default input through one
// audio source on a thread of its own, which encodes the samples into the file (AAC in MPEG-4, 44100 Hz, one
// channel, high quality: see AacFileWriter) and sums them for the level: the GUI thread only posts to that thread
// and reads what it reports, never waiting on it, so nothing the audio stack does holds the window (a stop that
// the audio stack never lets finish never resolves).
class QtAudioDevices final : public AudioDevices {
public:
    QCoro::Task<std::unique_ptr<AudioRecording>> record(QString path) override;
    QCoro::Task<std::optional<double>> duration(QString path) override;
};

// The sound file played over and over on the default output, as an alarm rings; none when there is no audio
// output (the media back end is then not started at all).
std::unique_ptr<RingerSound> loopedSound(const QString& file);

// A file played on the default output through Qt Multimedia.
class QtAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    explicit QtAudioOutput(QObject* parent = nullptr);
    ~QtAudioOutput() override;
    QCoro::Task<std::optional<double>> open(QString path) override;
    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    double position() const override;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Audio files decoded to 16 kHz mono signed 16-bit samples (for speech recognition): none when the file cannot
// be decoded. Runs its own event loop: call it on a worker thread, never on the GUI thread.
std::optional<std::vector<int16_t>> decodeForSpeech(const QString& path);

// Decibels relative to full scale of the mean square of 16-bit samples (-160 for silence).
double powerOfSamples(double sumOfSquares, qint64 count);

}  // namespace tavlin
