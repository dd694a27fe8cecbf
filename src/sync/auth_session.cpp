/*
 * Turns a session into the JSON object that is stored, and back again. Both directions spell out
 * the same keys, so a key changed in one has to change in the other, or sessions written earlier
 * no longer read back.
 */
#include "sync/auth_session.h"

#include "records/json.h"

namespace tavlin {

QJsonObject AuthSession::toJSON() const {
    ObjectWriter writer;
    writer.set(QStringLiteral("userId"), userId);
    if (email) writer.set(QStringLiteral("email"), *email);
    writer.set(QStringLiteral("deviceId"), deviceId);
    writer.set(QStringLiteral("accessToken"), accessToken);
    writer.set(QStringLiteral("accessExpiresAt"), accessExpiresAt);
    writer.set(QStringLiteral("refreshToken"), refreshToken);
    writer.set(QStringLiteral("refreshExpiresAt"), refreshExpiresAt);
    if (origin) writer.set(QStringLiteral("origin"), *origin);
    return writer.take();
}

AuthSession AuthSession::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader reader(json, codingPath);
    // A required key that cannot be read throws past this local, so the caller gets a whole
    // session or none, never one filled in halfway.
    AuthSession session;
    session.userId = reader.entityID(QStringLiteral("userId"));
    session.email = reader.optionalString(QStringLiteral("email"));
    session.deviceId = reader.entityID(QStringLiteral("deviceId"));
    session.accessToken = reader.string(QStringLiteral("accessToken"));
    session.accessExpiresAt = reader.instant(QStringLiteral("accessExpiresAt"));
    session.refreshToken = reader.string(QStringLiteral("refreshToken"));
    session.refreshExpiresAt = reader.instant(QStringLiteral("refreshExpiresAt"));
    session.origin = reader.optionalString(QStringLiteral("origin"));
    return session;
}

}  // namespace tavlin
