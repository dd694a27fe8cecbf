#pragma once

#include <QString>

#include <memory>

namespace tavlin {

class AudioDevices;
class AudioOutput;
class RingerSound;
class SpeechRecognizer;

// The microphone, the speakers, the alarm's sound and speech recognition through Qt Multimedia and pocketsphinx.
// They live in a module of their own beside the program (velmora-media.so), loaded the first time a recording, a
// playback, a transcript or a ringing alarm needs them: a run that uses none of them never loads those libraries
// and their two dozen dependencies, which would otherwise cost every start their loading and their memory.
class MediaBackend {
public:
    virtual AudioDevices& devices() = 0;
    virtual SpeechRecognizer& recognizer() = 0;
    virtual std::unique_ptr<AudioOutput> makeOutput() = 0;
    // The sound file played over and over on the default output until stopped; none without an audio output.
    virtual std::unique_ptr<RingerSound> loop(const QString& file) = 0;

protected:
    ~MediaBackend() = default;
};

namespace MediaModule {

// The module's entry, a C function taking nothing and returning its MediaBackend. Its name carries the
// interface's version, so that a module of another build is refused rather than called.
inline constexpr char entry[] = "velmora_media_backend_1";
inline constexpr char fileName[] = "velmora-media.so";

// The module of a program in `programFolder`: beside it (a build folder), else in its installation's library
// folder; empty when neither has it.
QString find(const QString& programFolder);
// The back end of the module at `path`, loaded once and kept for the rest of the run; null (the reason as
// a warning) when it cannot be loaded.
MediaBackend* load(const QString& path);
// The back end of this program's own module, loaded on the first call; null when it has none.
MediaBackend* backend();

}  // namespace MediaModule

// Chooses Qt Multimedia's FFmpeg backend (the GStreamer one of Debian 12 cannot write AAC in MPEG-4) unless the
// environment names another. Call before the first use of Qt Multimedia.
void selectAudioBackend();

}  // namespace tavlin
