#include "media/voice_recorder.h"

#include "platform/wakeup.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace tavlin {

namespace {

// A piece of the audio stack's work that a waiter gives up on after a bound, while the work itself runs on
// (it owns what it needs: an audio stack that hangs cannot be unwound from outside).
struct Overrun {
    Wakeup wake;
    bool done = false;
    bool givenUp = false;
    std::unique_ptr<AudioRecording> recording;  // what an opening brought
};

// Whether `work` was done before `bound` passed on `clock`; past it, the work is given up on.
QCoro::Task<bool> doneWithin(std::shared_ptr<Overrun> work, Clock& clock, std::chrono::milliseconds bound) {
    const std::unique_ptr<ClockTimer> timer = clock.singleShot(bound);
    bool expired = false;
    QObject::connect(timer.get(), &ClockTimer::fired, &work->wake, [&expired, wake = &work->wake] {
        expired = true;
        wake->notify();
    });
    while (!work->done && !expired) co_await work->wake.wait();
    work->givenUp = !work->done;
    co_return work->done;
}

// Stops a recording and lets go of it once stopped.
QCoro::Task<void> stopAndRelease(std::unique_ptr<AudioRecording> recording, std::shared_ptr<Overrun> work) {
    QCoro::Task<void> stopping = recording->stop();
    co_await stopping;
    recording.reset();
    work->done = true;
    work->wake.notify();
}

// Opens the microphone into `work`; an opening that comes after the waiter gave up is stopped and its file
// deleted.
QCoro::Task<void> openInto(QCoro::Task<std::unique_ptr<AudioRecording>> opening, std::shared_ptr<Overrun> work,
                           QString path) {
    std::unique_ptr<AudioRecording> recording = co_await opening;
    if (work->givenUp) {
        if (recording) {
            QCoro::Task<void> stopping = recording->stop();
            co_await stopping;
        }
        QFile::remove(path);
        co_return;
    }
    work->recording = std::move(recording);
    work->done = true;
    work->wake.notify();
}

// Stops a recording that nobody is to have and deletes its file (the task may be dropped).
QCoro::Task<void> letGo(std::unique_ptr<AudioRecording> recording, QString path) {
    if (recording) {
        QCoro::Task<void> stopping = recording->stop();
        co_await stopping;
    }
    QFile::remove(path);
}

// How often the elapsed time and the level are read, and a first sample looked for.
constexpr std::chrono::milliseconds tickInterval{100};

}  // namespace

// A start under way: holds what the microphone's opening brought until its first sample is in; given up by
// cancel() or by the recorder's end.
struct VoiceRecorder::Beginning {
    Wakeup wake;
    bool givenUp = false;
    std::unique_ptr<AudioRecording> recording;
};

QCoro::Task<bool> VoiceRecorder::firstSample(std::shared_ptr<Beginning> beginning, Clock& clock) {
    const std::unique_ptr<ClockTimer> look = clock.repeating(tickInterval);
    const std::unique_ptr<ClockTimer> bound = clock.singleShot(patience);
    bool expired = false;
    Wakeup* wake = &beginning->wake;
    QObject::connect(look.get(), &ClockTimer::fired, wake, [wake] { wake->notify(); });
    QObject::connect(bound.get(), &ClockTimer::fired, wake, [&expired, wake] {
        expired = true;
        wake->notify();
    });
    while (!beginning->givenUp && !expired && !beginning->recording->hasBegun()) co_await wake->wait();
    co_return !beginning->givenUp && beginning->recording->hasBegun();
}

double VoiceRecorder::levelFor(double power) {
    const float level = (float(power) + 50.0f) / 50.0f;
    return double(std::clamp(level, 0.0f, 1.0f));
}

VoiceRecorder::VoiceRecorder(AudioDevices& devices, Clock& clock, QString folder, QObject* parent)
    : QObject(parent), devices_(devices), clock_(clock), folder_(std::move(folder)) {}

VoiceRecorder::~VoiceRecorder() {
    // A start under way lets go of what it opened.
    if (beginning_) {
        beginning_->givenUp = true;
        beginning_->wake.notify();
    }
}

void VoiceRecorder::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    Q_EMIT phaseChanged();
}

