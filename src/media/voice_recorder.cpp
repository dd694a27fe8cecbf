#include "media/voice_recorder.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace tavlin {

double VoiceRecorder::levelFor(double power) {
    const float level = (float(power) + 50.0f) / 50.0f;
    return double(std::clamp(level, 0.0f, 1.0f));
}

VoiceRecorder::VoiceRecorder(AudioDevices& devices, Clock& clock, QString folder, QObject* parent)
    : QObject(parent), devices_(devices), clock_(clock), folder_(std::move(folder)) {}

VoiceRecorder::~VoiceRecorder() = default;

void VoiceRecorder::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    emit phaseChanged();
}

void VoiceRecorder::setLevel(double level) {
    if (level_ == level) return;
    level_ = level;
    emit levelChanged();
}

void VoiceRecorder::setElapsed(double elapsed) {
    if (elapsed_ == elapsed) return;
    elapsed_ = elapsed;
    emit elapsedChanged();
}

QCoro::Task<void> VoiceRecorder::start() {
    if (phase_ == Phase::recording || starting_) co_return;
    starting_ = true;
    const QString path =
        folder_ + QStringLiteral("/voice-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".m4a";
    QPointer<VoiceRecorder> self(this);
    QCoro::Task<std::unique_ptr<AudioRecording>> opening = devices_.record(path);
    std::unique_ptr<AudioRecording> recording = co_await opening;
    // The recorder may have been discarded while the microphone opened: the recording is then let go of.
    if (!self) {
        if (recording) {
            QCoro::Task<void> stopping = recording->stop();
            co_await stopping;
        }
        QFile::remove(path);
        co_return;
    }
    starting_ = false;
    if (!recording) {
        QFile::remove(path);
        setPhase(Phase::failed);
        co_return;
    }
    recording_ = std::move(recording);
    path_ = path;
    setElapsed(0);
    setPhase(Phase::recording);
    ticker_ = clock_.repeating(std::chrono::milliseconds(100));
    connect(ticker_.get(), &ClockTimer::fired, this, &VoiceRecorder::tick);
    tick();
}

void VoiceRecorder::tick() {
    if (!recording_) return;
    setLevel(levelFor(recording_->averagePower()));
    setElapsed(recording_->currentTime());
}

std::unique_ptr<AudioRecording> VoiceRecorder::finish() {
    ticker_.reset();
    std::unique_ptr<AudioRecording> recording = std::move(recording_);
    setLevel(0);
    setPhase(Phase::idle);
    return recording;
}

QCoro::Task<std::optional<VoiceRecorder::Recording>> VoiceRecorder::stop() {
    if (!recording_) co_return std::nullopt;
    const QString path = path_;
    // The last reading before the recording ends: the duration when the file cannot be measured.
    tick();
    const double elapsed = elapsed_;
    AudioDevices& devices = devices_;  // outlives the recorder; `this` may be gone after an await
    std::unique_ptr<AudioRecording> recording = finish();
    QCoro::Task<void> stopping = recording->stop();
    co_await stopping;
    recording.reset();
    QCoro::Task<std::optional<double>> measuring = devices.duration(path);
    const std::optional<double> measured = co_await measuring;
    const double duration = measured.value_or(elapsed);
    if (duration > shortestKept) co_return Recording{path, duration, measured.has_value()};
    QFile::remove(path);
    co_return std::nullopt;
}

QCoro::Task<void> VoiceRecorder::cancel() {
    if (!recording_) co_return;
    const QString path = path_;
    std::unique_ptr<AudioRecording> recording = finish();
    QCoro::Task<void> stopping = recording->stop();
    co_await stopping;
    recording.reset();
    QFile::remove(path);
}

}  // namespace tavlin
