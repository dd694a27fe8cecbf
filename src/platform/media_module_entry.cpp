// The media module's entry: what the program asks of it once it is loaded (see media_module.h).
#include "platform/audio_qt_devices.h"
#include "platform/media_module.h"
#include "platform/speech_pocketsphinx.h"

namespace tavlin {
namespace {

class QtMediaBackend final : public MediaBackend {
public:
    AudioDevices& devices() override { return devices_; }
    SpeechRecognizer& recognizer() override { return recognizer_; }
    std::unique_ptr<AudioOutput> makeOutput() override { return std::make_unique<QtAudioOutput>(); }
    std::unique_ptr<RingerSound> loop(const QString& file) override { return loopedSound(file); }

private:
    QtAudioDevices devices_;
    // No speech model is loaded here: the first recording loads it.
    PocketsphinxRecognizer recognizer_;
};

}  // namespace
}  // namespace tavlin

extern "C" Q_DECL_EXPORT tavlin::MediaBackend* velmora_media_backend_1() {
    static tavlin::QtMediaBackend backend;
    return &backend;
}
