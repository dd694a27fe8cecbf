#pragma once

#include "media/voice_capture.h"

#include <QObject>

#include <memory>

namespace tavlin {

class AudioDevices;
class HoldToRecordButton;
class NewEntrySheet;
class RecordingBar;
class SpeechRecognizer;
class TranscriptMissingView;

// The voice controls of one new-entry sheet: the record button at the end of its action row, the recording bar
// in that row in place of the attachment buttons while a recording is under way, the transcription in its status line.
// Lends the sheet's model to a VoiceCapture (phrase, drafts, background import, messages) and reports the recorder's
// phase and the transcription back to it. A child of the sheet. GUI thread.
class SheetVoice : public QObject, public VoiceCaptureHost {
    Q_OBJECT
public:
    SheetVoice(NewEntrySheet& sheet, AudioDevices& devices, SpeechRecognizer& recognizer, Clock& clock,
               QString recordingFolder);
    ~SheetVoice() override;

    // Installs the voice controls of every new-entry sheet over the installed media services (start-up).
    static void provide();

    VoiceCapture& capture() { return *capture_; }
    HoldToRecordButton* recordButton() const { return button_; }
    RecordingBar* recordingBar() const { return bar_; }
    TranscriptMissingView* transcriptMissing() const { return missing_; }

    QString phrase() const override;
    void setPhrase(const QString& phrase) override;
    std::vector<AttachmentDraft>& attachments() override;
    void attachmentsChanged() override;
    QCoro::Task<std::optional<StoredFile>> importInBackground(
        std::function<StoredFile(const AttachmentFiles&)> work) override;
    QCoro::Task<QString> namedCopy(AttachmentDraft draft) override;
    QString stamp() const override;
    void report(const std::exception_ptr& error) override;
    void showMessage(const QString& message) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    NewEntrySheet& sheet_;
    // The drafts handed to the capture; written back to the sheet on each change.
    std::vector<AttachmentDraft> working_;
    std::unique_ptr<VoiceRecorder> recorder_;
    std::unique_ptr<TranscriptRun> transcription_;
    std::unique_ptr<VoiceCapture> capture_;
    HoldToRecordButton* button_ = nullptr;
    RecordingBar* bar_ = nullptr;
    TranscriptMissingView* missing_ = nullptr;
};

}  // namespace tavlin
