#include "platform/audio_qt_devices.h"

#include "platform/audio_aac_file.h"
#include "platform/backend_patience.h"

#include <QAudioDecoder>
#include <QAudioOutput>
#include <QAudioSource>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/wakeup.h"

namespace tavlin {

namespace {

using namespace std::chrono_literals;

// How long a backend may go without progress (opening, finishing or reading a file) before it counts as failed,
// counted in time in which it could run (see BackendPatience); how often that is looked at; the most of the time
// between two looks that counts (a look that came later was itself held: the process was stopped).
constexpr std::chrono::milliseconds backendPatience = 5000ms;
constexpr std::chrono::milliseconds patienceTick = 250ms;
constexpr std::chrono::milliseconds longestGap = 1000ms;

// Waits, on `object`'s signals, until `done` holds; false when the patience ran out first (counted
// from the last signal). Backends emit a signal several times in a row: the wait is woken once for
// them all, and checks `done` again.
template <class Object, class Signal, class Done>
QCoro::Task<bool> waitUntil(Object* object, Signal signal, Done done) {
    QPointer<Object> guard(object);
    // Deleted later: the wait may end inside the wake-up's own resumption. What its connections touch
    // belongs to it, so an emission after the wait ended reaches nothing freed.
    const std::unique_ptr<Wakeup, void (*)(Wakeup*)> wake(new Wakeup, [](Wakeup* w) { w->deleteLater(); });
    auto patience = std::make_shared<BackendPatience>(backendPatience, longestGap);
    auto ranOut = std::make_shared<bool>(false);
    auto* ticks = new QTimer(wake.get());
    ticks->setInterval(patienceTick);
    QObject::connect(ticks, &QTimer::timeout, wake.get(), [patience, ranOut, w = wake.get()] {
        if (!patience->exhausted()) return;
        *ranOut = true;
        w->notify();
    });
    QObject::connect(object, signal, wake.get(), [patience, w = wake.get()] {
        patience->progressed();
        w->notify();
    });
    QObject::connect(object, &QObject::destroyed, wake.get(), &Wakeup::notify);
    ticks->start();
    while (guard && !done()) {
        co_await wake->wait();
        if (*ranOut) co_return guard&& done();
    }
    co_return bool(guard);
}

// What a recording's capture thread tells the GUI thread: values read without waiting on that thread.
struct CaptureReport {
    enum Phase { opening, recording, failed, finished };  // failed: did not start; finished: the file is complete
    std::atomic<int> phase{opening};
    std::atomic<qint64> durationMs{0};
    // The level: the sum of the squared samples (on a 16-bit scale) and their count since the last reading.
    std::mutex level;
    double sum = 0;
    qint64 count = 0;
};

// One recording, made on a thread of its own: the default input read through one audio source, whose samples are
// both encoded into the file and summed for the level. Every call into the audio stack (opening, reading and
// closing the PulseAudio stream) happens on this thread. Ends its thread once told to stop.
class Capture : public QObject {
    Q_OBJECT
public:
    explicit Capture(std::shared_ptr<CaptureReport> report) : report_(std::move(report)) {}

    // Starts recording the default input into `path`.
    void open(const QString& path) {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) return report(CaptureReport::failed);
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) format = device.preferredFormat();
        format_ = format;
        if (!file_.open(path, format)) return report(CaptureReport::failed);
        // No parent: the platform source it makes would be a child of that parent too, deleted twice.
        source_ = std::make_unique<QAudioSource>(device, format);
        input_ = source_->start();
        if (!input_) return report(CaptureReport::failed);
        connect(input_, &QIODevice::readyRead, this, &Capture::read);
        report(CaptureReport::recording);
    }

    // Ends the input and completes the file; then ends the thread.
    void stop() {
        if (source_) {
            read();
            input_ = nullptr;
            source_->stop();
            source_.reset();
        }
        if (report_->phase == CaptureReport::recording) {
            // A file that could not be completed is handed over as it stands (it then reads as no audio).
            file_.finish();
            report(CaptureReport::finished);
        }
        deleteLater();
        thread()->quit();
    }

Q_SIGNALS:
    void changed();

private:
    void report(CaptureReport::Phase phase) {
        report_->phase = phase;
        Q_EMIT changed();
    }

    void read() {
        if (!input_) return;
        const QByteArray bytes = input_->readAll();
        if (bytes.isEmpty()) return;
        file_.write(bytes.constData(), bytes.size());
        report_->durationMs = qint64(file_.seconds() * 1000.0);
        measure(bytes);
    }

    // Adds the first channel's samples of `bytes` to the level.
    void measure(const QByteArray& bytes) {
        const int channels = std::max(1, format_.channelCount());
        const int width = std::max(1, format_.bytesPerSample());
        const qsizetype frames = bytes.size() / (qsizetype(width) * channels);
        const char* data = bytes.constData();
        double sum = 0;
        for (qsizetype i = 0; i < frames; ++i) {
            const char* at = data + i * width * channels;
            double sample = 0;  // on a 16-bit scale
            switch (format_.sampleFormat()) {
                case QAudioFormat::UInt8:
                    sample = (double(uchar(*at)) - 128.0) * 256.0;
                    break;
                case QAudioFormat::Int16:
                    sample = double(qFromUnaligned<int16_t>(at));
                    break;
                case QAudioFormat::Int32:
                    sample = double(qFromUnaligned<int32_t>(at)) / 65536.0;
                    break;
                case QAudioFormat::Float:
                    sample = double(qFromUnaligned<float>(at)) * 32768.0;
                    break;
                default:
                    return;
            }
            sum += sample * sample;
        }
        const std::lock_guard lock(report_->level);
        report_->sum += sum;
        report_->count += frames;
    }

