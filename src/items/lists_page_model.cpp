/*
 * Caches the lists, the note count and the open counts from three store observations and turns the
 * user's actions into store writes. Each delivery replaces the cached value and emits a signal for
 * the view to redraw from. A reorder is applied to the cache before it is written, whereas a
 * delete reaches the store only after a request and a confirmation. editing_ and deleting_ hold
 * copies of a list, so later deliveries do not change what an open sheet or question refers to.
 */
#include "items/lists_page_model.h"

#include "app/list_title.h"
#include "store/field_edits.h"

#include <algorithm>

namespace tavlin {

// The order matters: the first entry is the default symbol, and the list editor uses the positions
// as button ids. The names are built on the first call and shared from then on.
const QStringList& ListIcons::all() {
    static const QStringList names{
        QStringLiteral("list.bullet"),   QStringLiteral("briefcase"),  QStringLiteral("house"),
        QStringLiteral("heart"),         QStringLiteral("cart"),       QStringLiteral("gift"),
        QStringLiteral("book"),          QStringLiteral("star"),       QStringLiteral("airplane"),
        QStringLiteral("graduationcap"), QStringLiteral("fork.knife"), QStringLiteral("figure.run"),
    };
    return names;
}

ListsPageModel::ListsPageModel(AppModel* model, QObject* parent)
    : QObject(parent),
      model_(model),
      listsObservation_(model, this, [this](const std::vector<TavlinList>& lists) { applyLists(lists); }),
      notesObservation_(model, this, [this](const std::vector<Item>& notes) { applyNotes(notes); }),
      countsObservation_(model, this, [this](const std::map<EntityID, int64_t>& counts) { applyCounts(counts); }) {}

void ListsPageModel::start() {
    // The key is the same on each call, so start asks for the same observation however often it is
    // called.
    listsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeLists(std::move(executor), std::move(onValue), std::move(onError));
        });
    notesObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeOpenNotes(std::move(executor), std::move(onValue), std::move(onError));
        });
    countsObservation_.observe(
        QStringLiteral("0"), [](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
            return store.observeOpenItemCounts(std::move(executor), std::move(onValue), std::move(onError));
        });
}

void ListsPageModel::stop() {
    listsObservation_.stop();
    notesObservation_.stop();
    countsObservation_.stop();
}

void ListsPageModel::applyLists(const std::vector<TavlinList>& lists) {
    lists_ = lists;
    Q_EMIT listsChanged();
}

void ListsPageModel::applyNotes(const std::vector<Item>& notes) {
    noteCount_ = static_cast<int>(notes.size());
    Q_EMIT countsChanged();
}

void ListsPageModel::applyCounts(const std::map<EntityID, int64_t>& counts) {
    counts_ = counts;
    Q_EMIT countsChanged();
}

int64_t ListsPageModel::count(const EntityID& listId) const {
    const auto found = counts_.find(listId);
    return found == counts_.end() ? 0 : found->second;
}

QString ListsPageModel::title(const TavlinList& list) const {
    return shownListTitle(list, model_ ? model_->birthdaysListId() : std::nullopt);
}

QString ListsPageModel::symbol(const TavlinList& list) {
    return list.icon.isEmpty() ? ListIcons::all().front() : list.icon;
}

// Splits the rows into the moved block and the rest, then puts the block back after the unmoved
// rows that stood before destination. With A B C D, sources {0} and destination 3, the rest is B C
// D, insertAt counts B and C and becomes 2, and the result is B C A D. Source indices outside the
// list match no row and are ignored.
void ListsPageModel::moveLists(const std::set<int>& sources, int destination) {
    const int size = static_cast<int>(lists_.size());
    std::vector<TavlinList> block;
    std::vector<TavlinList> rest;
    int insertAt = 0;
    for (int i = 0; i < size; ++i) {
        if (sources.count(i)) {
            block.push_back(lists_[static_cast<size_t>(i)]);
        } else {
            if (i < destination) ++insertAt;
            rest.push_back(lists_[static_cast<size_t>(i)]);
        }
    }
    if (block.empty()) return;
    std::vector<TavlinList> moved = rest;
    moved.insert(moved.begin() + std::min<int>(insertAt, static_cast<int>(moved.size())), block.begin(), block.end());

    std::vector<std::pair<EntityID, int64_t>> positions;
    for (size_t i = 0; i < moved.size(); ++i) {
        // Compared before sort is overwritten on the next line. In the example with sorts 0 to 3,
        // A, B and C are written and D keeps 3. Gaps count as changes too: sorts 0 and 5 become 0
        // and 1.
        if (moved[i].sort != static_cast<int64_t>(i)) positions.emplace_back(moved[i].id, static_cast<int64_t>(i));
        moved[i].sort = static_cast<int64_t>(i);
    }
    if (positions.empty()) return;
    // The new order is shown at once, without waiting for the write.
    lists_ = std::move(moved);
    Q_EMIT listsChanged();
    if (model_) {
        model_->perform([positions](const TavlinStore& store) { FieldEdits::setListPositions(store, positions); });
    }
}

void ListsPageModel::startNew() {
    editing_ = ListEditorTarget::makeNew();
    Q_EMIT editingChanged();
}

void ListsPageModel::startRename(const TavlinList& list) {
    editing_ = ListEditorTarget::edit(list);
    Q_EMIT editingChanged();
}

void ListsPageModel::editorClosed() {
    if (!editing_) return;
    editing_.reset();
    Q_EMIT editingChanged();
}

void ListsPageModel::requestDelete(const TavlinList& list) {
    deleting_ = list;
    Q_EMIT deletingChanged();
}

void ListsPageModel::confirmDelete() {
    if (!deleting_) return;
    // The id is copied first because reset destroys the list it belongs to.
    const EntityID id = deleting_->id;
    // Cleared before the signal, so a listener that checks deleting() does not take this for a new
    // request.
    deleting_.reset();
    Q_EMIT deletingChanged();
    if (model_) model_->perform([id](const TavlinStore& store) { store.deleteList(id); });
}

void ListsPageModel::cancelDelete() {
    // A cancel that comes after confirmDelete finds nothing pending and emits nothing.
    if (!deleting_) return;
    deleting_.reset();
    Q_EMIT deletingChanged();
}

}  // namespace tavlin