void VoiceRecorder::setLevel(double level) {
    if (level_ == level) return;
    level_ = level;
    Q_EMIT levelChanged();
}

void VoiceRecorder::setElapsed(double elapsed) {
    if (elapsed_ == elapsed) return;
    elapsed_ = elapsed;
    Q_EMIT elapsedChanged();
}

QCoro::Task<void> VoiceRecorder::start() {
    if (phase_ == Phase::recording || starting_) co_return;
    starting_ = true;
    const QString path =
        folder_ + QStringLiteral("/voice-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".m4a";
    QPointer<VoiceRecorder> self(this);
    Clock& clock = clock_;  // outlives the recorder; `this` may be gone after an await
    auto beginning = std::make_shared<Beginning>();
    beginning_ = beginning;
    auto work = std::make_shared<Overrun>();
    openInto(devices_.record(path), work, path);
    QCoro::Task<bool> waiting = doneWithin(work, clock, patience);
    const bool opened = co_await waiting;
    beginning->recording = std::move(work->recording);
    // The audio stack delivers its first sample a moment after the microphone opened; what is said before then is
    // not recorded. The person is shown the recording only once it hears them.
    bool begun = false;
    if (self && !beginning->givenUp && beginning->recording) {
        QCoro::Task<bool> sampling = firstSample(beginning, clock);
        begun = co_await sampling;
    }
    std::unique_ptr<AudioRecording> recording = std::move(beginning->recording);
    // The recorder may have been discarded, or the start given up, meanwhile: the recording is then let go of.
    if (!self) {
        letGo(std::move(recording), path);
        co_return;
    }
    if (beginning_ == beginning) beginning_.reset();
    starting_ = false;
    if (beginning->givenUp) {
        letGo(std::move(recording), path);
        co_return;
    }
    if (!begun) {
        // No input, or none within the patience (an opening that comes later is let go of by itself).
        if (opened) letGo(std::move(recording), path);
        setPhase(Phase::failed);
        co_return;
    }
    recording_ = std::move(recording);
    path_ = path;
    setElapsed(0);
    setPhase(Phase::recording);
    ticker_ = clock_.repeating(tickInterval);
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

QCoro::Task<bool> VoiceRecorder::stopWithin(std::unique_ptr<AudioRecording> recording, Clock& clock) {
    auto work = std::make_shared<Overrun>();
    stopAndRelease(std::move(recording), work);
    QCoro::Task<bool> waiting = doneWithin(work, clock, patience);
    co_return co_await waiting;
}

void VoiceRecorder::overran() {
    if (phase_ == Phase::idle && !starting_) setPhase(Phase::failed);
}

QCoro::Task<std::optional<VoiceRecorder::Recording>> VoiceRecorder::stop() {
    if (!recording_) co_return std::nullopt;
    const QString path = path_;
    // The last reading before the recording ends: the duration when the file cannot be measured.
    tick();
    const double elapsed = elapsed_;
    QPointer<VoiceRecorder> self(this);
    AudioDevices& devices = devices_;  // outlives the recorder; `this` may be gone after an await
    QCoro::Task<bool> stopping = stopWithin(finish(), clock_);
    if (!co_await stopping) {
        // The encoder did not finish: what it wrote so far is kept, if anything.
        if (self) self->overran();
        if (elapsed > shortestKept && QFileInfo(path).size() > 0) co_return Recording{path, elapsed, false};
        QFile::remove(path);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<double>> measuring = devices.duration(path);
    const std::optional<double> measured = co_await measuring;
    const double duration = measured.value_or(elapsed);
    if (duration > shortestKept) co_return Recording{path, duration, measured.has_value()};
    QFile::remove(path);
    co_return std::nullopt;
}

QCoro::Task<void> VoiceRecorder::cancel() {
    if (beginning_) {
        // The start lets go of what it opened once it is woken (or once the microphone's opening ends).
        beginning_->givenUp = true;
        beginning_->wake.notify();
        beginning_.reset();
        co_return;
    }
    if (!recording_) co_return;
    const QString path = path_;
    QPointer<VoiceRecorder> self(this);
    QCoro::Task<bool> stopping = stopWithin(finish(), clock_);
    const bool stopped = co_await stopping;
    if (!stopped && self) self->overran();
    QFile::remove(path);
}

}  // namespace tavlin
