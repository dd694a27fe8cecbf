#pragma once

#include "platform/audio_devices.h"
#include "platform/speech_recognizer.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavlin::testsupport {

// Waits for a task and hands back its error instead of throwing it (QCoro's waitFor never returns from a task
// that throws).
template <class T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> catching(QCoro::Task<T> task) {
    std::optional<T> value;
    try {
        value = co_await task;  // not inside an initializer: GCC 12 mishandles co_await there
    } catch (...) {
        co_return std::pair<std::optional<T>, std::exception_ptr>{std::nullopt, std::current_exception()};
    }
    co_return std::pair<std::optional<T>, std::exception_ptr>{std::move(value), nullptr};
}
// The error of a task without a result (QCoro cannot hold an exception_ptr as a result).
struct Caught {
    std::exception_ptr error;
    explicit operator bool() const { return bool(error); }
};
inline QCoro::Task<Caught> catching(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        co_return Caught{std::current_exception()};
    }
    co_return Caught{};
}
template <class T>
auto waitCatching(QCoro::Task<T> task) {
    return QCoro::waitFor(catching(std::move(task)));
}

// A microphone that writes what the test says. A recording's file holds "partial" while it runs and its final
// length in seconds ("2.5") once stopped; duration() reads that number back, so a duration taken before the
// encoder finished would not be a number. `gate` holds the next start open until the test finishes it, and
// `stopGate` every stop; a stop that ends late finishes the file only where it still is, as an encoder
// holding it open would. A recording has its first sample while `sampled` holds (a microphone that delivers late
// is one the test turns it on for).
class FakeAudioDevices : public AudioDevices {
public:
    struct Recording : AudioRecording {
        FakeAudioDevices* devices;
        QString path;
        double averagePower() override { return devices->power; }
        double currentTime() const override { return devices->time; }
        bool hasBegun() const override { return devices->sampled; }
        QCoro::Task<void> stop() override {
            ++devices->stops;
            FakeAudioDevices* owner = devices;
            const QString file = path;
            if (owner->stopGate) {
                QFuture<void> wait = owner->stopGate->future();
                co_await wait;
            }
            QFile finished(file);
            if (finished.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
                finished.write(owner->finalContent.toUtf8());
            ++owner->stopped;
        }
    };

    QCoro::Task<std::unique_ptr<AudioRecording>> record(QString path) override {
        ++starts;
        paths.push_back(path);
        if (gate) {
            QFuture<void> wait = gate->future();
            co_await wait;
        }
        if (!hasInput) co_return std::unique_ptr<AudioRecording>();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("partial");
        auto recording = std::make_unique<Recording>();
        recording->devices = this;
        recording->path = path;
        co_return std::unique_ptr<AudioRecording>(std::move(recording));
    }
    QCoro::Task<std::optional<double>> duration(QString path) override {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
        bool ok = false;
        const double seconds = QString::fromUtf8(file.readAll()).toDouble(&ok);
        co_return ok ? std::optional(seconds) : std::nullopt;
    }

    bool hasInput = true;
    double power = -160;
    double time = 0;
    bool sampled = true;
    QString finalContent = QStringLiteral("2.5");
    std::unique_ptr<QPromise<void>> gate;
    std::unique_ptr<QPromise<void>> stopGate;
    int starts = 0;
    int stops = 0;
    int stopped = 0;  // stops that have ended
    std::vector<QString> paths;
};

// A recogniser whose answers the test scripts: each recognize() call plays `answers` from a thread of its own.
class ScriptedRecognizer : public SpeechRecognizer {
public:
    Support support(const QString& locale) override {
        asked.push_back(locale);
        return locale == supportedLocale ? supportedState : Support::unsupported;
    }
    void recognize(const QString& path, const QString& locale, Handler handler) override {
        recognized.push_back(locale + u':' + path);
        std::vector<std::optional<QString>> script = answers;
        QThread* thread = QThread::create([script, handler] {
            for (const auto& answer : script) handler(answer);
        });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }
    void prepare(const QString& locale) override { prepared.push_back(locale); }

    QString supportedLocale = QStringLiteral("en_US");
    Support supportedState = Support::supported;
    std::vector<std::optional<QString>> answers;
    std::vector<QString> asked;
    std::vector<QString> recognized;
    std::vector<QString> prepared;
};

}  // namespace tavlin::testsupport

namespace tavlin::testsupport {

// An output whose position and end the test moves; files whose name ends in ".broken" do not open.
class FakeOutput : public AudioOutput {
public:
    struct State {
        double duration = 65;
        double position = 0;
        bool playing = false;
        int plays = 0;
        QString opened;
    };
    explicit FakeOutput(std::shared_ptr<State> state) : state_(std::move(state)) {}
    QCoro::Task<std::optional<double>> open(QString path) override {
        if (path.endsWith(".broken")) co_return std::nullopt;
        state_->opened = path;
        co_return state_->duration;
    }
    void play() override {
        state_->playing = true;
        ++state_->plays;
    }
    void pause() override { state_->playing = false; }
    void stop() override {
        state_->playing = false;
        state_->position = 0;
    }
    bool isPlaying() const override { return state_->playing; }
    double position() const override { return state_->position; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace tavlin::testsupport
