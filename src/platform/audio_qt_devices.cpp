#include "platform/audio_qt_devices.h"

#include <QAudioDecoder>
#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioSource>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <memory>

#include "platform/wakeup.h"

namespace tavlin {

namespace {

using namespace std::chrono_literals;

// How long a backend may take to open, finish or read a file before it counts as failed.
constexpr auto kBackendPatience = 5000ms;

// Waits, on `object`'s signals, until `done` holds; false when the patience ran out first (counted
// from the last signal). Backends emit a signal several times in a row: the wait is woken once for
// them all, and checks `done` again.
template <class Object, class Signal, class Done>
QCoro::Task<bool> waitUntil(Object* object, Signal signal, Done done) {
    QPointer<Object> guard(object);
    // Deleted later: the wait may end inside the wake-up's own resumption. What its connections touch
    // belongs to it, so an emission after the wait ended reaches nothing freed.
    const std::unique_ptr<Wakeup, void (*)(Wakeup*)> wake(new Wakeup, [](Wakeup* w) { w->deleteLater(); });
    auto* patience = new QTimer(wake.get());
    patience->setSingleShot(true);
    patience->setInterval(kBackendPatience);
    QObject::connect(patience, &QTimer::timeout, wake.get(), &Wakeup::notify);
    QObject::connect(object, signal, wake.get(), [patience, w = wake.get()] {
        patience->start();
        w->notify();
    });
    QObject::connect(object, &QObject::destroyed, wake.get(), &Wakeup::notify);
    patience->start();
    while (guard && !done()) {
        co_await wake->wait();
        if (!patience->isActive()) co_return guard && done();
    }
    co_return bool(guard);
}

// The level meter: the input read in parallel with the recorder, summed until the next reading.
class Meter : public QObject {
public:
    explicit Meter(const QAudioDevice& device) {
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) format = device.preferredFormat();
        format_ = format;
        source_ = std::make_unique<QAudioSource>(device, format);
        input_ = source_->start();
        if (input_) connect(input_, &QIODevice::readyRead, this, &Meter::read);
    }
    ~Meter() override {
        if (source_) source_->stop();
    }
    double takePower() {
        const double power = powerOfSamples(sum_, count_);
        sum_ = 0;
        count_ = 0;
        return power;
    }

private:
    void read() {
        const QByteArray bytes = input_->readAll();
        const int channels = std::max(1, format_.channelCount());
        if (format_.sampleFormat() == QAudioFormat::Int16) {
            const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
            const qsizetype n = bytes.size() / qsizetype(sizeof(int16_t));
            for (qsizetype i = 0; i < n; i += channels) sum_ += double(samples[i]) * samples[i];
            count_ += n / channels;
        } else if (format_.sampleFormat() == QAudioFormat::Float) {
            const auto* samples = reinterpret_cast<const float*>(bytes.constData());
            const qsizetype n = bytes.size() / qsizetype(sizeof(float));
            for (qsizetype i = 0; i < n; i += channels) {
                const double scaled = double(samples[i]) * 32768.0;
                sum_ += scaled * scaled;
            }
            count_ += n / channels;
        }
    }

    QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    double sum_ = 0;
    qint64 count_ = 0;
};

class QtRecording final : public AudioRecording {
public:
    QtRecording(const QAudioDevice& device, const QString& path)
        : session_(std::make_unique<QMediaCaptureSession>()),
          input_(std::make_unique<QAudioInput>(device)),
          recorder_(std::make_unique<QMediaRecorder>()),
          meter_(device) {
        session_->setAudioInput(input_.get());
        session_->setRecorder(recorder_.get());
        QMediaFormat format(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        recorder_->setMediaFormat(format);
        recorder_->setAudioSampleRate(44100);
        recorder_->setAudioChannelCount(1);
        recorder_->setQuality(QMediaRecorder::HighQuality);
        recorder_->setOutputLocation(QUrl::fromLocalFile(path));
    }
    ~QtRecording() override {
        if (abandoned_) {
            // Qt 6.4's FFmpeg encoder deadlocks when a recording that never received a sample is stopped or
            // destroyed: such a recorder is let go of without either (it holds an input that delivers nothing).
            (void)session_.release();
            (void)input_.release();
            (void)recorder_.release();
            return;
        }
        recorder_->stop();
    }

    QCoro::Task<bool> start() {
        bool failed = false;
        QMediaRecorder* recorder = recorder_.get();
        QObject::connect(recorder, &QMediaRecorder::errorOccurred, recorder, [&failed] { failed = true; });
        recorder->record();
        QCoro::Task<bool> waiting = waitUntil(recorder, &QMediaRecorder::recorderStateChanged, [recorder, &failed] {
            return failed || recorder->recorderState() == QMediaRecorder::RecordingState;
        });
        const bool settled = co_await waiting;
        QObject::disconnect(recorder, &QMediaRecorder::errorOccurred, recorder, nullptr);
        co_return settled && !failed && recorder->recorderState() == QMediaRecorder::RecordingState;
    }

    double averagePower() override { return meter_.takePower(); }
    double currentTime() const override { return double(recorder_->duration()) / 1000.0; }

    QCoro::Task<void> stop() override {
        QMediaRecorder* recorder = recorder_.get();
        if (recorder->duration() <= 0) {
            QCoro::Task<bool> first = waitUntil(recorder, &QMediaRecorder::durationChanged,
                                                [recorder] { return recorder->duration() > 0; });
            co_await first;
        }
        if (recorder->duration() <= 0) {
            abandoned_ = true;
            co_return;
        }
        recorder->stop();
        // The encoder writes the end of the file after the call: the stopped state says it has finished.
        QCoro::Task<bool> waiting = waitUntil(recorder, &QMediaRecorder::recorderStateChanged,
                                              [recorder] { return recorder->recorderState() == QMediaRecorder::StoppedState; });
        co_await waiting;
    }

private:
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QAudioInput> input_;
    std::unique_ptr<QMediaRecorder> recorder_;
    Meter meter_;
    bool abandoned_ = false;
};

QCoro::Task<std::optional<double>> loadedDuration(QMediaPlayer& player, QString path) {
    player.setSource(QUrl::fromLocalFile(path));
    const auto settled = [&player] {
        const auto status = player.mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia ||
               status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
    };
    QCoro::Task<bool> waiting = waitUntil(&player, &QMediaPlayer::mediaStatusChanged, settled);
    const bool ok = co_await waiting;
    if (!ok || player.mediaStatus() == QMediaPlayer::InvalidMedia || player.error() != QMediaPlayer::NoError) {
        co_return std::nullopt;
    }
    if (player.duration() <= 0) {
        // Some files report their length a moment after loading.
        QCoro::Task<bool> length = waitUntil(&player, &QMediaPlayer::durationChanged, [&player] { return player.duration() > 0; });
        co_await length;
    }
    if (player.duration() <= 0) co_return std::nullopt;
    co_return double(player.duration()) / 1000.0;
}

}  // namespace

double powerOfSamples(double sumOfSquares, qint64 count) {
    if (count <= 0 || sumOfSquares <= 0) return -160.0;
    const double meanSquare = sumOfSquares / double(count) / (32768.0 * 32768.0);
    return std::max(-160.0, 10.0 * std::log10(meanSquare));
}

QCoro::Task<std::unique_ptr<AudioRecording>> QtAudioDevices::record(QString path) {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) co_return std::unique_ptr<AudioRecording>();
    auto recording = std::make_unique<QtRecording>(device, path);
    QCoro::Task<bool> starting = recording->start();
    const bool started = co_await starting;
    if (!started) co_return std::unique_ptr<AudioRecording>();
    co_return std::unique_ptr<AudioRecording>(std::move(recording));
}

