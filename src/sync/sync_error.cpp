/*
 * Turns failed requests into SyncError values that the sync engine can branch on. Failures come in
 * two ways: syncFailureOf translates an HttpError from the transport layer, and
 * ServerErrors::check inspects an answer that did arrive and throws when its status is outside 200
 * to 299. Each error holds a case plus one status, one text and one optional number, and what
 * those mean depends on the case. The error text is built once, during construction, from these
 * four values.
 */
#include "sync/sync_error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

#include "replication/sync_wire.h"

namespace tavlin {

namespace {

// The enumerator's numeric value is the index into the list, so the names must stay in the order
// of SyncError::Case. A case added or moved there needs the same change here, since operator[] on
// std::array promises no range check and a misplaced name would go unnoticed.
const char* caseName(SyncError::Case value) {
    static constexpr std::array names{
        "rateLimited",
        "network",
        "server",
        "rejected",
        "wrongCode",
        "invalidCredentials",
        "emailTaken",
        "invalidEmail",
        "weakPassword",
        "wrongPassword",
        "notSignedIn",
        "invalidResponse",
        "invalidCode",
        "mailUnavailable",
        "registrationClosed",
        "invalidIdToken",
        "linkRequired",
        "otherIdentityLinked",
        "identityTaken",
        "providerAlreadyLinked",
        "lastSignInMethod",
        "noPassword",
        "reauthFailed",
        "reauthRequired",
        "sameEmail",
        "noEmail",
        "hasPassword",
        "upgradeRequired",
        "signInConflict",
        "telegramLoginExpired",
        "tooManyAttempts",
    };
    return names[static_cast<size_t>(value)];
}

// Keeps an absent number distinct from zero: no value prints as nil, zero as 0.
QString optionalText(const std::optional<int64_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("nil");
}

}  // namespace

SyncError::SyncError(Case value) : SyncError(value, 0, QString(), std::nullopt) {}

// Every other way of building a SyncError in this code ends here.
SyncError::SyncError(Case value, int status, QString code, std::optional<int64_t> number)
    : case_(value), status_(status), code_(std::move(code)), number_(number) {
    // Runs in the body, not the initialiser list, because description() reads the case, status,
    // code and number, which must all be set first.
    what_ = description().toUtf8();
}

// The optional number is the wait the server asked for; check fills it from the Retry-After
// header, and it stays empty without one.
SyncError SyncError::rateLimited(std::optional<int64_t> retryAfter) {
    return SyncError(Case::rateLimited, 0, QString(), retryAfter);
}
// The status field carries a NetworkCode value here, not an HTTP status, so the case has to be
// looked at before the status is interpreted.
SyncError SyncError::network(int code) {
    return SyncError(Case::network, code, QString(), std::nullopt);
}
SyncError SyncError::server(int status, QString code) {
    return SyncError(Case::server, status, std::move(code), std::nullopt);
}
// The index is a position in the pushed batch. SyncEngine::pushAll checks it against the batch
// size before using it, so an out-of-range value may be stored here.
SyncError SyncError::rejected(QString code, std::optional<int64_t> index) {
    return SyncError(Case::rejected, 0, std::move(code), index);
}
SyncError SyncError::wrongCode(std::optional<int64_t> attemptsLeft) {
    return SyncError(Case::wrongCode, 0, QString(), attemptsLeft);
}

QString SyncError::description() const {
    const QString name = QString::fromLatin1(caseName(case_));
    switch (case_) {
        case Case::rateLimited:
        case Case::wrongCode:
            return QStringLiteral("%1(%2)").arg(name, optionalText(number_));
        case Case::network:
            return QStringLiteral("network(%1)").arg(status_);
        case Case::server:
            // The two-argument form of arg() replaces both markers in one pass, so a percent
            // sequence inside the server's code is not taken for a marker. It takes only strings,
            // hence the conversion of the status.
            return QStringLiteral("server(%1, \"%2\")").arg(QString::number(status_), code_);
        case Case::rejected:
            return QStringLiteral("rejected(\"%1\", %2)").arg(code_, optionalText(number_));
        default:
            return name;
    }
}

// Returns the exception instead of throwing it, leaving the caller to decide when to rethrow.
std::exception_ptr syncFailureOf(const HttpError& error) {
    using T = HttpError::Transport;
    switch (error.value()) {
        case HttpError::Case::transport: {
            int code = NetworkCode::unknown;
            switch (error.transport()) {
                case T::unknown:
                    break;
                case T::cancelled:
                    code = NetworkCode::cancelled;
                    break;
                case T::badURL:
                    code = NetworkCode::badURL;
                    break;
                case T::unsupportedURL:
                    code = NetworkCode::unsupportedURL;
                    break;
                case T::timedOut:
                    code = NetworkCode::timedOut;
                    break;
                case T::cannotFindHost:
                    code = NetworkCode::cannotFindHost;
                    break;
                case T::cannotConnectToHost:
                    code = NetworkCode::cannotConnectToHost;
                    break;
                case T::connectionLost:
                    code = NetworkCode::networkConnectionLost;
                    break;
                case T::secureConnectionFailed:
                    code = NetworkCode::secureConnectionFailed;
                    break;
                case T::certificateUntrusted:
                    code = NetworkCode::serverCertificateUntrusted;
                    break;
            }
            return std::make_exception_ptr(SyncError::network(code));
        }
        case HttpError::Case::invalidAnswer:
            return std::make_exception_ptr(SyncError(SyncError::Case::invalidResponse));
        case HttpError::Case::status:
            // Only the status is known at this point, so the code stays empty;
            // SyncEngine::uploadFiles then reports the status as text instead.
            return std::make_exception_ptr(SyncError::server(error.status(), QString()));
        case HttpError::Case::proxyRefused:
        case HttpError::Case::unavailable:
            break;
    }
    // A refused proxy and an unavailable transport have no SyncError counterpart and travel on as
    // the HttpError itself, so a handler for SyncError alone does not see them.
    return std::make_exception_ptr(error);
}

namespace ServerErrors {

// Accepts only an object whose "error" member is an object with both "code" and "message" as
// strings. Anything else, such as an HTML page from a proxy, gives no value.
std::optional<ErrorBody> errorBody(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue inner = document.object().value(QStringLiteral("error"));
    if (!inner.isObject()) return std::nullopt;
    const QJsonValue code = inner.toObject().value(QStringLiteral("code"));
    const QJsonValue message = inner.toObject().value(QStringLiteral("message"));
    if (!code.isString() || !message.isString()) return std::nullopt;
    return ErrorBody{code.toString(), message.toString()};
}

// For "changes[12].id" the opening is found at 0, the digits start at 8, the bracket is at 10, and
// "12" is parsed. Only the first occurrence counts.
std::optional<int64_t> changeIndex(const QString& message) {
    static const QString opening = QStringLiteral("changes[");
    const qsizetype start = message.indexOf(opening);
    if (start < 0) return std::nullopt;
    const qsizetype from = start + opening.size();
    const qsizetype end = message.indexOf(QLatin1Char(']'), from);
    if (end < 0) return std::nullopt;
    return parseDecimalInt64(message.mid(from, end - from));
}

std::optional<int64_t> numberHeader(const HttpResponse& response, QByteArrayView name) {
    const auto value = response.header(name);
    if (!value) return std::nullopt;
    return parseDecimalInt64(QString::fromLatin1(*value));
}

// Returns only for a 2xx status and throws for every other one, redirects included.
void check(const HttpResponse& response, const QByteArray& data) {
    const int status = response.status;
    if (status >= 200 && status <= 299) return;
    const auto body = errorBody(data);
    // An unusable body leaves this empty, which matches no row below, so the status alone decides
    // the error.
    const QString code = body ? body->code : QString();
    using C = SyncError::Case;
    struct Row {
        const char* code;
        C value;
    };
    // Leaves by throwing in either case: the matching row's error, or a server error that keeps
    // the status and the unlisted code.
    auto pick = [&](std::initializer_list<Row> rows) {
        for (const Row& row : rows)
            if (code == QLatin1String(row.code)) throw SyncError(row.value);
        throw SyncError::server(status, code);
    };
    switch (status) {
        case 400:
            // Handled apart from the table because this error also carries a number from a header.
            if (code == QLatin1String("wrong_code"))
                throw SyncError::wrongCode(numberHeader(response, "X-Attempts-Left"));
            pick({{"invalid_code", C::invalidCode},
                  {"same_email", C::sameEmail},
                  {"invalid_email", C::invalidEmail},
                  {"weak_password", C::weakPassword}});
            break;
        case 401:
            if (code == QLatin1String("invalid_id_token")) throw SyncError(C::invalidIdToken);
            if (code == QLatin1String("invalid_credentials")) throw SyncError(C::invalidCredentials);
            // Unlike the other statuses, a 401 with an unknown or missing code does not become a
            // server error but means the session is not accepted.
            throw SyncError(C::notSignedIn);
        case 403:
            pick({{"registration_closed", C::registrationClosed},
                  {"reauth_required", C::reauthRequired},
                  {"reauth_failed", C::reauthFailed},
                  {"wrong_password", C::wrongPassword}});
            break;
        case 409:
            pick({{"link_required", C::linkRequired},
                  {"other_identity_linked", C::otherIdentityLinked},
                  {"no_email", C::noEmail},
                  {"has_password", C::hasPassword},
                  {"identity_taken", C::identityTaken},
                  {"provider_already_linked", C::providerAlreadyLinked},
                  {"last_sign_in_method", C::lastSignInMethod},
                  {"no_password", C::noPassword},
                  {"sign_in_conflict", C::signInConflict},
                  {"email_taken", C::emailTaken}});
            break;
        case 410:
            pick({{"too_many_attempts", C::tooManyAttempts},
                  {"upgrade_required", C::upgradeRequired},
                  {"login_expired", C::telegramLoginExpired}});
            break;
        case 429:
            throw SyncError::rateLimited(numberHeader(response, "Retry-After"));
        case 503:
            pick({{"mail_unavailable", C::mailUnavailable}});
            break;
        default:
            break;
    }
    // Statuses without a branch keep their number, which the engine relies on: pushAll lowers its
    // byte budget on 413, and uploadFiles holds changes back on 507.
    throw SyncError::server(status, code);
}

}  // namespace ServerErrors

}  // namespace tavlin
