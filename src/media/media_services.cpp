/*
 * Holds one process-wide set of audio and speech services and hands them out through the functions
 * at the end. Each of those uses the installed entry or, where it is unset, a fallback, so callers
 * need no null check on a service. The set made by installDefault consists of thin adapters that
 * ask for the media module on each call and turn to the same do-nothing services when there is
 * none.
 */
#include "media/media_services.h"

#include "platform/media_module.h"
#include "platform/private_folder.h"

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
    // The handler is called before recognize returns, so a caller must be ready for its answer
    // during the call.
    void recognize(const QString&, const QString&, Handler handler) override { handler(std::nullopt); }
};

// As open gives no duration, an AudioPlayback on this output reports failed and never becomes
// loaded, which leaves its toggle without effect.
class SilentOutput final : public AudioOutput {
public:
    QCoro::Task<std::optional<double>> open(QString) override { co_return std::nullopt; }
    void play() override {}
    void pause() override {}
    void stop() override {}
    bool isPlaying() const override { return false; }
    double position() const override { return 0; }
};

AudioDevices& noMicrophone() {
    static NoMicrophone none;
    return none;
}

SpeechRecognizer& noSpeech() {
    static NoSpeech none;
    return none;
}

// The media module's services, the module loaded on their first use; without it, none of them.
class ModuleDevices final : public AudioDevices {
public:
    QCoro::Task<std::unique_ptr<AudioRecording>> record(QString path) override {
        return target().record(std::move(path));
    }
    QCoro::Task<std::optional<double>> duration(QString path) override { return target().duration(std::move(path)); }

private:
    // Looked up per call rather than kept in a member, so building the adapter does not touch the
    // module.
    static AudioDevices& target() {
        MediaBackend* media = MediaModule::backend();
        return media ? media->devices() : noMicrophone();
    }
};

class ModuleSpeech final : public SpeechRecognizer {
public:
    Support support(const QString& locale) override { return target().support(locale); }
    void recognize(const QString& path, const QString& locale, Handler handler) override {
        target().recognize(path, locale, std::move(handler));
    }
    void prepare(const QString& locale) override { target().prepare(locale); }

private:
    static SpeechRecognizer& target() {
        MediaBackend* media = MediaModule::backend();
        return media ? media->recognizer() : noSpeech();
    }
};

Services& current() {
    static Services services;
    return services;
}

}  // namespace

void install(Services services) {
    current() = std::move(services);
}

void installDefault() {
    // Services keeps plain pointers and owns nothing behind them; being static, both adapters
    // outlive the call. A caller of install must likewise keep its objects alive while they are
    // installed. The clock and recordingFolder entries stay unset here, so clock() gives the
    // system clock and recordingFolder() the private folder.
    static ModuleDevices devices;
    static ModuleSpeech recognizer;
    Services services;
    services.devices = &devices;
    services.recognizer = &recognizer;
    // The module is asked for when an output is made, not when this function is installed.
    services.makeOutput = []() -> std::unique_ptr<AudioOutput> {
        if (MediaBackend* media = MediaModule::backend()) return media->makeOutput();
        return std::make_unique<SilentOutput>();
    };
    install(std::move(services));
    // Neither the media module nor the speech model (about 90 MiB) is loaded here: their first use loads them.
}
const Services& installed() {
    return current();
}

AudioDevices& devices() {
    return current().devices ? *current().devices : noMicrophone();
}

SpeechRecognizer& recognizer() {
    return current().recognizer ? *current().recognizer : noSpeech();
}

std::unique_ptr<AudioOutput> makeOutput() {
    if (current().makeOutput) return current().makeOutput();
    return std::make_unique<SilentOutput>();
}

Clock& clock() {
    return current().clock ? *current().clock : Clock::system();
}

// An installed function has the last word, even if it returns an empty string. Otherwise the
// folder is ensured under the runtime base on each call; with no base, or if the folder cannot be
// had, the result is empty and the caller has to check for that.
QString recordingFolder() {
    if (current().recordingFolder) return current().recordingFolder();
    const std::optional<QString> base = PrivateFolder::runtimeBase();
    if (base) {
        if (const auto folder = PrivateFolder::ensure(*base, QStringLiteral("velmora-recordings"))) return *folder;
    }
    return QString();
}

}  // namespace tavlin::MediaServices
