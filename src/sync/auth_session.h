#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "records/entity_id.h"
#include "records/instant.h"

namespace tavlin {

// The signed-in state of this device: the account, this device's sign-in and its two tokens.
struct AuthSession {
    EntityID userId;
    std::optional<QString> email;
    EntityID deviceId;
    QString accessToken;
    Instant accessExpiresAt;
    QString refreshToken;
    Instant refreshExpiresAt;

    bool operator==(const AuthSession&) const = default;

    // The stored form: the camel-case keys, sorted; "email" left out when absent.
    QJsonObject toJSON() const;
    // Every key but "email" required; a missing or null "email" gives none; other keys ignored.
    // Throws DecodingError.
    static AuthSession fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
};

}  // namespace tavlin
