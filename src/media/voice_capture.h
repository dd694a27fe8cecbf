#pragma once

#include "entry/capture/attachment_draft.h"
#include "media/transcript_run.h"
#include "media/voice_recorder.h"
#include "records/attachment.h"
#include "records/entity_id.h"
#include "store/attachment_files.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tavlin {

// What the new-entry sheet lends its voice capture: the phrase, the attachment drafts, its background import
// and its messages. GUI thread.
class VoiceCaptureHost {
public:
    virtual ~VoiceCaptureHost() = default;
    virtual QString phrase() const = 0;
    virtual void setPhrase(const QString& phrase) = 0;  // parsed again like typed text
    virtual std::vector<AttachmentDraft>& attachments() = 0;
    virtual void attachmentsChanged() = 0;
    // Runs `work` on the file store off the GUI thread; the stored file, or none after reporting the error.
    virtual QCoro::Task<std::optional<StoredFile>> importInBackground(
        std::function<StoredFile(const AttachmentFiles&)> work) = 0;
    // A local copy of a stored draft's file for transcribing it again; throws what it cannot do.
    virtual QCoro::Task<QString> namedCopy(AttachmentDraft draft) = 0;
    // The local date and time as "%04d%02d%02d-%02d%02d%02d".
    virtual QString stamp() const = 0;
    virtual void report(const std::exception_ptr& error) = 0;
    virtual void showMessage(const QString& message) = 0;
};

// Dictating an entry in the new-entry sheet: the record button held (push to talk; dragged 90 points or more to
// the left it throws the recording away) or pressed briefly (under 0.35 s: a locked recording that goes on until
// "Готово" or "Отменить"); a finished recording becomes a voice draft whose transcript joins the phrase.
// One transcription at a time. GUI thread.
class VoiceCapture : public QObject {
    Q_OBJECT
public:
    static constexpr double quickPress = 0.35;     // seconds
    static constexpr double cancelDistance = -90;  // points
    enum class EarlyRelease { lock, cancel };

    VoiceCapture(VoiceCaptureHost& host, VoiceRecorder& recorder, TranscriptRun& transcription, Clock& clock,
                 bool startVoice, QObject* parent = nullptr);

    VoiceRecorder& recorder() { return recorder_; }
    TranscriptRun& transcription() { return transcription_; }
    bool transcribing() const { return transcribing_; }
    bool recordingLocked() const { return recordingLocked_; }
    double holdDrag() const { return holdDrag_; }
    bool holding() const { return holdStarted_.has_value(); }
    std::optional<EarlyRelease> releasedEarly() const { return releasedEarly_; }

    // The record button's callbacks.
    void micPressed();
    void dragged(double distance);
    void micReleased();
    void micActivated();
    // "Готово" and "Отменить" of the locked recording bar.
    void finishRecording();
    void cancelRecording();
    // The sheet's start-up: a voice-mode sheet starts one locked recording, once.
    void sheetShown();
    // The sheet went away or the entry was discarded: a recording under way is thrown away.
    void sheetClosed();
    // The retry of the attachment status for a draft with a transcript issue.
    void retranscribe(const EntityID& id);
    // Writes an outcome into the draft (if it is still there) and joins a text to the phrase.
    void apply(const TranscriptOutcome& outcome, const EntityID& id);

    // The recording bar: elapsed time ("0:07"), the hint while held, and whether the hint warns.
    QString elapsedText() const;
    bool dragCancels() const { return holdDrag_ <= cancelDistance; }
    QString dragHint() const;
    // How far the record button follows the drag (left only).
    double buttonShift() const;

    // The phrase with a transcript joined: trimmed phrase, one space, transcript (or the transcript alone).
    static QString joined(const QString& phrase, const QString& transcript);

    // The last finishing task (for tests and the sheet's closing).
    const std::optional<QCoro::Task<void>>& finishing() const { return finishing_; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> startPressed();
    QCoro::Task<void> finish(VoiceRecorder::Recording recording, QString name);
    QCoro::Task<void> retry(EntityID id, AttachmentDraft draft);
    double secondsSince(const QDateTime& start) const;
    void setTranscribing(bool on);

    VoiceCaptureHost& host_;
    VoiceRecorder& recorder_;
    TranscriptRun& transcription_;
    Clock& clock_;
    bool startVoice_;
    bool autoStarted_ = false;
    bool transcribing_ = false;
    std::optional<QDateTime> holdStarted_;
    double holdDrag_ = 0;
    bool recordingLocked_ = false;
    std::optional<EarlyRelease> releasedEarly_;
    std::optional<QCoro::Task<void>> finishing_;
};

}  // namespace tavlin
