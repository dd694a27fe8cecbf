#pragma once

#include "entry/capture/attachment_draft.h"
#include "media/audio_playback.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

namespace tavlin {

class AppModel;

// The chip of a voice note being composed in the new-entry sheet: plays and pauses the recording, from a named
// copy of its stored file, and shows its length (its position while playing). A copy that cannot be had leaves
// the chip silent, without a message. GUI thread.
class VoiceChipModel : public QObject {
    Q_OBJECT
public:
    VoiceChipModel(AppModel& model, AttachmentDraft draft, std::unique_ptr<AudioOutput> output, Clock& clock,
                   QObject* parent = nullptr);

    const AttachmentDraft& draft() const { return draft_; }
    AudioPlayback& playback() { return *playback_; }
    bool isPlaying() const { return playback_->isPlaying(); }

    // The named copy, then the player; once per chip (the chip of another file is another chip).
    QCoro::Task<void> load();
    // Play or pause; nothing before the player is loaded.
    void toggle();
    // The chip leaves the screen: no sound goes on.
    void stop();

    // The position while playing; otherwise the draft's length, or the player's once loaded; "m:ss".
    QString timeText() const;
    // "pause.fill" while playing, else "play.fill".
    QString symbol() const;
    // "Пауза" while playing, else "Слушать".
    QString accessibleName() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> model_;
    AttachmentDraft draft_;
    AudioPlayback* playback_;
};

// The voice chip's face: the play or pause symbol and the time on the strip's tile; a click plays or pauses.
// Hiding it (the draft removed, the sheet closed) stops the sound.
class VoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    VoiceChip(AppModel& model, AttachmentDraft draft, QWidget* parent = nullptr);
    VoiceChipModel& model() { return *model_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    VoiceChipModel* model_;
};

}  // namespace tavlin
