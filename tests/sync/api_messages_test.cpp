/*
 * Checks how answers of the sync API are decoded, how proofs and enumeration texts are written,
 * and how the PKCE and Telegram helpers behave. Answers are fed as raw JSON bytes to the static
 * decode of each type. One table asks just whether a body decodes or raises DecodingError, and the
 * tests after it look at the decoded values, since a body can be accepted and still be read
 * wrongly. The tests share two id constants and a builder for a complete auth answer, and hold no
 * mutable state between them, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

#include "records/decoding_error.h"
#include "records/json.h"
#include "sync/api_messages.h"
#include "sync/pkce.h"
#include "sync/telegram_bot.h"

namespace tavlin {
namespace {

// Kept in lower case because the session test compares the decoded id with this text directly.
const char* kUser = "0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a5b";
// The session test expects this id back in lower case, so decoding has to normalise it, not merely
// tolerate it.
const char* kDevice = "0191A2B3-C4D5-7E6F-8A9B-0C1D2E3F4A5C";  // upper case is accepted

// Builds a complete auth answer. Both arguments are spliced in after an existing member, so a
// non-empty one must start with its own comma; passing {} as userExtra leaves the user with an id
// and no email. The two expiry instants differ on purpose in form, one without and one with a
// fraction of a second, so both forms go through the decoder.
QByteArray auth(const QString& extra = {}, const QString& userExtra = QStringLiteral(R"(,"email":"a@b.c")")) {
    return QStringLiteral(
               R"({"user":{"id":"%1"%2},"device_id":"%3","access_token":"A","access_expires_at":"2026-12-13T20:00:00Z","refresh_token":"R","refresh_expires_at":"2027-01-12T20:00:00.250Z"%4})")
        .arg(QLatin1String(kUser), userExtra, QLatin1String(kDevice), extra)
        .toUtf8();
}

// One row of the table: a body, the decoder to run on it, and whether it should get through
// without DecodingError. The name appears in the failure message, as all rows share one assertion.
struct PresenceCase {
    const char* name;
    std::function<void(const QByteArray&)> decode;
    QByteArray body;
    bool decodes;
};

// Hides the answer type behind a common signature so that decoders of different types fit in one
// table. The decoded value is dropped; the exception, or its absence, is the whole result.
template <class T>
std::function<void(const QByteArray&)> decoder() {
    return [](const QByteArray& body) { (void)T::decode(body); };
}

// Fixes which members are required, which are optional and which types are refused. For the email
// of an auth answer, a missing member and null both pass, while the number 5 fails: optional does
// not mean that a wrong type is ignored.
TEST(ApiMessagesTest, PresenceRulesDecideWhetherAnAnswerDecodes) {
    const QByteArray identity = R"({"provider":"telegram","display":"Ann","created_at":"2026-01-01T00:00:00Z"})";
    // Rows that call replace() cut or alter a piece of the valid auth body. If auth() changes so
    // that the piece is no longer found, the body stays valid, decodes, and the row fails, so the
    // search texts must follow auth() exactly. The row for a missing generated password reuses
    // auth() as a well-formed object that lacks the required key.
    const std::vector<PresenceCase> cases{
        {"auth complete", decoder<AuthResponse>(), auth(), true},
        {"auth without user email", decoder<AuthResponse>(), auth({}, {}), true},
        {"auth with null user email", decoder<AuthResponse>(), auth({}, R"(,"email":null)"), true},
        {"auth with a numeric email", decoder<AuthResponse>(), auth({}, R"(,"email":5)"), false},
        {"auth without refresh_expires_at", decoder<AuthResponse>(),
         QByteArray(auth()).replace(R"(,"refresh_expires_at":"2027-01-12T20:00:00.250Z")", ""), false},
        {"auth with a numeric instant", decoder<AuthResponse>(),
         QByteArray(auth()).replace(R"("2026-12-13T20:00:00Z")", "819000000"), false},
        {"auth with a bad device id", decoder<AuthResponse>(), QByteArray(auth()).replace(kDevice, "not-a-uuid"),
         false},
        {"auth that is an array", decoder<AuthResponse>(), "[]", false},
        {"account minimal", decoder<AccountInfo>(),
         QStringLiteral(R"({"user":{"id":"%1"},"device_id":"%2"})").arg(kUser, kDevice).toUtf8(), true},
        {"account without user", decoder<AccountInfo>(), QStringLiteral(R"({"device_id":"%1"})").arg(kDevice).toUtf8(),
         false},
        {"account without user id", decoder<AccountInfo>(),
         QStringLiteral(R"({"user":{},"device_id":"%1"})").arg(kDevice).toUtf8(), false},
        {"account with an unknown provider", decoder<AccountInfo>(),
         QStringLiteral(
             R"({"user":{"id":"%1"},"device_id":"%2","identities":[{"provider":"Google","created_at":"2026-01-01T00:00:00Z"}]})")
             .arg(kUser, kDevice)
             .toUtf8(),
         false},
        {"account with has_password a text", decoder<AccountInfo>(),
         QStringLiteral(R"({"user":{"id":"%1"},"device_id":"%2","has_password":"yes"})").arg(kUser, kDevice).toUtf8(),
         false},
        {"identities", decoder<IdentitiesResponse>(), "{\"identities\":[" + identity + "]}", true},
        {"identities missing", decoder<IdentitiesResponse>(), "{}", false},
        {"identities with an unknown provider", decoder<IdentitiesResponse>(),
         R"({"identities":[{"provider":"github","created_at":"2026-01-01T00:00:00Z"}]})", false},
        {"identity without created_at", decoder<IdentitiesResponse>(), R"({"identities":[{"provider":"apple"}]})",
         false},
        {"providers without telegram_bot", decoder<AuthProviders>(),
         R"({"email":true,"google":true,"apple":false,"telegram":true})", true},
        {"providers without apple", decoder<AuthProviders>(), R"({"email":true,"google":true,"telegram":true})", false},
        {"email change of an empty user", decoder<EmailChangeResponse>(), R"({"user":{}})", true},
        {"email change without user", decoder<EmailChangeResponse>(), R"({"generated_password":"p"})", false},
        {"signed out", decoder<SignedOutResponse>(), R"({"signed_out":3})", true},
        {"signed out missing", decoder<SignedOutResponse>(), R"({})", false},
        {"signed out as text", decoder<SignedOutResponse>(), R"({"signed_out":"3"})", false},
        {"generated password", decoder<GeneratedPasswordResponse>(), R"({"generated_password":"x"})", true},
        {"generated password missing", decoder<GeneratedPasswordResponse>(), auth(), false},
        {"push", decoder<PushResponse>(),
         R"({"results":[{"change_id":"c1","status":"applied","seq":4},{"change_id":"c2","status":"duplicate","seq":null},{"change_id":"c3","status":"unchanged"}],"server_seq":9})",
         true},
        {"push with an unknown status", decoder<PushResponse>(),
         R"({"results":[{"change_id":"c1","status":"Applied"}],"server_seq":9})", false},
        {"push without server_seq", decoder<PushResponse>(), R"({"results":[]})", false},
        {"push with a fractional seq", decoder<PushResponse>(),
         R"({"results":[{"change_id":"c","status":"applied","seq":1.5}],"server_seq":9})", false},
        {"pull empty", decoder<PullPage>(), R"({"records":[],"next_after":0,"has_more":false,"server_seq":0})", true},
        {"pull without has_more", decoder<PullPage>(), R"({"records":[],"next_after":0,"server_seq":0})", false},
        {"pull with a bad record", decoder<PullPage>(),
         R"({"records":[{"entity":"item"}],"next_after":0,"has_more":false,"server_seq":0})", false},
        {"pull with null records", decoder<PullPage>(),
         R"({"records":null,"next_after":0,"has_more":false,"server_seq":0})", false},
        {"telegram start", decoder<TelegramBotStartResponse>(),
         R"({"token":"t","deep_link":"tg://x","web_link":"https://t.me/x","expires_at":"2026-12-13T20:05:00Z"})", true},
        {"telegram start without expires_at", decoder<TelegramBotStartResponse>(),
         R"({"token":"t","deep_link":"tg://x","web_link":"https://t.me/x"})", false},
        {"telegram code missing", decoder<TelegramBotCodeResponse>(), R"({"telegram":{}})", false},
        {"telegram profile of a non-object body", decoder<TelegramProfileResponse>(), "\"text\"", false},
    };
    for (const auto& c : cases) {
        bool decoded = true;
        // DecodingError alone counts as a refusal. An exception of another type leaves the loop
        // and fails the test, so a decoder must not let a different error through for a malformed
        // body.
        try {
            c.decode(c.body);
        } catch (const DecodingError&) {
            decoded = false;
        }
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(decoded, c.decodes) << c.name;
    }
}

TEST(ApiMessagesTest, AuthResponseBecomesTheSessionFieldForField) {
    const AuthSession session = AuthResponse::decode(auth()).session();
    EXPECT_EQ(session.userId.string(), QLatin1String(kUser));
    EXPECT_EQ(session.email, QStringLiteral("a@b.c"));
    // Upper case goes in, lower case comes out.
    EXPECT_EQ(session.deviceId.string(), QString::fromLatin1(kDevice).toLower());
    EXPECT_EQ(session.accessToken, "A");
    EXPECT_EQ(session.refreshToken, "R");
    // Formatting writes three fraction digits even when the input had none: 20:00:00Z comes back
    // as 20:00:00.000Z.
    EXPECT_EQ(TavlinJSON::formatInstant(session.accessExpiresAt), "2026-12-13T20:00:00.000Z");
    EXPECT_EQ(TavlinJSON::formatInstant(session.refreshExpiresAt), "2027-01-12T20:00:00.250Z");
    // A missing email must arrive in the session as no value, not as an empty string.
    EXPECT_EQ(AuthResponse::decode(auth({}, {})).session().email, std::nullopt);
}

TEST(ApiMessagesTest, AccountDefaultsApplyToMissingAndNullMembers) {
    // The third placeholder sits right after device_id, so what fills it is either empty or starts
    // with a comma.
    const QString base = QStringLiteral(R"({"user":{"id":"%1"},"device_id":"%2"%3})");
    const AccountInfo bare = AccountInfo::decode(base.arg(kUser, kDevice, QString()).toUtf8());
    // The default here is true, unlike a plain zero-initialised flag: an answer that says nothing
    // about a password is read as having one.
    EXPECT_TRUE(bare.hasPassword);
    EXPECT_TRUE(bare.identities.empty());
    EXPECT_EQ(bare.freshReauthSeconds, 0);
    EXPECT_EQ(bare.email, std::nullopt);
    const AccountInfo nulls = AccountInfo::decode(
        base.arg(kUser, kDevice, R"(,"has_password":null,"identities":null,"fresh_reauth_seconds":null)").toUtf8());
    // Comparing whole objects shows that null takes the same path as a missing member for
    // has_password, identities and fresh_reauth_seconds alike.
    EXPECT_EQ(nulls, bare);
    const AccountInfo full = AccountInfo::decode(
        base.arg(
                kUser, kDevice,
                R"(,"has_password":false,"fresh_reauth_seconds":300,"identities":[{"provider":"google","email":"g@x","created_at":"2026-01-01T00:00:00.5Z"},{"provider":"telegram","display":"<b>Ann</b>","created_at":"2026-01-02T00:00:00Z"}])")
            .toUtf8());
    EXPECT_FALSE(full.hasPassword);
    EXPECT_EQ(full.freshReauthSeconds, 300);
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(full.identities.size(), 2u);
    EXPECT_EQ(full.identities[0].provider, IdentityProvider::google);
    EXPECT_EQ(full.identities[0].email, QStringLiteral("g@x"));
    EXPECT_EQ(full.identities[1].id(), IdentityProvider::telegram);
    // Markup in a display name is kept as received; decoding neither strips nor escapes it.
    EXPECT_EQ(full.identities[1].display, QStringLiteral("<b>Ann</b>"));
}

TEST(ApiMessagesTest, ProvidersAndEmailChangeReadTheirDefaults) {
    // The last value stands for telegram_bot, which reads as false when the key is absent; the
    // next check sends it as true to show that it is really read.
    EXPECT_EQ(AuthProviders::decode(R"({"email":true,"google":false,"apple":true,"telegram":false})"),
              (AuthProviders{true, false, true, false, false}));
    EXPECT_EQ(
        AuthProviders::decode(R"({"email":true,"google":false,"apple":true,"telegram":false,"telegram_bot":true})"),
        (AuthProviders{true, false, true, false, true}));
    // An empty user is enough here, whereas the account answer in the table above is refused
    // without a user id.
    const auto change = EmailChangeResponse::decode(R"({"user":{}})");
    EXPECT_EQ(change.user.email, std::nullopt);
    EXPECT_EQ(change.generatedPassword, std::nullopt);
}

// Numbers must not pass through a double on the way. 9007199254740993 is 2^53 + 1 and would round
// to 9007199254740992; 9007199254740995 and 9007199254740997 would both become 9007199254740996.
TEST(ApiMessagesTest, SequenceNumbersAndCursorsAreReadExactly) {
    const auto page = PullPage::decode(
        R"({"records":[],"next_after":9007199254740993,"has_more":true,"server_seq":9223372036854775807})");
    EXPECT_EQ(page.nextAfter, 9007199254740993LL);
    EXPECT_EQ(page.serverSeq, 9223372036854775807LL);
    EXPECT_TRUE(page.hasMore);
    const auto push = PushResponse::decode(
        R"({"results":[{"change_id":"c1","status":"applied","seq":9007199254740995},{"change_id":"c2","status":"unchanged","seq":null}],"server_seq":9007199254740997})");
    EXPECT_EQ(push.serverSeq, 9007199254740997LL);
    ASSERT_EQ(push.results.size(), 2u);
    EXPECT_EQ(push.results[0], (PushResponse::Result{"c1", PushResponse::Result::Status::applied, 9007199254740995LL}));
    EXPECT_EQ(push.results[1], (PushResponse::Result{"c2", PushResponse::Result::Status::unchanged, std::nullopt}));
    // The value is 2^63, one above the largest 64-bit signed integer accepted just before. It must
    // be refused, not wrapped or clamped.
    EXPECT_THROW(PullPage::decode(R"({"records":[],"next_after":9223372036854775808,"has_more":false,"server_seq":0})"),
                 DecodingError);
}

// Encodes two records, wraps them in a page by hand and expects equal records back in the same
// order, so encode and decode have to agree on each compared field.
TEST(ApiMessagesTest, PullPageCarriesItsRecords) {
    const RemoteRecord first{
        QStringLiteral("item"), QStringLiteral("0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a60"), 9007199254740993LL,
        RegisterMap{},
        DeletedRegister{true, QStringLiteral("2025-03-01T10:00:00.000Z|0000|0190a1b2-0000-7000-8000-000000000001")}};
    // Differs from the first in entity and by one in seq, so records that were mixed up or had
    // their numbers rounded would not compare equal.
    RemoteRecord second = first;
    second.entity = QStringLiteral("day_off");
    second.seq = 9007199254740994LL;
    const auto page =
        PullPage::decode("{\"records\":[" + first.encode() + "," + second.encode() +
                         "],\"next_after\":9007199254740994,\"has_more\":false,\"server_seq\":9007199254740994}");
    EXPECT_EQ(page, (PullPage{{first, second}, 9007199254740994LL, false, 9007199254740994LL}));
}

TEST(ApiMessagesTest, PullPageReadsTheLastOfARepeatedRecordsKeyAndRefusesAnythingButAnArray) {
    const RemoteRecord record{
        QStringLiteral("item"), QStringLiteral("0191a2b3-c4d5-7e6f-8a9b-0c1d2e3f4a60"), 7,
        RegisterMap{{QStringLiteral("title"), Register{JSONValue("a], \"b"), QStringLiteral("s1")}}},
        DeletedRegister{false, QStringLiteral("s0")}};
    // Completes a page after its records value: it supplies the leading comma, the other required
    // members and the closing brace.
    const QByteArray tail = ",\"next_after\":7,\"has_more\":false,\"server_seq\":7}";
    // The later key wins, also with blanks around the comma, the colon and the brackets.
    EXPECT_EQ(PullPage::decode("{\"records\":[]  ,\"records\": [ " + record.encode() + " ]" + tail).records,
              std::vector<RemoteRecord>{record});
    // The same rule the other way round: a later empty array discards the record read earlier, so
    // the two are not merged.
    EXPECT_TRUE(PullPage::decode("{\"records\":[" + record.encode() + "],\"records\":[]" + tail).records.empty());
    // The string row contains the characters of an empty array, yet it is still a string; the last
    // row is an array whose element is not an object.
    for (const QByteArray& records : {QByteArray("null"), QByteArray("{}"), QByteArray("\"[]\""), QByteArray("[1]")}) {
        SCOPED_TRACE(records.constData());
        EXPECT_THROW(PullPage::decode("{\"records\":" + records + tail), DecodingError);
    }
    // A bare array of valid records is not a page, because the cursor members have nowhere to be.
    EXPECT_THROW(PullPage::decode("[" + record.encode() + "]"), DecodingError);
    EXPECT_THROW(PullPage::decode("{\"records\":[" + record.encode() + "]"), DecodingError);  // cut short
}

// Text that does not parse gives an empty object, so a typo in an expected literal fails the
// comparison with non-empty fields. Comparing objects also makes the order of keys irrelevant.
QJsonObject parsed(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(ApiMessagesTest, ProofFieldsAndReauthForms) {
    EXPECT_EQ(IdentityProof::google("T", "N").fields(), parsed(R"({"provider":"google","id_token":"T","nonce":"N"})"));
    // Without a name the key is left out altogether, while the empty name below is sent as an
    // empty text. The token key differs by provider too: identity_token for Apple, id_token for
    // Google.
    EXPECT_EQ(IdentityProof::apple("T", "N", std::nullopt).fields(),
              parsed(R"({"provider":"apple","identity_token":"T","nonce":"N"})"));
    EXPECT_EQ(IdentityProof::apple("T", "N", QString("")).fields(),
              parsed(R"({"provider":"apple","identity_token":"T","nonce":"N","name":""})"));
    EXPECT_EQ(IdentityProof::telegram("C", "V").fields(),
              parsed(R"({"provider":"telegram","code":"C","code_verifier":"V"})"));
    EXPECT_EQ(Reauth::password("p\"w").toJSON(), parsed(R"({"password":"p\"w"})"));
    // A proof is written as its own fields at the top level, with no wrapping member around them.
    EXPECT_EQ(Reauth::proof(IdentityProof::google("T", "N")).toJSON(),
              parsed(R"({"provider":"google","id_token":"T","nonce":"N"})"));
    // Both proofs carry the same two strings, so equality has to take the provider into account.
    EXPECT_NE(IdentityProof::google("T", "N"), IdentityProof::telegram("T", "N"));
}

// Matching is case-sensitive and exact. An unknown text gives no value here; the decoders in the
// table above turn such a text into DecodingError.
TEST(ApiMessagesTest, EnumerationTextsAreExact) {
    EXPECT_EQ(fromText<IdentityProvider>("apple"), IdentityProvider::apple);
    EXPECT_EQ(fromText<IdentityProvider>("Apple"), std::nullopt);
    EXPECT_EQ(fromText<TelegramBotPurpose>("sign_in"), TelegramBotPurpose::signIn);
    EXPECT_EQ(fromText<TelegramBotPurpose>("signin"), std::nullopt);
    EXPECT_EQ(toText(TelegramBotPurpose::link), "link");
}

TEST(TelegramProfileTest, DisplayJoinsFirstNameAndHandle) {
    struct Case {
        std::optional<QString> first;
        std::optional<QString> user;
        QString expected;
    };
    // An empty first name is treated like a missing one, so the handle stands alone without
    // brackets. An empty handle still counts as present and gives "Ann (@)".
    const std::vector<Case> cases{
        {"Ann", std::nullopt, "Ann"},     {std::nullopt, "ann", "@ann"}, {"Ann", "ann", "Ann (@ann)"},
        {std::nullopt, std::nullopt, ""}, {"", std::nullopt, ""},        {"", "ann", "@ann"},
        {"Ann", "", "Ann (@)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((TelegramProfile{c.first, c.user}.display()), c.expected) << c.expected.toStdString();
    // An object without the telegram member is a valid answer with no profile, while a body that
    // is not an object is refused in the table above.
    EXPECT_EQ(TelegramProfileResponse::decode("{}").telegram, std::nullopt);
    EXPECT_EQ(TelegramProfileResponse::decode(R"({"telegram":{"first_name":"F","username":null}})").telegram,
              (TelegramProfile{"F", std::nullopt}));
}

TEST(PkceTest, ChallengeOfTheRfcVerifier) {
    // The challenge is the SHA-256 digest of the verifier text in URL-safe base64 without padding:
    // 32 bytes need 43 characters, where a padded form would have 44.
    EXPECT_EQ(PKCE::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The digest is written as 64 lower-case hex digits, and empty input is hashed like any other.
    EXPECT_EQ(PKCE::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(PKCE::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PkceTest, RandomTokensAreUrlSafeAndFresh) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        // 43 characters is also the shortest verifier PKCE allows, so a shorter token could not
        // serve as one. ASSERT stops at the first bad token and prints it.
        const QString token = PKCE::randomToken();
        ASSERT_EQ(token.size(), 43) << token.toStdString();
        for (QChar c : token) ASSERT_TRUE(c.isLetterOrNumber() || c == '-' || c == '_') << token.toStdString();
        seen.insert(token);
        ASSERT_EQ(PKCE::challenge(token).size(), 43);
    }
    // The set drops duplicates, so a single repeated token among the 200 would make it smaller.
    EXPECT_EQ(seen.size(), 200);
}

}  // namespace
}  // namespace tavlin
