#pragma once

#include "platform/audio_devices.h"
#include "platform/clock.h"
#include "platform/speech_recognizer.h"

#include <QString>

#include <functional>
#include <memory>

namespace tavlin {

// The audio and speech services the voice views use, installed once by the application at start-up (and by
// tests with their doubles). Until installed: no microphone, no speech model, silent outputs.
namespace MediaServices {

struct Services {
    AudioDevices* devices = nullptr;
    SpeechRecognizer* recognizer = nullptr;
    std::function<std::unique_ptr<AudioOutput>()> makeOutput;
    Clock* clock = nullptr;
    // The private folder recordings are made in.
    std::function<QString()> recordingFolder;
};

void install(Services services);
// The application's own: the microphone and speakers through Qt Multimedia, pocketsphinx models (both from the
// media module, loaded on their first use), the system clock and a private recording folder.
void installDefault();
const Services& installed();

AudioDevices& devices();
SpeechRecognizer& recognizer();
std::unique_ptr<AudioOutput> makeOutput();
Clock& clock();
QString recordingFolder();

}  // namespace MediaServices

}  // namespace tavlin
