/*
 * Decodes the server's JSON answers for the Telegram bot login and composes the text that shows a
 * Telegram profile.
 */
#include "sync/telegram_bot.h"

#include "records/json.h"

namespace tavlin {

QString TelegramProfile::display() const {
    const std::optional<QString> handle =
        username ? std::optional<QString>(QLatin1Char('@') + *username) : std::nullopt;
    // An empty first name counts as missing, so the handle stands alone, or the result is empty
    // without one.
    if (!firstName || firstName->isEmpty()) return handle.value_or(QString());
    if (!handle) return *firstName;
    // The two-argument arg() fills both places in one pass. A first name of "%2" with user name
    // "u" gives "%2 (@u)"; chained calls would give "@u (@u)".
    return QStringLiteral("%1 (%2)").arg(*firstName, *handle);
}

// Links stay plain text and an absent code length stays empty: schemes, range and default are not
// handled here.
TelegramBotStartResponse TelegramBotStartResponse::decode(const QByteArray& body) {
    const ObjectReader reader(TavlinJSON::read(body));
    TelegramBotStartResponse response;
    response.token = reader.string(QStringLiteral("token"));
    response.deepLink = reader.string(QStringLiteral("deep_link"));
    response.webLink = reader.string(QStringLiteral("web_link"));
    response.expiresAt = reader.instant(QStringLiteral("expires_at"));
    response.codeLength = reader.optionalInteger(QStringLiteral("code_length"));
    return response;
}

TelegramProfileResponse TelegramProfileResponse::decode(const QByteArray& body) {
    const ObjectReader reader(TavlinJSON::read(body));
    TelegramProfileResponse response;
    if (!reader.isAbsent(QStringLiteral("telegram"))) {
        const ObjectReader profile(reader.object().value(QStringLiteral("telegram")), {QStringLiteral("telegram")});
        response.telegram = TelegramProfile{profile.optionalString(QStringLiteral("first_name")),
                                            profile.optionalString(QStringLiteral("username"))};
    }
    return response;
}

TelegramBotCodeResponse TelegramBotCodeResponse::decode(const QByteArray& body) {
    return {ObjectReader(TavlinJSON::read(body)).string(QStringLiteral("code"))};
}

}  // namespace tavlin
