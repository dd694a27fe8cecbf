#pragma once

#include "app/app_model.h"
#include "media/audio_playback.h"
#include "media/transcript_run.h"
#include "records/attachment.h"

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <optional>

namespace tavlin {

// The player row of a stored voice note: a named local copy of its blob loaded into a playback, the total shown
// before loading from the stored duration, and the unavailable line with a retry when the copy cannot be had.
class AudioPlayerModel : public QObject {
    Q_OBJECT
public:
    AudioPlayerModel(AppModel& model, AttachmentRef file, std::optional<double> fallbackDuration,
                     QObject* parent = nullptr);

    AudioPlayback& playback() { return *playback_; }
    bool loaded() const { return loaded_; }
    const std::exception_ptr& loadError() const { return loadError_; }
    bool offline() const;
    int attempt() const { return attempt_; }
    bool canPlay() const { return loaded_ && !playback_->failed(); }
    // The playback's duration once loaded, else the stored one, else 0.
    double total() const;
    // currentTime while playing or above 0, else the total, as minutes and seconds.
    QString timeText() const;
    double progress() const;

    // The loading of the current attempt (the view starts it when shown).
    QCoro::Task<void> load();
    // Clears the error and loads again under a new attempt.
    QCoro::Task<void> retry();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> model_;
    AttachmentRef file_;
    std::optional<double> fallbackDuration_;
    AudioPlayback* playback_;
    bool loaded_ = false;
    std::exception_ptr loadError_;
    int attempt_ = 0;
};

// The row of a stored voice note: its player, its transcript, or why it has none with a retry.
class VoiceNoteModel : public QObject {
    Q_OBJECT
public:
    VoiceNoteModel(AppModel& model, Attachment attachment, QObject* parent = nullptr);

    const Attachment& attachment() const { return attachment_; }
    void setAttachment(Attachment attachment);
    TranscriptRun& transcription() { return *transcription_; }
    // A transcript present and not empty is shown alone.
    bool showsTranscript() const { return attachment_.transcript && !attachment_.transcript->isEmpty(); }

    // Transcribes the note again from a named copy and stores a text it yields; a failure to copy or store is
    // reported through the model.
    QCoro::Task<void> retranscribe();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> model_;
    Attachment attachment_;
    TranscriptRun* transcription_;
};

// The row of a stored file: its named copy made as soon as the row shows (so sharing works at once), and the
// unavailable line with a retry when it cannot be made.
class FileRowModel : public QObject {
    Q_OBJECT
public:
    FileRowModel(AppModel& model, Attachment attachment, QObject* parent = nullptr);

    const Attachment& attachment() const { return attachment_; }
    const std::optional<QString>& url() const { return url_; }
    const std::exception_ptr& loadError() const { return loadError_; }
    bool offline() const;
    int attempt() const { return attempt_; }

    QCoro::Task<void> load();
    QCoro::Task<void> retry();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> model_;
    Attachment attachment_;
    std::optional<QString> url_;
    std::exception_ptr loadError_;
    int attempt_ = 0;
};

}  // namespace tavlin
