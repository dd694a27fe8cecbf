/*
 * Shows one attachment list as voice rows, photo thumbnails and file labels, with a line for
 * unavailable photos above the files. New attachments go to the section model, whose changed
 * signal runs refresh; refresh then matches each of the model's lists against a hash of the
 * widgets already made. The hashes hold identity and the layouts hold display order, which is why
 * the row accessors walk the layouts.
 */
#include "media/review_attachments_view.h"

#include "media/keyed_rows.h"

#include "media/attachment_rows.h"
#include "media/attachment_widgets.h"
#include "media/attachments_section_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tavlin {

ReviewAttachmentsView::ReviewAttachmentsView(AppModel& model, QWidget* parent)
    : ReviewCardAttachments(parent), model_(new AttachmentsSectionModel(model, this)) {
    setObjectName(QStringLiteral("reviewAttachments"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    voices_ = new QVBoxLayout;
    voices_->setSpacing(8);
    column->addLayout(voices_);
    photos_ = new QHBoxLayout;
    photos_->setSpacing(8);
    // The stretch must stay the last item: it keeps the thumbnails to the left, and refresh
    // inserts each of them just before it.
    photos_->addStretch(1);
    column->addLayout(photos_);
    unavailable_ = new FileUnavailableLine(this);
    column->addWidget(unavailable_);
    files_ = new QVBoxLayout;
    files_->setSpacing(4);
    column->addLayout(files_);
    connect(model_, &AttachmentsSectionModel::changed, this, &ReviewAttachmentsView::refresh);
    connect(model_, &AttachmentsSectionModel::previewRequested, this,
            [this](const QString& path) { AttachmentPreviewDialog::show(path, this); });
    connect(unavailable_, &FileUnavailableLine::retry, this, [this] { model_->retryPhotos(); });
    // The signal was connected only just now, so the starting visibility is set by a direct call.
    refresh();
}

void ReviewAttachmentsView::setAttachments(const std::vector<Attachment>& attachments) {
    if (attachments == model_->attachments()) return;  // the card refreshes often; rows stay as they are
    model_->setAttachments(attachments);
}

QList<VoiceAttachmentView*> ReviewAttachmentsView::voiceRows() const {
    QList<VoiceAttachmentView*> ordered;
    for (int index = 0; index < voices_->count(); ++index) {
        if (auto* row = qobject_cast<VoiceAttachmentView*>(voices_->itemAt(index)->widget())) ordered << row;
    }
    return ordered;
}

QList<AttachmentThumbnail*> ReviewAttachmentsView::thumbnails() const {
    QList<AttachmentThumbnail*> ordered;
    for (int index = 0; index < photos_->count(); ++index) {
        // The stretch has no widget; the cast of its null pointer gives null, so it is skipped.
        if (auto* thumbnail = qobject_cast<AttachmentThumbnail*>(photos_->itemAt(index)->widget()))
            ordered << thumbnail;
    }
    return ordered;
}

void ReviewAttachmentsView::refresh() {
    AppModel* app = model_->appModel();
    // A hidden view still reconciles its rows below, so they are current when it shows again.
    setVisible(model_->isShown());

    const auto byId = [](const Attachment& attachment) { return attachment.id; };
    reconcileRows(
        voiceRows_, model_->audio(), byId,
        [&](const Attachment& note) { return app ? new VoiceAttachmentView(*app, note, this) : nullptr; },
        [&](VoiceAttachmentView* row, const Attachment& note) {
            // Rows are keyed by id alone, so a kept row has to be given the note's present values.
            row->setAttachment(note);
            voices_->addWidget(row);  // re-adding moves it to the end: the list order
        });

    // Keyed by the thumbnail's identity: a photo fetched meanwhile gets a new thumbnail, which reads the file.
    reconcileRows(
        thumbnails_, model_->photos(),
        [&](const Attachment& photo) { return photo.id.string() + u'|' + model_->thumbnailIdentity(photo); },
        [&](const Attachment& photo) {
            auto* thumbnail = new AttachmentThumbnail(model_->thumbnailPath(photo), thumbnailSide, this);
            // The handler keeps a guarded pointer to the model and its own copy of the photo, so a
            // click does not depend on the list being walked here.
            QPointer<AttachmentsSectionModel> section(model_);
            connect(thumbnail, &AttachmentThumbnail::clicked, thumbnail, [section, photo] {
                if (section) section->open(photo);
            });
            return thumbnail;
        },
        [&](AttachmentThumbnail* thumbnail, const Attachment&) {
            // Removal comes first so that count() - 1 is the place of the stretch. With A, B and
            // the stretch, taking out A leaves a count of 2 and A goes in at 1, giving B, A,
            // stretch. Counted with A still in the row, the index would be 2 and A would land
            // behind the stretch.
            photos_->removeWidget(thumbnail);
            photos_->insertWidget(photos_->count() - 1, thumbnail);
        });
    unavailable_->setVisible(model_->showsUnavailableLine());
    unavailable_->setOffline(model_->unavailableOffline());

    // A label gets its name and size when it is made; a kept one is only moved to its place in the
    // list.
    reconcileRows(
        fileRows_, model_->files(), byId,
        [&](const Attachment& file) -> QWidget* { return new FileAttachmentLabel(file.filename, file.size, this); },
        [&](QWidget* row, const Attachment&) { files_->addWidget(row); });
}

void ReviewAttachmentsView::provide() {
    ReviewCardAttachments::provide([](AppModel& model, QWidget* parent) -> ReviewCardAttachments* {
        return new ReviewAttachmentsView(model, parent);
    });
}

}  // namespace tavlin
