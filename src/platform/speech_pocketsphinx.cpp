/*
 * Turns an audio file into text with pocketsphinx, on a worker thread made for each recognition.
 * Model files are found by locale under the roots and loaded into a cache of decoders that the
 * recogniser shares with its workers. A worker first gets the decoder, then decodes the audio,
 * then waits for its turn on that decoder. One mutex guards the cache and the set of loads in
 * progress; another, one per model, keeps utterances apart.
 */
#include "platform/speech_pocketsphinx.h"

#include "platform/audio_qt_devices.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <pocketsphinx.h>

namespace tavlin {

// Held by the recogniser and by each running worker through a shared_ptr, so it outlives the
// recogniser while a thread still loads or recognises.
struct PocketsphinxRecognizer::Models {
    struct Loaded {
        QMutex use;  // one recognition at a time per model
        ps_decoder_t* decoder = nullptr;
        ~Loaded() {
            if (decoder) ps_free(decoder);
        }
    };
    QMutex lock;
    QHash<QString, std::shared_ptr<Loaded>> byLocale;
    QSet<QString> preparing;  // locales whose load a thread of prepare() has started

    explicit Models(Search search) : search(search) {}
    const Search search;

    // Returns the cached decoder or builds it, holding the lock throughout: a second caller for
    // the same locale waits and then finds the finished entry instead of loading the model twice.
    // A failure gives null and is not remembered, so the next call looks at the disk again.
    std::shared_ptr<Loaded> load(const QStringList& roots, const QString& locale) {
        QMutexLocker locker(&lock);
        if (auto found = byLocale.value(locale)) return found;
        const std::optional<ModelFiles> files = modelFor(roots, locale);
        if (!files) return nullptr;
        const QByteArray acoustic = QFile::encodeName(files->acoustic);
        const QByteArray language = QFile::encodeName(files->language);
        const QByteArray dictionary = QFile::encodeName(files->dictionary);
        // Batch normalisation works over a whole utterance, which fits recognize passing the full
        // file in one call. The last nullptr ends the argument list.
        cmd_ln_t* config =
            cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(), "-dict",
                        dictionary.constData(), "-cmn", "batch", "-logfn", "/dev/null", nullptr);
        if (!config) return nullptr;
        cmd_ln_set_int_r(config, "-maxhmmpf", search.maxActiveHmms);
        auto loaded = std::make_shared<Loaded>();
        loaded->decoder = ps_init(config);
        // Gives up our reference whether or not ps_init succeeded; a decoder that was made holds
        // its own.
        cmd_ln_free_r(config);
        if (!loaded->decoder) return nullptr;
        byLocale.insert(locale, loaded);
        return loaded;
    }
};

// The user's own folder comes first, so a complete model there wins over the system's.
QStringList PocketsphinxRecognizer::defaultRoots() {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velmora/speech"),
            QStringLiteral("/usr/share/pocketsphinx/model")};
}

PocketsphinxRecognizer::PocketsphinxRecognizer(QStringList roots)
    : PocketsphinxRecognizer(std::move(roots), Search{}) {}

PocketsphinxRecognizer::PocketsphinxRecognizer(QStringList roots, Search search)
    : roots_(std::move(roots)), models_(std::make_shared<Models>(search)) {}

PocketsphinxRecognizer::~PocketsphinxRecognizer() = default;

