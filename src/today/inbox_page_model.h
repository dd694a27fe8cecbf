#pragma once

#include "app/store_observation.h"
#include "items/recent_items.h"
#include "records/attachment.h"
#include "records/item.h"
#include "store/attachment_records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace tavlin {

class AppModel;

// The inbox screen's state and actions, without widgets: every entry still waiting in the inbox, newest
// first, with its attachment kinds; the review button's text; completing and deleting an entry. Reads through
// two store streams while shown. GUI thread only.
class InboxPageModel : public QObject {
    Q_OBJECT
public:
    explicit InboxPageModel(AppModel* model, QObject* parent = nullptr);
    ~InboxPageModel() override;

    // Shows what `memory` kept of the inbox, if anything, until the store's values arrive; the entries shown
    // last are kept there when this model goes.
    void rememberIn(RecentItems& memory);

    void show();
    void hide();

    const std::vector<Item>& items() const { return items_; }
    // True once the first list of entries has arrived; before that neither the review button nor the empty
    // state shows.
    bool isLoaded() const { return loaded_; }
    bool showsReviewButton() const { return !items_.empty(); }
    bool showsEmptyState() const { return loaded_ && items_.empty(); }
    // "Разобрать N записей" for the entries shown.
    QString reviewTitle() const;

    // The distinct kinds of an entry's attachments, by their texts ascending ("audio", "file", "photo").
    std::vector<AttachmentKind> attachmentKinds(const EntityID& item) const;
    static std::vector<AttachmentKind> distinctKinds(const std::vector<Attachment>& attachments);

    // A list of inbox entries as the store delivers it (the observation calls this).
    void applyItems(const std::vector<Item>& items);

    // Asks the window to open the review (it clears the request when it does).
    void requestReview();
    // Completes the entry; its row leaves with the next list.
    void complete(const Item& item);
    // Deletes the entry without asking; the model offers the undo.
    void remove(const Item& item);

Q_SIGNALS:
    void itemsChanged();
    void attachmentsChanged();

private:
    QPointer<AppModel> model_;
    std::vector<Item> items_;
    InboxAttachments attachments_;
    bool loaded_ = false;
    QPointer<RecentItems> memory_;
    StoreObservation<std::vector<Item>> itemsObservation_;
    StoreObservation<InboxAttachments> attachmentsObservation_;
};

}  // namespace tavlin
