/*
 * Drives one AudioOutput and mirrors its state for a view. After load succeeds, toggle starts the
 * output and a 100 ms ticker, and tick copies the position until the output stops by itself;
 * pausing, stopping and playing through all end in finishPlaying, which drops the ticker.
 */
#include "media/audio_playback.h"

#include <QPointer>

#include <cmath>

namespace tavlin {

AudioPlayback::AudioPlayback(std::unique_ptr<AudioOutput> output, Clock& clock, QObject* parent)
    : QObject(parent), output_(std::move(output)), clock_(clock) {}

AudioPlayback::~AudioPlayback() {
    if (output_) output_->stop();
}

QCoro::Task<void> AudioPlayback::load(QString path) {
    // The object may be destroyed while the file opens; the pointer is checked after the wait,
    // before any member is touched.
    QPointer<AudioPlayback> self(this);
    QCoro::Task<std::optional<double>> opening = output_->open(path);
    const std::optional<double> duration = co_await opening;
    if (!self) co_return;
    if (!duration) {
        failed_ = true;
    } else {
        duration_ = *duration;
        failed_ = false;
        loaded_ = true;
    }
    Q_EMIT changed();
}

void AudioPlayback::toggle() {
    if (!loaded_) return;
    if (playing_) {
        output_->pause();
        finishPlaying();
        return;
    }
    output_->play();
    playing_ = true;
    ticker_ = clock_.repeating(std::chrono::milliseconds(100));
    connect(ticker_.get(), &ClockTimer::fired, this, &AudioPlayback::tick);
    Q_EMIT changed();
    // Shows the position without waiting 100 ms, and ends playback at once if the output did not
    // start.
    tick();
}

void AudioPlayback::tick() {
    if (!ticker_) return;
    currentTime_ = output_->position();
    if (!output_->isPlaying()) {
        // Played through (or never started): back to the start.
        currentTime_ = 0;
        finishPlaying();
        return;
    }
    Q_EMIT changed();
}

void AudioPlayback::stop() {
    if (output_) output_->stop();
    finishPlaying();
}

void AudioPlayback::finishPlaying() {
    ticker_.reset();
    playing_ = false;
    Q_EMIT changed();
}

QString AudioPlayback::timeText(double seconds) {
    // Rounding comes before the split, so 59.5 becomes 60 and reads "1:00", not "0:60".
    const long long whole = std::max(0LL, std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace tavlin