std::optional<PocketsphinxRecognizer::ModelFiles> PocketsphinxRecognizer::modelFor(const QStringList& roots,
                                                                                   const QString& locale) {
    // "en_US" becomes "en-us", which the pattern accepts; "../x" and the three-part "zh-hant-tw"
    // are refused.
    const QString name = locale.toLower().replace(u'_', u'-');
    // Only letters and a hyphen: a locale never walks out of the roots.
    static const QRegularExpression safe(QStringLiteral("^[a-z]{2,3}(-[a-z0-9]{2,8})?$"));
    if (!safe.match(name).hasMatch()) return std::nullopt;
    for (const QString& root : roots) {
        const QDir folder(root + u'/' + name);
        if (!folder.exists() || !QDir(folder.filePath(name)).exists()) continue;
        QStringList language = folder.entryList({QStringLiteral("*.lm.bin")}, QDir::Files, QDir::Name);
        if (language.isEmpty()) language = folder.entryList({QStringLiteral("*.lm")}, QDir::Files, QDir::Name);
        // A phonetic language model ("-phone.lm.bin") recognises sounds, not words.
        language.erase(std::remove_if(language.begin(), language.end(),
                                      [](const QString& file) { return file.contains(QStringLiteral("-phone")); }),
                       language.end());
        const QStringList dictionary = folder.entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
        // An incomplete folder does not end the search: the next root may hold a full model.
        if (language.isEmpty() || dictionary.isEmpty()) continue;
        return ModelFiles{folder.filePath(name), folder.filePath(language.front()),
                          folder.filePath(dictionary.front())};
    }
    return std::nullopt;
}

SpeechRecognizer::Support PocketsphinxRecognizer::support(const QString& locale) {
    return modelFor(roots_, locale) ? Support::supported : Support::unsupported;
}

bool PocketsphinxRecognizer::preload(const QString& locale) {
    return models_->load(roots_, locale) != nullptr;
}

bool PocketsphinxRecognizer::isLoaded(const QString& locale) const {
    QMutexLocker locker(&models_->lock);
    return models_->byLocale.contains(locale);
}

void PocketsphinxRecognizer::prepare(const QString& locale) {
    {
        QMutexLocker locker(&models_->lock);
        if (models_->byLocale.contains(locale) || models_->preparing.contains(locale)) return;
        // Marked under the same lock as the check above, so two quick calls start one thread.
        models_->preparing.insert(locale);
    }
    // The worker gets copies and never touches `this`, which may be gone before it ends.
    const QStringList roots = roots_;
    const std::shared_ptr<Models> models = models_;
    QThread* worker = QThread::create([roots, models, locale] {
        models->load(roots, locale);
        QMutexLocker locker(&models->lock);
        // Removed only after load has filled byLocale, so a locale being loaded is never missing
        // from both. After a failed load it is in neither, and a later call tries again.
        models->preparing.remove(locale);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
}

void PocketsphinxRecognizer::recognize(const QString& path, const QString& locale, Handler handler) {
    const QStringList roots = roots_;
    const std::shared_ptr<Models> models = models_;
    // A thread of its own: the decoder runs an event loop, and a long recognition never holds the shared pool.
    QThread* worker = QThread::create([roots, models, path, locale, handler] {
        const std::shared_ptr<Models::Loaded> model = models->load(roots, locale);
        if (!model) {
            handler(std::nullopt);
            return;
        }
        const std::optional<std::vector<int16_t>> samples = decodeForSpeech(path);
        if (!samples) {
            handler(std::nullopt);
            return;
        }
        // Taken after the audio is decoded, so only the decoder's own work is serialised. It is
        // held until the lambda returns, the handler's call included.
        QMutexLocker locker(&model->use);
        if (ps_start_utt(model->decoder) < 0) {
            handler(std::nullopt);
            return;
        }
        // The whole file as one utterance, normalised on its own: the result does not depend on what the
        // model heard before.
        if (ps_process_raw(model->decoder, samples->data(), samples->size(), FALSE, TRUE) < 0) {
            // The utterance was started, so it has to be ended before the next recognition can
            // start one on this shared decoder.
            ps_end_utt(model->decoder);
            handler(std::nullopt);
            return;
        }
        ps_end_utt(model->decoder);
        int32 score = 0;
        // The text belongs to the decoder, so it is copied into a QString while the lock is held.
        // Null means nothing was recognised: the handler then gets an empty text, not the none
        // that stands for failure.
        const char* hypothesis = ps_get_hyp(model->decoder, &score);
        handler(QString::fromUtf8(hypothesis ? hypothesis : ""));
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

}  // namespace tavlin
