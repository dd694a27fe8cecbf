#pragma once

#include <QObject>

#include <QCoroTask>

#include <functional>

namespace tavlin {

class AppModel;

// The account and synchronisation of the running application as the application model holds them: the
// account always, synchronisation only while the store is open. The account folder above this one makes
// them (through the maker the model is given) and reaches the rest through its own type.
class AppAccount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Learns the stored sign-in while it is still unknown; returns at once once it is known.
    virtual QCoro::Task<void> loadIfUnknown() = 0;
};

// Makes the account (and, with a store, synchronisation) for a model being created, as the model's child.
using AppAccountMaker = std::function<AppAccount*(AppModel&)>;

}  // namespace tavlin