QCoro::Task<std::optional<double>> QtAudioDevices::duration(QString path) {
    if (!QFileInfo(path).isFile()) co_return std::nullopt;
    auto player = std::make_unique<QMediaPlayer>();
    QCoro::Task<std::optional<double>> loading = loadedDuration(*player, path);
    co_return co_await loading;
}

struct QtAudioOutput::Parts {
    QMediaPlayer player;
    QAudioOutput output;
    bool playing = false;
};

QtAudioOutput::QtAudioOutput(QObject* parent) : AudioOutput(parent), parts_(std::make_unique<Parts>()) {
    parts_->player.setAudioOutput(&parts_->output);
    connect(&parts_->player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) parts_->playing = false;
    });
    connect(&parts_->player, &QMediaPlayer::errorOccurred, this, [this] { parts_->playing = false; });
}

QtAudioOutput::~QtAudioOutput() { parts_->player.stop(); }

QCoro::Task<std::optional<double>> QtAudioOutput::open(QString path) {
    QCoro::Task<std::optional<double>> loading = loadedDuration(parts_->player, path);
    co_return co_await loading;
}

void QtAudioOutput::play() {
    parts_->playing = true;
    parts_->player.play();
}

void QtAudioOutput::pause() {
    parts_->playing = false;
    parts_->player.pause();
}

void QtAudioOutput::stop() {
    parts_->playing = false;
    parts_->player.stop();
}

bool QtAudioOutput::isPlaying() const { return parts_->playing; }

double QtAudioOutput::position() const { return double(parts_->player.position()) / 1000.0; }

namespace {

class LoopedSound final : public RingerSound {
public:
    explicit LoopedSound(const QString& file) {
        player_.setAudioOutput(&output_);
        player_.setLoops(QMediaPlayer::Infinite);
        player_.setSource(QUrl::fromLocalFile(file));
    }
    ~LoopedSound() override { player_.stop(); }
    void play() override { player_.play(); }
    void stop() override { player_.stop(); }

private:
    QMediaPlayer player_;
    QAudioOutput output_;
};

}  // namespace

std::unique_ptr<RingerSound> loopedSound(const QString& file) {
    if (QMediaDevices::audioOutputs().isEmpty()) return nullptr;
    return std::make_unique<LoopedSound>(file);
}

std::optional<std::vector<int16_t>> decodeForSpeech(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QAudioDecoder decoder;
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    decoder.setAudioFormat(format);
    decoder.setSource(QUrl::fromLocalFile(path));
    std::vector<int16_t> samples;
    size_t seen = 0;
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, [&] {
        const QAudioBuffer buffer = decoder.read();
        const auto* data = buffer.constData<int16_t>();
        const qsizetype count = buffer.byteCount() / qsizetype(sizeof(int16_t));
        const int channels = std::max(1, buffer.format().channelCount());
        for (qsizetype i = 0; i < count; i += channels) samples.push_back(data[i]);
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &loop, &QEventLoop::quit);
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &loop, [&] {
        failed = true;
        loop.quit();
    });
    // A file the decoder cannot read may never report an error: no sound within the patience is a failure.
    QTimer patience;
    patience.setInterval(int(kBackendPatience.count()));
    QObject::connect(&patience, &QTimer::timeout, &loop, [&] {
        if (samples.size() == seen) {
            failed = true;
            loop.quit();
        }
        seen = samples.size();
    });
    patience.start();
    decoder.start();
    loop.exec();
    if (failed) return std::nullopt;
    return samples;
}

}  // namespace tavlin
