#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tavlin {

// The texts of the account's alerts, chosen by the kind of error, in the chosen language: the server client's
// SyncError case by case, the HTTP client's HttpError (a proxy's refusal, no connections at all), SocialAuthError,
// KeychainError and a stored session that no longer reads; every other error gets the general title and message. The
// account model's alerts, the application's error sentences and the synchronisation's last error all word these
// failures here, so a server or sign-in failure reads the same everywhere.
namespace AccountErrorText {

QString title(const std::exception_ptr& error);
// `wrongPassword` replaces the message of SyncError::wrongPassword, `wrongCode` that of SyncError::wrongCode
// (the Telegram bot's by default); neither is looked up again.
QString message(const std::exception_ptr& error, const std::optional<QString>& wrongPassword = std::nullopt,
                const std::optional<QString>& wrongCode = std::nullopt);

}  // namespace AccountErrorText

}  // namespace tavlin
