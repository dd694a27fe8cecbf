#pragma once

#include <QString>

#include <optional>

namespace tavlin {

// A folder only this user can enter: made with mode 0700 when missing, and accepted only when it is a real
// folder (not a link) owned by this user with no access for group or others.
namespace PrivateFolder {

// The base of the user's private runtime files: $XDG_RUNTIME_DIR when it is set and private, else a folder
// /tmp/velmora-<uid> made private for the purpose.
std::optional<QString> runtimeBase(QString* error = nullptr);

// `base`/`name`, made private (see above); none with the reason in `error` when it cannot be.
std::optional<QString> ensure(const QString& base, const QString& name, QString* error = nullptr);

// Whether `path` is a private folder of this user (real folder, owner us, mode 0700 or stricter).
bool isPrivate(const QString& path, QString* error = nullptr);

}  // namespace PrivateFolder

}  // namespace tavlin
