#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <ostream>

namespace tavlin {

// Every failure of the program's HTTP client (HttpExchange) and of the live channel's way through a proxy, one case
// each, with its payload.
class HttpError : public std::exception {
public:
    enum class Case {
        transport,      // no answer came: transport() says why
        invalidAnswer,  // an answer that is not HTTP/1.x, is framed ambiguously or passes a bound, or a request field
                        // that cannot be sent (holding CR, LF or NUL: nothing sent)
        status,         // HttpExchange::get(): an answer whose status() is not 2xx
        proxyRefused,   // the proxy refused to carry the request with status(): 407, it wants credentials it was not
                        // given or did not take; 403 or another, it does not let the request through
        unavailable,    // the program cannot make HTTP requests at all (its libcurl cannot be loaded; logged why)
    };
    // Why no answer came.
    enum class Transport {
        unknown,
        cancelled,
        badURL,
        unsupportedURL,  // a scheme other than http and https
        timedOut,        // the request's deadline ended it
        cannotFindHost,
        cannotConnectToHost,
        connectionLost,
        secureConnectionFailed,
        certificateUntrusted,  // the server's certificate did not check out (logged why)
    };

    // A case without payload: invalidAnswer or unavailable.
    explicit HttpError(Case value);
    static HttpError transportFailed(Transport why);
    static HttpError unsuccessful(int status);
    static HttpError proxyRefused(int status);

    Case value() const { return case_; }
    // Meaningful for transport only (unknown otherwise).
    Transport transport() const { return transport_; }
    // The status of status and proxyRefused; 0 otherwise.
    int status() const { return status_; }

    // The case with its payload, for logs and test output ("proxyRefused(407)").
    QString description() const;
    const char* what() const noexcept override { return what_.constData(); }

    bool operator==(const HttpError& other) const {
        return case_ == other.case_ && transport_ == other.transport_ && status_ == other.status_;
    }

private:
    HttpError(Case value, Transport why, int status);

    Case case_;
    Transport transport_ = Transport::unknown;
    int status_ = 0;
    QByteArray what_;
};

// For test output.
inline void PrintTo(const HttpError& error, std::ostream* out) {
    *out << error.what();
}

}  // namespace tavlin
