/*
 * Checks how an HTTP answer becomes a SyncError, with no server or client involved. mapped() hands
 * a status, a body and headers to ServerErrors::check and turns the exception it throws into a
 * value, so whole tables of answers can be compared with the expected errors. The status is
 * combined with the code in the body, and for some errors with a number from a header;
 * changeIndex() reads a number out of a message text instead. The tables rely on SyncError's
 * equality covering the payload, which the last test checks.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "sync/sync_error.h"

namespace tavlin {
namespace {

using C = SyncError::Case;

// The message has a default because a body without one counts as having no code, which would turn
// the expected cases into plain server errors.
QByteArray errorBody(const char* code, const char* message = "text") {
    return QJsonDocument(QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}}}}).toJson();
}

// An empty result means that check() returned without throwing. Only SyncError is caught, so an
// exception of another type escapes and fails the test.
std::optional<SyncError> mapped(int status, const QByteArray& body,
                                QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    try {
        ServerErrors::check(HttpResponse{status, std::move(headers)}, body);
    } catch (const SyncError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(ServerErrorsTest, SuccessStatusesPassWithoutReadingTheBody) {
    for (int status : {200, 201, 204, 299}) {
        EXPECT_EQ(mapped(status, "not json at all"), std::nullopt) << status;
    }
    EXPECT_EQ(mapped(204, QByteArray()), std::nullopt);
}

struct MappingCase {
    int status;
    const char* code;  // nullptr: an empty body
    SyncError expected;
};

TEST(ServerErrorsTest, StatusAndCodeSelectTheCase) {
    // A known code under its own status gives its own case; other codes are kept as server(status,
    // code), and the comparison is case-sensitive, as "Invalid_Code" shows. Two statuses differ:
    // under 401 the session codes and an empty body mean notSignedIn, and 429 is rateLimited
    // whatever the code. Informational and redirect statuses are errors too, since only the 2xx
    // range passes.
    const std::vector<MappingCase> cases{
        {400, "invalid_code", SyncError(C::invalidCode)},
        {400, "same_email", SyncError(C::sameEmail)},
        {400, "invalid_email", SyncError(C::invalidEmail)},
        {400, "weak_password", SyncError(C::weakPassword)},
        {400, "too_many_changes", SyncError::server(400, "too_many_changes")},
        {400, "Invalid_Code", SyncError::server(400, "Invalid_Code")},
        {401, "invalid_id_token", SyncError(C::invalidIdToken)},
        {401, "invalid_credentials", SyncError(C::invalidCredentials)},
        {401, "token_expired", SyncError(C::notSignedIn)},
        {401, nullptr, SyncError(C::notSignedIn)},
        {403, "registration_closed", SyncError(C::registrationClosed)},
        {403, "reauth_required", SyncError(C::reauthRequired)},
        {403, "reauth_failed", SyncError(C::reauthFailed)},
        {403, "wrong_password", SyncError(C::wrongPassword)},
        {403, "forbidden", SyncError::server(403, "forbidden")},
        {409, "link_required", SyncError(C::linkRequired)},
        {409, "other_identity_linked", SyncError(C::otherIdentityLinked)},
        {409, "no_email", SyncError(C::noEmail)},
        {409, "has_password", SyncError(C::hasPassword)},
        {409, "identity_taken", SyncError(C::identityTaken)},
        {409, "provider_already_linked", SyncError(C::providerAlreadyLinked)},
        {409, "last_sign_in_method", SyncError(C::lastSignInMethod)},
        {409, "no_password", SyncError(C::noPassword)},
        {409, "sign_in_conflict", SyncError(C::signInConflict)},
        {409, "email_taken", SyncError(C::emailTaken)},
        {409, "conflict", SyncError::server(409, "conflict")},
        {410, "too_many_attempts", SyncError(C::tooManyAttempts)},
        {410, "upgrade_required", SyncError(C::upgradeRequired)},
        {410, "login_expired", SyncError(C::telegramLoginExpired)},
        {410, "gone", SyncError::server(410, "gone")},
        {429, "anything", SyncError::rateLimited(std::nullopt)},
        {503, "mail_unavailable", SyncError(C::mailUnavailable)},
        {503, "maintenance", SyncError::server(503, "maintenance")},
        // A code only means something under its own status.
        {500, "mail_unavailable", SyncError::server(500, "mail_unavailable")},
        {404, "email_taken", SyncError::server(404, "email_taken")},
        {413, "too_large", SyncError::server(413, "too_large")},
        {302, nullptr, SyncError::server(302, "")},
        {101, nullptr, SyncError::server(101, "")},
        {507, nullptr, SyncError::server(507, "")},
    };
    for (const auto& c : cases) {
        const auto error = mapped(c.status, c.code ? errorBody(c.code) : QByteArray());
        // Stops before the dereference below when check() accepted the answer.
        ASSERT_TRUE(error.has_value()) << c.status;
        EXPECT_EQ(*error, c.expected) << c.status << " " << (c.code ? c.code : "(none)") << " gave "
                                      << error->description().toStdString();
    }
}

TEST(ServerErrorsTest, AnErrorBodyWithoutMessageOrErrorObjectCountsAsNoCode) {
    // Each body breaks one thing: no message, no error object, a code that is not a string, an
    // array at the top, no JSON. If the code were read anyway, the result would be wrongCode, as
    // 400 with "wrong_code" gives in a complete body, so the empty code in the expected error
    // tells the two apart.
    const std::vector<QByteArray> bodies{
        R"({"error":{"code":"wrong_code"}})",
        R"({"code":"wrong_code","message":"m"})",
        R"({"error":{"code":7,"message":"m"}})",
        R"([{"error":{"code":"wrong_code","message":"m"}}])",
        "<html>502</html>",
    };
    for (const auto& body : bodies) {
        EXPECT_EQ(mapped(400, body), SyncError::server(400, "")) << body.toStdString();
    }
}

TEST(ServerErrorsTest, NumberHeadersAreWholeSignedDecimals) {
    struct HeaderCase {
        QByteArray name;
        QByteArray value;
        std::optional<int64_t> expected;
    };
    // Header names match in any case, but the value must be a number from its first byte to its
    // last: a leading space, a fraction or a date gives none. The twenty nines exceed the int64_t
    // maximum of 9223372036854775807 and also give none, not a clamped value. A negative number is
    // passed on as it is.
    const std::vector<HeaderCase> cases{
        {"Retry-After", "120", 120},
        {"retry-after", "7", 7},
        {"RETRY-AFTER", "+15", 15},
        {"Retry-After", "-3", -3},
        {"Retry-After", "", std::nullopt},
        {"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"Retry-After", "1.5", std::nullopt},
        {"Retry-After", " 12", std::nullopt},
        {"Retry-After", "99999999999999999999", std::nullopt},
        {"X-Other", "120", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapped(429, errorBody("slow_down"), {{c.name, c.value}}), SyncError::rateLimited(c.expected))
            << c.name.toStdString() << ": " << c.value.toStdString();
    }
    // The error decides which header counts: X-Attempts-Left goes with wrong_code, Retry-After
    // with status 429. An unreadable or absent number leaves the error's case as it is and only
    // empties its payload.
    EXPECT_EQ(mapped(400, errorBody("wrong_code"), {{"X-Attempts-Left", "2"}}), SyncError::wrongCode(2));
    EXPECT_EQ(mapped(400, errorBody("wrong_code"), {{"x-attempts-left", "two"}}), SyncError::wrongCode(std::nullopt));
    EXPECT_EQ(mapped(400, errorBody("wrong_code")), SyncError::wrongCode(std::nullopt));
    // The header of the other case is not read.
    EXPECT_EQ(mapped(400, errorBody("wrong_code"), {{"Retry-After", "2"}}), SyncError::wrongCode(std::nullopt));
}

TEST(ServerErrorsTest, ChangeIndexReadsTheNumberInsideTheFirstChangesBracket) {
    struct IndexCase {
        QString message;
        std::optional<int64_t> expected;
    };
    // The text "changes[" is searched for anywhere in the message, with exact case, and what
    // stands before the closing bracket must be a whole number under the same rules as in the
    // headers. In "bad value at changes[12].fields.title" that is "12", and the rest is ignored.
    // With two brackets the first one counts.
    const std::vector<IndexCase> cases{
        {"changes[3]: unknown entity", 3},
        {"bad value at changes[12].fields.title", 12},
        {"changes[-1] is odd", -1},
        {"changes[+4]", 4},
        {"changes[] empty", std::nullopt},
        {"changes[a]", std::nullopt},
        {"changes[3", std::nullopt},
        {"change[3]", std::nullopt},
        {"Changes[3]", std::nullopt},
        {"changes[ 3]", std::nullopt},
        {"first changes[2] then changes[5]", 2},
        {"changes[99999999999999999999]", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ServerErrors::changeIndex(c.message), c.expected) << c.message.toStdString();
}

TEST(ServerErrorsTest, EqualityComparesCaseAndPayload) {
    // If equality looked at the case alone, the tables above would accept a wrong status, code or
    // count.
    EXPECT_NE(SyncError::server(500, "a"), SyncError::server(500, "b"));
    EXPECT_NE(SyncError::server(500, "a"), SyncError::server(502, "a"));
    EXPECT_NE(SyncError::rejected("x", 1), SyncError::rejected("x", std::nullopt));
    // The same number under two different cases must not compare equal.
    EXPECT_NE(SyncError::rateLimited(1), SyncError::wrongCode(1));
    EXPECT_NE(SyncError::network(-1001), SyncError::network(-1004));
    EXPECT_EQ(SyncError::rejected("x", 1), SyncError::rejected("x", 1));
}

}  // namespace
}  // namespace tavlin
