/*
 * Holds an item's attachments and fetches, one after another, the photos whose files are not
 * stored yet. A new list of photos starts a pass and makes the earlier automatic one stale through
 * generation_; a retry runs outside that numbering. Coroutines can outlive this object, so after a
 * wait they check lifetime_ or a QPointer before touching members. Progress is told through
 * changed, while opening and removing report through the application model.
 */
#include "media/attachments_section_model.h"

#include "app/localized.h"
#include "media/attachment_access.h"
#include "store/deleted_records.h"

namespace tavlin {

AttachmentsSectionModel::AttachmentsSectionModel(AppModel& model, QObject* parent) : QObject(parent), model_(&model) {}

// Running passes share this flag through their own shared_ptr, so they can still read it after the
// object is gone.
AttachmentsSectionModel::~AttachmentsSectionModel() {
    *lifetime_ = false;
}

std::vector<Attachment> AttachmentsSectionModel::ofKind(AttachmentKind kind) const {
    std::vector<Attachment> found;
    for (const Attachment& attachment : attachments_) {
        if (attachment.kind == kind) found.push_back(attachment);
    }
    return found;
}

// The hashes keep the list's order, so reordered photos count as a new set in setAttachments().
QStringList AttachmentsSectionModel::photoHashes() const {
    QStringList hashes;
    for (const Attachment& photo : photos()) hashes << photo.sha256;
    return hashes;
}

void AttachmentsSectionModel::setAttachments(std::vector<Attachment> attachments) {
    attachments_ = std::move(attachments);
    Q_EMIT changed();
    if (attachments_.empty()) {
        // No section: no photo task either.
        fetchedFor_.reset();
        // Makes a running pass stale. With fetchedFor_ reset as well, the same photos coming back
        // start a new pass.
        ++generation_;
        return;
    }
    const QStringList hashes = photoHashes();
    // A change that leaves the photos alone, such as a new transcript, does not restart the pass.
    if (fetchedFor_ == hashes) return;
    fetchedFor_ = hashes;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    fetchMissingPhotos(++generation_);
}

// An empty path stands for no stored file, and AttachmentThumbnail then keeps its symbol.
QString AttachmentsSectionModel::thumbnailPath(const Attachment& photo) const {
    if (!model_ || !model_->files()) return QString();
    return model_->files()->url(photo.sha256).value_or(QString());
}

// For a hash "abc" this turns from "abc-false" to "abc-true" once a pass here has downloaded the
// file, so the two states can be told apart.
QString AttachmentsSectionModel::thumbnailIdentity(const Attachment& photo) const {
    return photo.sha256 + (downloaded_.contains(photo.sha256) ? QStringLiteral("-true") : QStringLiteral("-false"));
}

bool AttachmentsSectionModel::unavailableOffline() const {
    for (const bool offline : unavailable_) {
        if (offline) return true;
    }
    return false;
}

QCoro::Task<void> AttachmentsSectionModel::retryPhotos() {
    // Without a generation, a later change of the list does not cancel this pass.
    QCoro::Task<void> pass = fetchMissingPhotos(std::nullopt);
    co_await pass;
}

QCoro::Task<void> AttachmentsSectionModel::fetchMissingPhotos(std::optional<int> generation) {
    if (!model_ || !model_->files()) co_return;
    ++passes_;
    const std::shared_ptr<bool> alive = lifetime_;
    const auto cancelled = [this, alive, generation] {
        // The lifetime comes first: the other tests read members and are valid only while the
        // object exists.
        return !*alive || !model_ || !model_->files() || (generation && *generation != generation_);
    };
    // Entries of photos that left the item, or whose file arrived some other way, go.
    const QStringList current = photoHashes();
    for (auto it = unavailable_.begin(); it != unavailable_.end();) {
        if (!current.contains(it.key()) || model_->files()->exists(it.key()))
            it = unavailable_.erase(it);
        else
            ++it;
    }
    Q_EMIT changed();
    // A copy, because attachments_ can be replaced while the loop waits for a file.
    const std::vector<Attachment> photos = this->photos();
    for (const Attachment& photo : photos) {
        if (cancelled()) co_return;
        if (model_->files()->exists(photo.sha256)) continue;
        std::exception_ptr error;
        try {
            QCoro::Task<void> fetching = AttachmentAccess::ensureFile(*model_, photo.sha256);
            co_await fetching;
        } catch (...) {
            // Kept and sorted below, so that one failed photo does not end the pass for the rest.
            error = std::current_exception();
        }
        if (!*alive) co_return;
        if (!error) {
            downloaded_.insert(photo.sha256);
            unavailable_.remove(photo.sha256);
        } else {
            unavailable_.insert(photo.sha256, AttachmentAccess::isOfflineError(error));
        }
        Q_EMIT changed();
    }
}

QCoro::Task<void> AttachmentsSectionModel::open(Attachment attachment) {
    if (!model_) co_return;
    QPointer<AttachmentsSectionModel> self(this);
    // Held apart from self, so a failure is still reported when this section has gone but the
    // application model has not.
    QPointer<AppModel> model = model_;
    std::exception_ptr error;
    QString path;
    try {
        QCoro::Task<QString> copying =
            AttachmentAccess::namedCopy(*model, AttachmentRef{attachment.sha256, attachment.filename, attachment.mime});
        path = co_await copying;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (model) model->report(error);
        co_return;
    }
    if (self) Q_EMIT previewRequested(path);
}

QCoro::Task<void> AttachmentsSectionModel::remove(Attachment attachment) {
    QPointer<AppModel> model = model_;
    if (!model) co_return;
    // Shared between the store job, which fills it, and this coroutine, which reads it after the
    // job reports success.
    auto deleted = std::make_shared<DeletedRecords>();
    const EntityID id = attachment.id;
    QCoro::Task<bool> deleting =
        model->run([id, deleted](const TavlinStore& store) { *deleted = store.deleteAttachment(id); });
    const bool done = co_await deleting;
    // A job that did not succeed gets no undo offer.
    if (!done || !model) co_return;
    model->offerUndo(localized("Вложение удалено"),
                     [records = *deleted](const TavlinStore& store) { store.restore(records); });
}

}  // namespace tavlin
