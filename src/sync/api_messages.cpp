/*
 * Turns the bytes of server answers into typed values, and identity proofs into JSON for requests.
 * Ordinary members go through ObjectReader, while sequence numbers, cursors and the signed-out
 * count go through RawObject, which works on the bytes as received. Where an answer needs both,
 * the two readers run side by side over the same body and share one coding path, so that their
 * errors name the same place. Nested lists are decoded element by element, and the first bad
 * element ends the whole decode with an exception.
 */
#include "sync/api_messages.h"

#include <QJsonArray>

#include "records/json.h"
#include "replication/raw_json.h"

namespace tavlin {

namespace {

ObjectReader topLevel(const QByteArray& body) {
    return ObjectReader(TavlinJSON::read(body));
}

// The exact bytes of the members of one object, for its 64-bit integers.
class RawObject {
public:
    // The path is where this object sits in the answer and serves the errors alone; the other
    // constructor leaves it empty, which suits a top-level object. Members are held by value, so
    // the pointers and references handed out by find and required last as long as this object
    // does.
    explicit RawObject(const QByteArray& bytes, QStringList path = {})
        : members_(RawJSON::members(bytes)), path_(std::move(path)) {}
    // The members of bytes the parser has already accepted as an object.
    explicit RawObject(std::vector<std::pair<QString, QByteArray>> members) : members_(std::move(members)) {}

