#pragma once

#include "media/attachment_row_models.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QDrag;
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
    AudioPlayerView(AppModel& model, AttachmentRef file, std::optional<double> fallbackDuration,
                    QWidget* parent = nullptr);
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
// line while it cannot be had. Once the named copy exists, the name and the share control can also be dragged
// out of the application: the drag carries the copy's URL (never the stored blob itself).
class FileAttachmentRow : public QWidget {
    Q_OBJECT
public:
    FileAttachmentRow(AppModel& model, const Attachment& attachment, QWidget* parent = nullptr);
    FileRowModel& model() { return *model_; }
    QAbstractButton* openButton() const { return open_; }
    QToolButton* shareButton() const { return share_; }

    // Runs a drag the row started and returns what the receiver did; QDrag::exec offering a copy by default.
    using DragRunner = std::function<Qt::DropAction(QDrag&)>;
    void setDragRunner(DragRunner runner) { runDrag_ = std::move(runner); }

Q_SIGNALS:
    void openRequested();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void startDrag(QAbstractButton* source);
    FileRowModel* model_;
    QAbstractButton* open_;
    QToolButton* share_;
    FileUnavailableLine* unavailable_;
    DragRunner runDrag_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

}  // namespace tavlin
