/*
 * Chooses the copy of an entry that the editor shows. Copies handed in come through setOccurrence
 * and stored ones through deliver; both reach setShown, which replaces shown_ and signals the
 * change. While dirty_ is set, stored_ keeps the latest delivered value, and setDirty(false) lets
 * refresh show it.
 */
#include "shell/inspector_model.h"

namespace tavlin {

InspectorModel::InspectorModel(AppModel& model, Occurrence occurrence, std::function<void()> close, QObject* parent)
    : QObject(parent),
      model_(model),
      occurrence_(occurrence),
      close_(std::move(close)),
      shown_(std::move(occurrence)),
      observation_(&model, this, [this](const std::optional<Item>& item) { deliver(item); }) {
    observe();
}

void InspectorModel::observe() {
    if (occurrence_.original) {
        // An occurrence of a repeating entry is shown as handed in.
        observation_.stop();
        return;
    }
    // The observer captures its own copy of the id, as setOccurrence may replace occurrence_.
    const EntityID id = occurrence_.stored().id;
    observation_.observe(occurrence_.id(),
                         [id](const TavlinStore& store, Executor executor, auto onValue, auto onError) {
                             return store.observeItem(id, std::move(executor), std::move(onValue), std::move(onError));
                         });
}

void InspectorModel::setOccurrence(const Occurrence& occurrence) {
    const bool sameEntry = occurrence.id() == shown_.id();
    // Compared before occurrence_ is overwritten, or a changed key would go unnoticed and the old
    // item stay observed.
    const bool keyChanged = occurrence.id() != occurrence_.id();
    occurrence_ = occurrence;
    if (keyChanged) observe();
    if (sameEntry && dirty_) return;
    // A value delivered earlier would otherwise replace the new copy at the next refresh.
    stored_.reset();
    setShown(occurrence);
}

void InspectorModel::setDirty(bool dirty) {
    if (dirty == dirty_) return;
    dirty_ = dirty;
    refresh();
}

void InspectorModel::deliver(const std::optional<Item>& item) {
    if (!item) {
        // A deletion closes even over unsaved edits.
        close();
        return;
    }
    stored_ = item;
    refresh();
}

void InspectorModel::close() {
    if (close_) close_();
}

void InspectorModel::refresh() {
    if (dirty_ || !stored_ || *stored_ == shown_.item()) return;
    setShown(Occurrence(*stored_));
}

void InspectorModel::setShown(Occurrence occurrence) {
    // An equal copy leaves the editor and its dirty state untouched.
    if (occurrence == shown_) return;
    shown_ = std::move(occurrence);
    // The editor is built anew from the shown copy: its edit state starts clean.
    dirty_ = false;
    Q_EMIT shownChanged();
}

}  // namespace tavlin