    const std::shared_ptr<CaptureReport> report_;
    AacFileWriter file_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    QAudioFormat format_;
};

// A recording as the GUI thread sees it: commands posted to its capture thread, and what that thread reports.
// Nothing here waits on that thread: a capture stuck in the audio stack is left to itself.
class QtRecording final : public AudioRecording {
public:
    explicit QtRecording(const QString& path)
        : report_(std::make_shared<CaptureReport>()), wake_(new Wakeup, [](Wakeup* w) { w->deleteLater(); }) {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("voice capture"));
        capture_ = new Capture(report_);
        capture_->moveToThread(thread);
        QObject::connect(capture_, &Capture::changed, wake_.get(), &Wakeup::notify);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
        QMetaObject::invokeMethod(
            capture_, [capture = capture_, path] { capture->open(path); }, Qt::QueuedConnection);
    }
    ~QtRecording() override { postStop(); }

    // Whether the recording started.
    QCoro::Task<bool> opened() {
        while (report_->phase == CaptureReport::opening) co_await wake_->wait();
        co_return report_->phase == CaptureReport::recording;
    }

    double averagePower() override {
        const std::lock_guard lock(report_->level);
        const double power = powerOfSamples(report_->sum, report_->count);
        report_->sum = 0;
        report_->count = 0;
        return power;
    }
    double currentTime() const override { return double(report_->durationMs) / 1000.0; }

    // Resolves once the file is complete; never while the capture thread is held in the audio stack.
    QCoro::Task<void> stop() override {
        postStop();
        while (report_->phase != CaptureReport::finished) co_await wake_->wait();
    }

private:
    // The capture ends its thread only after this, which is posted once: the capture is still there to take it.
    void postStop() {
        if (std::exchange(stopPosted_, true)) return;
        QMetaObject::invokeMethod(
            capture_, [capture = capture_] { capture->stop(); }, Qt::QueuedConnection);
    }

    const std::shared_ptr<CaptureReport> report_;
    const std::unique_ptr<Wakeup, void (*)(Wakeup*)> wake_;
    Capture* capture_ = nullptr;
    bool stopPosted_ = false;
};

// A voice note opened once as a regular file for the media stack to read from, so that nothing there opens it by
// path: a FIFO put at the path is never waited on. None when the path holds no regular file.
std::unique_ptr<QFile> openedNote(const QString& path) {
    int fd;
    do fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// Loads the note `file` (opened from `path`) into the player; its length in seconds, none when it is no audio.
QCoro::Task<std::optional<double>> loadedDuration(QMediaPlayer& player, QIODevice* file, QString path) {
    player.setSourceDevice(file, QUrl::fromLocalFile(path));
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
        QCoro::Task<bool> length =
            waitUntil(&player, &QMediaPlayer::durationChanged, [&player] { return player.duration() > 0; });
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
    auto recording = std::make_unique<QtRecording>(path);
    QCoro::Task<bool> opening = recording->opened();
    if (!co_await opening) co_return std::unique_ptr<AudioRecording>();
    co_return std::unique_ptr<AudioRecording>(std::move(recording));
}

QCoro::Task<std::optional<double>> QtAudioDevices::duration(QString path) {
    const std::unique_ptr<QFile> note = openedNote(path);
    if (!note) co_return std::nullopt;
    auto player = std::make_unique<QMediaPlayer>();
    QCoro::Task<std::optional<double>> loading = loadedDuration(*player, note.get(), path);
    const std::optional<double> length = co_await loading;
    player.reset();
    co_return length;
}

struct QtAudioOutput::Parts {
    // The note the player reads from (it outlives the player).
    std::unique_ptr<QFile> note;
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

QtAudioOutput::~QtAudioOutput() {
    parts_->player.stop();
}

QCoro::Task<std::optional<double>> QtAudioOutput::open(QString path) {
    std::unique_ptr<QFile> note = openedNote(path);
    if (!note) {
        parts_->player.setSource(QUrl());
        parts_->note.reset();
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<double>> loading = loadedDuration(parts_->player, note.get(), path);
    // The player reads the new note from here on: the one before may go.
    std::swap(parts_->note, note);
    note.reset();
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

bool QtAudioOutput::isPlaying() const {
    return parts_->playing;
}

double QtAudioOutput::position() const {
    return double(parts_->player.position()) / 1000.0;
}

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
    const std::unique_ptr<QFile> note = openedNote(path);
    if (!note) return std::nullopt;
    QAudioDecoder decoder;
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    decoder.setAudioFormat(format);
    decoder.setSourceDevice(note.get());
    std::vector<int16_t> samples;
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
    // A file the decoder cannot read may never report an error: no progress within the patience is a failure. Any
    // sign of work is progress (a buffer, a position, a length, a change of state), and a busy computer slows the
    // decoder, or a stop holds it, without using up its patience, so a good note is always decoded.
    BackendPatience patience(backendPatience, longestGap);
    const auto progressed = [&] { patience.progressed(); };
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &loop, progressed);
    QObject::connect(&decoder, &QAudioDecoder::bufferAvailableChanged, &loop, progressed);
    QObject::connect(&decoder, &QAudioDecoder::positionChanged, &loop, progressed);
    QObject::connect(&decoder, &QAudioDecoder::durationChanged, &loop, progressed);
    QObject::connect(&decoder, &QAudioDecoder::isDecodingChanged, &loop, progressed);
    QTimer ticks;
    ticks.setInterval(patienceTick);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        if (!patience.exhausted()) return;
        failed = true;
        loop.quit();
    });
    ticks.start();
    decoder.start();
    loop.exec();
    if (failed) return std::nullopt;
    return samples;
}

}  // namespace tavlin

#include "audio_qt_devices.moc"
