/*
 * Drives the rows of stored attachments, which wait for AttachmentAccess::namedCopy to give a
 * local path and then play, transcribe or publish it. Every state change a view must draw is
 * announced through changed. The row or the application model may be destroyed during a wait, so
 * the coroutines hold QPointers and test them before touching members again. In the player and
 * file rows, attempt_ ties a load to the retry that started it, so a result that arrives late is
 * dropped.
 */
#include "media/attachment_row_models.h"

#include "app/language_state.h"
#include "media/attachment_access.h"
#include "media/media_services.h"

#include <algorithm>

namespace tavlin {

namespace {

AttachmentRef refOf(const Attachment& attachment) {
    return AttachmentRef{attachment.sha256, attachment.filename, attachment.mime};
}

}  // namespace

AudioPlayerModel::AudioPlayerModel(AppModel& model, AttachmentRef file, std::optional<double> fallbackDuration,
                                   QObject* parent)
    : QObject(parent),
      model_(&model),
      file_(std::move(file)),
      fallbackDuration_(fallbackDuration),
      playback_(new AudioPlayback(MediaServices::makeOutput(), MediaServices::clock(), this)) {
    connect(playback_, &AudioPlayback::changed, this, &AudioPlayerModel::changed);
}

bool AudioPlayerModel::offline() const {
    return AttachmentAccess::isOfflineError(loadError_);
}

double AudioPlayerModel::total() const {
    if (playback_->duration() > 0) return playback_->duration();
    return fallbackDuration_.value_or(0);
}

QString AudioPlayerModel::timeText() const {
    // Paused at 3 s still shows 3 s; stopped at 0 shows the total length.
    const bool position = playback_->isPlaying() || playback_->currentTime() > 0;
    return AudioPlayback::timeText(position ? playback_->currentTime() : total());
}

double AudioPlayerModel::progress() const {
    const double whole = total();
    // The position may run past the total, which can be just the stored estimate: 10.2 s of 10 s
    // gives 1.0. An unknown length gives 0 instead of a division by zero.
    return whole > 0 ? std::min(playback_->currentTime() / whole, 1.0) : 0.0;
}

QCoro::Task<void> AudioPlayerModel::load() {
    if (!model_) co_return;
    QPointer<AudioPlayerModel> self(this);
    const int attempt = attempt_;
    std::exception_ptr error;
    QString path;
    try {
        QCoro::Task<QString> copying = AttachmentAccess::namedCopy(*model_, file_);
        path = co_await copying;
    } catch (...) {
        // Only stored here, because members may not be touched until the check below has shown
        // that the row still exists.
        error = std::current_exception();
    }
    // If a retry raised attempt_ from 0 to 1 during the wait, the load that began with 0 stops
    // here and its old error cannot replace the new state.
    if (!self || attempt != attempt_) co_return;
    if (error) {
        loadError_ = error;
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<void> loading = playback_->load(path);
    co_await loading;
    if (!self) co_return;
    // Says that loading has ended, not that the file can be played: canPlay also asks the playback
    // whether it failed.
    loaded_ = true;
    loadError_ = nullptr;
    Q_EMIT changed();
}

QCoro::Task<void> AudioPlayerModel::retry() {
    loadError_ = nullptr;
    // Must change before load is called, which takes its number at the start.
    ++attempt_;
    Q_EMIT changed();
    QCoro::Task<void> loading = load();
    co_await loading;
}

VoiceNoteModel::VoiceNoteModel(AppModel& model, Attachment attachment, QObject* parent)
    : QObject(parent),
      model_(&model),
      attachment_(std::move(attachment)),
      transcription_(new TranscriptRun(
          MediaServices::recognizer(), [] { return LanguageState::shared().code(); }, this)) {
    connect(transcription_, &TranscriptRun::runningChanged, this, &VoiceNoteModel::changed);
    connect(transcription_, &TranscriptRun::issueChanged, this, &VoiceNoteModel::changed);
}

void VoiceNoteModel::setAttachment(Attachment attachment) {
    if (attachment == attachment_) return;
    attachment_ = std::move(attachment);
    Q_EMIT changed();
}

QCoro::Task<void> VoiceNoteModel::retranscribe() {
    QPointer<AppModel> model = model_;
    if (!model) co_return;
    QPointer<VoiceNoteModel> self(this);
    // Copied before the first wait, since setAttachment may replace attachment_ meanwhile; the
    // transcript must go to the note whose audio was read.
    const EntityID id = attachment_.id;
    std::exception_ptr error;
    QString path;
    try {
        QCoro::Task<QString> copying = AttachmentAccess::namedCopy(*model, refOf(attachment_));
        path = co_await copying;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Needs only the application model, so a failure is reported even when the row is gone.
        if (model) model->report(error);
        co_return;
    }
    if (!self) co_return;
    QCoro::Task<TranscriptOutcome> running = transcription_->run(path);
    const TranscriptOutcome outcome = co_await running;
    const QString* text = outcome.transcript();
    // From here on only locals are used, so a text is stored even if the row went away during
    // transcription. Without a text, the stored transcript stays as it was.
    if (!text || !model) co_return;
    const QString transcript = *text;
    QCoro::Task<bool> storing =
        model->run([id, transcript](const TavlinStore& store) { store.setTranscript(id, transcript); });
    co_await storing;
}

FileRowModel::FileRowModel(AppModel& model, Attachment attachment, QObject* parent)
    : QObject(parent), model_(&model), attachment_(std::move(attachment)) {}

bool FileRowModel::offline() const {
    return AttachmentAccess::isOfflineError(loadError_);
}

QCoro::Task<void> FileRowModel::load() {
    if (!model_) co_return;
    QPointer<FileRowModel> self(this);
    const int attempt = attempt_;
    std::exception_ptr error;
    QString path;
    try {
        QCoro::Task<QString> copying = AttachmentAccess::namedCopy(*model_, refOf(attachment_));
        path = co_await copying;
    } catch (...) {
        error = std::current_exception();
    }
    // The same rule as in the player: a result for a destroyed row or an earlier attempt is
    // dropped.
    if (!self || attempt != attempt_) co_return;
    if (error) {
        loadError_ = error;
    } else {
        url_ = path;
        loadError_ = nullptr;
    }
    Q_EMIT changed();
}

QCoro::Task<void> FileRowModel::retry() {
    // Cleared and announced first, so the view can leave the unavailable line while the new
    // attempt runs.
    loadError_ = nullptr;
    ++attempt_;
    Q_EMIT changed();
    QCoro::Task<void> loading = load();
    co_await loading;
}

}  // namespace tavlin
