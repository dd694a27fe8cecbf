#pragma once

#include <QString>

namespace tavlin::SyncMetaKeys {

// The keys of sync_meta that bind the store to one account.
inline const QString accountUserId = QStringLiteral("account_user_id");
inline const QString initialUploadPending = QStringLiteral("initial_upload_pending");
// The pull position in one account's change stream; kept per account.
inline QString cursor(const QString& userId) {
    return QStringLiteral("cursor.") + userId;
}

}  // namespace tavlin::SyncMetaKeys
