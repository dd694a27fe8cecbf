#pragma once

#include <QObject>

#include <QCoroTask>

namespace tavlin {

// The lock state of the desktop keyring's default collection (where new secrets go), read from the
// Secret Service on the session bus. A locked collection answers reads of its items as if they were
// absent; this tells the two apart.
//
// On the GUI thread.
class KeyringLock : public QObject {
    Q_OBJECT
public:
    explicit KeyringLock(QObject* parent = nullptr);

    // Whether the default collection is locked; false when no Secret Service or no such collection
    // answers (an absent keyring fails its own operations).
    QCoro::Task<bool> isLocked();
    // Follows the keyring from now on: `changed()` comes whenever a collection's state may have changed
    // (locked, unlocked, created). Calling it again does nothing.
    void watch();

Q_SIGNALS:
    void changed();

private:
    bool watching_ = false;
};

}  // namespace tavlin
