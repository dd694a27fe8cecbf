#pragma once

#include "app/app_model.h"
#include "records/attachment.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <vector>

namespace tavlin {

// The "Вложения" section of the item editor: the item's voice notes, photos and files in three groups (each in
// the order delivered), opening a photo or file in the preview, deleting with an undo offer, and fetching the
// photos another device uploaded. Keeps no data of its own beyond what this section fetched and what failed.
// GUI thread.
class AttachmentsSectionModel : public QObject {
    Q_OBJECT
public:
    explicit AttachmentsSectionModel(AppModel& model, QObject* parent = nullptr);
    ~AttachmentsSectionModel() override;

    // The item's live attachments as the editor delivers them. A change of the photos' hashes starts a new
    // fetch pass (cancelling the running one).
    void setAttachments(std::vector<Attachment> attachments);
    const std::vector<Attachment>& attachments() const { return attachments_; }
    AppModel* appModel() const { return model_; }
    bool isShown() const { return !attachments_.empty(); }
    std::vector<Attachment> audio() const { return ofKind(AttachmentKind::audio); }
    std::vector<Attachment> photos() const { return ofKind(AttachmentKind::photo); }
    std::vector<Attachment> files() const { return ofKind(AttachmentKind::file); }

    // Where the file store keeps a photo's blob (whether or not it is there); empty for a hash that is not valid.
    QString thumbnailPath(const Attachment& photo) const;
    // The thumbnail's identity: "<sha256>-true" once this section fetched the file, else "<sha256>-false".
    QString thumbnailIdentity(const Attachment& photo) const;
    const QSet<QString>& downloaded() const { return downloaded_; }
    const QHash<QString, bool>& unavailable() const { return unavailable_; }
    // The unavailable line under the photo strip, and its offline wording.
    bool showsUnavailableLine() const { return !photos().empty() && !unavailable_.empty(); }
    bool unavailableOffline() const;
    // How many fetch passes have started (the keyed ones and the retries).
    int fetchPasses() const { return passes_; }

    // Asks for a named copy and requests its preview; a failure is reported through the model.
    QCoro::Task<void> open(Attachment attachment);
    // Deletes the attachment and offers "Вложение удалено" with an undo; a failure is reported, with no offer.
    QCoro::Task<void> remove(Attachment attachment);
    // The retry of the unavailable line: a pass of its own, not cancelled by later list changes.
    QCoro::Task<void> retryPhotos();

Q_SIGNALS:
    void changed();
    void previewRequested(const QString& path);

private:
    std::vector<Attachment> ofKind(AttachmentKind kind) const;
    QStringList photoHashes() const;
    QCoro::Task<void> fetchMissingPhotos(std::optional<int> generation);

    QPointer<AppModel> model_;
    std::vector<Attachment> attachments_;
    QSet<QString> downloaded_;
    QHash<QString, bool> unavailable_;
    std::optional<QStringList> fetchedFor_;
    int generation_ = 0;
    int passes_ = 0;
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
};

}  // namespace tavlin
