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
// hands its command over the socket (start_decision.h says how it keeps at it when the instance ends).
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

// What became of one sending of a command.
struct Sent {
    enum class Status {
        answered,    // `answer` holds the instance's answer
        noInstance,  // nothing listens on the socket: the message reached no instance
        unanswered,  // the message may have reached an instance that gave no answer (it ended, or took longer
                     // than the wait, or answered something that is no answer), so it may have been carried out
    };
    Status status = Status::noInstance;
    CommandAnswer answer;
};

// Sends the command to the instance listening on the socket and waits for its answer, at most `waitMs`.
Sent send(const Paths& paths, const AppCommand& command, int waitMs);

// Where the instance that holds the store listens, recorded in the private data folder ("instance.address" in
// the folder "velmora" of the XDG data home, beside the store and its lock), so that a start from another
// runtime folder, or without one (cron, `su`), still reaches it. Written by that instance (failures ignored);
// read by later starts: none unless the record is this user's own, in a private folder, naming an absolute path.
QString recordFile();
void recordSocket(const QString& socket);
std::optional<QString> recordedSocket();

}  // namespace SingleInstance

}  // namespace tavlin
