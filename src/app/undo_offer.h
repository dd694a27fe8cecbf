#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace tavlin {

class TavlinStore;

// A store operation run off the GUI thread; it may throw.
using StoreOperation = std::function<void(const TavlinStore&)>;

// The one pending undo: its message (already localised) and the store operation that reverses the change.
// A fresh random id tells two offers with the same text apart.
struct UndoOffer {
    QUuid id;
    QString message;
    StoreOperation undo;
};

}  // namespace tavlin
