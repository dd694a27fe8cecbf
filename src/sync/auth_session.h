#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "records/entity_id.h"
#include "records/instant.h"

namespace tavlin {

// The signed-in state of this device: the account, this device's sign-in, its two tokens and the
// origin of the server that issued them (none in a session stored before origins were kept).
struct AuthSession {
    EntityID userId;
    std::optional<QString> email;
    EntityID deviceId;
    QString accessToken;
    Instant accessExpiresAt;
    QString refreshToken;
    Instant refreshExpiresAt;
    std::optional<QString> origin;

    bool operator==(const AuthSession&) const = default;

    // The stored form: the camel-case keys, sorted; "email" and "origin" left out when absent.
    QJsonObject toJSON() const;
    // Every key but "email" and "origin" required; a missing or null one gives none; other keys ignored.
    // Throws DecodingError.
    static AuthSession fromJSON(const QJsonValue& json, const QStringList& codingPath = {});
};

}  // namespace tavlin
