/*
 * Turns the bytes of a signed feed into an offer or one reason for refusing it, and writes such
 * feeds. Reading goes through envelope, signature, fields, address and version in that order, and
 * the first step that fails decides the rejection. The key holder does the OpenSSL work and
 * answers false for anything it cannot verify. Writing makes the same envelope that reading takes
 * apart, so the two must change together.
 */
#include "platform/update_feed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

#include <openssl/evp.h>

namespace tavlin {

namespace {

// A length in bytes: a whole number of one byte or more that fits a signed 64-bit integer (-1 for
// anything else, so that 1e300 or 2.5 is refused instead of being converted).
qint64 byteCount(double number) {
    // The upper bound is 2^63, which a double holds exactly; the largest qint64 would round up to
    // it, hence the strict comparison. NaN fails both comparisons, so the negated test sends it to
    // -1 as well.
    if (!(number >= 1 && number < 9223372036854775808.0) || number != std::trunc(number)) return -1;
    return static_cast<qint64>(number);
}

}  // namespace

// The header holds the key as a void pointer and so needs no OpenSSL include; the real type is
// restored here, where the key is freed.
void UpdateKey::Deleter::operator()(void* key) const {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
}

UpdateKey::UpdateKey(const QString& base64) {
    // Strict decoding refuses characters outside the alphabet, so white space around the
    // configured text is trimmed first.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // OpenSSL is told to read 32 bytes, so the length must be right before the call. Returning
    // here leaves key_ null, which is what makes the key invalid.
    if (!decoded || decoded.decoded.size() != 32) return;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(decoded.decoded.constData()), 32);
    if (key) key_.reset(key);
}

UpdateKey::~UpdateKey() = default;
UpdateKey::UpdateKey(UpdateKey&&) noexcept = default;
UpdateKey& UpdateKey::operator=(UpdateKey&&) noexcept = default;

bool UpdateKey::verify(const QByteArray& message, const QByteArray& signature) const {
    if (!key_ || signature.size() != 64) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) return false;
    // Ed25519 takes the whole message in one call and has no separately chosen digest, hence the
    // null digest argument. OpenSSL may report errors with zero or negative values, so only
    // exactly 1 counts as success.
    bool valid = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_.get())) == 1 &&
                 EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                  size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                                  size_t(message.size())) == 1;
    EVP_MD_CTX_free(context);
    return valid;
}

namespace UpdateFeed {

namespace {

std::optional<std::vector<qint64>> numbers(const QString& version) {
    // One to four numbers; nine digits at most keep each of them well inside qint64.
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){0,3}$"));
    if (!form.match(version).hasMatch()) return std::nullopt;
    std::vector<qint64> parts;
    for (const QString& part : version.split(u'.')) parts.push_back(part.toLongLong());
    parts.resize(4, 0);
    return parts;
}

bool isStamp(const QString& build) {
    static const QRegularExpression form(QStringLiteral("^\\d{12}$"));
    return form.match(build).hasMatch();
}

}  // namespace

bool isNewer(const QString& version, const QString& build, const QString& currentVersion, const QString& currentBuild) {
    const auto offered = numbers(version);
    const auto current = numbers(currentVersion);
    if (!offered || !current) return false;
    if (*offered != *current) return *offered > *current;
    // Stamps of equal length sort as text just as they do as numbers, so no conversion is needed.
    // If either side has no proper stamp, equal versions count as not newer.
    return isStamp(build) && isStamp(currentBuild) && build > currentBuild;
}

bool isAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    // The host is compared literally: "localhost" over plain HTTP is refused.
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

Reading read(const QByteArray& bytes, const UpdateKey& key, const QString& version, const QString& build) {
    Reading reading;
    const QJsonDocument envelope = QJsonDocument::fromJson(bytes);
    const QJsonValue text = envelope.object().value(QStringLiteral("feed"));
    const QJsonValue signature = envelope.object().value(QStringLiteral("signature"));
    // Bytes that are not JSON give a null document, whose object is empty, so the two lookups
    // above are harmless and this one test catches that case too.
    if (!envelope.isObject() || !text.isString() || !signature.isString()) {
        reading.rejection = Rejection::malformed;
        return reading;
    }
    // The signature covers the feed string after JSON unescaping, not the envelope, so the
    // envelope's spacing does not matter. The same bytes are verified and then parsed.
    const QByteArray signed_ = text.toString().toUtf8();
    const auto signatureBytes =
        QByteArray::fromBase64Encoding(signature.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A signature that is not valid base64 is reported as badSignature, not as malformed.
    if (!signatureBytes || !key.verify(signed_, signatureBytes.decoded)) {
        reading.rejection = Rejection::badSignature;
        return reading;
    }
    // Absent fields, or fields of the wrong type, turn into empty values here. The checks below
    // refuse that for the version, hash, size and address; an empty build or empty notes pass.
    const QJsonObject offer = QJsonDocument::fromJson(signed_).object();
    UpdateOffer parsed;
    parsed.version = offer.value(QStringLiteral("version")).toString();
    parsed.build = offer.value(QStringLiteral("build")).toString();
    parsed.url = QUrl(offer.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    parsed.sha256 = QByteArray::fromHex(offer.value(QStringLiteral("sha256")).toString().toLatin1());
    const QJsonValue size = offer.value(QStringLiteral("size"));
    parsed.size = size.isDouble() ? byteCount(size.toDouble()) : -1;
    parsed.notes = offer.value(QStringLiteral("notes")).toString();
    if (parsed.version.isEmpty() || parsed.sha256.size() != 32 || parsed.size <= 0) {
        reading.rejection = Rejection::malformed;
        return reading;
    }
    // Checked before the version, so an old version at a forbidden address is reported as
    // insecureUrl.
    if (!isAllowed(parsed.url)) {
        reading.rejection = Rejection::insecureUrl;
        return reading;
    }
    if (!isNewer(parsed.version, parsed.build, version, build)) {
        reading.rejection = Rejection::notNewer;
        return reading;
    }
    reading.offer = parsed;
    return reading;
}

QByteArray write(const UpdateOffer& offer, const std::function<QByteArray(const QByteArray&)>& sign) {
    const QJsonObject body{{QStringLiteral("version"), offer.version},
                           {QStringLiteral("build"), offer.build},
                           {QStringLiteral("url"), offer.url.toString()},
                           {QStringLiteral("sha256"), QString::fromLatin1(offer.sha256.toHex())},
                           {QStringLiteral("size"), double(offer.size)},
                           {QStringLiteral("notes"), offer.notes}};
    // Serialised once: the bytes handed to `sign` are the ones stored as the feed text. A second
    // serialisation that differed by one byte would break the signature.
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const QJsonObject envelope{{QStringLiteral("feed"), QString::fromUtf8(text)},
                               {QStringLiteral("signature"), QString::fromLatin1(sign(text).toBase64())}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

}  // namespace UpdateFeed

}  // namespace tavlin
