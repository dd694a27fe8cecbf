/*
 * Turns presses, drags and releases of a record button into recordings, and a kept recording into
 * an audio draft with its transcript. A quick press locks the recording, a longer hold finishes it
 * on release, and a drag far enough to the left cancels it. After the stop, the file is imported
 * and transcribed side by side, and the text is added to the host's phrase. The transcribing flag
 * turns away new presses meanwhile. The coroutines check a QPointer after a wait before they use
 * the capture again.
 */
#include "media/voice_capture.h"

#include "app/localized.h"
#include "media/audio_playback.h"

#include <QFile>
#include <QPointer>

namespace tavlin {

VoiceCapture::VoiceCapture(VoiceCaptureHost& host, VoiceRecorder& recorder, TranscriptRun& transcription, Clock& clock,
                           bool startVoice, QObject* parent)
    : QObject(parent),
      host_(host),
      recorder_(recorder),
      transcription_(transcription),
      clock_(clock),
      startVoice_(startVoice) {
    connect(&recorder_, &VoiceRecorder::phaseChanged, this, &VoiceCapture::changed);
    // The speech model loads while the person speaks, not at the start of the application.
    connect(&recorder_, &VoiceRecorder::phaseChanged, this, [this] {
        if (recorder_.phase() == VoiceRecorder::Phase::recording) transcription_.prepare();
    });
    connect(&recorder_, &VoiceRecorder::elapsedChanged, this, &VoiceCapture::changed);
}

double VoiceCapture::secondsSince(const QDateTime& start) const {
    return double(start.msecsTo(clock_.now())) / 1000.0;
}

void VoiceCapture::setTranscribing(bool on) {
    if (transcribing_ == on) return;
    transcribing_ = on;
    Q_EMIT changed();
}

void VoiceCapture::micPressed() {
    if (recorder_.phase() == VoiceRecorder::Phase::recording || transcribing_) return;
    holdStarted_ = clock_.now();
    holdDrag_ = 0;
    recordingLocked_ = false;
    // A release left over from an earlier press must not decide this one.
    releasedEarly_.reset();
    Q_EMIT changed();
    startPressed();
}

// Waits for the recorder to start, then carries out a release that came in the meantime. With no
// such release it changes nothing, and micReleased acts on the running recording itself.
QCoro::Task<void> VoiceCapture::startPressed() {
    QPointer<VoiceCapture> self(this);
    QCoro::Task<void> starting = recorder_.start();
    co_await starting;
    if (!self || !releasedEarly_) co_return;  // still held: the release decides
    const EarlyRelease release = *releasedEarly_;
    releasedEarly_.reset();
    // A start that was denied or failed leaves nothing to lock or cancel; the early release is
    // simply dropped.
    if (recorder_.phase() == VoiceRecorder::Phase::recording) {
        if (release == EarlyRelease::cancel)
            recorder_.cancel();
        else
            recordingLocked_ = true;
    }
    Q_EMIT changed();
}

void VoiceCapture::dragged(double distance) {
    // Movement counts only during a hold. Distances to the left are negative.
    if (!holdStarted_) return;
    holdDrag_ = distance;
    Q_EMIT changed();
}

void VoiceCapture::micReleased() {
    if (!holdStarted_) return;
    const double held = secondsSince(*holdStarted_);
    // The hold is cleared before the decision, so later drags are ignored; the local values keep
    // what the decision needs.
    holdStarted_.reset();
    const double drag = holdDrag_;
    holdDrag_ = 0;
    // With no recording running, the drag is not consulted: a quick press asks for a lock, a
    // longer hold for a cancel.
    if (recorder_.phase() != VoiceRecorder::Phase::recording) {
        // The recorder has not started yet: the press task acts once it has.
        releasedEarly_ = held < quickPress ? EarlyRelease::lock : EarlyRelease::cancel;
        Q_EMIT changed();
        return;
    }
    // The drag is tested before the length of the hold, so a quick flick to the left cancels
    // instead of locking.
    if (drag <= cancelDistance) {
        recorder_.cancel();
    } else if (held < quickPress) {
        recordingLocked_ = true;
    } else {
        // finishRecording emits changed itself, hence the return past the emit below.
        finishRecording();
        return;
    }
    Q_EMIT changed();
}

// Handles a press without a hold as a toggle: the first starts a recording and the next finishes
// it. The recording is locked from the start because no release will follow to end it.
void VoiceCapture::micActivated() {
    if (recorder_.phase() == VoiceRecorder::Phase::recording) {
        finishRecording();
        return;
    }
    if (transcribing_) return;
    recordingLocked_ = true;
    Q_EMIT changed();
    recorder_.start();
}

void VoiceCapture::sheetShown() {
    // The sheet reports each show event, and the flag lets only the first one start a recording.
    if (!startVoice_ || autoStarted_) return;
    autoStarted_ = true;
    recordingLocked_ = true;
    Q_EMIT changed();
    recorder_.start();
}

void VoiceCapture::cancelRecording() {
    recordingLocked_ = false;
    recorder_.cancel();
    Q_EMIT changed();
}

void VoiceCapture::sheetClosed() {
    // A start still waiting for the microphone's first sample is given up too: nothing records for a closed sheet.
    if (recorder_.phase() == VoiceRecorder::Phase::recording || recorder_.isStarting()) recorder_.cancel();
}

void VoiceCapture::finishRecording() {
    recordingLocked_ = false;
    Q_EMIT changed();
    // The stamp is taken when the recording is stopped.
    const QString name = QStringLiteral("voice-") + host_.stamp() + QStringLiteral(".m4a");
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine's frame, while captures would be gone with the lambda object once
    // finishRecording returns.
    auto run = [](VoiceCapture* self, QString fileName) -> QCoro::Task<void> {
        QPointer<VoiceCapture> guard(self);
        QCoro::Task<std::optional<VoiceRecorder::Recording>> stopping = self->recorder_.stop();
        self->setTranscribing(true);  // from the release on; cleared at once when nothing was kept
        const std::optional<VoiceRecorder::Recording> recording = co_await stopping;
        if (!guard) co_return;
        if (!recording) {
            self->setTranscribing(false);
            co_return;
        }
        QCoro::Task<void> finishing = self->finish(*recording, fileName);
        co_await finishing;
    };
    finishing_.emplace(run(this, name));
}

QCoro::Task<void> VoiceCapture::finish(VoiceRecorder::Recording recording, QString name) {
    QPointer<VoiceCapture> self(this);
    VoiceCaptureHost& host = host_;
    if (!recording.readable) {
        host.showMessage(localized("Не удалось прочитать запись: сохранена её длина по таймеру"));
    }
    // The transcription and the import run side by side.
    QCoro::Task<TranscriptOutcome> transcribing = transcription_.run(recording.path);
    const QString path = recording.path;
    QCoro::Task<std::optional<StoredFile>> importing =
        host.importInBackground([path](const AttachmentFiles& files) { return files.importFile(path); });
    // The import is awaited first, so the draft can appear on the sheet before its text is ready.
    const std::optional<StoredFile> stored = co_await importing;
    // Stays empty when the import gave no file; the transcript then has no draft to go to and is
    // dropped.
    std::optional<EntityID> draftId;
    if (stored && self) {
        AttachmentDraft draft;
        // The clock's milliseconds become seconds with their fraction kept: 1500 gives 1.5.
        draft.id = EntityID::generate(Instant::fromUnixSeconds(double(clock_.now().toMSecsSinceEpoch()) / 1000.0));
        draft.kind = AttachmentKind::audio;
        draft.file = *stored;
        draft.mime = QStringLiteral("audio/mp4");
        draft.filename = name;
        draft.durationS = recording.duration;
        // The id is copied before the draft is moved away. After the wait, apply finds the draft
        // by this id, since its position may have changed.
        draftId = draft.id;
        // SheetVoice hands out a working copy here and writes it back in attachmentsChanged, so an
        // edit has to be followed by that call.
        host.attachments().push_back(std::move(draft));
        host.attachmentsChanged();
    }
    const TranscriptOutcome outcome = co_await transcribing;
    QFile::remove(path);  // only after both have finished with it
    if (!self) co_return;
    setTranscribing(false);
    if (draftId) apply(outcome, *draftId);
}

void VoiceCapture::apply(const TranscriptOutcome& outcome, const EntityID& id) {
    std::vector<AttachmentDraft>& drafts = host_.attachments();
    const auto found =
        std::find_if(drafts.begin(), drafts.end(), [&](const AttachmentDraft& draft) { return draft.id == id; });
    if (found == drafts.end()) return;  // removed meanwhile
    if (const QString* text = outcome.transcript()) {
        found->transcript = *text;
        // A successful retry has to clear the earlier issue, or the draft would carry both a
        // transcript and a reason for having none.
        found->transcriptIssue.reset();
        host_.attachmentsChanged();
        // The phrase is read only now, so words typed during the transcription are kept.
        host_.setPhrase(joined(host_.phrase(), *text));
    } else {
        found->transcript.reset();
        found->transcriptIssue = outcome.issue();
        host_.attachmentsChanged();
    }
}

QString VoiceCapture::joined(const QString& phrase, const QString& transcript) {
    // Trimming avoids a double space: "buy milk " and "and bread" give "buy milk and bread". A
    // blank phrase gives the transcript alone.
    const QString trimmed = phrase.trimmed();
    return trimmed.isEmpty() ? transcript : trimmed + u' ' + transcript;
}

void VoiceCapture::retranscribe(const EntityID& id) {
    if (transcribing_) return;
    const std::vector<AttachmentDraft>& drafts = host_.attachments();
    const auto found =
        std::find_if(drafts.begin(), drafts.end(), [&](const AttachmentDraft& draft) { return draft.id == id; });
    if (found == drafts.end()) return;
    // Raised before the copy is fetched, so a second retry during that time is turned away by the
    // check above.
    setTranscribing(true);
    // The draft is passed by value, because found points into the host's working list, which can
    // be replaced while the retry waits.
    retry(id, *found);
}

QCoro::Task<void> VoiceCapture::retry(EntityID id, AttachmentDraft draft) {
    QPointer<VoiceCapture> self(this);
    VoiceCaptureHost& host = host_;
    std::exception_ptr error;
    QString path;
    try {
        QCoro::Task<QString> copying = host.namedCopy(draft);
        path = co_await copying;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        host.report(error);
        if (self) setTranscribing(false);
        co_return;
    }
    if (!self) co_return;
    // The host's copy is only read here and stays in place, whereas finish removes the recorder's
    // file.
    QCoro::Task<TranscriptOutcome> running = transcription_.run(path);
    const TranscriptOutcome outcome = co_await running;
    if (!self) co_return;
    apply(outcome, id);
    setTranscribing(false);
}

QString VoiceCapture::elapsedText() const {
    return AudioPlayback::timeText(recorder_.elapsed());
}

QString VoiceCapture::dragHint() const {
    return dragCancels() ? localized("Отпустите, чтобы отменить") : localized("Влево — отмена");
}

double VoiceCapture::buttonShift() const {
    // Only movement to the left shifts the button: a drag of 30 gives 0 and one of -30 gives -30.
    // Outside a recording the shift is 0, which puts the button back in its place.
    return recorder_.phase() == VoiceRecorder::Phase::recording ? std::min(holdDrag_, 0.0) : 0.0;
}

}  // namespace tavlin
