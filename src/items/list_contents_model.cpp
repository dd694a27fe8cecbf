/*
 * Turns a stream of stored items into ordered rows and carries out the row menu. Values reach
 * applyItems from two sources, the RecentItems memory and the store observation begun by start,
 * and each value replaces the whole contents. An optional list decides throughout between one list
 * and all notes. Deleting a repeating item takes two steps: requestDelete parks it and signals,
 * then confirmDeleteSeries or cancelDeleteSeries clears it.
 */
#include "items/list_contents_model.h"

#include "app/localized.h"

namespace tavlin {

namespace {

// All notes have no list id, so they use a fixed key. Recalling and keeping both go through this
// function; with differing keys, kept items would not be found again.
QString memoryKey(const std::optional<TavlinList>& list) {
    return list ? list->id.string() : QStringLiteral("notes");
}

}  // namespace

// The observation is the last member, so it is built after the items and rows its callback writes
// to and destroyed before them.
ListContentsModel::ListContentsModel(AppModel* model, TavlinList list, QObject* parent)
    : QObject(parent),
      model_(model),
      list_(std::move(list)),
      rows_(model, this),
      observation_(model, this, [this](const std::vector<Item>& items) { applyItems(items); }) {}

ListContentsModel::ListContentsModel(AppModel* model, QObject* parent)
    : QObject(parent),
      model_(model),
      rows_(model, this),
      observation_(model, this, [this](const std::vector<Item>& items) { applyItems(items); }) {}

ListContentsModel::~ListContentsModel() {
    // Nothing is kept until a value has been applied, so a model that goes before its first value
    // does not overwrite the earlier memory with an empty list. An applied empty list is kept like
    // any other. Moving the items out is fine here, as nothing reads them afterwards.
    if (memory_ && applied_) memory_->keep(memoryKey(list_), {std::move(items_), {}});
}

void ListContentsModel::rememberIn(RecentItems& memory) {
    memory_ = &memory;
    if (const RecentItems::Kept* kept = memory.recall(memoryKey(list_))) applyItems(kept->items);
}

QString ListContentsModel::title() const {
    return list_ ? list_->title : localized("Все заметки");
}

std::optional<QString> ListContentsModel::header() const {
    if (list_) return list_->title;
    return std::nullopt;
}

QString ListContentsModel::emptyText() const {
    return list_ ? localized("В списке пока пусто") : localized("Заметок пока нет");
}

std::optional<EntityID> ListContentsModel::newEntryListId() const {
    if (list_) return list_->id;
    return std::nullopt;
}

void ListContentsModel::start() {
    if (list_) {
        // The id is captured by value, so the lambda does not depend on this model's lifetime.
        const EntityID id = list_->id;
        observation_.observe(
            id.string(), [id](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
                return store.observeItems(id, std::move(executor), std::move(onValue), std::move(onError));
            });
    } else {
        observation_.observe(
            QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
                return store.observeOpenNotes(std::move(executor), std::move(onValue), std::move(onError));
            });
    }
}

void ListContentsModel::stop() {
    observation_.stop();
}

void ListContentsModel::applyItems(const std::vector<Item>& items) {
    items_ = items;
    applied_ = true;
    rowItems_.clear();
    rowItems_.reserve(items.size());
    // Two passes split the items without disturbing the order inside each part: open A, done B,
    // open C becomes A, C, B. `items_` keeps the order given.
    for (const Item& item : items) {
        if (item.status != ItemStatus::done) rowItems_.push_back(item);
    }
    for (const Item& item : items) {
        if (item.status == ItemStatus::done) rowItems_.push_back(item);
    }
    std::vector<ItemRowEntry> entries;
    entries.reserve(rowItems_.size());
    for (const Item& item : rowItems_) entries.push_back({Occurrence(item), ItemRow::Detail::dateTime, {}});
    rows_.setRows(std::move(entries));
    // Emitted last, so that listeners find the items and the rows already in step.
    Q_EMIT itemsChanged();
}

// A repeating item offers only removal. For others the status decides: an open item with a time
// gets done, reschedule, remove; an open one without a time gets done, remove; one that is not
// open gets reopen, remove.
std::vector<ListContentsModel::MenuEntry> ListContentsModel::menu(const Item& item) {
    std::vector<MenuEntry> entries;
    if (!item.rrule) {
        if (item.status == ItemStatus::open) {
            entries.push_back(MenuEntry::done);
            if (!item.timing.isNone()) entries.push_back(MenuEntry::reschedule);
        } else {
            entries.push_back(MenuEntry::reopen);
        }
    }
    entries.push_back(MenuEntry::remove);
    return entries;
}

QString ListContentsModel::menuTitle(MenuEntry entry) {
    switch (entry) {
        case MenuEntry::done:
            return localized("Сделано");
        case MenuEntry::reopen:
            return localized("Вернуть");
        case MenuEntry::reschedule:
            return localized("Перенести…");
        case MenuEntry::remove:
            return localized("Удалить");
    }
    return {};
}

QString ListContentsModel::menuSymbol(MenuEntry entry) {
    switch (entry) {
        case MenuEntry::done:
            return QStringLiteral("checkmark.circle");
        case MenuEntry::reopen:
            return QStringLiteral("arrow.uturn.backward.circle");
        case MenuEntry::reschedule:
            return QStringLiteral("calendar.badge.clock");
        case MenuEntry::remove:
            return QStringLiteral("trash");
    }
    return {};
}

void ListContentsModel::trigger(MenuEntry entry, const Item& item) {
    if (!model_) return;
    switch (entry) {
        // Both entries make the same call, since menu offers just one of them, depending on the
        // item's status.
        case MenuEntry::done:
        case MenuEntry::reopen:
            model_->toggleDone(Occurrence(item));
            break;
        case MenuEntry::reschedule:
            model_->setPresented(Presented::reschedule(Occurrence(item)));
            break;
        case MenuEntry::remove:
            requestDelete(item);
            break;
    }
}

void ListContentsModel::requestDelete(const Item& item) {
    if (item.rrule) {
        // The item is copied, so the question stays about it even if the rows change meanwhile.
        // Nothing is deleted until confirmDeleteSeries runs.
        deletingSeries_ = item;
        Q_EMIT deletingSeriesChanged();
        return;
    }
    if (model_) model_->deleteItem(item);
}

void ListContentsModel::confirmDeleteSeries() {
    if (!deletingSeries_) return;
    // Copied out before the reset, which destroys the stored item. Clearing first also means that
    // listeners see no pending series when the signal arrives, and that a second confirmation does
    // nothing.
    const Item item = *deletingSeries_;
    deletingSeries_.reset();
    Q_EMIT deletingSeriesChanged();
    if (model_) model_->deleteItem(item);
}

void ListContentsModel::cancelDeleteSeries() {
    // Does nothing when no series is pending, so a cancel that follows a confirmation emits no
    // further signal.
    if (!deletingSeries_) return;
    deletingSeries_.reset();
    Q_EMIT deletingSeriesChanged();
}

}  // namespace tavlin