    // The raw value of a member (the last one of a repeated key, as the parser reads it).
    const QByteArray* find(const QString& key) const {
        // The loop runs to the end instead of stopping at a match, which is what makes the last
        // one win: {"seq":1,"seq":2} gives 2.
        const QByteArray* found = nullptr;
        for (const auto& [name, value] : members_)
            if (name == key) found = &value;
        return found;
    }
    // A missing key and an explicit null count as the same thing here, whereas integer and
    // required report them as different errors.
    bool isAbsent(const QString& key) const {
        const QByteArray* raw = find(key);
        return !raw || raw->trimmed() == "null";
    }
    // Tells three failures apart: no such key, a null, and a token that RawJSON::integer does not
    // accept. The first is reported at the path of the object, the other two at the path of the
    // member itself.
    int64_t integer(const QString& key) const {
        const QByteArray* raw = find(key);
        if (!raw) throw DecodingError::keyNotFound(path_, key);
        // Raw values may still carry the whitespace around them, which would spoil the comparison
        // with null.
        const QByteArray token = raw->trimmed();
        if (token == "null") throw DecodingError::valueNotFound(path_ + QStringList{key}, QStringLiteral("Int64"));
        if (const auto value = RawJSON::integer(token)) return *value;
        throw DecodingError::typeMismatch(path_ + QStringList{key}, QStringLiteral("Int64"));
    }
    // Leniency covers absence alone: a value that is present but not an integer still throws.
    std::optional<int64_t> optionalInteger(const QString& key) const {
        if (isAbsent(key)) return std::nullopt;
        return integer(key);
    }
    // For members that hold an array or object to be scanned further. The bytes come back
    // untrimmed, and their type is left for the caller to check.
    const QByteArray& required(const QString& key) const {
        const QByteArray* raw = find(key);
        if (!raw) throw DecodingError::keyNotFound(path_, key);
        if (raw->trimmed() == "null")
            throw DecodingError::valueNotFound(path_ + QStringList{key}, QStringLiteral("Any"));
        return *raw;
    }

private:
    std::vector<std::pair<QString, QByteArray>> members_;
    QStringList path_;
};

// Adds the position to the path, so a bad provider in the second entry is reported under
// "identities", "Index 1". One invalid entry fails the list; none is skipped.
std::vector<LinkedIdentity> identityList(const QJsonValue& json, const QStringList& path) {
    if (!json.isArray()) throw DecodingError::typeMismatch(path, QStringLiteral("Array<LinkedIdentity>"));
    std::vector<LinkedIdentity> identities;
    const QJsonArray array = json.toArray();
    for (qsizetype i = 0; i < array.size(); ++i)
        identities.push_back(
            LinkedIdentity::fromJSON(array.at(i), path + QStringList{QStringLiteral("Index %1").arg(i)}));
    return identities;
}

// The fallback covers an absent member; a present one still goes through the strict boolean read.
bool booleanOr(const ObjectReader& reader, const QString& key, bool fallback) {
    return reader.isAbsent(key) ? fallback : reader.boolean(key);
}

}  // namespace

AuthResponse AuthResponse::decode(const QByteArray& body) {
    const ObjectReader reader = topLevel(body);
    // Checked before the nested reader is built, so an absent user is reported as a missing
    // top-level key, not as an error inside the user object.
    if (reader.isAbsent(QStringLiteral("user"))) throw DecodingError::keyNotFound({}, QStringLiteral("user"));
    const ObjectReader user(reader.object().value(QStringLiteral("user")), {QStringLiteral("user")});
    AuthResponse response;
    response.user.id = user.entityID(QStringLiteral("id"));
    response.user.email = user.optionalString(QStringLiteral("email"));
    response.deviceId = reader.entityID(QStringLiteral("device_id"));
    response.accessToken = reader.string(QStringLiteral("access_token"));
    response.accessExpiresAt = reader.instant(QStringLiteral("access_expires_at"));
    response.refreshToken = reader.string(QStringLiteral("refresh_token"));
    response.refreshExpiresAt = reader.instant(QStringLiteral("refresh_expires_at"));
    return response;
}

// AuthSession is filled by position, and several neighbouring values share a type, so a reordering
// of its fields could compile and still swap, for example, the two tokens.
AuthSession AuthResponse::session() const {
    // The origin is the client's to set: it knows which server answered.
    return AuthSession{user.id,         user.email,   deviceId,         accessToken,
                       accessExpiresAt, refreshToken, refreshExpiresAt, std::nullopt};
}

// Reads a single member and ignores the others, which lets the confirm calls run it over the same
// body that has already yielded a session.
GeneratedPasswordResponse GeneratedPasswordResponse::decode(const QByteArray& body) {
    return {topLevel(body).string(QStringLiteral("generated_password"))};
}

LinkedIdentity LinkedIdentity::fromJSON(const QJsonValue& json, const QStringList& codingPath) {
    const ObjectReader reader(json, codingPath);
    LinkedIdentity identity;
    identity.provider = reader.enumeration<IdentityProvider>(QStringLiteral("provider"));
    identity.display = reader.optionalString(QStringLiteral("display"));
    identity.email = reader.optionalString(QStringLiteral("email"));
    identity.createdAt = reader.instant(QStringLiteral("created_at"));
    return identity;
}

// Only the user's id and the device id are required. The other members fall back to the defaults
// of the struct: a password is assumed, the identities stay empty and the re-authentication time
// is 0.
AccountInfo AccountInfo::decode(const QByteArray& body) {
    const ObjectReader reader = topLevel(body);
    if (reader.isAbsent(QStringLiteral("user"))) throw DecodingError::keyNotFound({}, QStringLiteral("user"));
    const ObjectReader user(reader.object().value(QStringLiteral("user")), {QStringLiteral("user")});
    AccountInfo info;
    info.userId = user.entityID(QStringLiteral("id"));
    info.email = user.optionalString(QStringLiteral("email"));
    info.deviceId = reader.entityID(QStringLiteral("device_id"));
    info.hasPassword = booleanOr(reader, QStringLiteral("has_password"), true);
    // Absence leaves the list empty here, while IdentitiesResponse, whose whole content is this
    // list, treats it as an error.
    if (!reader.isAbsent(QStringLiteral("identities")))
        info.identities =
            identityList(reader.object().value(QStringLiteral("identities")), {QStringLiteral("identities")});
    info.freshReauthSeconds = reader.optionalInteger(QStringLiteral("fresh_reauth_seconds")).value_or(0);
    return info;
}

IdentitiesResponse IdentitiesResponse::decode(const QByteArray& body) {
    const ObjectReader reader = topLevel(body);
    if (reader.isAbsent(QStringLiteral("identities")))
        throw DecodingError::keyNotFound({}, QStringLiteral("identities"));
    return {identityList(reader.object().value(QStringLiteral("identities")), {QStringLiteral("identities")})};
}

AuthProviders AuthProviders::decode(const QByteArray& body) {
    const ObjectReader reader = topLevel(body);
    AuthProviders providers;
    providers.email = reader.boolean(QStringLiteral("email"));
    providers.google = reader.boolean(QStringLiteral("google"));
    providers.apple = reader.boolean(QStringLiteral("apple"));
    providers.telegram = reader.boolean(QStringLiteral("telegram"));
    // The one flag that may be missing, in which case the bot login counts as not offered; the
    // four others are required.
    providers.telegramBot = booleanOr(reader, QStringLiteral("telegram_bot"), false);
    return providers;
}

EmailChangeResponse EmailChangeResponse::decode(const QByteArray& body) {
    const ObjectReader reader = topLevel(body);
    // The user object must be there although its e-mail may be absent; confirmEmailChange then
    // uses the address it sent.
    if (reader.isAbsent(QStringLiteral("user"))) throw DecodingError::keyNotFound({}, QStringLiteral("user"));
    const ObjectReader user(reader.object().value(QStringLiteral("user")), {QStringLiteral("user")});
    EmailChangeResponse response;
    response.user.email = user.optionalString(QStringLiteral("email"));
    response.generatedPassword = reader.optionalString(QStringLiteral("generated_password"));
    return response;
}

SignedOutResponse SignedOutResponse::decode(const QByteArray& body) {
    return {RawObject(body).integer(QStringLiteral("signed_out"))};
}

// Each result is read twice from its own bytes: parsed for the texts, and raw for seq, whose
// digits must stay exact. Any result that fails to decode fails the whole answer.
PushResponse PushResponse::decode(const QByteArray& body) {
    const RawObject raw(body);
    PushResponse response;
    response.serverSeq = raw.integer(QStringLiteral("server_seq"));
    const auto elements = RawJSON::elements(raw.required(QStringLiteral("results")));
    for (size_t i = 0; i < elements.size(); ++i) {
        // Shared by both readers, so a bad seq in the third result is reported under "results",
        // "Index 2", "seq", just like a bad status there.
        const QStringList path{QStringLiteral("results"), QStringLiteral("Index %1").arg(i)};
        const ObjectReader reader(TavlinJSON::read(elements[i]), path);
        const RawObject numbers(elements[i], path);
        Result result;
        result.changeId = reader.string(QStringLiteral("change_id"));
        result.status = reader.enumeration<Result::Status>(QStringLiteral("status"));
        // A result may come without a number: absent or null gives an empty optional, not 0.
        result.seq = numbers.optionalInteger(QStringLiteral("seq"));
        response.results.push_back(std::move(result));
    }
    return response;
}

PullPage PullPage::decode(const QByteArray& body) {
    // A page may be large: the body is parsed once, and the exact bytes of its 64-bit numbers are
    // found by scanning the bytes that parse accepted.
    const QJsonValue parsed = TavlinJSON::read(body);
    // Must come before the scan below, which expects bytes already accepted as an object; an
    // array, for instance, parses well and has to be stopped here.
    if (!parsed.isObject()) throw DecodingError::typeMismatch({}, QStringLiteral("Dictionary<String, Any>"));
    const RawObject raw(RawJSON::membersOfValid(body));
    const ObjectReader reader(parsed);
    PullPage page;
    const QString recordsKey = QStringLiteral("records");
    // Records need both views of the same array: the parsed value and the raw bytes, which raw
    // owns and keeps alive during the call.
    page.records = RemoteRecord::decodeArray(reader.object().value(recordsKey), raw.required(recordsKey));
    page.nextAfter = raw.integer(QStringLiteral("next_after"));
    page.hasMore = reader.boolean(QStringLiteral("has_more"));
    page.serverSeq = raw.integer(QStringLiteral("server_seq"));
    return page;
}

// The provider name comes from the index of the variant, cast to IdentityProvider. The
// alternatives must therefore keep the order of the enum: Google 0, Apple 1, Telegram 2. Swapping
// two in one place alone would send one provider's members under another's name.
QJsonObject IdentityProof::fields() const {
    QJsonObject object;
    object.insert(QStringLiteral("provider"), toText(provider()));
    if (const auto* google = std::get_if<Google>(&value)) {
        object.insert(QStringLiteral("id_token"), google->idToken);
        object.insert(QStringLiteral("nonce"), google->nonce);
    } else if (const auto* apple = std::get_if<Apple>(&value)) {
        object.insert(QStringLiteral("identity_token"), apple->identityToken);
        object.insert(QStringLiteral("nonce"), apple->nonce);
        // An empty name is sent too, unlike in signInWithApple, which leaves it out.
        if (apple->name) object.insert(QStringLiteral("name"), *apple->name);
    } else if (const auto* telegram = std::get_if<Telegram>(&value)) {
        object.insert(QStringLiteral("code"), telegram->code);
        object.insert(QStringLiteral("code_verifier"), telegram->verifier);
    }
    return object;
}

// The variant has two alternatives, so once the password is ruled out the proof is what remains. A
// further alternative would need its own branch before the final get.
QJsonObject Reauth::toJSON() const {
    if (const auto* password = std::get_if<QString>(&value))
        return QJsonObject{{QStringLiteral("password"), *password}};
    return std::get<IdentityProof>(value).fields();
}

}  // namespace tavlin
