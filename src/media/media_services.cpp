#include "media/media_services.h"

#include "platform/audio_qt_devices.h"
#include "platform/private_folder.h"
#include "platform/speech_pocketsphinx.h"

#include <QDir>

namespace tavlin::MediaServices {

namespace {

class NoMicrophone final : public AudioDevices {
public:
    QCoro::Task<std::unique_ptr<AudioRecording>> record(QString) override {
        co_return std::unique_ptr<AudioRecording>();
    }
    QCoro::Task<std::optional<double>> duration(QString) override { co_return std::nullopt; }
};

class NoSpeech final : public SpeechRecognizer {
public:
    Support support(const QString&) override { return Support::unsupported; }
    void recognize(const QString&, const QString&, Handler handler) override { handler(std::nullopt); }
};

class SilentOutput final : public AudioOutput {
public:
    QCoro::Task<std::optional<double>> open(QString) override { co_return std::nullopt; }
    void play() override {}
    void pause() override {}
    void stop() override {}
    bool isPlaying() const override { return false; }
    double position() const override { return 0; }
};

Services& current() {
    static Services services;
    return services;
}

}  // namespace

void install(Services services) { current() = std::move(services); }

void installDefault() {
    static QtAudioDevices devices;
    static PocketsphinxRecognizer recognizer;
    Services services;
    services.devices = &devices;
    services.recognizer = &recognizer;
    services.makeOutput = [] { return std::make_unique<QtAudioOutput>(); };
    install(std::move(services));
    // The speech model (about 90 MiB) is loaded when the first recording starts, not here.
}
const Services& installed() { return current(); }

AudioDevices& devices() {
    static NoMicrophone none;
    return current().devices ? *current().devices : none;
}

SpeechRecognizer& recognizer() {
    static NoSpeech none;
    return current().recognizer ? *current().recognizer : none;
}

std::unique_ptr<AudioOutput> makeOutput() {
    if (current().makeOutput) return current().makeOutput();
    return std::make_unique<SilentOutput>();
}

Clock& clock() { return current().clock ? *current().clock : Clock::system(); }

QString recordingFolder() {
    if (current().recordingFolder) return current().recordingFolder();
    const std::optional<QString> base = PrivateFolder::runtimeBase();
    if (base) {
        if (const auto folder = PrivateFolder::ensure(*base, QStringLiteral("velmora-recordings"))) return *folder;
    }
    return QString();
}

}  // namespace tavlin::MediaServices
