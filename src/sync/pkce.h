#pragma once

#include <QString>

namespace tavlin {

// Proof Key for Code Exchange (S256) and the random tokens of sign-in flows.
namespace PKCE {

// 32 bytes of the system's secure random source in URL-safe base64 without "=": 43 characters of
// A-Z, a-z, 0-9, "-" and "_". Used as verifier, state and nonce.
QString randomToken();
// The S256 challenge: SHA-256 of the verifier's UTF-8 bytes in the same URL-safe form.
QString challenge(const QString& verifier);
// SHA-256 of the text's UTF-8 bytes as 64 lowercase hexadecimal digits.
QString sha256Hex(const QString& text);

}  // namespace PKCE

}  // namespace tavlin
