#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tavlin {

// An Ed25519 public key for checking the updates' signatures (OpenSSL). Made from the configured text (the
// 32 raw key bytes in base64); a text that is no such key gives an invalid key, which accepts no signature.
class UpdateKey {
public:
    explicit UpdateKey(const QString& base64);
    ~UpdateKey();
    UpdateKey(UpdateKey&&) noexcept;
    UpdateKey& operator=(UpdateKey&&) noexcept;

    bool isValid() const { return key_ != nullptr; }
    // Whether `signature` (64 bytes) is this key's signature of `message`; always false for an invalid key.
    bool verify(const QByteArray& message, const QByteArray& signature) const;

private:
    struct Deleter {
        void operator()(void* key) const;
    };
    std::unique_ptr<void, Deleter> key_;
};

// One version on offer, as the signed feed describes it.
struct UpdateOffer {
    QString version;    // dotted numbers, "1.4.2"
    QString build;      // yyyyMMddHHmm, may be empty
    QUrl url;           // where the file is
    QByteArray sha256;  // of the file, 32 bytes
    qint64 size = 0;
    QString notes;
    bool operator==(const UpdateOffer&) const = default;
};

// The feed: a JSON object {"feed": "<the offer as JSON text>", "signature": "<base64 Ed25519 of that text's
// UTF-8 bytes>"}; the offer's JSON has "version", "build", "url", "sha256" (hex), "size" and "notes".
namespace UpdateFeed {

enum class Rejection { malformed, badSignature, notNewer, insecureUrl };

struct Reading {
    std::optional<UpdateOffer> offer;  // set when the feed offers a newer, correctly signed version
    std::optional<Rejection> rejection;
};

// Reads the feed's bytes: checks the signature with `key` before anything else is read from the offer, then
// that the file's address is allowed and that the version is newer than (`version`, `build`).
Reading read(const QByteArray& bytes, const UpdateKey& key, const QString& version, const QString& build);

// Whether (`version`, `build`) is newer than (`currentVersion`, `currentBuild`): dotted numbers compared number
// by number (missing numbers count as 0), equal versions by their 12-digit build stamps. Anything that is not
// of this form is never newer.
bool isNewer(const QString& version, const QString& build, const QString& currentVersion, const QString& currentBuild);

// HTTPS, or plain HTTP to 127.0.0.1 (a feed served on this machine, as in tests).
bool isAllowed(const QUrl& url);

// Writes a signed feed (for tests and for the release tooling): `sign` makes the signature of the text.
QByteArray write(const UpdateOffer& offer, const std::function<QByteArray(const QByteArray&)>& sign);

}  // namespace UpdateFeed

}  // namespace tavlin
