#pragma once

#include "app/app_command.h"
#include "platform/instance_client.h"
#include "platform/instance_lock.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavlin {

// One running instance per user. The first start takes the lock file and, once its application object
// exists, serves the socket beside it (single_instance_server.h); a later start finds the lock taken and
// forwards its command over the socket, prints the answer and exits with its code.
namespace SingleInstance {

struct Paths {
    QString folder;  // private (0700)
    QString lockFile;
    QString socket;

    static Paths in(const QString& folder);
    // The folder "velmora" in the user's private runtime folder; none with the reason in `error`.
    static std::optional<Paths> forUser(QString* error = nullptr);
};

// Takes the lock when no running instance holds it (the caller is then the first instance).
std::unique_ptr<InstanceLock> elect(const Paths& paths, QString* error = nullptr);

// Hands the command to the running instance and returns its answer. A running instance that is still
// starting up (lock taken, socket not yet there) is waited for, at most `waitMs` in all. `unanswered` (when
// given) tells whether the message may have reached an instance that gave no answer (it ended, or took
// longer than the wait), so the command may or may not have been carried out.
CommandAnswer forward(const Paths& paths, const AppCommand& command, int waitMs = 5000, bool* unanswered = nullptr);

}  // namespace SingleInstance

}  // namespace tavlin
