/*
 * Runs a speech recogniser on an audio file and turns its answer into text or an issue. The free
 * coroutine does the recognition and keeps no state between calls; TranscriptRun wraps it with a
 * running flag and the last issue, and signals only when one of them really changes.
 */
#include "media/transcript_run.h"

#include <QCoroFuture>
#include <QPointer>

namespace tavlin {

QCoro::Task<TranscriptOutcome> recognizeFile(SpeechRecognizer& recognizer, QString path, QString locale) {
    switch (recognizer.support(locale)) {
        case SpeechRecognizer::Support::unsupported:
            co_return TranscriptOutcome::missing(TranscriptIssue::languageUnsupported);
        case SpeechRecognizer::Support::unavailable:
            co_return TranscriptOutcome::missing(TranscriptIssue::failed);
        case SpeechRecognizer::Support::supported:
            break;
    }
    ResumeOnce once;
    // The callback owns a copy that shares the state, so a late second answer still finds it after
    // this coroutine has ended.
    recognizer.recognize(path, locale, [once](std::optional<QString> text) mutable { once.resume(std::move(text)); });
    QFuture<std::optional<QString>> answer = once.future();
    const std::optional<QString> text = co_await answer;
    // No text at all is a failure; text holding only whitespace collapses to nothing and becomes
    // noSpeech.
    if (!text) co_return TranscriptOutcome::missing(TranscriptIssue::failed);
    if (std::optional<QString> collapsed = Transcript::collapse(*text)) co_return TranscriptOutcome::text(*collapsed);
    co_return TranscriptOutcome::missing(TranscriptIssue::noSpeech);
}

TranscriptRun::TranscriptRun(SpeechRecognizer& recognizer, std::function<QString()> languageCode, QObject* parent)
    : QObject(parent), recognizer_(recognizer), languageCode_(std::move(languageCode)) {}

void TranscriptRun::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    Q_EMIT runningChanged();
}

void TranscriptRun::setIssue(std::optional<TranscriptIssue> issue) {
    if (issue_ == issue) return;
    issue_ = issue;
    Q_EMIT issueChanged();
}

void TranscriptRun::prepare() {
    // Without a language function the code is empty, for which localeFor gives en_US.
    recognizer_.prepare(Transcript::localeFor(languageCode_ ? languageCode_() : QString()));
}

QCoro::Task<TranscriptOutcome> TranscriptRun::run(QString path) {
    setRunning(true);
    setIssue(std::nullopt);
    const QString locale = Transcript::localeFor(languageCode_ ? languageCode_() : QString());
    // The object may be deleted during the wait; the caller still gets the outcome.
    QPointer<TranscriptRun> self(this);
    QCoro::Task<TranscriptOutcome> recognizing = recognizeFile(recognizer_, path, locale);
    const TranscriptOutcome outcome = co_await recognizing;
    if (self) {
        // The issue is set before the flag falls, so a listener to runningChanged already reads
        // the issue of this run.
        setIssue(outcome.issue());
        setRunning(false);
    }
    co_return outcome;
}

}  // namespace tavlin
