#pragma once

#include "platform/speech_recognizer.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace tavlin {

// Speech recognition with pocketsphinx. A locale's model is the folder named after it in lower case with a hyphen
// ("en_US" -> "en-us") in the first of the model roots that has one: the acoustic model in a subfolder of that
// name, a language model (*.lm.bin or *.lm) and a dictionary (*.dict) beside it. Each model is loaded once, on
// the worker that first needs it, and serves one recognition at a time. Audio is decoded to 16 kHz mono first.
class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    // How widely the decoder searches. Its first pass keeps at most `maxActiveHmms` phone models alive per
    // 10 ms frame. With the library's own limit (30000) the lexicon tree of a large vocabulary keeps many thousands
    // alive on every frame, which is where nearly all the time of a recognition goes; the best 2000 hold the
    // right words just as often on our speech set, in a little over half the time (bench/media).
    struct Search {
        int maxActiveHmms = 2000;
        // The library's own settings, for comparing.
        static Search libraryDefaults() { return Search{30000}; }
    };

    // The roots looked in, in order: $XDG_DATA_HOME/velmora/speech and Debian's /usr/share/pocketsphinx/model.
    static QStringList defaultRoots();
    explicit PocketsphinxRecognizer(QStringList roots = defaultRoots());
    PocketsphinxRecognizer(QStringList roots, Search search);
    ~PocketsphinxRecognizer() override;

    Support support(const QString& locale) override;
    void recognize(const QString& path, const QString& locale, Handler handler) override;
    // Loads the model on a thread of its own (once per locale; a recognition meanwhile waits for that load).
    void prepare(const QString& locale) override;

    // Loads a locale's model now (on the calling thread), so the first recognition does not wait for it.
    bool preload(const QString& locale);
    // Whether the locale's model is loaded (the recogniser keeps it from then on).
    bool isLoaded(const QString& locale) const;

    struct ModelFiles {
        QString acoustic;
        QString language;
        QString dictionary;
    };
    // The model files of a locale under the roots; none when no root has a complete model.
    static std::optional<ModelFiles> modelFor(const QStringList& roots, const QString& locale);

private:
    struct Models;
    QStringList roots_;
    std::shared_ptr<Models> models_;
};

}  // namespace tavlin
