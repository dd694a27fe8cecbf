/*
 * Holds the inbox entries and their attachments for a screen, fed by two store observations that
 * run between show and hide. New values replace the fields and are announced by signals. A list
 * kept in RecentItems can fill the fields before the store answers, and the destructor hands the
 * last list back. Completing, deleting and asking for a review go to the application model and
 * leave the fields here as they are.
 */
#include "today/inbox_page_model.h"

#include "app/app_model.h"
#include "app/localized.h"

#include <algorithm>

namespace tavlin {

InboxPageModel::InboxPageModel(AppModel* model, QObject* parent)
    : QObject(parent),
      model_(model),
      itemsObservation_(model, this, [this](const std::vector<Item>& items) { applyItems(items); }),
      attachmentsObservation_(model, this, [this](const InboxAttachments& attachments) {
          attachments_ = attachments;
          Q_EMIT attachmentsChanged();
      }) {}

namespace {

const QString memoryKey = QStringLiteral("inbox");

}  // namespace

InboxPageModel::~InboxPageModel() {
    // Without the loaded_ check, a model that had received no list would overwrite the kept one
    // with an empty one.
    if (memory_ && loaded_) memory_->keep(memoryKey, {std::move(items_), std::move(attachments_)});
}

void InboxPageModel::rememberIn(RecentItems& memory) {
    memory_ = &memory;
    const RecentItems::Kept* kept = memory.recall(memoryKey);
    if (!kept) return;
    // Set before applyItems emits itemsChanged, so a listener that asks for attachment kinds at
    // that moment finds them.
    attachments_ = kept->attachments;
    applyItems(kept->items);
}

void InboxPageModel::applyItems(const std::vector<Item>& items) {
    items_ = items;
    loaded_ = true;
    Q_EMIT itemsChanged();
}

void InboxPageModel::show() {
    itemsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeInboxItems(std::move(executor), std::move(onValue), std::move(onError));
        });
    attachmentsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeInboxAttachments(std::move(executor), std::move(onValue), std::move(onError));
        });
}

void InboxPageModel::hide() {
    itemsObservation_.stop();
    attachmentsObservation_.stop();
}

QString InboxPageModel::reviewTitle() const {
    return localizedCount("Разобрать %n записей", static_cast<int>(items_.size()));
}

std::vector<AttachmentKind> InboxPageModel::distinctKinds(const std::vector<Attachment>& attachments) {
    std::vector<AttachmentKind> kinds;
    for (const Attachment& attachment : attachments) {
        // The result holds one element per kind, so the linear search stays short: photo, audio,
        // photo gives audio, photo after the sort.
        if (std::find(kinds.begin(), kinds.end(), attachment.kind) == kinds.end()) kinds.push_back(attachment.kind);
    }
    std::sort(kinds.begin(), kinds.end(), [](AttachmentKind a, AttachmentKind b) { return toText(a) < toText(b); });
    return kinds;
}

std::vector<AttachmentKind> InboxPageModel::attachmentKinds(const EntityID& item) const {
    const auto found = attachments_.find(item);
    return found == attachments_.end() ? std::vector<AttachmentKind>{} : distinctKinds(found->second);
}

void InboxPageModel::requestReview() {
    if (model_) model_->setReviewRequested(true);
}

void InboxPageModel::complete(const Item& item) {
    if (model_) model_->toggleDone(Occurrence(item));
}

void InboxPageModel::remove(const Item& item) {
    // The model runs the deletion as its own task, offers the undo and reports a failure.
    if (model_) model_->deleteItem(item);
}

}  // namespace tavlin
