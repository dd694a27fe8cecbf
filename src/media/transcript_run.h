#pragma once

#include "media/transcript.h"
#include "platform/speech_recognizer.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace tavlin {

// One view's transcription of audio files, on the device: whether it runs and why the last run gave no text.
// GUI thread; a run may be repeated; nothing cancels it.
class TranscriptRun : public QObject {
    Q_OBJECT
public:
    // `languageCode` gives the resolved interface language ("ru", "en") when a run starts.
    TranscriptRun(SpeechRecognizer& recognizer, std::function<QString()> languageCode, QObject* parent = nullptr);

    bool running() const { return running_; }
    // The issue of the last finished run; none while running and after a run that produced text.
    std::optional<TranscriptIssue> issue() const { return issue_; }
    // Fraction of a model download; never set here (models are installed with the system).
    std::optional<double> progress() const { return std::nullopt; }

    // Lets the recogniser load the model of the interface language now, off the GUI thread (a recording has
    // started: its transcription follows).
    void prepare();
    // Transcribes the file (only read). Never throws: every failure becomes an issue.
    QCoro::Task<TranscriptOutcome> run(QString path);

Q_SIGNALS:
    void runningChanged();
    void issueChanged();

private:
    void setRunning(bool running);
    void setIssue(std::optional<TranscriptIssue> issue);

    SpeechRecognizer& recognizer_;
    std::function<QString()> languageCode_;
    bool running_ = false;
    std::optional<TranscriptIssue> issue_;
};

// The recognition itself: language support first (an unsupported locale is never decoded), then one answer of
// the recogniser, however often it reports.
QCoro::Task<TranscriptOutcome> recognizeFile(SpeechRecognizer& recognizer, QString path, QString locale);

}  // namespace tavlin
