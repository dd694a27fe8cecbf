#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tavlin {

// What comes back to the Google sign-in from outside, read without the flow around it.
namespace GoogleAnswers {

// The identity token of a token answer's body: its JSON "id_token" text; anything else throws
// SocialAuthError invalidCallback.
QString idToken(const QByteArray& body);

// The target of a request line ("GET <target> HTTP/1.1") that reached the loopback listener, parsed
// strictly; none for any other line.
std::optional<QUrl> loopbackTarget(const QByteArray& requestLine);

}  // namespace GoogleAnswers

}  // namespace tavlin
