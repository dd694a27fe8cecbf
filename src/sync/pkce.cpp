/*
 * Random bytes and the SHA-256 challenge pass through one encoder, so both come out in characters
 * that need no escaping in a URL, while the hexadecimal digest bypasses it.
 */
#include "sync/pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace tavlin::PKCE {

namespace {

QString urlSafe(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

QString randomToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    auto* generator = QRandomGenerator::system();
    // `bounded` excludes its argument, so 256 gives the full byte range, 0 to 255.
    for (char& byte : bytes) byte = static_cast<char>(generator->bounded(256));
    return urlSafe(bytes);
}

QString challenge(const QString& verifier) {
    return urlSafe(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace tavlin::PKCE
