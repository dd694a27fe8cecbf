#pragma once

#include "app/app_model.h"
#include "app/store_observation.h"
#include "items/list_editor_target.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tavlin {

// The state and actions of the lists section: the "Все заметки" row and one row per user list with its symbol,
// title and open count; reordering by dragging, the delete confirmation and the list editor's target. It
// observes the lists, the open notes and the open counts while started, and writes through the application
// model. GUI thread only.
class ListsPageModel : public QObject {
    Q_OBJECT
public:
    explicit ListsPageModel(AppModel* model, QObject* parent = nullptr);

    // Starts (or keeps) the three observations; `stop` ends them.
    void start();
    void stop();

    const std::vector<TavlinList>& lists() const { return lists_; }
    int noteCount() const { return noteCount_; }
    // The open items of a list (0 without an entry).
    int64_t count(const EntityID& listId) const;
    // The symbol a list row shows: its icon, "list.bullet" when it has none.
    static QString symbol(const TavlinList& list);
    // The title a list row shows (the built-in birthdays list's name in the interface language).
    QString title(const TavlinList& list) const;
    // The "Создать список" footer shows while there are fewer than two lists.
    bool showsCreateFooter() const { return lists_.size() < 2; }

    // Moves the rows at `sources` as one block to just before the row at `destination` (the end when it equals
    // the number of lists), renumbers 0, 1, 2, ... and writes only the lists whose position changed, setting
    // nothing but their position on the stored rows. Nothing happens when no position changes.
    void moveLists(const std::set<int>& sources, int destination);

    // The list editor's target while its sheet is open.
    const std::optional<ListEditorTarget>& editing() const { return editing_; }
    void startNew();
    void startRename(const TavlinList& list);
    void editorClosed();

    // The delete confirmation: asked for a list, then confirmed (soft-deletes it; its items stay, without list)
    // or cancelled.
    const std::optional<TavlinList>& deleting() const { return deleting_; }
    void requestDelete(const TavlinList& list);
    void confirmDelete();
    void cancelDelete();

    // Test and start-up seam: what the observations deliver.
    void applyLists(const std::vector<TavlinList>& lists);
    void applyNotes(const std::vector<Item>& notes);
    void applyCounts(const std::map<EntityID, int64_t>& counts);

Q_SIGNALS:
    void listsChanged();
    void countsChanged();
    void editingChanged();
    void deletingChanged();

private:
    QPointer<AppModel> model_;
    std::vector<TavlinList> lists_;
    int noteCount_ = 0;
    std::map<EntityID, int64_t> counts_;
    std::optional<ListEditorTarget> editing_;
    std::optional<TavlinList> deleting_;
    StoreObservation<std::vector<TavlinList>> listsObservation_;
    StoreObservation<std::vector<Item>> notesObservation_;
    StoreObservation<std::map<EntityID, int64_t>> countsObservation_;
};

}  // namespace tavlin
