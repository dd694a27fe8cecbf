#pragma once

#include "platform/audio_devices.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tavlin {

// Records one voice note at a time from the microphone into a file "voice-<UUID>.m4a" of a private folder,
// publishing its phase, the input level and the elapsed time (refreshed every 0.1 s on the clock). GUI thread.
// The phase is `recording` only from the recording's first sample on (looked for every 0.1 s on the clock), so
// that nothing said once the person is shown a recording is lost.
// The desktop asks no microphone permission: `denied` never arises here; no input device gives `failed`.
// The audio stack gets `patience` on the clock to open the microphone, again to deliver its first sample and again
// to finish a file: past it the phase becomes `failed` and the late work is left to end by itself (what it opens
// late is let go of).
class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, recording, denied, failed };
    // A finished recording handed to the caller, who owns the file from then on. `readable` is false when the
    // finished file could not be read as audio: `duration` is then the elapsed time of the recording.
    struct Recording {
        QString path;
        double duration = 0;
        bool readable = true;
    };

    // Recordings shorter than this or as long are deleted by stop().
    static constexpr double shortestKept = 0.3;
    // How long opening the microphone, or finishing a recording's file, may take.
    static constexpr std::chrono::seconds patience{15};
    // The level of an average power in decibels: (power + 50) / 50, clamped to 0...1.
    static double levelFor(double power);

    // `folder`: where recordings are made (a private folder of this user).
    VoiceRecorder(AudioDevices& devices, Clock& clock, QString folder, QObject* parent = nullptr);
    ~VoiceRecorder() override;

    Phase phase() const { return phase_; }
    double level() const { return level_; }
    double elapsed() const { return elapsed_; }
    // Whether a start is under way (the microphone is being opened, or its first sample awaited).
    bool isStarting() const { return starting_; }

    // Starts a recording; the result shows in phase(), `recording` once the first sample is in. Does nothing while
    // recording or while another start is under way, so no second recorder ever holds the microphone.
    QCoro::Task<void> start();
    // Ends the running recording and hands it over once its file is complete; none when nothing was recording
    // or it lasted 0.3 s or less (its file is then deleted). The phase is idle as soon as this is called. When
    // the file is not complete within the patience, the phase becomes `failed` and what was written so far is
    // handed over as not readable, with the elapsed time as its duration.
    QCoro::Task<std::optional<Recording>> stop();
    // Ends the running recording and deletes its file once the encoder has let go of it (past the patience:
    // at once, and the phase becomes `failed`); the phase is idle at once. A start under way is given up: what it
    // opened is let go of and its file deleted, and the phase stays as it was. Does nothing when nothing is
    // recording or starting. The returned task may be dropped.
    QCoro::Task<void> cancel();

Q_SIGNALS:
    void phaseChanged();
    void levelChanged();
    void elapsedChanged();

private:
    void setPhase(Phase phase);
    void setLevel(double level);
    void setElapsed(double elapsed);
    void tick();
    // Ends the ticker and lets go of the recording: level 0, phase idle.
    std::unique_ptr<AudioRecording> finish();
    // Stops `recording`; false when it has not finished within the patience (it then finishes by itself).
    static QCoro::Task<bool> stopWithin(std::unique_ptr<AudioRecording> recording, Clock& clock);
    // A stop that overran: `failed`, unless a new recording is under way meanwhile.
    void overran();

    struct Beginning;
    // Whether the recording `beginning` holds got its first sample within the patience (looked for on every tick
    // of `clock`); false once the start is given up.
    static QCoro::Task<bool> firstSample(std::shared_ptr<Beginning> beginning, Clock& clock);

    AudioDevices& devices_;
    Clock& clock_;
    QString folder_;
    Phase phase_ = Phase::idle;
    double level_ = 0;
    double elapsed_ = 0;
    bool starting_ = false;
    // The start under way, from the microphone's opening to its first sample; cancel() gives it up through it.
    std::shared_ptr<Beginning> beginning_;
    std::unique_ptr<AudioRecording> recording_;
    QString path_;
    std::unique_ptr<ClockTimer> ticker_;
};

}  // namespace tavlin
