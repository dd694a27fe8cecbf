#pragma once

#include <QString>

#include <optional>

namespace tavlin {

// A folder only this user can enter: made with mode 0700 when missing, and accepted only when it is a real
// folder (not a link) owned by this user with no access for group or others.
namespace PrivateFolder {

// What the runtime folder is chosen from. Tests give another uid to see a folder of ours as someone else's.
struct RuntimeEnvironment {
    QString xdgRuntimeDir;  // $XDG_RUNTIME_DIR; empty when unset
    QString cacheHome;      // $XDG_CACHE_HOME, else ~/.cache
    unsigned uid = 0;       // the user the folders must belong to

    static RuntimeEnvironment system();
};

// The base of the user's private runtime files: $XDG_RUNTIME_DIR when it is set and private, else the folder
// "velmora-runtime" in the user's own cache home (made when missing). A shared folder such as /tmp is never
// used: a name there that another user made first would leave this user without one. The fallback is refused
// when it, or the cache home above it, is not this user's or others may write there.
std::optional<QString> runtimeBase(const RuntimeEnvironment& environment, QString* error = nullptr);
std::optional<QString> runtimeBase(QString* error = nullptr);

// Where XDG_RUNTIME_DIR is not set (a start from cron, `su` or a service): sets it, for this process and the ones it
// starts, to runtimeBase()'s fallback, which the program uses then anyway. Qt looks for the runtime folder while the
// application starts and otherwise warns on standard error and makes a folder of its own in /tmp. Call it before the
// application object is made. Leaves everything as it is where that folder cannot be had.
void standInForRuntimeDir();

// `base`/`name`, made private (see above); none with the reason in `error` when it cannot be.
std::optional<QString> ensure(const QString& base, const QString& name, QString* error = nullptr);

// Whether `path` is a private folder of the user `uid` (real folder, owner that user, mode 0700 or stricter).
bool isPrivate(const QString& path, QString* error, unsigned uid);
bool isPrivate(const QString& path, QString* error = nullptr);

}  // namespace PrivateFolder

}  // namespace tavlin
