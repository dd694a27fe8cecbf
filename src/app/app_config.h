#pragma once

#include <QString>

#include <optional>

namespace tavlin {

// Build flags and the Google client identifier from the application's property list (the configuration),
// read afresh on every access.
namespace AppConfig {

// True only for a text value that, upper-cased, is exactly "YES"; a Boolean or a number is not a flag.
bool flag(const QString& key);
// The value of "TavlinGoogleClientID" when it has the form of a Google OAuth client identifier.
std::optional<QString> googleClientID();

}  // namespace AppConfig

}  // namespace tavlin
