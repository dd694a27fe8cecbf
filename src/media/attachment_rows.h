#pragma once

#include "media/attachment_row_models.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace tavlin {

class FileUnavailableLine;
class ThinBar;
class TranscriptMissingView;

// The player row of a stored voice note: play/pause, progress and time, and the unavailable line.
class AudioPlayerView : public QWidget {
    Q_OBJECT
public:
    AudioPlayerView(AppModel& model, AttachmentRef file, std::optional<double> fallbackDuration, QWidget* parent = nullptr);
    ~AudioPlayerView() override;
    AudioPlayerModel& model() { return *model_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    AudioPlayerModel* model_;
    QToolButton* button_;
    ThinBar* progress_;
    QLabel* time_;
    FileUnavailableLine* unavailable_;
};

// A voice note of the item: its player, then its transcript, or why it has none with the retry.
class VoiceAttachmentView : public QWidget {
    Q_OBJECT
public:
    VoiceAttachmentView(AppModel& model, const Attachment& attachment, QWidget* parent = nullptr);
    void setAttachment(const Attachment& attachment);
    VoiceNoteModel& model() { return *model_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    VoiceNoteModel* model_;
    QLabel* transcript_;
    QWidget* running_;
    QLabel* runningText_;
    TranscriptMissingView* missing_;
};

// A file of the item: name and size opening it, a share menu once its named copy exists, and the unavailable
// line while it cannot be had.
class FileAttachmentRow : public QWidget {
    Q_OBJECT
public:
    FileAttachmentRow(AppModel& model, const Attachment& attachment, QWidget* parent = nullptr);
    FileRowModel& model() { return *model_; }
    QToolButton* shareButton() const { return share_; }

signals:
    void openRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    FileRowModel* model_;
    QToolButton* share_;
    FileUnavailableLine* unavailable_;
};

}  // namespace tavlin
