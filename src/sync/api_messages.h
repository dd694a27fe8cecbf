#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "records/entity_id.h"
#include "records/enum_text.h"
#include "records/instant.h"
#include "replication/sync_wire.h"
#include "sync/auth_session.h"

namespace tavlin {

// The bodies of the server's answers. Every `decode` reads one whole answer body by the shared JSON
// rules (instants ISO 8601 with or without a fraction, identifiers UUID text in either case, unknown
// members ignored) and throws DecodingError when a required member is missing, null or of another
// type, or an optional member holds another type; sequence numbers and cursors are read from their
// own digits, exactly.

enum class IdentityProvider { google, apple, telegram };
template <>
struct EnumTexts<IdentityProvider> {
    static constexpr std::string_view typeName = "IdentityProvider";
    static constexpr std::array cases{
        std::pair{IdentityProvider::google, std::string_view{"google"}},
        std::pair{IdentityProvider::apple, std::string_view{"apple"}},
        std::pair{IdentityProvider::telegram, std::string_view{"telegram"}},
    };
};

struct AuthResponse {
    struct User {
        EntityID id;
        std::optional<QString> email;
    };
    User user;
    EntityID deviceId;
    QString accessToken;
    Instant accessExpiresAt;
    QString refreshToken;
    Instant refreshExpiresAt;

    static AuthResponse decode(const QByteArray& body);
    // The session this answer signs in: the user's id and e-mail, the other fields by name.
    AuthSession session() const;
};

struct GeneratedPasswordResponse {
    QString generatedPassword;
    static GeneratedPasswordResponse decode(const QByteArray& body);
};

// The result of a confirmed sign-up or password reset: the stored session and the password the server set.
struct GeneratedPasswordSession {
    AuthSession session;
    QString password;
    bool operator==(const GeneratedPasswordSession&) const = default;
};

struct LinkedIdentity {
    IdentityProvider provider = IdentityProvider::google;
    std::optional<QString> display;
    std::optional<QString> email;
    Instant createdAt;

    IdentityProvider id() const { return provider; }
    bool operator==(const LinkedIdentity&) const = default;
    static LinkedIdentity fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
};

struct AccountInfo {
    EntityID userId;
    std::optional<QString> email;
    EntityID deviceId;
    bool hasPassword = true;
    std::vector<LinkedIdentity> identities;
    int64_t freshReauthSeconds = 0;

    bool operator==(const AccountInfo&) const = default;
    static AccountInfo decode(const QByteArray& body);
};

struct IdentitiesResponse {
    std::vector<LinkedIdentity> identities;
    static IdentitiesResponse decode(const QByteArray& body);
};

struct AuthProviders {
    bool email = false;
    bool google = false;
    bool apple = false;
    bool telegram = false;
    bool telegramBot = false;

    bool operator==(const AuthProviders&) const = default;
    static AuthProviders decode(const QByteArray& body);
};

struct EmailChangeResponse {
    struct User {
        std::optional<QString> email;
    };
    User user;
    std::optional<QString> generatedPassword;
    static EmailChangeResponse decode(const QByteArray& body);
};

struct EmailChangeResult {
    QString email;
    std::optional<QString> generatedPassword;
    bool operator==(const EmailChangeResult&) const = default;
};

struct SignedOutResponse {
    int64_t signedOut = 0;
    static SignedOutResponse decode(const QByteArray& body);
};

struct PushResponse {
    struct Result {
        enum class Status { applied, unchanged, duplicate };
        QString changeId;
        Status status = Status::applied;
        std::optional<int64_t> seq;
        bool operator==(const Result&) const = default;
    };
    std::vector<Result> results;
    int64_t serverSeq = 0;

    bool operator==(const PushResponse&) const = default;
    static PushResponse decode(const QByteArray& body);
};

template <>
struct EnumTexts<PushResponse::Result::Status> {
    static constexpr std::string_view typeName = "Status";
    static constexpr std::array cases{
        std::pair{PushResponse::Result::Status::applied, std::string_view{"applied"}},
        std::pair{PushResponse::Result::Status::unchanged, std::string_view{"unchanged"}},
        std::pair{PushResponse::Result::Status::duplicate, std::string_view{"duplicate"}},
    };
};

struct PullPage {
    std::vector<RemoteRecord> records;
    int64_t nextAfter = 0;
    bool hasMore = false;
    int64_t serverSeq = 0;

    bool operator==(const PullPage&) const = default;
    // A record that is not a valid pulled record fails the whole page.
    static PullPage decode(const QByteArray& body);
};

// A proof that the person holds an identity, as handed to linking, re-authentication and deletion.
struct IdentityProof {
    struct Google {
        QString idToken;
        QString nonce;
        bool operator==(const Google&) const = default;
    };
    struct Apple {
        QString identityToken;
        QString nonce;
        std::optional<QString> name;
        bool operator==(const Apple&) const = default;
    };
    struct Telegram {
        QString code;
        QString verifier;
        bool operator==(const Telegram&) const = default;
    };
    std::variant<Google, Apple, Telegram> value;

    static IdentityProof google(QString idToken, QString nonce) {
        return {Google{std::move(idToken), std::move(nonce)}};
    }
    static IdentityProof apple(QString identityToken, QString nonce, std::optional<QString> name) {
        return {Apple{std::move(identityToken), std::move(nonce), std::move(name)}};
    }
    static IdentityProof telegram(QString code, QString verifier) {
        return {Telegram{std::move(code), std::move(verifier)}};
    }

    IdentityProvider provider() const { return static_cast<IdentityProvider>(value.index()); }
    // The members the proof contributes to a request body, every value a string: "provider" and the
    // case's own ("id_token", "nonce"; "identity_token", "nonce", "name" when a name is given, an empty
    // one included; "code", "code_verifier").
    QJsonObject fields() const;

    bool operator==(const IdentityProof&) const = default;
};

// Re-authentication for a guarded account operation: the current password or an identity proof.
struct Reauth {
    std::variant<QString, IdentityProof> value;

    static Reauth password(QString password) { return {std::move(password)}; }
    static Reauth proof(IdentityProof proof) { return {std::move(proof)}; }

    // {"password": p}, or the proof's fields.
    QJsonObject toJSON() const;
    bool operator==(const Reauth&) const = default;
};

}  // namespace tavlin
