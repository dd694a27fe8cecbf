#pragma once

#include "app/app_model.h"
#include "app/store_observation.h"
#include "items/item_rows_model.h"
#include "items/recent_items.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

namespace tavlin {

// The contents of one user list, or every open note: the observed items shown as series-free rows (a repeating
// item appears once, as itself), open ones first, then done ones, each part in the store's order; the row
// menu and the delete step with its confirmation for repeating items. GUI thread only.
class ListContentsModel : public QObject {
    Q_OBJECT
public:
    // The contents of `list`.
    ListContentsModel(AppModel* model, TavlinList list, QObject* parent = nullptr);
    // Every open note.
    explicit ListContentsModel(AppModel* model, QObject* parent = nullptr);
    ~ListContentsModel() override;

    // Shows what `memory` kept for these contents, if anything, until the store's value arrives; the items
    // shown last are kept there when this model goes.
    void rememberIn(RecentItems& memory);

    const std::optional<TavlinList>& list() const { return list_; }
    // The screen's title: the list's title as typed, or the localised "Все заметки".
    QString title() const;
    // The section header: the list's title; none for all notes.
    std::optional<QString> header() const;
    // The empty-state title.
    QString emptyText() const;
    // The list a new entry started here goes to.
    std::optional<EntityID> newEntryListId() const;

    void start();
    void stop();

    const std::vector<Item>& items() const { return items_; }
    // The items in row order: not done first, then done, each in the order given.
    const std::vector<Item>& rowItems() const { return rowItems_; }
    ItemRowsModel* rows() { return &rows_; }
    bool isEmpty() const { return items_.empty(); }

    // The entries of a row's menu, in order.
    enum class MenuEntry { done, reopen, reschedule, remove };
    static std::vector<MenuEntry> menu(const Item& item);
    static QString menuTitle(MenuEntry entry);
    static QString menuSymbol(MenuEntry entry);
    void trigger(MenuEntry entry, const Item& item);

    // Deleting from the menu, the hover button or the key: a repeating item asks first (`deletingSeries`),
    // anything else is deleted at once with the application model's undo offer.
    void requestDelete(const Item& item);
    const std::optional<Item>& deletingSeries() const { return deletingSeries_; }
    void confirmDeleteSeries();
    void cancelDeleteSeries();

    // What the observation delivers.
    void applyItems(const std::vector<Item>& items);

Q_SIGNALS:
    void itemsChanged();
    void deletingSeriesChanged();

private:
    QPointer<AppModel> model_;
    std::optional<TavlinList> list_;
    QPointer<RecentItems> memory_;
    bool applied_ = false;
    std::vector<Item> items_;
    std::vector<Item> rowItems_;
    ItemRowsModel rows_;
    std::optional<Item> deletingSeries_;
    StoreObservation<std::vector<Item>> observation_;
};

}  // namespace tavlin
