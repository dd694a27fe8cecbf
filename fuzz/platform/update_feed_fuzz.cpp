// Reads arbitrary bytes as the update feed (the first byte picks how): the whole feed as downloaded, or the
// offer's text signed with the configured key, so that the offer behind a good signature is read too. An
// offer is given only for a newer version at an allowed address, with its 32-byte hash and a size.
#include <cstdint>
#include <cstdlib>

#include <openssl/evp.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "../fuzz_check.h"
#include "platform/update_feed.h"

namespace {

using namespace tavlin;

using fuzzing::check;

// A fixed Ed25519 key of the fuzzer's own.
EVP_PKEY* signingKey() {
    static EVP_PKEY* key = [] {
        unsigned char seed[32];
        for (int i = 0; i < 32; ++i) seed[i] = static_cast<unsigned char>(i * 7 + 1);
        return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof(seed));
    }();
    return key;
}

const UpdateKey& verifyingKey() {
    static const UpdateKey key = [] {
        unsigned char raw[32];
        size_t length = sizeof(raw);
        EVP_PKEY_get_raw_public_key(signingKey(), raw, &length);
        return UpdateKey(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(length)).toBase64()));
    }();
    return key;
}

QByteArray sign(const QByteArray& message) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof(signature);
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, signingKey());
    EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                   size_t(message.size()));
    EVP_MD_CTX_free(context);
    return QByteArray(reinterpret_cast<const char*>(signature), int(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    check(verifyingKey().isValid());
    const QByteArray bytes = fuzzing::afterSelector(data, size);
    const QString version = QStringLiteral("0.2.0");
    const QString build = QStringLiteral("202611011200");
    QByteArray feed = bytes;
    if (data[0] % 2 == 1) {
        // The offer's text travels inside the feed as a JSON string: only valid UTF-8 survives that.
        const QString text = QString::fromUtf8(bytes);
        feed = QJsonDocument(
                   QJsonObject{{QStringLiteral("feed"), text},
                               {QStringLiteral("signature"), QString::fromLatin1(sign(text.toUtf8()).toBase64())}})
                   .toJson(QJsonDocument::Compact);
    }
    const UpdateFeed::Reading reading = UpdateFeed::read(feed, verifyingKey(), version, build);
    check(reading.offer.has_value() != reading.rejection.has_value());
    if (reading.offer) {
        check(reading.offer->sha256.size() == 32);
        check(reading.offer->size > 0);
        check(UpdateFeed::isAllowed(reading.offer->url));
        check(UpdateFeed::isNewer(reading.offer->version, reading.offer->build, version, build));
    }
    return 0;
}
