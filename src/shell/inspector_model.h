#pragma once

#include "app/app_model.h"
#include "app/store_observation.h"
#include "scheduling/occurrence.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tavlin {

// The inspector of the main window for one inspected entry: which copy the item editor is built for
// (`shown`), the item's latest stored copy, and whether the editor holds unsaved edits. A plain entry
// follows every stored change while the editor is clean; an edit in progress is never replaced by a
// background change of the same entry; a deleted entry ends the inspection through `close`. Occurrences of
// repeating entries are not refreshed from the store. GUI thread.
class InspectorModel : public QObject {
    Q_OBJECT
public:
    InspectorModel(AppModel& model, Occurrence occurrence, std::function<void()> close, QObject* parent = nullptr);

    const Occurrence& shown() const { return shown_; }
    const std::optional<Item>& stored() const { return stored_; }
    bool dirty() const { return dirty_; }

    // The window inspects another entry, or hands in a changed copy of the same one.
    void setOccurrence(const Occurrence& occurrence);
    // The editor reports unsaved edits (true) or a clean state (false).
    void setDirty(bool dirty);
    // A value of the item's observation (none: the item is gone).
    void deliver(const std::optional<Item>& item);
    // Ends the inspection.
    void close();

Q_SIGNALS:
    // `shown` changed: the editor is to be built anew from it.
    void shownChanged();

private:
    void observe();
    void refresh();
    void setShown(Occurrence occurrence);

    AppModel& model_;
    Occurrence occurrence_;
    std::function<void()> close_;
    Occurrence shown_;
    std::optional<Item> stored_;
    bool dirty_ = false;
    StoreObservation<std::optional<Item>> observation_;
};

}  // namespace tavlin
