#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "records/enum_text.h"
#include "records/instant.h"
#include "sync/api_messages.h"
#include "sync/auth_session.h"

namespace tavlin {

enum class TelegramBotPurpose { signIn, link };
template <>
struct EnumTexts<TelegramBotPurpose> {
    static constexpr std::string_view typeName = "TelegramBotPurpose";
    static constexpr std::array cases{
        std::pair{TelegramBotPurpose::signIn, std::string_view{"sign_in"}},
        std::pair{TelegramBotPurpose::link, std::string_view{"link"}},
    };
};

// One started bot sign-in, held in memory by its caller until the code is verified. The verifier
// leaves the device only in the verify request.
struct TelegramBotLogin {
    QString token;
    QString verifier;
    TelegramBotPurpose purpose = TelegramBotPurpose::signIn;
    QUrl deepLink;  // scheme "tg"
    QUrl webLink;   // scheme "https"
    Instant expiresAt;
    int64_t codeLength = 4;

    bool operator==(const TelegramBotLogin&) const = default;
};

// What the server reports of the Telegram account. Texts from the server: show them as plain text.
struct TelegramProfile {
    std::optional<QString> firstName;
    std::optional<QString> username;

    // "F (@u)", "F", "@u", or empty, from the first name and the user name.
    QString display() const;
    bool operator==(const TelegramProfile&) const = default;
};

// The start answer; throws DecodingError.
struct TelegramBotStartResponse {
    QString token;
    QString deepLink;
    QString webLink;
    Instant expiresAt;
    std::optional<int64_t> codeLength;
    static TelegramBotStartResponse decode(const QByteArray& body);
};

// The verify answer's "telegram" member; a missing or null member gives an empty profile.
struct TelegramProfileResponse {
    std::optional<TelegramProfile> telegram;
    static TelegramProfileResponse decode(const QByteArray& body);
};

struct TelegramBotCodeResponse {
    QString code;
    static TelegramBotCodeResponse decode(const QByteArray& body);
};

// The outcome of a verified code: the stored session (sign-in) or the linking proof (link).
struct TelegramBotResult {
    struct Session {
        AuthSession session;
        TelegramProfile profile;
        bool operator==(const Session&) const = default;
    };
    struct Proof {
        IdentityProof proof;
        TelegramProfile profile;
        bool operator==(const Proof&) const = default;
    };
    std::variant<Session, Proof> value;

    const TelegramProfile& profile() const {
        return std::visit([](const auto& result) -> const TelegramProfile& { return result.profile; }, value);
    }
    bool operator==(const TelegramBotResult&) const = default;
};

}  // namespace tavlin
