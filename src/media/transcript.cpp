/*
 * Supplies the small pieces around a speech recognition: the message key for an issue, the
 * recognition locale, the whitespace clean-up and a future that is answered once. Copies of a
 * ResumeOnce share one state, so the copy held by a recogniser's callback can answer the future
 * taken from another.
 */
#include "media/transcript.h"

#include "app/localized.h"

#include <QMutex>
#include <QPromise>

namespace tavlin {

QString transcriptIssueKey(std::optional<TranscriptIssue> issue) {
    switch (issue.value_or(TranscriptIssue::failed)) {
        case TranscriptIssue::noPermission:
            return QString::fromUtf8(textKey("Нет разрешения на распознавание речи"));
        case TranscriptIssue::modelDownloading:
            return QString::fromUtf8(textKey("Загружаю распознавание речи…"));
        case TranscriptIssue::languageUnsupported:
            return QString::fromUtf8(textKey("Язык не поддерживается для расшифровки на этом устройстве"));
        case TranscriptIssue::offline:
            return QString::fromUtf8(textKey("Нет сети: не удалось загрузить распознавание речи"));
        case TranscriptIssue::noSpeech:
            return QString::fromUtf8(textKey("В записи не найдено слов"));
        case TranscriptIssue::failed:
            break;
    }
    return QString::fromUtf8(textKey("Расшифровка недоступна"));
}

namespace Transcript {

QString localeFor(const QString& languageCode) {
    return languageCode == QStringLiteral("ru") ? QStringLiteral("ru_RU") : QStringLiteral("en_US");
}

std::optional<QString> collapse(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // The exchange empties the word as it is stored, so a run of spaces adds nothing: "  a
            // b" gives the words a and b, joined as "a b".
            if (!word.isEmpty()) words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    // Text that does not end in whitespace still holds its last word here.
    if (!word.isEmpty()) words.append(word);
    if (words.isEmpty()) return std::nullopt;
    return words.join(u' ');
}

}  // namespace Transcript

struct ResumeOnce::State {
    QMutex lock;
    QPromise<std::optional<QString>> promise;
    bool resumed = false;
};

ResumeOnce::ResumeOnce() : state_(std::make_shared<State>()) {
    state_->promise.start();
}

QFuture<std::optional<QString>> ResumeOnce::future() const {
    return state_->promise.future();
}

bool ResumeOnce::resume(std::optional<QString> text) {
    // The flag is tested and set under one lock, so of two simultaneous answers just one reaches
    // the promise. An empty optional counts as an answer too and shuts out later text.
    QMutexLocker locker(&state_->lock);
    if (state_->resumed) return false;
    state_->resumed = true;
    state_->promise.addResult(std::move(text));
    state_->promise.finish();
    return true;
}

}  // namespace tavlin
