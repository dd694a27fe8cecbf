#pragma once

#include <QHash>

namespace tavlin {

// Brings `rows`, the widgets shown for a list of items and keyed by item, in line with `items`: a kept widget is
// reused (it keeps its state, a player's position say), a missing one is made by `make` (which may give none:
// the item is then left out), each is handed to `place` in the list's order, and the widgets of items no longer
// listed are deleted.
template <class Key, class Widget, class Items, class KeyOf, class Make, class Place>
void reconcileRows(QHash<Key, Widget*>& rows, const Items& items, KeyOf keyOf, Make make, Place place) {
    QHash<Key, Widget*> kept;
    for (const auto& item : items) {
        const Key key = keyOf(item);
        Widget* row = rows.take(key);
        if (!row) row = make(item);
        if (!row) continue;
        place(row, item);
        kept.insert(key, row);
    }
    qDeleteAll(rows);
    rows = kept;
}

}  // namespace tavlin
