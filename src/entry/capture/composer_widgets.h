#pragma once

#include "entry/capture/attachment_draft.h"

#include <QAbstractButton>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;

namespace tavlin {

// The time a voice chip shows: whole seconds (halves away from zero, never below 0) as "m:ss".
QString voiceChipTime(double seconds);

// The strip of attachments being composed, one chip each in list order, each with a remove button that asks
// the owner (`removeRequested`) to drop it. Photos show a thumbnail of the stored file, files their name, voice
// notes their length (or what the voice chip maker makes of them). A chip is kept, with whatever it is doing,
// as long as its draft's id and file stay in the list; a chip whose draft goes away is hidden at once. GUI thread.
class AttachmentStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit AttachmentStrip(QWidget* parent = nullptr);
    // Shows the drafts, their files looked up in `folder` (the attachments folder).
    void setAttachments(const std::vector<AttachmentDraft>& attachments, const std::optional<AttachmentFiles>& folder);
    const std::vector<AttachmentDraft>& attachments() const { return shown_; }
    // The chips in list order.
    QList<QWidget*> chips() const;

    // Makes the body of a voice note's chip (playing it); the strip draws the tile and the remove button around
    // it. Set by the voice controls of the sheet; chips already shown are made again.
    using VoiceChipMaker = std::function<QWidget*(const AttachmentDraft& draft, QWidget* parent)>;
    void setVoiceChipMaker(VoiceChipMaker make);

Q_SIGNALS:
    void removeRequested(const EntityID& id);

private:
    QWidget* chip(const AttachmentDraft& draft, const std::optional<AttachmentFiles>& folder, QWidget* parent);

    QWidget* row_;
    QHBoxLayout* layout_;
    std::vector<AttachmentDraft> shown_;
    std::vector<QWidget*> tiles_;  // one per shown draft, in the same order
    std::optional<AttachmentFiles> folder_;
    VoiceChipMaker voiceChip_;
};

// The round record button: reports a press, the horizontal drag while pressed (negative to the left), the
// release (also when the press is cancelled) and the accessibility activation. What they mean is the owner's.
class HoldToRecordButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoldToRecordButton(QWidget* parent = nullptr);
    void setRecording(bool recording);
    bool recording() const { return recording_; }
    QSize sizeHint() const override;

    // Adds the button at the end of `row`. The row lays out the button's resting place; the button itself stands
    // `shift()` points to the side of it, so shifting moves no other widget of the row.
    void placeIn(QBoxLayout& row);
    // Moves the button `points` to the right of its resting place (negative: to the left); 0 puts it back.
    void setShift(int points);
    int shift() const { return shift_; }

Q_SIGNALS:
    void holdPressed();
    void holdReleased();
    void dragged(double horizontal);
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void endHold();

    bool recording_ = false;
    bool holding_ = false;
    QPointF pressPoint_;
    int shift_ = 0;
};

}  // namespace tavlin
