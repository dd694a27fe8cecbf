#pragma once

#include "media/attachments_section_model.h"
#include "today/review_card_attachments.h"

#include <QHash>

class QHBoxLayout;
class QVBoxLayout;

namespace tavlin {

class AttachmentThumbnail;
class FileUnavailableLine;
class VoiceAttachmentView;

// The inbox review card's attachments: one voice-note row per voice note (playback and transcript), a row of
// 96-point photo thumbnails (a photo another device uploaded is fetched, and the unavailable line with its
// retry shows while it cannot be), then the files by name and size. Rows keep their identity across
// deliveries, so a playing note keeps playing. GUI thread.
class ReviewAttachmentsView : public ReviewCardAttachments {
    Q_OBJECT
public:
    explicit ReviewAttachmentsView(AppModel& model, QWidget* parent = nullptr);
    void setAttachments(const std::vector<Attachment>& attachments) override;

    AttachmentsSectionModel& model() { return *model_; }
    QList<VoiceAttachmentView*> voiceRows() const;
    QList<AttachmentThumbnail*> thumbnails() const;
    FileUnavailableLine* unavailableLine() const { return unavailable_; }

    // Makes the inbox review card show its attachments with these rows.
    static void provide();

    static constexpr int thumbnailSide = 96;

private:
    void refresh();

    AttachmentsSectionModel* model_;
    QVBoxLayout* voices_;
    QHBoxLayout* photos_;
    FileUnavailableLine* unavailable_;
    QVBoxLayout* files_;
    QHash<EntityID, VoiceAttachmentView*> voiceRows_;
    QHash<QString, AttachmentThumbnail*> thumbnails_;
    QHash<EntityID, QWidget*> fileRows_;
};

}  // namespace tavlin
