#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/http_error.h"
#include "platform/http_message.h"

namespace tavlin {

// Transport failure codes carried by SyncError::network. They follow the URL-loading codes the
// error texts of the application tell apart.
namespace NetworkCode {
inline constexpr int unknown = -1;
inline constexpr int cancelled = -999;
inline constexpr int badURL = -1000;
inline constexpr int timedOut = -1001;
inline constexpr int unsupportedURL = -1002;
inline constexpr int cannotFindHost = -1003;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int secureConnectionFailed = -1200;
inline constexpr int serverCertificateUntrusted = -1202;
}  // namespace NetworkCode

// Every failure the server client reports, one case each, with its payload.
class SyncError : public std::exception {
public:
    enum class Case {
        rateLimited,
        network,
        server,
        rejected,
        wrongCode,
        invalidCredentials,
        emailTaken,
        invalidEmail,
        weakPassword,
        wrongPassword,
        notSignedIn,
        invalidResponse,
        invalidCode,
        mailUnavailable,
        registrationClosed,
        invalidIdToken,
        linkRequired,
        otherIdentityLinked,
        identityTaken,
        providerAlreadyLinked,
        lastSignInMethod,
        noPassword,
        reauthFailed,
        reauthRequired,
        sameEmail,
        noEmail,
        hasPassword,
        upgradeRequired,
        signInConflict,
        telegramLoginExpired,
        tooManyAttempts,
    };

    // A case without payload (not for rateLimited, network, server, rejected, wrongCode).
    explicit SyncError(Case value);
    static SyncError rateLimited(std::optional<int64_t> retryAfter);
    static SyncError network(int code);
    static SyncError server(int status, QString code);
    static SyncError rejected(QString code, std::optional<int64_t> index);
    static SyncError wrongCode(std::optional<int64_t> attemptsLeft);

    Case value() const { return case_; }
    // Payloads; each is meaningful only for its case and empty otherwise.
    std::optional<int64_t> retryAfter() const { return case_ == Case::rateLimited ? number_ : std::nullopt; }
    std::optional<int64_t> attemptsLeft() const { return case_ == Case::wrongCode ? number_ : std::nullopt; }
    std::optional<int64_t> index() const { return case_ == Case::rejected ? number_ : std::nullopt; }
    int networkCode() const { return case_ == Case::network ? status_ : 0; }
    int status() const { return case_ == Case::server ? status_ : 0; }
    const QString& code() const { return code_; }

    // The case's name with its payload, for logs and test output ("server(503, \"busy\")").
    QString description() const;
    const char* what() const noexcept override { return what_.constData(); }

    bool operator==(const SyncError& other) const {
        return case_ == other.case_ && status_ == other.status_ && code_ == other.code_ && number_ == other.number_;
    }

private:
    SyncError(Case value, int status, QString code, std::optional<int64_t> number);

    Case case_;
    int status_ = 0;
    QString code_;
    std::optional<int64_t> number_;
    QByteArray what_;
};

// The HTTP client's failure as the server client reports it: a transport failure is SyncError::network with its
// code, an invalid answer invalidResponse, a status server(status); a proxy's refusal and a client that cannot make
// requests stay the HttpError they are.
std::exception_ptr syncFailureOf(const HttpError& error);

// The one mapping of server answers to errors, and the reading of a refused push.
namespace ServerErrors {

// Returns for a status from 200 to 299 (the body is not read); otherwise throws the SyncError that the
// status, the error body's code and the headers "X-Attempts-Left" and "Retry-After" select. Never
// touches any session.
void check(const HttpResponse& response, const QByteArray& data);

// The error code of an error body {"error": {"code", "message"}}; no value when the body does not
// decode as one (a missing "message" included).
struct ErrorBody {
    QString code;
    QString message;
};
std::optional<ErrorBody> errorBody(const QByteArray& data);

// The position that follows the first "changes[" of a message, up to the next "]": a decimal number
// with an optional sign; no value when missing, empty or not a number.
std::optional<int64_t> changeIndex(const QString& message);

// A header value read as a whole signed decimal integer; no value when absent, empty or anything else.
std::optional<int64_t> numberHeader(const HttpResponse& response, QByteArrayView name);

}  // namespace ServerErrors

}  // namespace tavlin
