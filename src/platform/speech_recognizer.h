#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tavlin {

// Speech recognition on this computer, never over the network. Models are looked up per locale ("en_US",
// "ru_RU"); one engine serves the whole application.
class SpeechRecognizer {
public:
    enum class Support {
        supported,    // a model for the locale is installed
        unsupported,  // no model for the locale: nothing is decoded
        unavailable,  // a model is installed but cannot be used now
    };
    // The final text of a recognition, or none when it failed. May be called more than once and from any
    // thread; the first call is the answer.
    using Handler = std::function<void(std::optional<QString> finalText)>;

    virtual ~SpeechRecognizer() = default;
    virtual Support support(const QString& locale) = 0;
    // Recognises the audio file at `path` in the locale's model, off the GUI thread; returns at once.
    virtual void recognize(const QString& path, const QString& locale, Handler handler) = 0;
    // Starts loading the locale's model off the GUI thread unless it is loaded or loading, so that a recognition
    // soon after does not wait for it; returns at once. Models are large: called when a recording starts, not
    // before. Nothing to do for an engine without models to load.
    virtual void prepare(const QString& locale) { (void)locale; }
};

}  // namespace tavlin
